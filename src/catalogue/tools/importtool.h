#pragma once

#include <QStringList>

class QTextStream;

// solvera-import FILE --map article=B,name=C,price=E,... [--sheet N] [--first N] [--last N]
//                [--category ID|PATH | --category-column X] [--dry-run]
//                [--server HOST[:PORT] --database NAME --user NAME --password-file PATH]
// Reads a price list as the import window does and saves it by article code or into a
// category; --dry-run prints the preview rows as JSON Lines instead. Exit status 0 on success,
// 1 when nothing could be done (with a one-line error on err), 2 when some rows were refused.
int runImportTool(const QStringList &arguments, QTextStream &out, QTextStream &err);
