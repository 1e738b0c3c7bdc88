/*
 * Tests CommandLine::Parse and the CommandLineOptions table with data-driven rows. windowStart
 * checks which arguments go to Qt, which become files and which are refused. licenceCommands
 * checks that each command is recognised, or that its error message contains a given text.
 * issueOptions checks where each value lands. The last two slots compare each command's synopsis,
 * the --help text and the manual page against the option table and against the parser itself.
 * Relative file names are expected to be made absolute against the working directory.
 */
#include "CommandLine.h"
#include "CommandLineOptions.h"
#include "CoreTestMain.h"

#include <QDir>
#include <QRegularExpression>

namespace {
// This is read once at start-up, and every expected absolute path in the rows is built from it.
const QString here = QDir::currentPath();

QStringList qtArgumentsOf(const CommandLine &line, const QStringList &arguments)
{
    QStringList taken;
    for (const int index : line.QtArguments)
        taken << arguments.at(index);
    return taken;
}
}

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Which arguments go to Qt, which are files, and what is refused.
    void windowStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QStringList>("qt");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("platformGiven");
        using R = CommandLine::Request;
        QTest::newRow("nothing") << QStringList() << int(R::Run) << QStringList() << QStringList() << false;
        // The empty argument is dropped, and "a.lpj" is expected as here + "/a.lpj" while the
        // absolute path is kept as it is.
        QTest::newRow("files, relative made absolute")
            << QStringList({"a.lpj", "/x/b.lpj", ""}) << int(R::Run) << QStringList()
            << QStringList({here + "/a.lpj", "/x/b.lpj"}) << false;
        // --help is chosen even with a file before it and an unknown option after it, so no error
        // is reported.
        QTest::newRow("help wins") << QStringList({"a.lpj", "--help", "-x"}) << int(R::Help) << QStringList()
                                   << QStringList() << false;
        QTest::newRow("version") << QStringList({"--version"}) << int(R::Version) << QStringList() << QStringList()
                                 << false;
        QTest::newRow("unknown option") << QStringList({"-x"}) << int(R::Error) << QStringList() << QStringList()
                                        << false;
        QTest::newRow("unknown long option after a file")
            << QStringList({"a.lpj", "--frobnicate"}) << int(R::Error) << QStringList() << QStringList() << false;
        QTest::newRow("after --, a file")
            << QStringList({"--", "-x", "--help", "-"}) << int(R::Run) << QStringList()
            << QStringList({here + "/-x", here + "/--help", here + "/-"}) << false;
        // Qt options take their value word: "offscreen", "s.qss" and the second "a.lpj" after
        // -qwindowtitle all go to Qt. Both "-style=fusion" and the double-dash "--stylesheet" are
        // accepted. Only the first a.lpj is a file, and -platform sets platformGiven.
        QTest::newRow("Qt's options with their values, before --")
            << QStringList({"-platform", "offscreen", "-reverse", "a.lpj", "-style=fusion", "--stylesheet", "s.qss",
                            "-qwindowtitle", "a.lpj"})
            << int(R::Run)
            << QStringList({"-platform", "offscreen", "-reverse", "-style=fusion", "--stylesheet", "s.qss",
                            "-qwindowtitle", "a.lpj"})
            << QStringList({here + "/a.lpj"}) << true;
        // -display also counts as a platform choice.
        QTest::newRow("-display names a display") << QStringList({"-display", ":5"}) << int(R::Run)
                                                  << QStringList({"-display", ":5"}) << QStringList() << true;
        for (const char *option : {"-platform", "-display", "-style", "-reverse", "-session"})
            QTest::addRow("-- %s good.lpj: two files", option)
                << QStringList({"--", option, "good.lpj"}) << int(R::Run) << QStringList()
                << QStringList({here + "/" + option, here + "/good.lpj"}) << false;
        // A Qt option at the end with no value is refused, even with a file before it.
        QTest::newRow("Qt option without its value") << QStringList({"a.lpj", "-platform"}) << int(R::Error)
                                                     << QStringList() << QStringList() << false;
    }
    void windowStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QStringList, qt);
        QFETCH(QStringList, files);
        QFETCH(bool, platformGiven);
        const CommandLine line = CommandLine::Parse(arguments);
        QCOMPARE(int(line.What), request);
        // Error text is set exactly when the request is Error.
        QCOMPARE(line.What == CommandLine::Request::Error, !line.Error.isEmpty());
        // For error rows, the Qt arguments, files and platform flag are not checked.
        if (request == int(CommandLine::Request::Error))
            return;
        QCOMPARE(qtArgumentsOf(line, arguments), qt);
        QCOMPARE(line.Files, files);
        QCOMPARE(line.QtPlatformGiven, platformGiven);
    }

    void licenceCommands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("error");  // a part of the message
        using R = CommandLine::Request;
        // issue.mid(0, 6) drops "-o o.lic", which makes the "issue without -o" row.
        const QStringList issue{"--issue", "p.lpj", "--key", "k", "--passphrase-file", "-", "-o", "o.lic"};
        QTest::newRow("new key") << QStringList({"--new-key", "k", "--passphrase-file", "-"}) << int(R::NewKey)
                                 << QString();
        QTest::newRow("--name=value") << QStringList({"--new-key=k", "--passphrase-file=pass"}) << int(R::NewKey)
                                      << QString();
        QTest::newRow("export") << QStringList({"--export-public-key", "k"}) << int(R::ExportPublicKey) << QString();
        QTest::newRow("issue") << issue << int(R::Issue) << QString();
        QTest::newRow("verify") << QStringList({"--verify", "a.lic", "--product", "P", "--machine", "m"})
                                << int(R::Verify) << QString();
        QTest::newRow("Qt's options do not disturb a command")
            << QStringList({"-platform", "xcb", "--verify", "a.lic"}) << int(R::Verify) << QString();

        QTest::newRow("no passphrase file") << QStringList({"--new-key", "k"}) << int(R::Error)
                                            << "--new-key needs option \"--passphrase-file\"";
        QTest::newRow("issue without -o") << issue.mid(0, 6) << int(R::Error) << "--issue needs option \"-o\"";
        QTest::newRow("issue without key")
            << QStringList({"--issue", "p.lpj", "--passphrase-file", "-", "-o", "o.lic"}) << int(R::Error)
            << "--issue needs option \"--key\"";
        QTest::newRow("command without its value") << QStringList({"--verify"}) << int(R::Error) << "needs a value";
        QTest::newRow("empty value") << QStringList({"--verify", "a.lic", "--product="}) << int(R::Error)
                                     << "\"--product\" needs a value";
        QTest::newRow("option of another command")
            << QStringList({"--new-key", "k", "--passphrase-file", "-", "--seats", "2"}) << int(R::Error)
            << "\"--seats\" belongs to --issue, not to --new-key";
        QTest::newRow("option without a command") << QStringList({"--product", "P"}) << int(R::Error)
                                                  << "\"--product\" belongs to --verify";
        QTest::newRow("given twice") << QStringList({"--verify", "a.lic", "--verify", "b.lic"}) << int(R::Error)
                                     << "given twice";
        QTest::newRow("two commands") << QStringList({"--export-public-key", "k", "--verify", "b.lic"})
                                      << int(R::Error) << "cannot be given together";
        QTest::newRow("a stray file") << QStringList({"--verify", "a.lic", "b.lpj"}) << int(R::Error)
                                      << "takes no file \"b.lpj\"";
        QTest::newRow("machine and request") << issue + QStringList({"--machine", "m", "--request", "r.req"})
                                             << int(R::Error) << "not both";
        // The format is right, but February 30 does not exist, so the date is refused.
        QTest::newRow("no such day") << issue + QStringList({"--starts", "2027-02-30"}) << int(R::Error)
                                     << "\"--starts\" needs a date as YYYY-MM-DD";
        QTest::newRow("not ISO") << issue + QStringList({"--expires", "1/2/2027"}) << int(R::Error)
                                 << "\"--expires\" needs a date";
        QTest::newRow("expires before it starts")
            << issue + QStringList({"--starts", "2027-01-02", "--expires", "2027-01-01"}) << int(R::Error)
            << "would expire (2027-01-01) before it starts (2027-01-02)";
        // Zero seats is refused like a word.
        QTest::newRow("no seats") << issue + QStringList({"--seats", "0"}) << int(R::Error) << "whole number";
        QTest::newRow("seats in words") << issue + QStringList({"--seats", "two"}) << int(R::Error)
                                        << "whole number";
        // "a,,b" yields an empty feature, which the message names as "".
        QTest::newRow("empty feature") << issue + QStringList({"--features", "a,,b"}) << int(R::Error)
                                       << "feature \"\"";
        QTest::newRow("feature of two words") << issue + QStringList({"--features", "pro,big one"}) << int(R::Error)
                                              << "feature \"big one\"";
        QTest::newRow("switch with a value") << issue + QStringList({"--include-address=yes"}) << int(R::Error)
                                             << "takes no value";
    }
    void licenceCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::Parse(arguments);
        QCOMPARE(int(line.What), request);
        // An empty error column is contained in any message, so successful rows check only the
        // request.
        QVERIFY2(line.Error.contains(error), qPrintable(line.Error));
        // Licence commands never yield files, whether or not parsing succeeds.
        QVERIFY(line.Files.isEmpty());
    }

    // Every option lands where the command reads it; values may begin with '-'.
    void issueOptions()
    {
        // Values that begin with '-' ("-", "-out.lic", "-fp-") are read as values.
        // --include-contact counts even though it comes before --issue.
        const CommandLine line = CommandLine::Parse(
            {"--include-contact", "--issue", "sub/p.lpj", "--key", "k.1", "--passphrase-file", "-", "-o", "-out.lic",
             "--starts", "2027-01-01", "--expires=2027-12-31", "--features", " pro , export.pdf", "--seats", "25",
             "--machine", "-fp-"});
        QCOMPARE(line.What, CommandLine::Request::Issue);
        const CommandLine::LicenceOptions &o = line.Licence;
        // Only the project path is made absolute; the key name and output keep their words, and
        // features are split at commas and trimmed.
        QCOMPARE(o.Project, here + "/sub/p.lpj");
        QCOMPARE(o.KeyName, QStringLiteral("k.1"));
        QCOMPARE(o.PassphraseFile, QStringLiteral("-"));
        QCOMPARE(o.Output, QStringLiteral("-out.lic"));
        QCOMPARE(o.Starts, QDate(2027, 1, 1));
        QCOMPARE(o.Expires, QDate(2027, 12, 31));
        QCOMPARE(o.Features, QStringList({"pro", "export.pdf"}));
        QCOMPARE(o.Seats, 25);
        QCOMPARE(o.Machine, QStringLiteral("-fp-"));
        QVERIFY(o.IncludeContact);
        QVERIFY(!o.IncludeAddress);

        const CommandLine verify = CommandLine::Parse(
            {"--verify", "a.lic", "--public-key", "k.pem", "--product", "Widget Pro"});
        QCOMPARE(verify.Licence.LicenseFile, QStringLiteral("a.lic"));
        QCOMPARE(verify.Licence.PublicKeyFile, QStringLiteral("k.pem"));
        QCOMPARE(verify.Licence.Product, QStringLiteral("Widget Pro"));
        // An option that is not given is left empty.
        QVERIFY(verify.Licence.Machine.isEmpty());
    }

    // A command's synopsis names the options that belong to it and no other,
    // those it needs outside brackets, each with the value the table gives it;
    // and the parser asks for exactly those it needs.
    void eachSynopsisAgreesWithTheTable()
    {
        using namespace CommandLineOptions;
        // Counts the commands so that the check at the end fails if any is added or lost.
        int commands = 0;
        for (const Option &command : All()) {
            if (!command.IsCommand())
                continue;
            ++commands;
            const QString synopsis = QLatin1String(command.Synopsis);
            // A synopsis starts with the command's name and its value word.
            QVERIFY2(synopsis.startsWith(QStringLiteral("%1 %2").arg(command.Name, command.Value)), command.Synopsis);
            QStringList named;
            QStringList needed;
            int depth = 0;
            // In "--issue P --key K [--seats N]", named is --key and --seats, and needed is --key
            // alone. depth is updated after each word, so the '[' of "[--seats" is caught by the
            // startsWith test instead.
            for (const QString &word : synopsis.split(QLatin1Char(' '))) {
                const QString bare = QString(word).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                if (bare.startsWith(QLatin1Char('-')) && bare != command.Name) {
                    named << bare;
                    if (depth == 0 && !word.startsWith(QLatin1Char('[')))
                        needed << bare;
                }
                depth += int(word.count(QLatin1Char('['))) - int(word.count(QLatin1Char(']')));
            }
            // Every '[' in the synopsis must have a matching ']'.
            QCOMPARE(depth, 0);
            QStringList belonging, required;
            for (const Option &option : All()) {
                if (option.Commands & Bit(command.Command))
                    belonging << QLatin1String(option.Name);
                if (option.Required & Bit(command.Command))
                    required << QLatin1String(option.Name);
                // An option may be required only by a command it belongs to.
                QVERIFY2(!(option.Required & ~option.Commands), option.Name);
            }
            // Sorting compares the lists as sets, so the synopsis may list options in any order.
            QStringList sortedNamed = named, sortedBelonging = belonging, sortedNeeded = needed, sortedRequired = required;
            sortedNamed.sort(), sortedBelonging.sort(), sortedNeeded.sort(), sortedRequired.sort();
            QCOMPARE(sortedNamed, sortedBelonging);
            QCOMPARE(sortedNeeded, sortedRequired);
            // Each value the synopsis gives an option is one the option takes.
            const QStringList words = synopsis.split(QLatin1Char(' '));
            // Every word that looks like an option must be in the table. An option with no Value
            // must not be followed by a value word: the next word must open a bracket, be '|', be
            // another option, or the option's own word must close a bracket.
            for (int i = 0; i + 1 < words.size(); ++i) {
                const QString bare = QString(words[i]).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                const Option *option = Named(bare);
                QVERIFY2(option || !bare.startsWith(QLatin1Char('-')), qPrintable(bare));
                if (option && !option->Value)
                    QVERIFY2(words[i + 1].startsWith(QLatin1Char('[')) || words[i + 1] == QLatin1String("|")
                                 || words[i + 1].startsWith(QLatin1Char('-')) || words[i].endsWith(QLatin1Char(']')),
                             qPrintable(synopsis));
            }
            // Given all it needs, the command is read; without any one of them it is refused, naming it.
            QStringList arguments{QLatin1String(command.Name), QStringLiteral("x")};
            for (const QString &name : std::as_const(required))
                arguments << name << QStringLiteral("x");
            QCOMPARE(CommandLine::Parse(arguments).What, command.Command);
            // Removing one required pair at i, for example --key and its value, must give an error
            // that names exactly that option.
            for (int i = 2; i < arguments.size(); i += 2) {
                QStringList without = arguments;
                without.remove(i, 2);
                QCOMPARE(CommandLine::Parse(without).Error,
                         QStringLiteral("%1 needs option \"%2\"").arg(command.Name, arguments[i]));
            }
        }
        // The table is expected to hold exactly 8 commands.
        QCOMPARE(commands, 8);
    }

    // --help lists every option, each command's exit statuses and the
    // program's own; the manual page gives each option a paragraph.
    void helpAndManualListEveryOption()
    {
        using namespace CommandLineOptions;
        const QString help = CommandLine::Usage();
        const QString manual = ManualSynopsis() + ManualSections();
        QVERIFY(help.startsWith(QStringLiteral("Usage: brimvale_license_manager [FILE...]\n")));
        for (const Option &option : All()) {
            const QString name = QLatin1String(option.Name);
            // The head is the option's name, followed by its value word when it takes one.
            const QString head = option.Value ? name + QLatin1Char(' ') + QLatin1String(option.Value) : name;
            // Each head must start a help line indented two spaces and be followed by a space or a
            // newline.
            QVERIFY2(QRegularExpression(QStringLiteral("\n  %1( |\n)").arg(QRegularExpression::escape(head)))
                         .match(help).hasMatch(),
                     qPrintable(head));
            // roff writes '-' as "\-", so the manual is searched for the escaped name after a
            // ".TP" line introduced by ".B ", ".BI " or "\%\fB".
            QString roffName = name;
            roffName.replace(QLatin1Char('-'), QLatin1String("\\-"));
            QVERIFY2(QRegularExpression(QStringLiteral("\n\\.TP\n(\\.BI? |\\\\%\\\\fB)%1[ \\\\\n]")
                                            .arg(QRegularExpression::escape(roffName)))
                         .match(manual).hasMatch(),
                     qPrintable(name));
            if (option.IsCommand()) {
                // The help must contain the command's exit-status text with its inner newlines
                // indented six spaces, and that text must mention each status from 0 to 3 followed
                // by a space.
                QVERIFY2(help.contains(QStringLiteral("exit status: ") + QString::fromUtf8(option.ExitStatus).replace(QLatin1Char('\n'), QLatin1String("\n      "))),
                         option.Name);
                for (int status = 0; status <= 3; ++status)
                    QVERIFY2(QString::fromUtf8(option.ExitStatus).contains(QStringLiteral("%1 ").arg(status)), option.Name);
            }
        }
        // The program's own statuses 0, 1 and 2 each appear on a line indented two spaces.
        for (const char *status : {"\n  0  ", "\n  1  ", "\n  2  "})
            QVERIFY2(help.contains(QLatin1String(status)), status);
        // Each section heading of the manual appears exactly once.
        for (const char *section : {".SH SYNOPSIS\n", ".SH OPTIONS\n", ".SH LICENCE COMMANDS\n", ".SH SPREADSHEET COMMANDS\n",
                                    ".SH EXIT STATUS\n"})
            QCOMPARE(manual.count(QLatin1String(section)), 1);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
