#pragma once

#include "frmuniversal.h"

#include <QStringList>

// Options that start the program already connected:
//   --server HOST[:PORT][,HOST[:PORT]…]  --port N  --database NAME  --user NAME
//   --password-file PATH  --check
// Several servers are the nodes of a cluster: when one cannot be reached the next is used.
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
// For tools with options of their own: adds the connection options to their parser, and reads
// them back after it parsed (connect, params and error; check stays false).
void addConnectionOptions(QCommandLineParser &parser);
CommandLine readConnectionOptions(const QCommandLineParser &parser);
