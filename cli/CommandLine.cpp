/*
 * Turns the program's argument list into one CommandLine value: a window run with its files, a
 * help or version answer, a licence or spreadsheet command with checked options, or an error text.
 * Parse makes one pass over the arguments and sorts each into one of four kinds: Qt's toolkit
 * options, whose indexes it records; the program options; command options, looked up in the
 * CommandLineOptions table; and plain operands. A second pass picks the single command, checks
 * each option against the command's bitmasks and required options, and converts values into
 * LicenceOptions or CsvOptions. Every rejection returns at once through failure, so only the first
 * problem found is reported.
 */
#include "CommandLine.h"

#include "CommandLineOptions.h"
#include "License.h"

#include <QDir>
#include <QRegularExpression>

#include <map>

namespace {
// Qt's own options: those of QGuiApplication, QApplication and the X11
// platform plugin. Qt reads them with one dash or two.
struct QtOption
{
    // Spelled with one dash; qtSpelling brings a two-dash argument to this form before comparing.
    const char *Name;
    // When true, the following argument is Qt's value and is recorded too, never read as an option
    // or operand.
    bool TakesValue;
};
// Matched by exact name and checked before the command table, so an argument named here never
// reaches the program's own options.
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
    // Only one leading dash is dropped: "--platform" becomes "-platform", and "-reverse" stays as
    // it is.
    return argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
}

// Linear search; returns a pointer into the static table, or null when the argument is not listed
// in either spelling.
const QtOption *qtOption(const QString &argument)
{
    const QString name = qtSpelling(argument);
    for (const QtOption &option : kQtOptions)
        if (name == QLatin1String(option.Name))
            return &option;
    return nullptr;
}

