#pragma once

#include "CommandLine.h"

#include <QString>

// The program's options, one row each: the parser reads them from here, and
// --help and the manual page's command-line sections are written from here
// (the manual page at build time, by brimvale_manual_options).
namespace CommandLineOptions {

// Where an option is listed.
enum class Group { Program, Licence, Spreadsheet };

// An option's identity, for the parser to fetch its value by.
enum class Id {
    Help, Version, EndOfOptions,
    NewKey, ExportPublicKey, Issue, Verify, ExportCsv, ImportCsv, SaveAgain, ChangePassphrase,
    Into, Delimiter, Encoding, NoHeader, PassphraseFile, Key, Output, Starts, Expires, Features, Seats,
    IncludeAddress, IncludeContact, Machine, RequestFile, PublicKey, Product, Force, NewPassphraseFile, Now
};

// One bit for each command, from the command's own request.
constexpr unsigned Bit(CommandLine::Request request) { return 1u << unsigned(request); }

struct Option
{
    Id What;
    const char *Name;   // "--issue", "-o"
    const char *Value;  // what its value is called ("NAME"); nullptr: it takes none
    Group In;
    // A command: the request it makes, and the whole of its synopsis.
    CommandLine::Request Command = CommandLine::Request::Run;
    const char *Synopsis = nullptr;
    // An option of commands: which ones it belongs to, and which of them need it.
    unsigned Commands = 0;
    unsigned Required = 0;
    // What --help says of it, lines without their indent.
    const char *Help = nullptr;
    // A command's exit statuses: "0 made, 1 ..., 2 usage, 3 ...".
    const char *ExitStatus = nullptr;
    // What the manual page says, as roff; nullptr: the help's text.
    const char *Manual = nullptr;

    bool IsCommand() const { return Synopsis != nullptr; }
};

// Every option in the order the parser weighs them (of two faults, the one of
// the row nearer the top is told), which is also the order --help lists them in.
struct Rows
{
    const Option *First, *Last;
    const Option *begin() const { return First; }
    const Option *end() const { return Last; }
};
Rows All();
const Option &Of(Id id);
// The option of this name ("--issue", "-o"), or nullptr.
const Option *Named(const QString &name);

// The text --help prints.
QString Help();
// The manual page's SYNOPSIS, as roff.
QString ManualSynopsis();
// The manual page's sections for the command line, as roff: OPTIONS,
// LICENCE COMMANDS, SPREADSHEET COMMANDS and EXIT STATUS.
QString ManualSections();
}
