#pragma once

#include "CommandLine.h"

#include <cstdio>

// The spreadsheet commands, for scripts: no window, no display, only the
// model. --import-csv reports one line per row on out; both list the files
// they cannot read or write on err, one line each. The exit status:
//   0 everything exported or imported whole; 1 a file left out of the export,
//   or a row cut or skipped on import; 2 usage; 3 the file or folder cannot
//   be read or written.
namespace CsvCommands {
enum Status { Done = 0, Partly = 1, Usage = 2, FileError = 3 };
int Run(const CommandLine &line, std::FILE *out = stdout, std::FILE *err = stderr);
}
