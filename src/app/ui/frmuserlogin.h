#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TfrmUniversal;

// "Введите имя пользователя и пароль": returns OK only after the connection opened with the
// typed account.
class TfrmUserLogin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUserLogin)

public:
    TfrmUserLogin(TfrmUniversal &universal, QWidget *parent);

    // The user name typed or chosen.
    QString userName() const;
    // Puts the stored values into the boxes; the password box keeps what it held.
    void loadStored();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tryLogin();

    TfrmUniversal &m_universal;
    QComboBox *cbUser = nullptr;
    QLineEdit *edPassword = nullptr;
    QLineEdit *edServer = nullptr;
    QLineEdit *edDatabase = nullptr;
    QCheckBox *chkAutoLogon = nullptr;
};
