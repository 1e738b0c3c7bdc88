#include "CommandLine.h"

#include "License.h"

#include <QDir>
#include <QRegularExpression>

#include <map>

namespace {
// Qt's own options: those of QGuiApplication, QApplication and the X11
// platform plugin. Qt reads them with one dash or two.
struct QtOption
{
    const char *Name;
    bool TakesValue;
};
const QtOption kQtOptions[] = {
    {"-platform", true},   {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true},   {"-qwindowtitle", true},  {"-session", true},
    {"-display", true},    {"-geometry", true},     {"-title", true},        {"-name", true},
    {"-icon", true},       {"-style", true},        {"-stylesheet", true},   {"-visual", true},
    {"-ncols", true},      {"-im", true},           {"-inputstyle", true},   {"-fn", true},
    {"-font", true},       {"-bg", true},           {"-background", true},   {"-fg", true},
    {"-foreground", true}, {"-btn", true},          {"-button", true},       {"-qmljsdebugger", true},
    {"-reverse", false},   {"-widgetcount", false}, {"-nograb", false},      {"-dograb", false},
    {"-sync", false},      {"-cmap", false},        {"-noxim", false},       {"-testability", false},
};
// The ones Qt also takes as -name=value.
const char *const kQtJoined[] = {"-style=", "-stylesheet=", "-qmljsdebugger=", "-dialogs=", "-fontengine="};

// The option as Qt reads it: "--platform" is "-platform".
QString qtSpelling(const QString &argument)
{
    return argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
}

const QtOption *qtOption(const QString &argument)
{
    const QString name = qtSpelling(argument);
    for (const QtOption &option : kQtOptions)
        if (name == QLatin1String(option.Name))
            return &option;
    return nullptr;
}

bool qtJoinedOption(const QString &argument)
{
    const QString name = qtSpelling(argument);
    for (const char *prefix : kQtJoined)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The commands that need no window (licences, spreadsheets) and their
// options. Each option names the commands it belongs to.
enum Command : unsigned {
    NewKey = 1, ExportPublicKey = 2, Issue = 4, Verify = 8, ExportCsv = 16, ImportCsv = 32, SaveAgain = 64,
    ChangePassphrase = 128
};
enum class Id {
    NewKey, ExportPublicKey, Issue, Verify, ExportCsv, ImportCsv, SaveAgain, ChangePassphrase, Into, Delimiter, Encoding, NoHeader, Key, PassphraseFile, Output, Starts, Expires, Features, Seats,
    IncludeAddress, IncludeContact, Machine, RequestFile, PublicKey, Product, Force, NewPassphraseFile, Now
};
struct LicenceOption
{
    const char *Name;
    Id What;
    bool TakesValue;
    unsigned Commands;  // 0: the option is itself a command
};
const LicenceOption kLicenceOptions[] = {
    {"--new-key", Id::NewKey, true, 0},
    {"--export-public-key", Id::ExportPublicKey, true, 0},
    {"--issue", Id::Issue, true, 0},
    {"--verify", Id::Verify, true, 0},
    {"--export-csv", Id::ExportCsv, true, 0},
    {"--import-csv", Id::ImportCsv, true, 0},
    {"--save-again", Id::SaveAgain, true, 0},
    {"--change-passphrase", Id::ChangePassphrase, true, 0},
    {"--into", Id::Into, true, ImportCsv},
    {"--delimiter", Id::Delimiter, true, ImportCsv},
    {"--encoding", Id::Encoding, true, ImportCsv},
    {"--no-header", Id::NoHeader, false, ImportCsv},
    {"--key", Id::Key, true, Issue},
    {"--passphrase-file", Id::PassphraseFile, true, NewKey | Issue | ChangePassphrase},
    {"--new-passphrase-file", Id::NewPassphraseFile, true, ChangePassphrase},
    {"-o", Id::Output, true, ExportPublicKey | Issue | ExportCsv | SaveAgain},
    {"--force", Id::Force, false, ExportPublicKey | Issue | ExportCsv | SaveAgain},
    {"--starts", Id::Starts, true, Issue},
    {"--expires", Id::Expires, true, Issue},
    {"--features", Id::Features, true, Issue},
    {"--seats", Id::Seats, true, Issue},
    {"--include-address", Id::IncludeAddress, false, Issue},
    {"--include-contact", Id::IncludeContact, false, Issue},
    {"--machine", Id::Machine, true, Issue | Verify},
    {"--request", Id::RequestFile, true, Issue},
    {"--public-key", Id::PublicKey, true, Verify},
    {"--product", Id::Product, true, Verify},
    {"--now", Id::Now, true, Verify},
};

const LicenceOption &optionOf(Id id)
{
    for (const LicenceOption &option : kLicenceOptions)
        if (option.What == id)
            return option;
    Q_UNREACHABLE();
}

QString commandsOf(unsigned commands)
{
    QStringList names;
    for (const LicenceOption &option : kLicenceOptions)
        if (option.Commands == 0) {
            const unsigned bit = 1u << unsigned(option.What);  // commands come first, in bit order
            if (commands & bit)
                names << QLatin1String(option.Name);
        }
    return names.join(QLatin1String(" or "));
}

CommandLine failure(const QString &error)
{
    CommandLine line;
    line.What = CommandLine::Request::Error;
    line.Error = error;
    return line;
}

// YYYY-MM-DD, a day of the calendar.
QDate dateOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

}

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    std::map<Id, QString> given;  // licence options, each at most once
    QStringList operands;         // the arguments that are no option
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || !argument.startsWith(QLatin1Char('-'))) {
            if (!argument.isEmpty())
                operands << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help")) {
            CommandLine help;
            help.What = Request::Help;
            return help;
        } else if (argument == QLatin1String("--version")) {
            CommandLine version;
            version.What = Request::Version;
            return version;
        } else if (const QtOption *qt = qtOption(argument)) {
            line.QtArguments << i;
            if (qt->TakesValue) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("option \"%1\" needs a value").arg(argument));
                line.QtArguments << ++i;
            }
            const QString name = qtSpelling(argument);
            if (name == QLatin1String("-platform") || name == QLatin1String("-display"))
                line.QtPlatformGiven = true;
        } else if (qtJoinedOption(argument)) {
            line.QtArguments << i;
        } else {
            // A licence option, as "--name value" or "--name=value".
            QString value;
            bool joined = false;
            const int equals = argument.indexOf(QLatin1Char('='));
            if (argument.startsWith(QLatin1String("--")) && equals > 2) {
                value = argument.mid(equals + 1);
                argument.truncate(equals);
                joined = true;
            }
            const LicenceOption *option = nullptr;
            for (const LicenceOption &candidate : kLicenceOptions)
                if (argument == QLatin1String(candidate.Name))
                    option = &candidate;
            if (!option)
                return failure(QStringLiteral("unknown option \"%1\"").arg(arguments[i]));
            if (!option->TakesValue && joined)
                return failure(QStringLiteral("option \"%1\" takes no value").arg(argument));
            if (option->TakesValue && !joined) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("option \"%1\" needs a value").arg(argument));
                value = arguments[++i];
            }
            if (given.count(option->What))
                return failure(QStringLiteral("option \"%1\" is given twice").arg(argument));
            given[option->What] = value;
        }
    }

    // Which licence command, if any.
    const LicenceOption *command = nullptr;
    for (const auto &[id, value] : given) {
        const LicenceOption &option = optionOf(id);
        if (option.Commands != 0)
            continue;
        if (command)
            return failure(QStringLiteral("\"%1\" and \"%2\" cannot be given together").arg(command->Name, option.Name));
        command = &option;
    }
    if (!command) {
        if (!given.empty()) {
            const LicenceOption &option = optionOf(given.begin()->first);
            return failure(QStringLiteral("option \"%1\" belongs to %2").arg(option.Name, commandsOf(option.Commands)));
        }
        for (const QString &file : std::as_const(operands))
            // Made absolute now: the help commands change the current folder later.
            line.Files << QDir::current().absoluteFilePath(file);
        return line;
    }

    const unsigned commandBit = 1u << unsigned(command->What);
    for (const auto &[id, value] : given) {
        const LicenceOption &option = optionOf(id);
        if (option.Commands != 0 && !(option.Commands & commandBit))
            return failure(QStringLiteral("option \"%1\" belongs to %2, not to %3")
                               .arg(option.Name, commandsOf(option.Commands), command->Name));
        // No licence is for an empty product name, so none is checked against one.
        if (id == Id::Product && value.isEmpty())
            return failure(QStringLiteral("option \"--product\" needs a value: a product name, as no licence is "
                                          "ever issued for an empty one"));
        if (option.TakesValue && value.isEmpty())
            return failure(QStringLiteral("option \"%1\" needs a value").arg(option.Name));
    }
    if (!operands.isEmpty())
        return failure(QStringLiteral("\"%1\" takes no file \"%2\"").arg(command->Name, operands.first()));
    const auto require = [&](Id id) { return given.count(id) != 0; };
    for (Id id : {Id::PassphraseFile, Id::Key, Id::Output}) {
        const LicenceOption &option = optionOf(id);
        const bool needed = id == Id::Output ? command->What == Id::Issue || command->What == Id::ExportCsv
                                                   || command->What == Id::SaveAgain
                                             : (option.Commands & commandBit) != 0;
        if (needed && !require(id))
            return failure(QStringLiteral("%1 needs option \"%2\"").arg(command->Name, option.Name));
    }
    if (command->What == Id::ChangePassphrase && !require(Id::NewPassphraseFile))
        return failure(QStringLiteral("--change-passphrase needs option \"--new-passphrase-file\""));
    if (command->What == Id::ImportCsv && !require(Id::Into))
        return failure(QStringLiteral("--import-csv needs option \"--into\""));
    if (command->What == Id::ExportCsv || command->What == Id::ImportCsv) {
        CsvOptions &csv = line.Spreadsheet;
        const auto absolute = [](const QString &name) { return QDir::current().absoluteFilePath(name); };
        if (command->What == Id::ExportCsv) {
            line.What = Request::ExportCsv;
            csv.Folder = absolute(given[Id::ExportCsv]);
            csv.Output = given[Id::Output] == QLatin1String("-") ? given[Id::Output] : absolute(given[Id::Output]);
            csv.Force = require(Id::Force);
            return line;
        }
        line.What = Request::ImportCsv;
        csv.File = absolute(given[Id::ImportCsv]);
        csv.Into = absolute(given[Id::Into]);
        csv.NoHeader = require(Id::NoHeader);
        if (require(Id::Delimiter)) {
            const QString d = given[Id::Delimiter];
            if (d == QLatin1String(",") || d == QLatin1String(";") || d == QLatin1String("\t"))
                csv.Delimiter = d[0];
            else if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
                csv.Delimiter = QLatin1Char('\t');
            else
                return failure(QStringLiteral("option \"--delimiter\" takes \",\", \";\" or \"tab\", not \"%1\"").arg(d));
        }
        if (require(Id::Encoding)) {
            const QString e = given[Id::Encoding].toLower();
            if (e == QLatin1String("utf-8") || e == QLatin1String("utf8"))
                csv.Encoding = Csv::Encoding::Utf8;
            else if (e == QLatin1String("windows-1252") || e == QLatin1String("cp1252"))
                csv.Encoding = Csv::Encoding::Windows1252;
            else
                return failure(QStringLiteral("option \"--encoding\" takes \"utf-8\" or \"windows-1252\", not \"%1\"")
                                   .arg(given[Id::Encoding]));
        }
        return line;
    }
    if (require(Id::Machine) && require(Id::RequestFile))
        return failure(QStringLiteral("give either \"--machine\" or \"--request\", not both"));

    LicenceOptions &licence = line.Licence;
    const auto value = [&](Id id) { return require(id) ? given[id] : QString(); };
    switch (command->What) {
    case Id::NewKey:
        line.What = Request::NewKey;
        licence.KeyName = value(Id::NewKey);
        break;
    case Id::ExportPublicKey:
        line.What = Request::ExportPublicKey;
        licence.KeyName = value(Id::ExportPublicKey);
        break;
    case Id::SaveAgain:
        line.What = Request::SaveAgain;
        licence.LicenseId = value(Id::SaveAgain);
        break;
    case Id::ChangePassphrase:
        line.What = Request::ChangePassphrase;
        licence.KeyName = value(Id::ChangePassphrase);
        break;
    case Id::Issue:
        line.What = Request::Issue;
        licence.Project = QDir::current().absoluteFilePath(value(Id::Issue));
        licence.KeyName = value(Id::Key);
        break;
    default:
        line.What = Request::Verify;
        licence.LicenseFile = value(Id::Verify);
        break;
    }
    licence.PassphraseFile = value(Id::PassphraseFile);
    licence.NewPassphraseFile = value(Id::NewPassphraseFile);
    licence.Output = value(Id::Output);
    licence.Force = require(Id::Force);
    licence.Machine = value(Id::Machine);
    licence.RequestFile = value(Id::RequestFile);
    licence.PublicKeyFile = value(Id::PublicKey);
    licence.Product = value(Id::Product);
    if (require(Id::Now)) {
        licence.Now = License::ParseTime(given[Id::Now]);
        if (!licence.Now.isValid())
            return failure(QStringLiteral("option \"--now\" needs an RFC 3339 date and time (2026-12-14T09:30:00Z), not \"%1\"")
                               .arg(given[Id::Now]));
    }
    licence.IncludeAddress = require(Id::IncludeAddress);
    licence.IncludeContact = require(Id::IncludeContact);
    for (Id id : {Id::Starts, Id::Expires}) {
        if (!require(id))
            continue;
        const QDate date = dateOf(given[id]);
        if (!date.isValid())
            return failure(QStringLiteral("option \"%1\" needs a date as YYYY-MM-DD, not \"%2\"")
                               .arg(optionOf(id).Name, given[id]));
        (id == Id::Starts ? licence.Starts : licence.Expires) = date;
    }
    if (licence.Starts.isValid() && licence.Expires.isValid() && licence.Expires < licence.Starts)
        return failure(QStringLiteral("the licence would expire (%1) before it starts (%2)")
                           .arg(licence.Expires.toString(Qt::ISODate), licence.Starts.toString(Qt::ISODate)));
    if (require(Id::Seats)) {
        bool number = false;
        licence.Seats = given[Id::Seats].toInt(&number);
        if (!number || licence.Seats < 1)
            return failure(QStringLiteral("option \"--seats\" needs a whole number of 1 or more, not \"%1\"")
                               .arg(given[Id::Seats]));
    }
    if (require(Id::Features)) {
        for (const QString &feature : given[Id::Features].split(QLatin1Char(','))) {
            const QString word = feature.trimmed();
            if (!License::ValidFeature(word))
                return failure(QStringLiteral("feature \"%1\" is not a word of 1 to 64 letters, digits, \"_\", \".\" or \"-\"")
                                   .arg(word));
            licence.Features << word;
        }
    }
    return line;
}

