#pragma once

#include <QString>
#include <QStringList>

// What the program was asked on its command line:
//   brimvale_license_manager [--help | --version] [--] [FILE...]
struct CommandLine
{
    enum class Request { Run, Help, Version, Error };
    Request What = Request::Run;
    QStringList Files;  // the projects to open, as absolute names
    QString Error;      // for Request::Error: what was wrong

    // Reads the arguments after the program's name; relative file names are
    // taken from the current folder at this moment.
    static CommandLine Parse(const QStringList &arguments);
    // The text that --help prints.
    static QString Usage();
};
