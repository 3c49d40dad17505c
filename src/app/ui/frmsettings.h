#pragma once

#include "frmuniversal.h"
#include "settingsvalues.h"

#include <QDialog>

class MailSettingsPage;
class QComboBox;
class QLineEdit;
class QTabWidget;

// "Настройки": the settings values with the dialog that edits them and the file they are written to.
class TfrmSettings final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSettings)

public:
    explicit TfrmSettings(QWidget *parent);

    // The values in force: those stored, or confirmed by the last OK.
    const SettingsValues &values() const { return m_values; }
    void setValues(const SettingsValues &values) { m_values = values; }

    // The server, port, database and user of the connection in force stand in the values as long
    // as none were entered here (they start empty); the password is not taken.
    void showConnection(const ConnectionParams &params);

    bool WriteToFile(const QString &Filename) const { return ::WriteToFile(m_values, Filename); }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ValueToForm();
    void FormToValue();
    // Corrects the boxes; false (the dialog stays open) when the database name is empty.
    bool CheckValues();

    SettingsValues m_values;

    QTabWidget *tabs = nullptr;
    QLineEdit *edProjectName = nullptr, *edProjectUrl = nullptr, *edProjectPassword = nullptr;
    QLineEdit *edServer = nullptr, *edPort = nullptr, *edDatabase = nullptr, *edUsername = nullptr,
              *edPassword = nullptr;
    QLineEdit *edFtpServer = nullptr, *edFtpUsername = nullptr, *edFtpPassword = nullptr;
    QLineEdit *edFileServer = nullptr;
    QComboBox *cbTls = nullptr;
    QLineEdit *edTlsCa = nullptr;
    MailSettingsPage *mailPage = nullptr;
};
