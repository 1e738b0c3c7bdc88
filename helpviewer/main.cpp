// The help viewer program, started by the License Manager on its first help
// request: it reads the requests from its standard input, one a line, shows
// them in one viewer window, answers each on its standard output, and ends
// when its input closes, that is when the program that started it ends. A
// help file that crashes it takes only the viewer down.
//   brimvale_help_viewer [--message-title TITLE]
#include "Fonts.h"
#include "HelpViewer.h"
#include "Pictures.h"
#include "ProgramStyle.h"
#include "ChildEnvironment.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
class Requests : public QObject
{
public:
    explicit Requests(HelpViewer *viewer) : m_viewer(viewer), m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &Requests::read);
    }

private:
    void read()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                return;
            m_input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, got);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            HelpViewerLink::Request request;
            if (HelpViewerLink::DecodeRequest(line, &request))
                answer(m_viewer->Show(request));
        }
    }

    static void answer(const HelpViewerLink::Answer &answer)
    {
        const QByteArray line = HelpViewerLink::EncodeAnswer(answer);
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t wrote = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return;  // nobody listens any more; the input's end will follow
            done += wrote;
        }
    }

    HelpViewer *m_viewer;
    QSocketNotifier m_input;
    QByteArray m_pending;
};
}

int main(int argc, char **argv)
{
    // Answers to a program that has gone must not end the viewer before it
    // sees the end of its input.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    // The viewer keeps the program's own settings of the environment; a
    // browser opened from it gets the environment the program was started with.
    ChildEnvironment::RouteDesktopOpenings();
    // The program's desktop entry: the viewer's windows group with the program's.
    QGuiApplication::setDesktopFileName(QStringLiteral("brimvale-license-manager"));
    // Hidden between requests, and closed message boxes, do not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's look, so that its boxes and the viewer's match.
    QApplication::setStyle(new ProgramStyle);
    QApplication::setFont(Fonts::DialogFont());
    QApplication::setWindowIcon(Pictures::Icon(QStringLiteral("app")));
    QString messageTitle = QStringLiteral("Help");
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--message-title"));
    if (at > 0 && at + 1 < args.size())
        messageTitle = args[at + 1];

    HelpViewer viewer(messageTitle);
    Requests requests(&viewer);
    return QApplication::exec();
}
