#pragma once

#include <QDialog>

#include <optional>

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

    // The text as stored (CR LF line ends) to change; on OK the text entered, CR LF after each line.
    std::optional<QString> ask(const QString &details);

private:
    void setDetails(const QString &details);
    QString details() const;

    QPlainTextEdit *EditDetails = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
