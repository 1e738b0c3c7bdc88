#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

class QWidget;

constexpr int HH_DISPLAY_TOC = 1;
constexpr int HH_DISPLAY_TEXT_POPUP = 14;
constexpr int HH_HELP_CONTEXT = 15;

// A text pop-up's description: the text and where it hangs. It is drawn in
// the pop-up colours, font and margins. The record owns its text.
struct HH_POPUP
{
    QString pszText;
    QPoint pt;  // where the pop-up's top centre goes, in screen coordinates
};

// Shows help: the contents of file (HH_DISPLAY_TOC), the topic of a context id
// passed as data (HH_HELP_CONTEXT), or a text pop-up described by the
// HH_POPUP that data points to (HH_DISPLAY_TEXT_POPUP). Relative file names are
// taken from the current directory at the time of the call. Problems with the
// file are reported by the help viewer.
//
// Contents and topics are shown by the help viewer, a program of its own
// (brimvale_help_viewer, beside the executable or where an installation puts
// it: Application::LocateOwnFile), so that no help file, however
// damaged, can take this program down. The first request starts it; later
// ones go to the same viewer and window.
void HtmlHelp(QWidget *owner, const QString &file, int command, quintptr data);

// What goes between this program and the help viewer: one request a line on
// the viewer's standard input, one answer a line on its standard output. The
// viewer ends when its standard input closes, that is when this program ends.
namespace HelpViewerLink {
constexpr char ProgramName[] = "brimvale_help_viewer";

struct Request
{
    int Command = 0;  // HH_DISPLAY_TOC or HH_HELP_CONTEXT
    QString File;     // absolute
    quint32 Id = 0;   // the context id of HH_HELP_CONTEXT
};
QByteArray EncodeRequest(const Request &request);
bool DecodeRequest(const QByteArray &line, Request *request);

// The topic shown ("/options.htm"), or the message that the viewer showed instead.
struct Answer
{
    bool Shown = false;
    QString Text;
};
QByteArray EncodeAnswer(const Answer &answer);
bool DecodeAnswer(const QByteArray &line, Answer *answer);

// The running viewer's process id; 0 when none runs.
qint64 ViewerProcessId();
// The viewer's next answer not taken yet, waiting up to msecs for it. False
// when none came.
bool TakeAnswer(Answer *answer, int msecs);
}
