/*
 * Maps each Right to a test of the session's level and, for the own-row rights, of whether the
 * owner text names the user.
 */
#include "rights.h"

bool allowed(const Session &s, Right right, const QString &owner)
{
    switch (right) {
    case Right::Open:
        return s.useractive > 0;
    case Right::ChangeOwn:
        // At level 1, owner "ivanov" with username "ivanov" gives true and any other owner false;
        // level 2 gives true whatever the owner.
        return s.useractive > 1 || (s.useractive == 1 && owner == s.username);
    case Right::Change:
        return s.useractive > 1;
    case Right::Extended:
        return s.useractive > 9;
    case Right::Any:
        return true;
    case Right::ManageUsers:
        return s.useractive > 1;
    case Right::ChangeOwnProject:
        return s.useractive > 1 ||
               (s.useractive == 1 && !owner.isEmpty() && (owner == s.username || (!s.userfio.isEmpty() && owner == s.userfio)));
    }
    // Reached only by a value outside the cases above.
    return false;
}

bool seesOwnOnly(const Session &s)
{
    return s.usergroup == QStringLiteral("Менеджер");
}
