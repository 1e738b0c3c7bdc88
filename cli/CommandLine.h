#pragma once

#include "Csv.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// What the program was asked on its command line, read once before anything
// else happens, so that no option is left for a display to judge:
//   brimvale_license_manager [QT-OPTION...] [--] [FILE...]
//   brimvale_license_manager --help | --version
//   brimvale_license_manager --new-key | --export-public-key | --issue | --verify | --save-again
//                            | --change-passphrase ...
//   brimvale_license_manager --export-csv | --import-csv ...
struct CommandLine
{
    enum class Request {
        Run, Help, Version, Error, NewKey, ExportPublicKey, Issue, Verify, ExportCsv, ImportCsv, SaveAgain, ChangePassphrase
    };
    Request What = Request::Run;
    QStringList Files;  // the projects to open, as absolute names
    QString Error;      // for Request::Error: what was wrong
    // Where Qt's own options and their values stand in the arguments, in order:
    // only these go to the application object, and only from before "--".
    QVector<int> QtArguments;
    bool QtPlatformGiven = false;  // -platform or -display: Qt is told where to show

    // The licence commands' operands and options.
    struct LicenceOptions
    {
        QString KeyName;          // --new-key, --export-public-key, --key
        QString PassphraseFile;   // "-": standard input
        QString NewPassphraseFile;  // --change-passphrase's --new-passphrase-file
        QString Output;           // -o; empty: standard output (--export-public-key only)
        bool Force = false;       // --force: -o may replace an existing file
        QString Project;          // --issue
        QDate Starts, Expires;    // invalid: not given
        QStringList Features;
        int Seats = 1;
        bool IncludeAddress = false;
        bool IncludeContact = false;
        QString Machine;          // --machine
        QString RequestFile;      // --request
        QString LicenseFile;      // --verify
        QString PublicKeyFile;    // --public-key
        QString Product;          // --product
        QDateTime Now;            // --now; invalid: the current time
        QString LicenseId;        // --save-again
    } Licence;

    // The spreadsheet commands' operands and options, names made absolute.
    struct CsvOptions
    {
        QString Folder;  // --export-csv: the projects' folder
        QString Output;  // -o; "-": standard output
        bool Force = false;  // --force: -o may replace an existing file
        QString File;    // --import-csv
        QString Into;    // --into
        QChar Delimiter; // null: detected
        Csv::Encoding Encoding = Csv::Encoding::Detect;
        bool NoHeader = false;
    } Spreadsheet;

    bool IsLicenceCommand() const
    {
        return What == Request::NewKey || What == Request::ExportPublicKey || What == Request::Issue
            || What == Request::Verify || What == Request::SaveAgain || What == Request::ChangePassphrase;
    }

    // Reads the arguments after the program's name; relative project names are
    // taken from the current folder at this moment.
    static CommandLine Parse(const QStringList &arguments);
    // The text that --help prints, written from the table of options
    // (CommandLineOptions), which the parser reads too.
    static QString Usage();
    bool IsCsvCommand() const { return What == Request::ExportCsv || What == Request::ImportCsv; }
};
