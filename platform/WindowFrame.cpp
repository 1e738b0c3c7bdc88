/*
 * Reads a top-level window's frame straight from the X server through XCB instead of relying on
 * Qt's cached margins, and falls back to Qt's own values when there is no X11 connection or native
 * window. The first call to Extents installs a native event filter. On frame-property, reparent or
 * map events, that filter posts FrameChanged to the matching top-level widget. Native pixels are
 * turned into logical ones by the window's device pixel ratio. ExpectedExtents asks the window
 * manager for the frame of a window it has not framed yet, and PlaceOuter subtracts the frame to
 * set the client geometry.
 */
#include "WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <memory>

namespace {
// Null when there is no application object or the platform is not xcb. Every caller then falls
// back to Qt.
xcb_connection_t *X11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// XCB replies are allocated with malloc and must be released with free.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// only_if_exists is 0, so the atom is created if the server lacks it. This costs one round trip,
// and any error gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t *connection)
{
    // Interned on the first call and kept for the process's life, so later calls make no round
    // trip.
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE)
        atom = Atom(connection, "_NET_FRAME_EXTENTS");
    return atom;
}

// The window's _NET_FRAME_EXTENTS in native pixels (left, right, top,
// bottom); false when it has none.
bool ReadExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom, quint32 (&extents)[4])
{
    // Asks for at most four 32-bit items. Requiring exactly 16 bytes of CARDINAL data rejects a
    // property that is short or has the wrong type.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return false;
    std::memcpy(extents, xcb_get_property_value(reply.get()), sizeof extents);
    return true;
}

// The root window's _NET_SUPPORTED holds atom: the window manager does that.
bool Supported(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t atom)
{
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// Sees the window manager frame or map a window or set its frame widths,
// and tells the window's widget.
class ExtentsWatcher : public QAbstractNativeEventFilter
{
public:
    explicit ExtentsWatcher(xcb_atom_t atom) : m_atom(atom) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        // Masking with 0x7f clears the sent-event bit, so events delivered through SendEvent match
        // as well.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->atom == m_atom)
                window = notify->window;
            break;
        }
        case XCB_REPARENT_NOTIFY:
            window = static_cast<const xcb_reparent_notify_event_t *>(message)->window;
            break;
        case XCB_MAP_NOTIFY:
            window = static_cast<const xcb_map_notify_event_t *>(message)->window;
            break;
        default:
            break;
        }
        if (window == XCB_WINDOW_NONE)
            return false;
        // The event is posted rather than sent, so the widget handles it later in the loop, after
        // Qt has processed this X event. Returning false leaves the event to Qt.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *widget : windows) {
            if (widget->internalWinId() == window) {
                QCoreApplication::postEvent(widget, new QEvent(WindowFrame::FrameChanged()));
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
    // The QPointer becomes null when the application object is destroyed, so a later application
    // object gets the filter installed again. With no atom there is nothing to watch.
    if (atom == XCB_ATOM_NONE || (watched && watched == QCoreApplication::instance()))
        return;
    // One watcher serves every application object, keeping the atom from its first creation.
    if (!watcher)
        watcher = new ExtentsWatcher(atom);
    watched = QCoreApplication::instance();
    watched->installNativeEventFilter(watcher);
}

// The native (X server) pixels per device-independent pixel of window.
qreal Scale(const QWindow *window) { return window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0; }

// Rounds to the nearest pixel. For example, 5 native pixels at scale 2 give 2.5, which becomes 3.
int Logical(int native, qreal scale) { return int(std::lround(native / scale)); }

QMargins ToMargins(const quint32 (&extents)[4], const QWindow *window)
{
    const qreal scale = Scale(window);
    // Left, right, top, bottom.
    return QMargins(Logical(int(extents[0]), scale), Logical(int(extents[2]), scale), Logical(int(extents[1]), scale),
                    Logical(int(extents[3]), scale));
}
}

namespace WindowFrame {
QEvent::Type FrameChanged()
{
    // Registered on the first call; every later call returns the same type.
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
    // Installs the watcher as a side effect, so widgets receive FrameChanged from then on.
    WatchExtents(atom);
    if (atom == XCB_ATOM_NONE)
        return window->frameMargins();
    quint32 extents[4];
    // No such property: no window manager that says what its frames are, or
    // one that has not framed the window yet; Qt may know it another way.
    if (!ReadExtents(connection, xcb_window_t(window->winId()), atom, extents))
        return window->frameMargins();
    return ToMargins(extents, window);
}

QMargins ExpectedExtents(QWindow *window)
{
    const QMargins known = Extents(window);
    xcb_connection_t *connection = X11Connection();
    // Asks the window manager only for a native window that has no frame yet and is not exposed;
    // in every other case it returns what Extents gave.
    if (!known.isNull() || !connection || !window || !window->handle() || window->isExposed())
        return known;
    const auto id = xcb_window_t(window->winId());
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // A window manager that does not list the request in _NET_SUPPORTED is not asked.
    if (!geometry || !Supported(connection, geometry->root, request))
        return known;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // EWMH requests go to the root window with both substructure masks so that the window manager
    // receives them. propagate is 0.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    // The window manager answers by setting the property; a moment is
    // enough for one that answers at all.
    const xcb_atom_t atom = FrameExtentsAtom(connection);
    quint32 extents[4];
    // Polls the property directly, because the answer comes while the event loop is not running
    // here. The calling thread is blocked for at most about 20 × 5 ms = 100 ms.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (ReadExtents(connection, id, atom, extents))
            return ToMargins(extents, window);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return known;
}

bool Viewable(QWindow *window)
{
    if (!window)
        return false;
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window->handle())
        return window->isExposed();
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window->winId())), nullptr));
    // X11 reports viewable only when the window and all its ancestors are mapped.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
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
    // Translating the client's (0, 0) to root coordinates gives its position on the screen even
    // after the window manager has reparented it into a frame.
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!origin)
        return window->frameGeometry();
    const qreal scale = Scale(window);
    // For example, an origin of (100, 50) and a size of 800×600 in native pixels at scale 2 give a
    // client of (50, 25, 400, 300). With margins (2, 15, 2, 2), the outer rectangle is (48, 10,
    // 404, 317).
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
    // Already in place: nothing is asked, and the result is false.
    if (Outer(window) == outer)
        return false;
    // setGeometry takes the client area, so the frame is subtracted. Before the window is framed,
    // Extents is null and the whole rectangle goes to the client.
    top->setGeometry(outer.marginsRemoved(Extents(window)));
    return true;
}
}
