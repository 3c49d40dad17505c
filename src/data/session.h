#pragma once

#include <QString>

// The logged-in user: login name as typed, group and access level. One per process.
struct Session
{
    QString username;
    QString usergroup;
    int useractive = 0;
};

Session &session();
