#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Технические характеристики" of a project line: its `details` text, one characteristic a line.
class TfrmHardwareDetails final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardwareDetails)

public:
    explicit TfrmHardwareDetails(QWidget *parent = nullptr);
    static TfrmHardwareDetails *shared();

    // The text as stored (CR LF line ends) into the field, and back with CR LF after each line.
    void setDetails(const QString &details);
    QString details() const;

    QPlainTextEdit *EditDetails = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
