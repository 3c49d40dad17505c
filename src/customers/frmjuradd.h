#pragma once

#include "contactstore.h"

#include <QDialog>
#include <QVariantMap>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TfrmUniversal;

// "Юридическое лицо": a legal entity of the customer common_rec_no: the row common_jur_no, or a
// new one when that is 0 or less (with preset_name_uri as its legal name). OK with a legal name
// stores it (SaveCurrent) and closes.
class TfrmJurAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmJurAdd)

public:
    explicit TfrmJurAdd(QWidget *parent = nullptr);
    static TfrmJurAdd *shared(TfrmUniversal &db);

    int common_rec_no = 0;
    int common_jur_no = 0;
    QString preset_name_uri;
    // After OK: the row stored and its legal name; 0 when nothing was stored.
    int saved_rec_no = 0;
    QString saved_name_uri;

    QLineEdit *name_uri = nullptr, *user_fio = nullptr, *user_job = nullptr, *phone_1 = nullptr,
              *phone_2 = nullptr, *email = nullptr, *web = nullptr, *address_line_1 = nullptr,
              *address_line_2 = nullptr, *inn = nullptr, *kpp = nullptr;
    QPlainTextEdit *bank = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void ClearData();
    JurFields fields() const;
    void setFields(const JurFields &fields);
    // Loads the row of common_jur_no into the fields (all empty for a new legal entity).
    void LoadCurrent();
    // Stores the fields; the message for the user is shown here.
    bool SaveCurrent();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmUniversal *m_db = nullptr;
    QVariantMap m_loaded;
};
