#pragma once

#include <QString>
#include <cstdio>

// What the command-line commands print: text in the locale's encoding, and
// error messages kept to one line each, whatever a message holds.
namespace CommandOutput {
void Print(std::FILE *stream, const QString &text);
QString OneLine(QString text);
}
