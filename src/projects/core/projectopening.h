#pragma once

#include <QDateTime>
#include <QString>

// What a project window is opened with (openProject()): the project, and what its opener knows of
// it, shown until the project is read.
struct ProjectOpening
{
    int recNo = -1;
    QString name, customer, manager;
    QDateTime start, end, protect;
    QString info;
    double cost = 0;
};
