#pragma once

#include "session.h"

#include <QString>

// What the session's user may do. Levels: 0 no access, 1 changes only own rows, 2 changes every
// row, 10 also the extended functions. Windows ask here and never compare levels themselves.
enum class Right {
    Open,      // opens the windows and reads (level above 0)
    ChangeOwn, // changes a row it owns (level 1: the row's owner is the user; above 1: any row)
    Change,    // changes every row (level above 1)
    Extended,  // trash deletion, customer logs, change of the responsible user (level above 9)
    Any,       // nothing asked of the user: the command needs only its data
    ManageUsers, // the users window: a user administrator (level above 1)
    ChangeOwnProject, // a project it manages (level 1: the project names the user as its manager by
                      // login name or full name; above 1: any project)
};

bool allowed(const Session &s, Right right, const QString &owner = {});
inline bool allowed(Right right, const QString &owner = {}) { return allowed(session(), right, owner); }

// A user of the group "Менеджер" sees only the projects and customers that name him.
bool seesOwnOnly(const Session &s);
inline bool seesOwnOnly() { return seesOwnOnly(session()); }
