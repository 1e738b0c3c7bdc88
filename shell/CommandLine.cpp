/*
 * Turns the program's arguments into a CommandLine. The first --help, --version or unknown option
 * met before a lone "--" ends parsing at once, returning that request with no files. Every other
 * non-empty argument becomes an absolute file name. After "--" no argument is taken as an option,
 * so "-x" is then a file. Usage gives the matching help text.
 */
#include "CommandLine.h"

#include <QDir>

CommandLine CommandLine::Parse(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--help")) {
            return {Request::Help, {}, {}};
        } else if (!optionsEnded && argument == QLatin1String("--version")) {
            return {Request::Version, {}, {}};
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return {Request::Error, {}, QStringLiteral("unknown option \"%1\"").arg(argument)};
        } else if (!argument.isEmpty()) {
            // Made absolute now: the help commands change the current folder later.
            line.Files << QDir::current().absoluteFilePath(argument);
        }
    }
    return line;
}

QString CommandLine::Usage()
{
    return QStringLiteral("Usage: brimvale_license_manager [FILE...]\n"
                          "Keeps License Projects: each FILE (a License Project, .lpj) opens in a window of its own.\n"
                          "\n"
                          "  --help     show this help and end\n"
                          "  --version  show the program's version and end\n"
                          "  --         the arguments that follow are files, even if they begin with '-'\n");
}
