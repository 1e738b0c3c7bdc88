/*
 * Sends help requests to a separate viewer process and collects its answers; text pop-ups are
 * shown here instead. HtmlHelp builds a Request, and sendToViewer records its file and writes it
 * as one line to the process that runningViewer starts on first use, or again after the process
 * has ended. readAnswers splits the viewer's output into lines and decodes each into a queue,
 * which TakeAnswer drains oldest first. All of these share the single Viewer record that viewer()
 * returns.
 */
#include "HtmlHelp.h"

#include "Application.h"
#include "HelpPopup.h"
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace {
// Answers that nobody takes are dropped oldest first once there are more than this many, so the
// queue stays small.
constexpr int kKeptAnswers = 16;

// The help viewer's process and what came back from it.
struct Viewer
{
    QProcess *Process = nullptr;
    QByteArray Output;
    QList<HelpViewerLink::Answer> Answers;
    QString LastFile;
    bool Quitting = false;
};

Viewer &viewer()
{
    // Created on the first call and shared by every function here, including the lambdas connected
    // to the process.
    static Viewer v;
    return v;
}

void readAnswers()
{
    Viewer &v = viewer();
    v.Output += v.Process->readAllStandardOutput();
    // Output may end in the middle of a line, so only text up to each '\n' is decoded and the rest
    // waits for the next read: "shown %2Fa.htm\nfai" gives one answer and keeps "fai".
    for (qsizetype end = v.Output.indexOf('\n'); end >= 0; end = v.Output.indexOf('\n')) {
        HelpViewerLink::Answer answer;
        // A line that does not decode is still removed below, so one bad line cannot stall the
        // ones after it.
        if (HelpViewerLink::DecodeAnswer(v.Output.left(end), &answer))
            v.Answers.append(answer);
        v.Output.remove(0, end + 1);
    }
    while (v.Answers.size() > kKeptAnswers)
        v.Answers.removeFirst();
}

// Told once, after the signal that brought it: a message box runs an event loop.
void reportLater(const QString &text)
{
    QTimer::singleShot(0, qApp, [text] { MessageBoxes::ShowError(text); });
}

QProcess *runningViewer()
{
    Viewer &v = viewer();
    if (!v.Process) {
        // Kept for the whole run: when this program ends, for whatever reason,
        // the viewer's input closes and the viewer ends too.
        v.Process = new QProcess;
        // The viewer's error output goes straight to this program's, so standard output carries
        // nothing but answers.
        v.Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(v.Process, &QProcess::readyReadStandardOutput, readAnswers);
        QObject::connect(v.Process, &QProcess::finished, [](int exitCode, QProcess::ExitStatus status) {
            Viewer &v = viewer();
            // Quitting is set in aboutToQuit, so the viewer's exit on shutdown raises no message.
            if (v.Quitting || (status == QProcess::NormalExit && exitCode == 0))
                return;
            // Ended from outside (a user's kill, a logout): nothing to say about the file.
            const bool endedFromOutside = status == QProcess::CrashExit && (exitCode == SIGTERM || exitCode == SIGKILL
                                                                           || exitCode == SIGINT || exitCode == SIGHUP);
            if (endedFromOutside)
                return;
            reportLater(QStringLiteral("The help viewer stopped unexpectedly while it showed the help file \"%1\"; "
                                       "the file may be damaged.")
                            .arg(v.LastFile));
        });
        QObject::connect(v.Process, &QProcess::errorOccurred, [](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                reportLater(QStringLiteral("The help viewer \"%1\" could not be started.").arg(viewer().Process->program()));
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            viewer().Quitting = true;
            viewer().Process->closeWriteChannel();
        });
    }
    // Output is cleared so that a half line left by an ended viewer is not joined to the new
    // viewer's first answer.
    if (v.Process->state() == QProcess::NotRunning) {
        v.Output.clear();
        v.Process->start(Application::LocateOwnFile(Application::ExeDir() + QLatin1Char('/')
                                                        + QLatin1String(HelpViewerLink::ProgramName),
                                                    Application::OwnFile::Program),
                         {QStringLiteral("--message-title"), Application::Title()});
    }
    return v.Process;
}

void sendToViewer(const HelpViewerLink::Request &request)
{
    // Set before the write, so a crash report names the file of the latest request.
    viewer().LastFile = request.File;
    runningViewer()->write(HelpViewerLink::EncodeRequest(request));
}

// Percent-encoding leaves no space or newline in the word, since lines are split on both: "My
// Help.chm" becomes "My%20Help.chm".
QByteArray encodeText(const QString &text) { return QFile::encodeName(text).toPercentEncoding(); }
QString decodeText(const QByteArray &text) { return QFile::decodeName(QByteArray::fromPercentEncoding(text)); }
}

