#pragma once

#include "mailsettings.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The settings window's "Почта": the letter's text template and the company's mail server. The
// password is handed to the owner, who keeps it in the keychain.
class MailSettingsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailSettingsPage)

public:
    explicit MailSettingsPage(QWidget *parent = nullptr);

    // The stored values into the fields; passwordStored shows whether one is kept.
    void load(bool passwordStored);
    // The fields into the settings; the password typed (empty: keep the stored one) is the owner's.
    void save();
    MailServerSettings server() const;
    QString typedPassword() const;

private:
    QPlainTextEdit *edTemplate = nullptr;
    QGroupBox *grpServer = nullptr;
    QLineEdit *edHost = nullptr, *edUser = nullptr, *edPassword = nullptr, *edSender = nullptr;
    QSpinBox *edPort = nullptr;
    QComboBox *cbSecurity = nullptr;
};
