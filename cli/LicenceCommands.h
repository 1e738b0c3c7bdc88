#pragma once

#include "CommandLine.h"

#include <cstdio>

// The licence commands, for build scripts: no window, no display, only the
// model. Each answers on out (what was asked for) and err (one line per
// error, naming the file), and returns the exit status:
//   0 done (--verify: valid); 1 --new-key: the key exists, --export-public-key:
//   no such key, --issue: wrong passphrase or no such key, --verify: not valid;
//   2 usage; 3 a file or folder error.
namespace LicenceCommands {
enum Status { Done = 0, Refused = 1, Usage = 2, FileError = 3 };
int Run(const CommandLine &line, std::FILE *out = stdout, std::FILE *err = stderr);
}