// Prefix match: "--style=fusion" becomes "-style=fusion" and matches "-style=".
// "-stylesheet=a.qss" does not match "-style=" because the next character is 's', so it matches
// its own entry instead.
bool qtJoinedOption(const QString &argument)
{
    const QString name = qtSpelling(argument);
    for (const char *prefix : kQtJoined)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

using CommandLineOptions::Id;
using CommandLineOptions::Option;

// The commands' names, in the table's order: "--new-key or --issue".
QString commandsOf(unsigned commands)
{
    // Walks the whole table rather than the bits, so names come out in table order: -o's bits give
    // "--export-public-key or --issue or --export-csv or --save-again".
    QStringList names;
    for (const Option &option : CommandLineOptions::All())
        if (option.IsCommand() && (commands & CommandLineOptions::Bit(option.Command)))
            names << QLatin1String(option.Name);
    return names.join(QLatin1String(" or "));
}

CommandLine failure(const QString &error)
{
    // Only What and Error are set; every other field keeps its default, so callers must check What
    // first.
    CommandLine line;
    line.What = CommandLine::Request::Error;
    line.Error = error;
    return line;
}

// YYYY-MM-DD, a day of the calendar.
QDate dateOf(const QString &text)
{
    // The pattern fixes the shape of four, two and two digits with nothing around them, so
    // "2026-2-3" fails here. "2026-02-30" passes the pattern, but fromString gives an invalid
    // QDate because the day does not exist.
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

}

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    CommandLine line;
    // Set by "--"; after it every non-empty argument is an operand, even "--help" or a Qt option
    // name.
    bool optionsEnded = false;
    // The commands' options given, each at most once, in the table's order.
    std::map<const Option *, QString> given;
    QStringList operands;  // the arguments that are no option
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // A lone "-", or anything not starting with '-', is an operand; empty arguments are
        // dropped.
        if (optionsEnded || argument.size() < 2 || !argument.startsWith(QLatin1Char('-'))) {
            if (!argument.isEmpty())
                operands << argument;
            continue;
        }
        // The whole argument is looked up, so "--help=x" is not found here. It falls to the
        // command branch, where its "--help" part is rejected as unknown.
        const Option *own = CommandLineOptions::Named(argument);
        // Program options act as soon as they are read. "--help --bogus" answers help, while
        // "--bogus --help" fails at "--bogus" first.
        if (own && own->In == CommandLineOptions::Group::Program) {
            if (own->What == Id::EndOfOptions) {
                optionsEnded = true;
                continue;
            }
            // A fresh value, so Qt indexes gathered so far are dropped, and later arguments are
            // never checked.
            CommandLine answer;  // --help, --version
            answer.What = own->Command;
            return answer;
        }
        if (const QtOption *qt = qtOption(argument)) {
            // Indexes are kept, not texts, so the caller can hand exactly these arguments to the
            // application object in their original order.
            line.QtArguments << i;
            if (qt->TakesValue) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("option \"%1\" needs a value").arg(argument));
                // The next argument is consumed whatever it looks like: "-platform --help" takes
                // "--help" as the platform.
                line.QtArguments << ++i;
            }
            // Either spelling counts, so "--display" sets the flag as well.
            const QString name = qtSpelling(argument);
            if (name == QLatin1String("-platform") || name == QLatin1String("-display"))
                line.QtPlatformGiven = true;
        } else if (qtJoinedOption(argument)) {
            // The value is inside the argument, so one index is enough.
            line.QtArguments << i;
        } else {
            // A command or its option, as "--name value" or "--name=value".
            QString value;
            // Records whether the value came after '='; "--force=yes" must be rejected for an
            // option that takes no value.
            bool joined = false;
            const int equals = argument.indexOf(QLatin1Char('='));
            // Requiring equals > 2 leaves "--=x" whole, so it fails as unknown. Single-dash
            // options are never split, so "-o=FILE" is looked up whole and fails. "--seats=3"
            // gives the name "--seats" and the value "3".
            if (argument.startsWith(QLatin1String("--")) && equals > 2) {
                value = argument.mid(equals + 1);
                argument.truncate(equals);
                joined = true;
            }
            const Option *option = CommandLineOptions::Named(argument);
            // A program option met here, such as "--version=1", is unknown too; the message quotes
            // the argument as typed.
            if (!option || option->In == CommandLineOptions::Group::Program)
                return failure(QStringLiteral("unknown option \"%1\"").arg(arguments[i]));
            // A row's Value is its placeholder text; its presence is what makes the option take a
            // value.
            const bool takesValue = option->Value != nullptr;
            if (!takesValue && joined)
                return failure(QStringLiteral("option \"%1\" takes no value").arg(argument));
            if (takesValue && !joined) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("option \"%1\" needs a value").arg(argument));
                // The next argument is taken even when it begins with '-'.
                value = arguments[++i];
            }
            // Keys are pointers into the static table, so a repeat is caught in either form:
            // "--seats 2 --seats=3" fails.
            if (given.count(option))
                return failure(QStringLiteral("option \"%1\" is given twice").arg(argument));
            // An option without a value stores an empty string; its presence alone carries the
            // meaning.
            given[option] = value;
        }
    }

    // Which command, if any.
    const Option *command = nullptr;
    // The keys all point into one array and std::map orders them by address, so this walk follows
    // table order. "--verify x --issue y" therefore names "--issue" first.
    for (const auto &[option, value] : given) {
        if (!option->IsCommand())
            continue;
        if (command)
            return failure(QStringLiteral("\"%1\" and \"%2\" cannot be given together").arg(command->Name, option->Name));
        command = option;
    }
    if (!command) {
        if (!given.empty()) {
            // The first option in table order is named, not the first one typed.
            const Option &option = *given.begin()->first;
            return failure(QStringLiteral("option \"%1\" belongs to %2").arg(option.Name, commandsOf(option.Commands)));
        }
        for (const QString &file : std::as_const(operands))
            // Made absolute now: the help commands change the current folder later.
            line.Files << QDir::current().absoluteFilePath(file);
        return line;
    }

    const unsigned commandBit = CommandLineOptions::Bit(command->Command);
    for (const auto &[option, value] : given) {
        // The command itself is skipped. Any other option must carry this command's bit, so
        // "--issue p --product x" fails because --product belongs only to --verify.
        if (!option->IsCommand() && !(option->Commands & commandBit))
            return failure(QStringLiteral("option \"%1\" belongs to %2, not to %3")
                               .arg(option->Name, commandsOf(option->Commands), command->Name));
        // No licence is for an empty product name, so none is checked against one.
        if (option->What == Id::Product && value.isEmpty())
            return failure(QStringLiteral("option \"--product\" needs a value: a product name, as no licence is "
                                          "ever issued for an empty one"));
        // Catches "--key=" and an empty separate value. This applies to every value-taking option,
        // the command's own operand included.
        if (option->Value && value.isEmpty())
            return failure(QStringLiteral("option \"%1\" needs a value").arg(option->Name));
    }
    // Operands are files only for a window run; commands take their inputs through options.
    if (!operands.isEmpty())
        return failure(QStringLiteral("\"%1\" takes no file \"%2\"").arg(command->Name, operands.first()));
    // Walks the table, so the first missing required option in table order is named: "--issue
    // p.lpj" alone reports "--passphrase-file", before --key and -o.
    for (const Option &option : CommandLineOptions::All())
        if ((option.Required & commandBit) && !given.count(&option))
            return failure(QStringLiteral("%1 needs option \"%2\"").arg(command->Name, option.Name));
    // True when the option was given; it never inserts into the map.
    const auto require = [&](Id id) { return given.count(&CommandLineOptions::Of(id)) != 0; };
    // Reads the map only after checking presence, so an absent option yields an empty string and
    // adds no key.
    const auto valueOf = [&](Id id) { return require(id) ? given[&CommandLineOptions::Of(id)] : QString(); };
    if (command->In == CommandLineOptions::Group::Spreadsheet) {
        CsvOptions &csv = line.Spreadsheet;
        const auto absolute = [](const QString &name) { return QDir::current().absoluteFilePath(name); };
        line.What = command->Command;
        // ExportCsv and ImportCsv are the only spreadsheet commands, so the code after this block
        // serves the import.
        if (command->Command == Request::ExportCsv) {
            csv.Folder = absolute(valueOf(Id::ExportCsv));
            // "-" stays literal, meaning standard output; any other name is made absolute. -o is
            // required here, so the value is never empty.
            csv.Output = valueOf(Id::Output) == QLatin1String("-") ? valueOf(Id::Output) : absolute(valueOf(Id::Output));
            csv.Force = require(Id::Force);
            return line;
        }
        csv.File = absolute(valueOf(Id::ImportCsv));
        csv.Into = absolute(valueOf(Id::Into));
        csv.NoHeader = require(Id::NoHeader);
        // When absent, Delimiter stays a null QChar, meaning detected. Accepted values are ",",
        // ";", a literal tab, or "tab" in any case, such as "TAB".
        if (require(Id::Delimiter)) {
            const QString d = valueOf(Id::Delimiter);
            if (d == QLatin1String(",") || d == QLatin1String(";") || d == QLatin1String("\t"))
                csv.Delimiter = d[0];
            else if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
                csv.Delimiter = QLatin1Char('\t');
            else
                return failure(QStringLiteral("option \"--delimiter\" takes \",\", \";\" or \"tab\", not \"%1\"").arg(d));
        }
        if (require(Id::Encoding)) {
            // Lower-cased so that "UTF-8" or "CP1252" match; the error quotes the value as typed.
            const QString e = valueOf(Id::Encoding).toLower();
            if (e == QLatin1String("utf-8") || e == QLatin1String("utf8"))
                csv.Encoding = Csv::Encoding::Utf8;
            else if (e == QLatin1String("windows-1252") || e == QLatin1String("cp1252"))
                csv.Encoding = Csv::Encoding::Windows1252;
            else
                return failure(QStringLiteral("option \"--encoding\" takes \"utf-8\" or \"windows-1252\", not \"%1\"")
                                   .arg(valueOf(Id::Encoding)));
        }
        return line;
    }
    // Only --issue accepts both options, so only --issue can reach this failure.
    if (require(Id::Machine) && require(Id::RequestFile))
        return failure(QStringLiteral("give either \"--machine\" or \"--request\", not both"));

    LicenceOptions &licence = line.Licence;
    const auto value = valueOf;
    line.What = command->Command;
    // The command's own value is its operand: "--issue p.lpj" gives "p.lpj". The command is one of
    // the map's keys, so operator[] finds it and adds nothing.
    const QString operand = given[command];
    // Which field the operand fills depends on the command. Only the project path is made
    // absolute; the others are kept as typed.
    switch (command->Command) {
    case Request::NewKey:
    case Request::ExportPublicKey:
    case Request::ChangePassphrase:
        licence.KeyName = operand;
        break;
    case Request::SaveAgain:
        licence.LicenseId = operand;
        break;
    case Request::Issue:
        licence.Project = QDir::current().absoluteFilePath(operand);
        licence.KeyName = value(Id::Key);
        break;
    // Among the licence commands, only --verify reaches this case.
    default:
        licence.LicenseFile = operand;
        break;
    }
    // Options absent for this command read as empty or false; options given for another command
    // were already rejected.
    licence.PassphraseFile = value(Id::PassphraseFile);
    licence.NewPassphraseFile = value(Id::NewPassphraseFile);
    licence.Output = value(Id::Output);
    licence.Force = require(Id::Force);
    licence.Machine = value(Id::Machine);
    licence.RequestFile = value(Id::RequestFile);
    licence.PublicKeyFile = value(Id::PublicKey);
    licence.Product = value(Id::Product);
    // An unparsable --now fails rather than leaving Now invalid, which would mean the current
    // time.
    if (require(Id::Now)) {
        licence.Now = License::ParseTime(valueOf(Id::Now));
        if (!licence.Now.isValid())
            return failure(QStringLiteral("option \"--now\" needs an RFC 3339 date and time (2026-12-14T09:30:00Z), not \"%1\"")
                               .arg(valueOf(Id::Now)));
    }
    licence.IncludeAddress = require(Id::IncludeAddress);
    licence.IncludeContact = require(Id::IncludeContact);
    // Both dates get the same check; "2026-02-30" matches the pattern but is no day, so it fails.
    for (Id id : {Id::Starts, Id::Expires}) {
        if (!require(id))
            continue;
        const QDate date = dateOf(valueOf(id));
        if (!date.isValid())
            return failure(QStringLiteral("option \"%1\" needs a date as YYYY-MM-DD, not \"%2\"")
                               .arg(CommandLineOptions::Of(id).Name, valueOf(id)));
        (id == Id::Starts ? licence.Starts : licence.Expires) = date;
    }
    // Equal dates pass and give one day of validity. When only one date is given, nothing is
    // compared.
    if (licence.Starts.isValid() && licence.Expires.isValid() && licence.Expires < licence.Starts)
        return failure(QStringLiteral("the licence would expire (%1) before it starts (%2)")
                           .arg(licence.Expires.toString(Qt::ISODate), licence.Starts.toString(Qt::ISODate)));
    if (require(Id::Seats)) {
        bool number = false;
        // toInt needs the whole string to be a number, so "3x" fails. "0" and "-2" parse but are
        // below 1. Without --seats the default of 1 stays.
        licence.Seats = valueOf(Id::Seats).toInt(&number);
        if (!number || licence.Seats < 1)
            return failure(QStringLiteral("option \"--seats\" needs a whole number of 1 or more, not \"%1\"")
                               .arg(valueOf(Id::Seats)));
    }
    if (require(Id::Features)) {
        // Pieces are trimmed, so "a, b" gives "a" and "b". Empty pieces from "a,,b" or a trailing
        // comma also go to ValidFeature.
        for (const QString &feature : valueOf(Id::Features).split(QLatin1Char(','))) {
            const QString word = feature.trimmed();
            if (!License::ValidFeature(word))
                return failure(QStringLiteral("feature \"%1\" is not a word of 1 to 64 letters, digits, \"_\", \".\" or \"-\"")
                                   .arg(word));
            // Order and duplicates are kept as given.
            licence.Features << word;
        }
    }
    return line;
}

// The same text that CommandLineOptions::Help builds from the table the parser also reads.
QString CommandLine::Usage() { return CommandLineOptions::Help(); }
