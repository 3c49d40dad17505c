#pragma once

#include "frmuniversal.h"

#include <QStringList>

// Options that start the program already connected:
//   --server HOST[:PORT]  --port N  --database NAME  --user NAME  --password-file PATH  --check
// The password is never taken on the command line (other users see it in the process list), only
// from a file that nobody but its owner may read.
struct CommandLine
{
    ConnectionParams params;
    bool connect = false; // a user was given
    bool check = false;   // connect, report and exit
    QString error;        // set when the options cannot be used
};

CommandLine parseCommandLine(const QStringList &arguments);

class QCommandLineParser;
// The same for a tool with options of its own: the caller adds them to parser first and reads
// them from it afterwards.
CommandLine parseCommandLine(const QStringList &arguments, QCommandLineParser &parser);