QString CommandLine::Usage()
{
    return QStringLiteral(
        "Usage: brimvale_license_manager [FILE...]\n"
        "   or: brimvale_license_manager LICENCE-COMMAND [OPTION...]\n"
        "   or: brimvale_license_manager SPREADSHEET-COMMAND [OPTION...]\n"
        "Keeps License Projects: each FILE (a License Project, .lpj) opens in a window of its own.\n"
        "The licence and spreadsheet commands need no display.\n"
        "\n"
        "  --help     show this help and end\n"
        "  --version  show the program's version and end\n"
        "  --         the arguments that follow are files, even if they begin with '-'\n"
        "\n"
        "Qt's own options (-platform, -display, -style, -reverse, ...) work before \"--\".\n"
        "\n"
        "Licence commands:\n"
        "  --new-key NAME --passphrase-file FILE\n"
        "      make a signing key sealed under the passphrase in FILE\n"
        "      exit status: 0 made, 1 a key of that name exists, 2 usage, 3 file or folder error\n"
        "  --export-public-key NAME [-o FILE [--force]]\n"
        "      write the key's public half as PEM to FILE, or to standard output (no -o, or -o -)\n"
        "      exit status: 0 written, 1 no such key, 2 usage, 3 file or folder error\n"
        "  --issue PROJECT.lpj --key NAME --passphrase-file FILE -o OUT.lic [--force]\n"
        "          [--starts DATE] [--expires DATE] [--features A,B] [--seats N]\n"
        "          [--include-address] [--include-contact] [--machine FINGERPRINT | --request FILE]\n"
        "      issue a licence from the project as saved, signed with the key, and record it\n"
        "      exit status: 0 issued, 1 wrong passphrase or no such key, 2 usage, 3 file or folder error\n"
        "  --save-again LICENCE-ID -o OUT.lic [--force]\n"
        "      write a licence recorded in the history to a new file again\n"
        "      exit status: 0 written, 1 no such licence in the history, 2 usage, 3 file or folder error\n"
        "  --change-passphrase NAME --passphrase-file OLD --new-passphrase-file NEW\n"
        "      seal the key under the passphrase in NEW (UTF-8, no NUL); both \"-\": the old\n"
        "      passphrase is standard input's first line, the new one its second\n"
        "      exit status: 0 changed, 1 wrong passphrase or no such key, 2 usage, 3 file or folder error\n"
        "  --verify FILE.lic [--public-key FILE.pem] [--product NAME] [--machine FINGERPRINT] [--now TIME]\n"
        "      check a licence (without --public-key, against the keys the program holds) and\n"
        "      say what it says; exit status: 0 valid, 1 not valid, 2 usage, 3 file error\n"
        "\n"
        "Licence options:\n"
        "  --passphrase-file FILE   the passphrase is FILE's first line, UTF-8 (a byte-order mark\n"
        "                           before it is dropped); \"-\" reads standard input\n"
        "  --new-passphrase-file FILE  the new passphrase, for --change-passphrase, read the same way\n"
        "  --key NAME               the signing key\n"
        "  -o FILE                  where to write; never over an existing file without --force,\n"
        "                           and never into the key folder or over a file the command reads\n"
        "  --force                  let -o replace an existing file\n"
        "  --starts DATE            first day of validity, YYYY-MM-DD (default: the day of issue, UTC)\n"
        "  --expires DATE           last day of validity, YYYY-MM-DD (default: never expires)\n"
        "  --features A,B           feature words, separated by commas\n"
        "  --seats N                number of seats (default 1)\n"
        "  --include-address        put the licensee's address in the licence\n"
        "  --include-contact        put the licensee's phone and e-mail in the licence\n"
        "  --machine FINGERPRINT    bind the licence to (or, with --verify, check it on) this machine\n"
        "  --request FILE           bind the licence to the machine of this activation request\n"
        "  --public-key FILE        the publisher's public key, PEM or base64\n"
        "  --product NAME           the product that asks (checked against the licence)\n"
        "  --now TIME               check as at this RFC 3339 time, e.g. 2027-01-01T00:00:00Z (default: now)\n"
        "\n"
        "Signing keys live in $XDG_DATA_HOME/brimvale/keys (~/.local/share/brimvale/keys).\n"
        "\n"
        "Spreadsheet commands (CSV):\n"
        "  --export-csv FOLDER -o FILE [--force]\n"
        "      write every project in FOLDER and its subfolders to FILE (\"-\": standard output):\n"
        "      UTF-8 with a byte-order mark, a header of the ten property names, LatestExpiry\n"
        "      (from the history of issued licences) and File; files that cannot be read are\n"
        "      listed on standard error and left out\n"
        "      exit status: 0 all exported, 1 some left out, 2 usage, 3 folder or file error\n"
        "      (FILE exists and no --force: 3)\n"
        "  --import-csv FILE --into FOLDER [--delimiter C] [--encoding E] [--no-header]\n"
        "      make one project in FOLDER for each row of FILE, named from product and company\n"
        "      (never over an existing file: a number is added); a field longer than the\n"
        "      project keeps is cut; the report, one line per row, on standard output\n"
        "      exit status: 0 every row imported whole, 1 a row cut or skipped, 2 usage,\n"
        "      3 the file or folder cannot be read or written\n"
        "  --delimiter C            \",\", \";\" or \"tab\" (default: detected from the first row)\n"
        "  --encoding E             utf-8 or windows-1252 (default: detected)\n"
        "  --no-header              the first row is a project too, its columns in the\n"
        "                           document's order (default: a header is detected from its names)\n"
        "\n"
        "In the program, Window, Projects List lists the projects of chosen folders, with a\n"
        "search across their fields, CSV export and import, and licences issued for several\n"
        "projects at once; the Window menu also cascades, tiles and switches the project\n"
        "windows (Ctrl+F6, Ctrl+Shift+F6) and closes them all.\n");
}
