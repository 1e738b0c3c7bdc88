// A small program for the crash tests, so that a save can be killed or run
// under another user:
//   lic_tool save-loop FILE SIZE   saves projects of all 'A's and all 'B's in turn, for ever
//                                  (says "saving" once the first one is done)
//   lic_tool save FILE TEXT        saves one project whose fields hold TEXT
//   lic_tool load FILE             prints the company name, or the error
//   lic_tool copy FILE TARGET      makes a back-up copy of FILE; exit code 1 when it fails
#include "Exception.h"
#include "Files.h"
#include "LicFile.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
TLicFile filled(const QString &text)
{
    TLicFile lic;
    lic.SetHostProductName(text);
    lic.SetHostDescription(text);
    lic.SetHostSerialNumber(text);
    lic.SetCoName(text);
    lic.SetUserName(text);
    lic.SetUserAddress1(text);
    lic.SetUserAddress2(text);
    lic.SetUserAddress3(text);
    lic.SetUserPhone(text);
    lic.SetUserEMail(text);
    return lic;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1], file = args[2];
    try {
        if (command == QLatin1String("save-loop")) {
            const int size = args.value(3).toInt();
            const TLicFile a = filled(QString(size, QLatin1Char('A')));
            const TLicFile b = filled(QString(size, QLatin1Char('B')));
            for (unsigned i = 0;; ++i) {
                (i % 2 ? b : a).SaveToFile(file);
                if (i == 0) {  // tells the test that saving is under way
                    std::printf("saving\n");
                    std::fflush(stdout);
                }
            }
        }
        if (command == QLatin1String("save")) {
            filled(args.value(3)).SaveToFile(file);
            return 0;
        }
        if (command == QLatin1String("copy"))
            return Files::CopyFileReplacing(file, args.value(3)) ? 0 : 1;
        if (command == QLatin1String("load")) {
            TLicFile lic;
            lic.LoadFromFile(file);
            std::printf("%s\n", qPrintable(lic.CoName()));
            return 0;
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 2;
}
