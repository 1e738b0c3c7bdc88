#include "WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {
xcb_connection_t *X11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t FrameExtentsAtom(xcb_connection_t *connection)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr));
        if (reply)
            atom = reply->atom;
    }
    return atom;
}

// Sees the window manager set a window's frame widths, and tells the
// window's widget.
class ExtentsWatcher : public QAbstractNativeEventFilter
{
public:
    explicit ExtentsWatcher(xcb_atom_t atom) : m_atom(atom) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->atom != m_atom)
            return false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->internalWinId() == notify->window) {
                QCoreApplication::postEvent(window, new QEvent(WindowFrame::ExtentsChanged()));
                break;
            }
        }
        return false;
    }

private:
    xcb_atom_t m_atom;
};

void WatchExtents(xcb_atom_t atom)
{
    // Once per application object; the watcher is kept for the program's
    // life (it holds nothing), as an application object may come again.
    static ExtentsWatcher *watcher = nullptr;
    static QPointer<QCoreApplication> watched;
    if (atom == XCB_ATOM_NONE || (watched && watched == QCoreApplication::instance()))
        return;
    if (!watcher)
        watcher = new ExtentsWatcher(atom);
    watched = QCoreApplication::instance();
    watched->installNativeEventFilter(watcher);
}

// The native (X server) pixels per device-independent pixel of window.
qreal Scale(const QWindow *window) { return window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0; }

int Logical(int native, qreal scale) { return int(std::lround(native / scale)); }
}

namespace WindowFrame {
QEvent::Type ExtentsChanged()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QMargins Extents(QWindow *window)
{
    if (!window)
        return {};
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window->handle())
        return window->frameMargins();
    const xcb_atom_t atom = FrameExtentsAtom(connection);
    WatchExtents(atom);
    if (atom == XCB_ATOM_NONE)
        return window->frameMargins();
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // No such property: no window manager that says what its frames are, or
    // one that has not framed the window yet; Qt may know it another way.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return window->frameMargins();
    const auto *value = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const qreal scale = Scale(window);
    // Left, right, top, bottom.
    return QMargins(Logical(int(value[0]), scale), Logical(int(value[2]), scale), Logical(int(value[1]), scale),
                    Logical(int(value[3]), scale));
}

QRect Outer(QWindow *window)
{
    if (!window)
        return {};
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window->handle())
        return window->frameGeometry();
    const auto id = xcb_window_t(window->winId());
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return window->frameGeometry();
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!origin)
        return window->frameGeometry();
    const qreal scale = Scale(window);
    const QRect client(Logical(origin->dst_x, scale), Logical(origin->dst_y, scale), Logical(geometry->width, scale),
                       Logical(geometry->height, scale));
    return client.marginsAdded(Extents(window));
}

bool PlaceOuter(QWidget *widget, const QRect &outer)
{
    QWidget *top = widget ? widget->window() : nullptr;
    QWindow *window = top ? top->windowHandle() : nullptr;
    // Only X11 lets a program place its windows; elsewhere the window system
    // keeps the bounds it gives.
    if (!window || !X11Connection())
        return false;
    if (Outer(window) == outer)
        return false;
    top->setGeometry(outer.marginsRemoved(Extents(window)));
    return true;
}
}
