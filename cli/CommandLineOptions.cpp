/*
 * Holds one table of the program's options and commands and derives three things from it: lookups
 * for the parser, the --help text, and roff for the manual page. Each row carries a name, a value
 * placeholder, a group, the command it starts, and bitmasks of the commands it belongs to and is
 * required by. It also carries help, exit-status and manual texts. Of and Named search the static
 * array and hand back references or pointers into it, which stay valid for the program's life and
 * follow table order. Help lists program options, then each group's commands and options.
 * ManualSynopsis and ManualSections write the same rows as roff for the manual tool's template,
 * escaping plain texts and using Manual texts as already written.
 */
#include "CommandLineOptions.h"

#include <QRegularExpression>
#include <QStringList>

namespace CommandLineOptions {
namespace {
using R = CommandLine::Request;

// The program's options, its commands and their options. A command's synopsis
// names every option that belongs to it, those it needs outside brackets (the
// tests hold the two to each other).
const Option kOptions[] = {
    {Id::Help, "--help", nullptr, Group::Program, R::Help, nullptr, 0, 0, "show this help and end", nullptr,
     "Print a short usage text on standard output and exit, without opening a\n"
     "window or needing a display."},
    {Id::Version, "--version", nullptr, Group::Program, R::Version, nullptr, 0, 0,
     "show the program's version and end", nullptr,
     "Print the program's name and version, read from its own version resource,\n"
     "on standard output and exit, without opening a window or needing a display."},
    {Id::EndOfOptions, "--", nullptr, Group::Program, R::Run, nullptr, 0, 0,
     "the arguments that follow are files, even if they begin with '-'", nullptr,
     "End the options: every argument that follows is a file, even one that\n"
     "begins with\n"
     ".RB \\(aq \\- \\(aq."},

    // The licence commands.
    {Id::NewKey, "--new-key", "NAME", Group::Licence, R::NewKey, "--new-key NAME --passphrase-file FILE", 0, 0,
     "make a signing key sealed under the passphrase in FILE",
     "0 made, 1 a key of that name exists, 2 usage, 3 file or folder error",
     "Make a signing key named\n"
     ".IR NAME ,\n"
     "sealed under the passphrase.\n"
     "A key never replaces another: of two runs making one name at once, one\n"
     "makes the key and the other exits with 1."},
    {Id::ExportPublicKey, "--export-public-key", "NAME", Group::Licence, R::ExportPublicKey,
     "--export-public-key NAME [-o FILE [--force]]", 0, 0,
     "write the key's public half as PEM to FILE, or to standard output (no -o, or -o -)",
     "0 written, 1 no such key, 2 usage, 3 file or folder error",
     "Write the key's public half as PEM to\n"
     ".IR FILE ,\n"
     "or to standard output without\n"
     ".B \\-o\n"
     "(or with\n"
     ".BR \"\\-o \\-\" )."},
    {Id::Issue, "--issue", "PROJECT.lpj", Group::Licence, R::Issue,
     "--issue PROJECT.lpj --key NAME --passphrase-file FILE -o OUT.lic [--force] [--starts DATE] [--expires DATE] "
     "[--features A,B] [--seats N] [--include-address] [--include-contact] [--machine FINGERPRINT | --request FILE]",
     0, 0, "issue a licence from the project as saved, signed with the key, and record it",
     "0 issued, 1 wrong passphrase or no such key, 2 usage, 3 file or folder error",
     "Issue a licence from the project as saved, signed with the key, and record it\n"
     "in the history beside the keys; a project without an id gets one (the file is saved).\n"
     "A project without a product name, or with a character no field may hold, is\n"
     "refused, naming the field."},
    {Id::Verify, "--verify", "FILE.lic", Group::Licence, R::Verify,
     "--verify FILE.lic [--public-key FILE.pem] [--product NAME] [--machine FINGERPRINT] [--now TIME]", 0, 0,
     "check a licence (without --public-key, against the keys the program holds) and\n"
     "say what it says",
     "0 valid, 1 not valid, 2 usage, 3 file error",
     "Check a licence against the public key in\n"
     ".I FILE.pem\n"
     "(PEM or raw base64), or without it against the keys the program holds, and\n"
     "print the verdict on standard output, and what the licence says when its\n"
     "signature verified with a known key. Control, bidirectional and invisible\n"
     "characters in what is printed from a file are written as\n"
     ".BR \\euXXXX ,\n"
     "and a backslash in such a field is doubled.\n"
     "A licence that is not valid gets the reason: not yet valid, expired, for\n"
     "another product, for another machine, signed by an unknown key, altered,\n"
     "damaged (a file over 64 KiB is a damaged licence); a file error is a licence\n"
     "or key file that cannot be read."},
    {Id::ExportCsv, "--export-csv", "FOLDER", Group::Spreadsheet, R::ExportCsv, "--export-csv FOLDER -o FILE [--force]",
     0, 0,
     "write every project in FOLDER and its subfolders to FILE (\"-\": standard output):\n"
     "UTF-8 with a byte-order mark, a header of the ten property names, LatestExpiry\n"
     "(from the history of issued licences) and File; files that cannot be read are\n"
     "listed on standard error and left out (FILE exists and no --force: 3)",
     "0 all exported, 1 some left out, 2 usage, 3 folder or file error",
     "Write every License Project in\n"
     ".I FOLDER\n"
     "and its subfolders to\n"
     ".I FILE\n"
     ".RB ( \\- :\n"
     "standard output), one row each: UTF\\-8 with a byte\\-order mark, a header of\n"
     "the ten property names\n"
     ".RB ( HostProductName \" ... \" UserEMail )\n"
     "followed by\n"
     ".B LatestExpiry\n"
     "(of the licences issued from the project, from the history of issued\n"
     "licences; \\(lqnever\\(rq when one never expires, empty when none was issued)\n"
     "and\n"
     ".BR File .\n"
     "Cells with commas, quotes or line breaks are quoted; a cell that a\n"
     "spreadsheet would run as a formula (it begins with =, +, \\-, @, a tab or a\n"
     "carriage return) gets one leading apostrophe, which the import takes away\n"
     "again.\n"
     "The file is written whole or not at all, and an existing\n"
     ".I FILE\n"
     "only with\n"
     ".B \\-\\-force\n"
     "(otherwise exit status 3), never into the key folder.\n"
     "Files that cannot be read are named on standard error and left out."},
    {Id::ImportCsv, "--import-csv", "FILE", Group::Spreadsheet, R::ImportCsv,
     "--import-csv FILE --into FOLDER [--delimiter C] [--encoding E] [--no-header]", 0, 0,
     "make one project in FOLDER for each row of FILE, named from product and company\n"
     "(never over an existing file: a number is added); a field longer than the\n"
     "project keeps is cut; the report, one line per row, on standard output",
     "0 every row imported whole, 1 a row cut or skipped, 2 usage,\n"
     "3 the file or folder cannot be read or written",
     "Make one License Project in\n"
     ".I FOLDER\n"
     "for each row of\n"
     ".IR FILE ,\n"
     "named from its product and company; an existing file is never replaced (the\n"
     "new name gets a number).\n"
     "A header row of property names or of the project window's labels says which\n"
     "column fills which field; without one the columns are taken in the\n"
     "document's order.\n"
     "A field longer than the project keeps (50 characters for the company, the\n"
     "user and the three address lines) is cut, and the row is reported as cut;\n"
     "a row that cannot become a project (too many or too few cells, an\n"
     "unterminated quote, invalid UTF\\-8, a name the folder cannot take) is\n"
     "skipped.\n"
     "The report, one line per row, goes to standard output:\n"
     ".RI \"\\(lqline \" N \": created \" FILE \\(rq,\n"
     ".RI \"\\(lqline \" N \": cut \" FILE \": cut to 50 characters: \" FIELDS \\(rq\n"
     "or\n"
     ".RI \"\\(lqline \" N \": skipped: \" reason \\(rq.\n"
     "Each file is written whole or not at all; the folder is synced once, at the\n"
     "end."},
    {Id::SaveAgain, "--save-again", "LICENCE-ID", Group::Licence, R::SaveAgain, "--save-again LICENCE-ID -o OUT.lic [--force]",
     0, 0, "write a licence recorded in the history to a new file again",
     "0 written, 1 no such licence in the history, 2 usage, 3 file or folder error",
     "Write a licence recorded in the history of issued licences to a new file\n"
     "again, as Issued Licenses' Save Again does; an existing file is replaced\n"
     "only with\n"
     ".BR \\-\\-force ."},
    {Id::ChangePassphrase, "--change-passphrase", "NAME", Group::Licence, R::ChangePassphrase,
     "--change-passphrase NAME --passphrase-file OLD --new-passphrase-file NEW", 0, 0,
     "seal the key under the passphrase in NEW (UTF-8, no NUL); both \"-\": the old\n"
     "passphrase is standard input's first line, the new one its second",
     "0 changed, 1 wrong passphrase or no such key, 2 usage, 3 file or folder error",
     "Seal the key under the passphrase in\n"
     ".I NEW\n"
     "(UTF\\-8 text without NUL).\n"
     "When both are\n"
     ".BR \\- ,\n"
     "standard input's first line is the old passphrase and its second the new one.\n"
     "Only the file that was read is replaced, under a lock on the key folder; a key\n"
     "file changed meanwhile is left as it is and the change refused.\n"
     "A new passphrase that is not UTF\\-8 text, or a key file changed meanwhile,\n"
     "is a file or folder error (exit status 3)."},

    // The spreadsheet import's options.
    {Id::Into, "--into", "FOLDER", Group::Spreadsheet, R::Run, nullptr, Bit(R::ImportCsv), Bit(R::ImportCsv),
     "the folder the projects are made in", nullptr,
     "The folder the projects are made in; it must exist, and it may not be the\n"
     "key folder or a folder below it."},
    {Id::Delimiter, "--delimiter", "C", Group::Spreadsheet, R::Run, nullptr, Bit(R::ImportCsv), 0,
     "\",\", \";\" or \"tab\" (default: detected from the first row)", nullptr,
     "A comma, a semicolon or\n"
     ".B tab\n"
     "(or a tab character); detected from the first row when not given."},
    {Id::Encoding, "--encoding", "E", Group::Spreadsheet, R::Run, nullptr, Bit(R::ImportCsv), 0,
     "utf-8 or windows-1252 (default: detected)", nullptr,
     ".B utf\\-8\n"
     "or\n"
     ".BR windows\\-1252 ;\n"
     "when not given, a file that is not valid UTF\\-8 is read as Windows\\-1252."},
    {Id::NoHeader, "--no-header", nullptr, Group::Spreadsheet, R::Run, nullptr, Bit(R::ImportCsv), 0,
     "the first row is a project too, its columns in the\n"
     "document's order (default: a header is detected from its names)", nullptr,
     "The first row is a project too, its columns in the document's order."},

    // The licence commands' options (-o and --force also the export's).
    {Id::PassphraseFile, "--passphrase-file", "FILE", Group::Licence, R::Run, nullptr,
     Bit(R::NewKey) | Bit(R::Issue) | Bit(R::ChangePassphrase), Bit(R::NewKey) | Bit(R::Issue) | Bit(R::ChangePassphrase),
     "the passphrase is FILE's first line, UTF-8 (a byte-order mark\n"
     "before it is dropped); \"-\" reads standard input", nullptr,
     "The passphrase is the first line of\n"
     ".I FILE\n"
     "(UTF\\-8, without its CR or LF; a byte\\-order mark at its start is dropped);\n"
     ".B \\-\n"
     "reads it from standard input."},
    {Id::Key, "--key", "NAME", Group::Licence, R::Run, nullptr, Bit(R::Issue), Bit(R::Issue), "the signing key",
     nullptr, "The signing key to issue with."},
    {Id::Output, "-o", "FILE", Group::Licence, R::Run, nullptr,
     Bit(R::ExportPublicKey) | Bit(R::Issue) | Bit(R::ExportCsv) | Bit(R::SaveAgain),
     Bit(R::Issue) | Bit(R::ExportCsv) | Bit(R::SaveAgain),
     "where to write; never over an existing file without --force,\n"
     "and never into the key folder or over a file the command reads", nullptr,
     "Where to write the public key, the licence or the spreadsheet.\n"
     "An existing file is never replaced without\n"
     ".BR \\-\\-force ;\n"
     "nothing is ever written into the key folder or over a file the command reads\n"
     "(the project, the request, the passphrase file), not even with\n"
     ".BR \\-\\-force .\n"
     "Links are followed and files compared by device and inode.\n"
     "A refused\n"
     ".I FILE\n"
     "is a file error (exit status 3), and nothing else is done."},
    {Id::Starts, "--starts", "DATE", Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "first day of validity, YYYY-MM-DD (default: the day of issue, UTC)", nullptr,
     "First day of validity,\n"
     ".IR YYYY\\-MM\\-DD ;\n"
     "the day of issue (UTC) by default."},
    {Id::Expires, "--expires", "DATE", Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "last day of validity, YYYY-MM-DD (default: never expires)", nullptr,
     "Last day of validity; without it the licence never expires."},
    {Id::Features, "--features", "A,B", Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "feature words, separated by commas", nullptr,
     "Feature words, separated by commas: 1 to 64 characters of\n"
     ".BR A\\-Z \" \" a\\-z \" \" 0\\-9 \" \" _ \" \" . \" \" \\- ."},
    {Id::Seats, "--seats", "N", Group::Licence, R::Run, nullptr, Bit(R::Issue), 0, "number of seats (default 1)",
     nullptr, "Number of seats, 1 or more (default 1)."},
    {Id::IncludeAddress, "--include-address", nullptr, Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "put the licensee's address in the licence", nullptr, nullptr},
    {Id::IncludeContact, "--include-contact", nullptr, Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "put the licensee's phone and e-mail in the licence", nullptr, nullptr},
    {Id::Machine, "--machine", "FINGERPRINT", Group::Licence, R::Run, nullptr, Bit(R::Issue) | Bit(R::Verify), 0,
     "bind the licence to (or, with --verify, check it on) this machine", nullptr,
     "With\n"
     ".BR \\-\\-issue ,\n"
     "bind the licence to this machine; with\n"
     ".BR \\-\\-verify ,\n"
     "check it as on this machine."},
    {Id::RequestFile, "--request", "FILE", Group::Licence, R::Run, nullptr, Bit(R::Issue), 0,
     "bind the licence to the machine of this activation request", nullptr,
     "Bind the licence to the machine of this activation request (it must name the\n"
     "project's product); not together with\n"
     ".BR \\-\\-machine ."},
    {Id::PublicKey, "--public-key", "FILE", Group::Licence, R::Run, nullptr, Bit(R::Verify), 0,
     "the publisher's public key, PEM or base64", nullptr,
     "The publisher's public key for\n"
     ".BR \\-\\-verify ,\n"
     "PEM or raw base64."},
    {Id::Product, "--product", "NAME", Group::Licence, R::Run, nullptr, Bit(R::Verify), 0,
     "the product that asks (checked against the licence)", nullptr,
     "The product that asks: with\n"
     ".BR \\-\\-verify ,\n"
     "a licence for another product is not valid."},
    {Id::Force, "--force", nullptr, Group::Licence, R::Run, nullptr,
     Bit(R::ExportPublicKey) | Bit(R::Issue) | Bit(R::ExportCsv) | Bit(R::SaveAgain), 0,
     "let -o replace an existing file", nullptr,
     "Let\n"
     ".B \\-o\n"
     "replace an existing file."},
    {Id::NewPassphraseFile, "--new-passphrase-file", "FILE", Group::Licence, R::Run, nullptr,
     Bit(R::ChangePassphrase), Bit(R::ChangePassphrase),
     "the new passphrase, for --change-passphrase, read the same way", nullptr,
     "The new passphrase for\n"
     ".BR \\-\\-change\\-passphrase ,\n"
     "read as\n"
     ".B \\-\\-passphrase\\-file\n"
     "reads the old one."},
    {Id::Now, "--now", "TIME", Group::Licence, R::Run, nullptr, Bit(R::Verify), 0,
     "check as at this RFC 3339 time, e.g. 2027-01-01T00:00:00Z (default: now)", nullptr,
     "With\n"
     ".BR \\-\\-verify ,\n"
     "decide as at this moment (RFC 3339, for example 2027\\-01\\-31T12:00:00Z) rather\n"
     "than now: what a customer's machine will say then."},
};

// The program's own exit statuses, beside those of each command.
struct ExitStatus
{
    // The status number, shared by the help and the manual.
    int Code;
    // Plain text for --help.
    const char *Help;
    // Already roff, emitted without escaping.
    const char *Manual;
};
// Only the program-wide statuses 0, 1 and 2; each command lists its own in its ExitStatus text.
const ExitStatus kExitStatuses[] = {
    {0, "the program ended normally, or --help or --version answered",
     "The program ended normally, or\n.B \\-\\-help\nor\n.B \\-\\-version\nanswered."},
    {1, "--version could not read the version resource, or a window was asked for without a display",
     ".B \\-\\-version\ncould not read the version resource, or a window was asked for without a display."},
    {2, "the command line was wrong (an unknown option, ...); one line on standard error says why",
     "The command line was wrong (an unknown option, an option without its value, ...);\n"
     "one line on standard error says why."},
};

// Roff for plain text: its backslashes and minus signs kept, no line taken for a request.
QString roff(const QString &text)
{
    // Backslashes are replaced before minus signs; otherwise the "\-" just inserted would turn
    // into "\e-". For example, "a-b\c" becomes "a\-b\ec".
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\e")).replace(QLatin1Char('-'), QLatin1String("\\-"));
    // Works line by line because roff reads a line starting with '.' or '\'' as a request. The
    // zero-width "\&" keeps it as text: ".lpj file" becomes "\&.lpj file".
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QLatin1String("\\&"));
    return lines.join(QLatin1Char('\n'));
}

QString manualOf(const Option &option)
{
    // A Manual text is used verbatim. Without one, the Help text gets an upper-case first letter
    // and a full stop, then is escaped: --include-contact's help becomes "Put the licensee's phone
    // and e\-mail in the licence."
    return option.Manual ? QString::fromUtf8(option.Manual)
                         : roff(QString::fromUtf8(option.Help).left(1).toUpper() + QString::fromUtf8(option.Help).mid(1)
                                + QLatin1Char('.'));
}

// A synopsis as roff: option names bold, what they take in italics,
// brackets and bars upright, no word hyphenated (\% at its start).
QString roffSynopsis(const QString &synopsis)
{
    // "\%" at a word's start stops roff hyphenating it; it is written here for the first word and
    // after each space.
    QString out = QStringLiteral("\\%");
    QString word;
    // Words starting with '-' are names and go bold. Everything else, such as FILE or A,B, goes
    // italic, and each word is escaped by roff.
    const auto flush = [&] {
        if (word.isEmpty())
            return;
        const bool name = word.startsWith(QLatin1Char('-'));
        out += (name ? QLatin1String("\\fB") : QLatin1String("\\fI")) + roff(word) + QLatin1String("\\fR");
        word.clear();
    };
    for (const QChar c : synopsis) {
        // Separators are copied upright between words. "-o FILE [--force]" becomes "\%\fB\-o\fR
        // \%\fIFILE\fR \%[\fB\-\-force\fR]".
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('|') || c == QLatin1Char(' ')) {
            flush();
            out += c;
            if (c == QLatin1Char(' '))
                out += QLatin1String("\\%");
        } else {
            word += c;
        }
    }
    // The last word has no separator after it to trigger its flush.
    flush();
    return out;
}

