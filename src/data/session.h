#pragma once

#include <QString>

// The logged-in user: his name from the users table (as typed for a server administrator without
// one), full name, group and access level. One per process.
struct Session
{
    QString username;
    QString userfio;
    QString usergroup;
    int useractive = 0;
};

Session &session();
