/*
 * Keeps a colon-separated list of the variables the program set for itself, stored in the
 * environment itself, and strips those names and the list's own variable from the environment
 * built for xdg-open. Routing Qt's desktop openings through a slot object sends them the same way.
 * That object is parented to the application instance, and its destructor removes the URL handlers
 * again.
 */
#include "ChildEnvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Lists, separated by colons, the names set for this program alone; the help
// viewer inherits it with them and so knows them too.
const char kOwnNames[] = "BRIMVALE_OWN_ENVIRONMENT";

const char *const kRoutedSchemes[] = {"file", "http", "https", "mailto"};

// The receiver of QDesktopServices' openings.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopOpener() override
    {
        for (const char *scheme : kRoutedSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

public slots:
    void open(const QUrl &url) { ChildEnvironment::OpenWithDesktop(url); }
};
}

namespace ChildEnvironment {
void SetForThisProgram(const char *name, const QByteArray &value)
{
    // A value the user already set wins and is not recorded as the program's own, so it still
    // reaches other programs.
    if (qEnvironmentVariableIsSet(name))
        return;
    qputenv(name, value);
    QStringList names = OwnNames();
    // The list may be inherited from the program that started this one, so a name already in it is
    // not added again.
    if (!names.contains(QLatin1String(name)))
        names << QLatin1String(name);
    qputenv(kOwnNames, names.join(QLatin1Char(':')).toLatin1());
}

QStringList OwnNames()
{
    return qEnvironmentVariable(kOwnNames).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QProcessEnvironment ForOtherPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : OwnNames())
        environment.remove(name);
    environment.remove(QLatin1String(kOwnNames));
    return environment;
}

bool OpenWithDesktop(const QUrl &url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    QProcess process;
    process.setProgram(opener);
    process.setArguments({url.toString(QUrl::FullyEncoded)});
    process.setProcessEnvironment(ForOtherPrograms());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

void RouteDesktopOpenings()
{
    auto *opener = new DesktopOpener(QCoreApplication::instance());
    for (const char *scheme : kRoutedSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), opener, "open");
}
}

#include "ChildEnvironment.moc"
