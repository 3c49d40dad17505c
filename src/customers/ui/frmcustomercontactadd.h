#pragma once

#include "contactstore.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A contact person of a customer, asked for with a caption and the fields to start from.
// OK closes only with a name. An e-mail address that does not look usable colours its label red.
class TfrmCustomerContactAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerContactAdd)

public:
    explicit TfrmCustomerContactAdd(QWidget *parent = nullptr);
    static TfrmCustomerContactAdd *shared();

    // The fields as OK left them; nothing when cancelled.
    std::optional<ContactFields> ask(const QString &caption, const ContactFields &start = {});

    void ClearData();
    ContactFields fields() const;
    void setFields(const ContactFields &fields);
    // Whether the e-mail label shows a warning.
    bool emailMarked() const;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void checkEmail();

    QLineEdit *name = nullptr;
    QLineEdit *email = nullptr;
    QLabel *LabelEMail = nullptr;
    QLineEdit *phone_1 = nullptr;
    QLineEdit *phone_2 = nullptr;
    QLineEdit *user_job = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QLineEdit *web = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