void HtmlHelp(QWidget *owner, const QString &file, int command, quintptr data)
{
    Q_UNUSED(owner);
    switch (command) {
    case HH_DISPLAY_TOC:
    case HH_HELP_CONTEXT: {
        HelpViewerLink::Request request;
        request.Command = command;
        // The viewer has a current directory of its own. The program's help
        // file, named beside the executable, may be installed elsewhere.
        request.File = file.isEmpty() ? QString()
                                      : Application::LocateOwnFile(QFileInfo(file).absoluteFilePath(),
                                                                   Application::OwnFile::Data);
        // The context id travels in data and is cut to 32 bits.
        request.Id = command == HH_HELP_CONTEXT ? quint32(data) : 0;
        sendToViewer(request);
        break;
    }
    case HH_DISPLAY_TEXT_POPUP:
        // Here data is an HH_POPUP address; a null one shows nothing.
        if (const auto *popup = reinterpret_cast<const HH_POPUP *>(data)) {
            auto *window = new HelpPopup(*popup);
            window->show();
            window->setFocus();
        }
        break;
    // Other commands do nothing.
    default:
        break;
    }
}

namespace HelpViewerLink {
QByteArray EncodeRequest(const Request &request)
{
    // Context 42 for "/h/a.chm" gives "context 42 %2Fh%2Fa.chm\n".
    if (request.Command == HH_HELP_CONTEXT)
        return "context " + QByteArray::number(request.Id) + ' ' + encodeText(request.File) + '\n';
    return "contents " + encodeText(request.File) + '\n';
}

bool DecodeRequest(const QByteArray &line, Request *request)
{
    // The line comes without its '\n'; an empty file name still leaves two words, because
    // "contents " splits into "contents" and an empty word.
    const QList<QByteArray> words = line.split(' ');
    *request = Request();
    if (words.size() == 2 && words[0] == "contents") {
        request->Command = HH_DISPLAY_TOC;
        request->File = decodeText(words[1]);
        return true;
    }
    bool number = false;
    if (words.size() == 3 && words[0] == "context") {
        request->Command = HH_HELP_CONTEXT;
        request->Id = words[1].toUInt(&number);
        request->File = decodeText(words[2]);
        // The fields are filled even when the id is not a number, but the result is then false.
        return number;
    }
    return false;
}

QByteArray EncodeAnswer(const Answer &answer)
{
    // An empty text still makes two words, as DecodeAnswer expects.
    return (answer.Shown ? "shown " : "failed ") + encodeText(answer.Text) + '\n';
}

bool DecodeAnswer(const QByteArray &line, Answer *answer)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 2 || (words[0] != "shown" && words[0] != "failed"))
        return false;
    answer->Shown = words[0] == "shown";
    answer->Text = decodeText(words[1]);
    return true;
}

qint64 ViewerProcessId()
{
    const QProcess *process = viewer().Process;
    // A viewer that is still starting also counts as none.
    return process && process->state() == QProcess::Running ? process->processId() : 0;
}

bool TakeAnswer(Answer *answer, int msecs)
{
    Viewer &v = viewer();
    const QDeadlineTimer deadline(msecs);
    // waitForReadyRead lets readAnswers run, so the loop ends once an answer arrives, the viewer
    // stops, or the deadline passes; the wait is kept at 1 ms or more because -1 would wait
    // without end.
    while (v.Answers.isEmpty() && v.Process && v.Process->state() != QProcess::NotRunning && !deadline.hasExpired())
        v.Process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (v.Answers.isEmpty())
        return false;
    *answer = v.Answers.takeFirst();
    return true;
}
}
