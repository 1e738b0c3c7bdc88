// brimvale_manual_options TEMPLATE OUTPUT: writes the manual page, its
// synopsis and command-line sections filled in from the table of options
// (lines @SYNOPSIS@ and @OPTIONS@ of TEMPLATE).
#include "CommandLineOptions.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: brimvale_manual_options TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray page = in.readAll();
    const QByteArray synopsis = "@SYNOPSIS@\n", options = "@OPTIONS@\n";
    if (page.count(synopsis) != 1 || page.count(options) != 1) {
        std::fprintf(stderr, "%s: needs one line @SYNOPSIS@ and one line @OPTIONS@\n", argv[1]);
        return 1;
    }
    page.replace(synopsis, CommandLineOptions::ManualSynopsis().toUtf8());
    page.replace(options, CommandLineOptions::ManualSections().toUtf8());
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
