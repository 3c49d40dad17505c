#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The readers of outside files, each fed bytes the way the program gets them and made to hand
// out everything it read. The fuzzer targets call them, and so does the ordinary test that runs
// the seeds and every input a fuzzer once broke a reader with.
namespace fuzzdrivers {

// Names of the targets: "xls", "xlsx", "ods", "template", "rates", "expression" (the text inside a
// template's brackets).
QStringList targets();
// Runs one input through a target; false only for an unknown target name.
bool run(const QString &target, const QByteArray &input);

// A zip container for the .xlsx and .ods readers. Input that begins with "PK" is taken as the
// file itself; otherwise as entries, each introduced by a line "@@ name" (this lets a fuzzer
// change the XML inside without the zip's checksums stopping every try at the door).
QByteArray zipFromEntries(const QByteArray &input);

} // namespace fuzzdrivers
