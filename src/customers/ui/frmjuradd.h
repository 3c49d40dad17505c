#pragma once

#include "contactstore.h"

#include <QDialog>
#include <QVariantMap>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TfrmUniversal;

// "Юридическое лицо": a legal entity of a customer, an existing row or a new one. OK with a legal
// name stores it (SaveCurrent) and closes.
class TfrmJurAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmJurAdd)

public:
    explicit TfrmJurAdd(QWidget *parent = nullptr);
    static TfrmJurAdd *shared(TfrmUniversal &db);

    struct Saved
    {
        int recNo = 0;
        QString nameUri;
    };
    // The customer's legal entity row, or a new one when row is 0 or less (named presetName); the
    // row stored and its legal name, nothing when cancelled or nothing was stored.
    std::optional<Saved> edit(int customer, int row, const QString &presetName = {});

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ClearData();
    JurFields fields() const;
    void setFields(const JurFields &fields);
    // Loads the row of common_jur_no into the fields (all empty for a new legal entity).
    void LoadCurrent();
    // Stores the fields; the message for the user is shown here.
    bool SaveCurrent();

    QLineEdit *name_uri = nullptr, *user_fio = nullptr, *user_job = nullptr, *phone_1 = nullptr,
              *phone_2 = nullptr, *email = nullptr, *web = nullptr, *address_line_1 = nullptr,
              *address_line_2 = nullptr, *inn = nullptr, *kpp = nullptr;
    QPlainTextEdit *bank = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    TfrmUniversal *m_db = nullptr;
    int common_rec_no = 0;
    int common_jur_no = 0;
    QString preset_name_uri;
    int saved_rec_no = 0;
    QString saved_name_uri;
    QVariantMap m_loaded;
};