// The synopsis cut into lines at spaces outside brackets, the later lines indented.
QString wrapped(const QString &synopsis, int width, int indent)
{
    // Units are the pieces between spaces at bracket depth 0, so "[--starts DATE]" and "[--machine
    // FINGERPRINT | --request FILE]" never split across lines.
    QStringList units;
    int depth = 0;
    QString unit;
    for (const QChar c : synopsis) {
        if (c == QLatin1Char(' ') && depth == 0) {
            units << unit;
            unit.clear();
            continue;
        }
        // Depth rises on '[' and falls on ']', and the bracket stays in the unit.
        depth += c == QLatin1Char('[') ? 1 : c == QLatin1Char(']') ? -1 : 0;
        unit += c;
    }
    units << unit;
    // The first line begins with two spaces, so counting starts at column 2.
    QString out = QStringLiteral("  ");
    int column = 2;
    for (int i = 0; i < units.size(); ++i) {
        // Breaks before a unit that would pass width, counting its leading space. At column 90,
        // the 11-character "[--seats N]" needs 102 > 96, so it moves to a new line at the indent.
        // The first unit never breaks, and a unit wider than width still goes whole on its line.
        if (i > 0 && column + 1 + units[i].size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (i > 0) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += units[i];
        column += int(units[i].size());
    }
    return out + QLatin1Char('\n');
}

QString indented(const char *text, int indent, bool first = true)
{
    // Every line, the last included, ends in a newline.
    QString out;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        out += (i > 0 || first ? QString(indent, QLatin1Char(' ')) : QString()) + lines[i] + QLatin1Char('\n');
    return out;
}

// "  --key NAME               the signing key"
QString optionLines(const Option &option)
{
    // For --key the head is "  --key NAME", 12 characters.
    QString head = QStringLiteral("  ") + QLatin1String(option.Name);
    if (option.Value)
        head += QLatin1Char(' ') + QLatin1String(option.Value);
    constexpr int column = 27;
    // Padded to column 27. A longer head gets two spaces instead: "  --new-passphrase-file FILE"
    // is 28 characters. Continuation lines of the help are indented to 27 either way.
    head += head.size() < column ? QString(column - head.size(), QLatin1Char(' ')) : QStringLiteral("  ");
    return head + indented(option.Help, column, false);
}

QString commandLines(const Option &command)
{
    // The synopsis is wrapped at 96 columns with continuations at 10; the help and exit status
    // follow at 6. The status is turned into UTF-8 bytes because indented takes a char pointer.
    return wrapped(QLatin1String(command.Synopsis), 96, 10) + indented(command.Help, 6)
           + indented((QStringLiteral("exit status: ") + QLatin1String(command.ExitStatus)).toUtf8().constData(), 6);
}
}

