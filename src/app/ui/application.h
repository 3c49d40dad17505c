#pragma once

#include <QApplication>

// The program's application object: an error that no handler caught ends only the command or
// event that raised it, and the user sees its text.
class SolveraApplication final : public QApplication
{
    Q_OBJECT

public:
    SolveraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
