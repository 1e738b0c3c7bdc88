#pragma once

#include "LicenseHistory.h"

#include <QString>
#include <cstdio>
#include <functional>

// What the command-line commands print: text in the locale's encoding, and
// error messages kept to one line each, whatever a message holds.
//
// A field read from a file goes into a message through Field(), which writes
// the characters that could move or hide what a terminal shows (escape
// sequences, carriage returns, bidi overrides, invisible characters) as
// \uXXXX; Print() itself escapes any that are left except the line feed, so
// no message reaches the terminal with them.
namespace CommandOutput {
void Print(std::FILE *stream, const QString &text);
QString OneLine(QString text);
QString Field(const QString &text);
// On the stream, one line each: the lines of the history that count for
// nothing, and the broken links of its chain (a line removed or changed).
void PrintHistoryFaults(std::FILE *stream, const QString &historyFile, const LicenseHistory::ReadResult &read);

// A command's answer when it stops: the message for standard error and the exit status.
struct Failure
{
    int Code;
    QString Message;
};
// Runs command and returns its exit status; a Failure it throws is said on
// err in one line with its status, any other error with fileErrorCode.
int Reporting(std::FILE *err, int fileErrorCode, const std::function<int()> &command);
}
