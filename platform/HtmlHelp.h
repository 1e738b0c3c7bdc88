#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

constexpr int HH_DISPLAY_TOC = 1;
constexpr int HH_DISPLAY_TEXT_POPUP = 14;
constexpr int HH_HELP_CONTEXT = 15;

// A text pop-up's description. -1 colours and margins, and an empty font,
// ask for the pop-up defaults. The record owns its text.
struct HH_POPUP
{
    int cbStruct = 0;
    QWidget *hinst = nullptr;  // the application window
    unsigned idString = 0;     // 0: the text is pszText
    QString pszText;
    QPoint pt;                 // where the pop-up's top centre goes, in screen coordinates
    int clrForeground = 0;     // 0x00BBGGRR, or -1
    int clrBackground = 0;
    QRect rcMargins;           // left, top, right, bottom as the rectangle's coordinates; -1 each for defaults
    QString pszFont;           // "family, size" or empty
};

// Shows help: the contents of file (HH_DISPLAY_TOC), the topic of a context id
// passed as data (HH_HELP_CONTEXT), or a text pop-up described by the
// HH_POPUP that data points to (HH_DISPLAY_TEXT_POPUP). Relative file names are
// taken from the current directory. Problems are reported by the help viewer.
void HtmlHelp(QWidget *owner, const QString &file, int command, quintptr data);
