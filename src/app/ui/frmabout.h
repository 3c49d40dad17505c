#pragma once

#include <QDialog>

// "О программе".
class TfrmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAbout)

public:
    explicit TfrmAbout(QWidget *parent);

    static QString customerUrl() { return QStringLiteral("https://solvera.ru/"); }
    // The address the workstation package names as its home page.
    static QString developerUrl() { return QStringLiteral("https://brindlex.ru/solvera"); }
    // The version this program was built as.
    static QString version();
};
