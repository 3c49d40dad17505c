#include "rights.h"

bool allowed(const Session &s, Right right, const QString &owner)
{
    switch (right) {
    case Right::Open:
        return s.useractive > 0;
    case Right::ChangeOwn:
        return s.useractive > 1 || (s.useractive == 1 && owner == s.username);
    case Right::Change:
        return s.useractive > 1;
    case Right::Extended:
        return s.useractive > 9;
    case Right::Any:
        return true;
    case Right::ManageUsers:
        return s.usergroup.size() >= 2;
    }
    return false;
}

bool seesOwnOnly(const Session &s)
{
    return s.usergroup == QStringLiteral("Менеджер");
}
