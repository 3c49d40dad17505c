/*
 * Declares the About dialog, with static helpers that return two fixed web addresses.
 */
#pragma once

#include <QDialog>

// "О программе".
class TfrmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAbout)

public:
    explicit TfrmAbout(QWidget *parent);

    static QString customerUrl() { return QStringLiteral("https://solvera.example/"); }
    static QString developerUrl() { return QStringLiteral("https://brindlex.example/"); }
};
