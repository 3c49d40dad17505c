#pragma once

#include <QString>
#include <QStringList>

#include "storeresult.h"

class TfrmUniversal;

// Article codes handed out to items entered without one: "ORV" and a running number of at least
// five digits, the first one no stored code takes.

inline constexpr int MaxArticleAutoId = 10000000;

// "ORV" + autoId left-padded with "0" to five digits (1 -> ORV00001, 123456 -> ORV123456).
QString articleCandidate(int autoId);

// Moves autoId up to the first number whose candidate none of existing equals (exact,
// case-sensitive) and returns that candidate; autoId stays on it, so the next call offers the same
// code until it is stored. Empty when the number passes MaxArticleAutoId.
QString nextFreeArticle(const QStringList &existing, int &autoId);

// The stored codes that may clash, newest first.
[[nodiscard]] StoreResult<QStringList> readGeneratedArticles(TfrmUniversal &db);

// Both together; empty when no code is free or the codes could not be read.
QString generateArticle(TfrmUniversal &db, int &autoId);