// Every row, in table order.
Rows All() { return {std::begin(kOptions), std::end(kOptions)}; }

const Option &Of(Id id)
{
    // Linear search. Callers must pass an Id that has a row, because reaching Q_UNREACHABLE is
    // undefined behaviour in a build without assertions.
    for (const Option &option : kOptions)
        if (option.What == id)
            return option;
    Q_UNREACHABLE();
}

const Option *Named(const QString &name)
{
    // Exact, case-sensitive whole-string match, so "--seats=3" is not found; the parser splits off
    // "=value" before asking. The result points into the static array, which lets the parser key
    // and order options by address.
    for (const Option &option : kOptions)
        if (name == QLatin1String(option.Name))
            return &option;
    return nullptr;
}

QString Help()
{
    QString text = QStringLiteral(
        "Usage: brimvale_license_manager [FILE...]\n"
        "   or: brimvale_license_manager LICENCE-COMMAND [OPTION...]\n"
        "   or: brimvale_license_manager SPREADSHEET-COMMAND [OPTION...]\n"
        "Keeps License Projects: each FILE (a License Project, .lpj) opens in a window of its own.\n"
        "The licence and spreadsheet commands need no display.\n"
        "\n");
    // Program rows come first: --help, --version and "--".
    for (const Option &option : kOptions)
        if (option.In == Group::Program) {
            const QString name = QLatin1String(option.Name);
            // Names are padded to 11 columns: "--version", 9 characters, gets 2 spaces, and "--"
            // gets 9.
            text += QStringLiteral("  ") + name + QString(11 - name.size(), QLatin1Char(' ')) + QLatin1String(option.Help)
                    + QLatin1Char('\n');
        }
    text += QStringLiteral("\nQt's own options (-platform, -display, -style, -reverse, ...) work before \"--\".\n");
    text += QStringLiteral("\nExit status:\n");
    for (const ExitStatus &status : kExitStatuses)
        text += QStringLiteral("  %1  %2\n").arg(status.Code).arg(QLatin1String(status.Help));
    text += QStringLiteral("The licence and spreadsheet commands have exit statuses of their own, below.\n");

    // Each group gets the same two passes: its commands, then its options, both in table order.
    for (const Group group : {Group::Licence, Group::Spreadsheet}) {
        const bool licence = group == Group::Licence;
        text += licence ? QStringLiteral("\nLicence commands:\n") : QStringLiteral("\nSpreadsheet commands (CSV):\n");
        for (const Option &option : kOptions)
            if (option.In == group && option.IsCommand())
                text += commandLines(option);
        text += licence ? QStringLiteral("\nLicence options:\n") : QStringLiteral("\nSpreadsheet options:\n");
        // An option is listed under its row's group, so -o and --force appear among the licence
        // options though they also belong to --export-csv. Rows whose Commands is 0 belong to no
        // command and are left out.
        for (const Option &option : kOptions)
            if (option.In == group && !option.IsCommand() && option.Commands != 0)
                text += optionLines(option);
        if (licence)
            text += QStringLiteral("\nSigning keys live in $XDG_DATA_HOME/brimvale/keys (~/.local/share/brimvale/keys).\n");
    }
    text += QStringLiteral(
        "\n"
        "In the program, Window, Projects List lists the projects of chosen folders, with a\n"
        "search across their fields, CSV export and import, and licences issued for several\n"
        "projects at once; the Window menu also cascades, tiles and switches the project\n"
        "windows (Ctrl+F6, Ctrl+Shift+F6) and closes them all.\n"
        "The manual page (man brimvale_license_manager) says more of each option.\n");
    return text;
}

