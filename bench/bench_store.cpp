// Settings store speed on stores far larger or stranger than the program
// writes itself, since the store is read at every start and written at every
// exit: a store of 1 MB, one key with 2,000 parts, one key with 100,000 values.
//   bench_store [CASE...]   CASE is big, deep or wide; all three by default
// For each it prints the store's size, the time to parse and to serialize it,
// the size it is written back at, the time of a real read and a real write
// through the registry (lock, read, parse, change, write, fsync, rename), and
// of the program's settings save at exit (its key made, six values written).
#include "Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
const QByteArray kHeader = "Windows Registry Editor Version 5.00\n";

// About 1 MB of keys of every value type, as many programs' settings would look.
QByteArray bigStore()
{
    QByteArray s = kHeader;
    for (int k = 0; s.size() < (1 << 20); ++k) {
        s += "\n[HKEY_CURRENT_USER\\Software\\Vendor" + QByteArray::number(k % 37) + "\\Product" + QByteArray::number(k)
             + "]\n";
        for (int v = 0; v < 12; ++v) {
            s += "\"Text" + QByteArray::number(v) + "\"=\"C:\\\\Program Files\\\\Product " + QByteArray::number(k)
                 + "\\\\file " + QByteArray::number(v) + ".dat\"\n";
            s += "\"Number" + QByteArray::number(v) + "\"=dword:" + QByteArray::number(k * 16 + v, 16).rightJustified(8, '0')
                 + "\n";
        }
        s += "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
             "  18,19,1a,1b,1c,1d,1e,1f\n";
        s += "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n";
    }
    return s;
}

QByteArray deepStore(QByteArray *key)
{
    QByteArray path = "Software";
    for (int i = 1; i < 2000; ++i)
        path += "\\p";
    *key = path;
    return kHeader + "\n[HKEY_CURRENT_USER\\" + path + "]\n\"Deep\"=dword:00000001\n";
}

QByteArray wideStore()
{
    QByteArray s = kHeader + "\n[HKEY_CURRENT_USER\\Software\\Wide]\n";
    for (int i = 0; i < 100000; ++i)
        s += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\n";
    return s;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void measure(const char *name, const QByteArray &store, const QString &key)
{
    QElapsedTimer t;
    t.start();
    const RegistryDocument doc = RegistryDocument::Parse(store, kRoot);
    const double parse = msSince(t);
    t.restart();
    const QByteArray written = doc.Serialize(kRoot);
    const double serialize = msSince(t);

    QFile file(RegistryFile::FilePath(RegRoot::CurrentUser));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(store) != store.size())
        qFatal("cannot write the store");
    file.close();
    t.restart();
    Registry registry;
    if (!registry.OpenKey(key, false))
        qFatal("the key %s is not in the store", name);
    const double load = msSince(t);
    t.restart();
    registry.WriteInteger(QStringLiteral("Written"), 1);
    const double save = msSince(t);
    t.restart();
    Registry options;
    if (!options.OpenKey(QStringLiteral("Software\\Brimvale\\LicenseManager\\Options"), true))
        qFatal("cannot make the settings key");
    for (const char *flag : {"ShowProjectDefinitionDialog", "BULicenses", "PromptDirty", "ShowTips"})
        options.WriteBool(QLatin1String(flag), true);
    options.WriteString(QStringLiteral("LastProjectSaved"), QStringLiteral(" "));
    options.WriteString(QStringLiteral("BUExt"), QStringLiteral(".BAK"));
    const double exit = msSince(t);

    std::printf("%-6s store %8lld B  parse %7.1f ms  serialize %7.1f ms  written back %8lld B  "
                "open key %7.1f ms  write value %7.1f ms  save at exit %7.1f ms\n",
                name, qlonglong(store.size()), parse, serialize, qlonglong(written.size()), load, save, exit);
    std::fflush(stdout);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("BRIMVALE_REGISTRY_DIR", QFile::encodeName(dir.path()));
    QStringList cases = app.arguments().mid(1);
    if (cases.isEmpty())
        cases = {QStringLiteral("big"), QStringLiteral("deep"), QStringLiteral("wide")};
    for (const QString &c : cases) {
        if (c == QLatin1String("big")) {
            measure("big", bigStore(), QStringLiteral("Software\\Vendor3\\Product3"));
        } else if (c == QLatin1String("deep")) {
            QByteArray key;
            const QByteArray store = deepStore(&key);
            measure("deep", store, QString::fromLatin1(key));
        } else if (c == QLatin1String("wide")) {
            measure("wide", wideStore(), QStringLiteral("Software\\Wide"));
        } else {
            std::fprintf(stderr, "unknown case %s\n", qPrintable(c));
            return 2;
        }
    }
    return 0;
}