QString ManualSynopsis()
{
    const QString program = QStringLiteral(".B brimvale_license_manager\n");
    // ".nh" and ".ad l" turn off hyphenation and justification for the synopsis.
    QString page = QStringLiteral(".SH SYNOPSIS\n.nh\n.ad l\n") + program + QStringLiteral(".RB [ \\-\\- ]\n.RI [ FILE ...]\n");
    // --help and --version each get a line of their own; "--" is already in the first line.
    for (const Option &option : kOptions)
        if (option.What == Id::Help || option.What == Id::Version)
            page += QStringLiteral(".br\n") + program + QStringLiteral(".B %1\n").arg(roff(QLatin1String(option.Name)));
    // One line per command, its synopsis in roff, with ".br" breaking before each.
    for (const Option &option : kOptions)
        if (option.IsCommand())
            page += QStringLiteral(".br\n") + program + roffSynopsis(QLatin1String(option.Synopsis)) + QLatin1Char('\n');
    // ".ad" and ".hy" restore adjustment and hyphenation for the rest of the page.
    return page + QStringLiteral(".ad\n.hy\n");
}

QString ManualSections()
{
    QString page = QStringLiteral(".SH OPTIONS\n");
    // ".TP" makes a tagged paragraph: the bold name is the tag and manualOf's text is the body.
    for (const Option &option : kOptions)
        if (option.In == Group::Program)
            page += QStringLiteral(".TP\n.B %1\n").arg(roff(QLatin1String(option.Name))) + manualOf(option) + QLatin1Char('\n');
    page += QStringLiteral(
        ".PP\n"
        "Any other argument that begins with\n"
        ".RB \\(aq \\- \\(aq\n"
        "is an option of a command below, or an error: the program says so in one line\n"
        "and exits with 2, display or not.\n"
        "The options of the Qt toolkit\n"
        ".RB ( \\-platform ,\n"
        ".BR \\-display ,\n"
        ".BR \\-style ,\n"
        ".BR \\-reverse ,\n"
        "\\&...; see the Qt documentation) are handed to Qt only before\n"
        ".BR \\-\\- ;\n"
        "after it every argument is a file.\n"
        "A window start with no display (no\n"
        ".BR DISPLAY ,\n"
        ".BR WAYLAND_DISPLAY ,\n"
        ".B QT_QPA_PLATFORM\n"
        "or\n"
        ".BR \\-platform )\n"
        "says so in one line and exits with 1.\n");

    // One section per group, commands then their options, in the same order Help uses.
    for (const Group group : {Group::Licence, Group::Spreadsheet}) {
        if (group == Group::Licence)
            page += QStringLiteral(
                ".SH LICENCE COMMANDS\n"
                "These commands need no display and open no window.\n"
                "A passphrase is never an argument:\n"
                ".BI \\-\\-passphrase\\-file \" FILE\"\n"
                "reads the first line of\n"
                ".I FILE\n"
                "(UTF\\-8, without its CR or LF; a byte\\-order mark at its start is dropped), and\n"
                ".B \\-\n"
                "reads it from standard input.\n"
                "A new passphrase that is not valid UTF\\-8, or holds a NUL, is refused: no\n"
                "window could type it.\n"
                "A key sealed so by an earlier version still opens, with a warning to change\n"
                "its passphrase.\n"
                "From the moment it reads a passphrase the program is not dumpable\n"
                ".RB ( PR_SET_DUMPABLE ):\n"
                "other processes of the user cannot read its memory or attach to it, and it\n"
                "leaves no core dump.\n"
                "Errors go to standard error, one line each, naming the file.\n"
                "Options also take the form\n"
                ".IB \\-\\-name = value\\fR.\n"
                "Signing keys live in\n"
                ".IR $XDG_DATA_HOME/brimvale/keys .\n");
        else
            page += QStringLiteral(
                ".SH SPREADSHEET COMMANDS\n"
                "The spreadsheet commands read and write CSV files as spreadsheet programs\n"
                "do, without a window or a display.\n");
        page += QStringLiteral(".PP\nThe commands:\n");
        // Each command is tagged by its roff synopsis. Its plain exit-status text is escaped with
        // roff and closed with a full stop.
        for (const Option &option : kOptions)
            if (option.In == group && option.IsCommand())
                page += QStringLiteral(".TP\n") + roffSynopsis(QLatin1String(option.Synopsis)) + QLatin1Char('\n')
                        + manualOf(option) + QStringLiteral("\nExit status: ")
                        + roff(QString::fromUtf8(option.ExitStatus)) + QStringLiteral(".\n");
        page += QStringLiteral(".PP\nTheir options:\n");
        // The same filter as Help: rows of this group that are not commands and belong to at least
        // one command.
        for (const Option &option : kOptions)
            if (option.In == group && !option.IsCommand() && option.Commands != 0) {
                page += QStringLiteral(".TP\n");
                // ".BI" alternates bold and italic over its arguments, so the name is bold and the
                // quoted " VALUE", leading space included, is italic.
                page += option.Value ? QStringLiteral(".BI %1 \" %2\"\n").arg(roff(QLatin1String(option.Name)),
                                                                              roff(QLatin1String(option.Value)))
                                     : QStringLiteral(".B %1\n").arg(roff(QLatin1String(option.Name)));
                page += manualOf(option) + QLatin1Char('\n');
            }
    }

    page += QStringLiteral(".SH EXIT STATUS\n");
    // The program's Manual status texts are roff already and go in unescaped.
    for (const ExitStatus &status : kExitStatuses)
        page += QStringLiteral(".TP\n.B %1\n").arg(status.Code) + QLatin1String(status.Manual) + QLatin1Char('\n');
    page += QStringLiteral(".PP\nThe licence and spreadsheet commands have exit statuses of their own, listed with each above.\n");
    return page;
}
}
