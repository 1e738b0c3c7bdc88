#pragma once

#include <QList>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;

// The MDI client area of a frame window: it holds the child windows, each a
// QMdiSubWindow that draws its own frame and title bar, and keeps exactly one
// of them active. Activating a child touches only that child and the one that
// was active before, so opening a window costs the same with two hundred open
// as with one. Minimized children line up along the bottom edge.
//
// Against a plain QMdiArea, which repaints every child's title bar on each
// activation, bench/run measured the 200th project window at 1.00x the first
// (3.7 ms) against 1.84x (7.7 ms) with the second processor idle, and 1.14x
// (4.2 ms) against 1.66x (7.4 ms) with it busy (medians of 15 runs). Start-up
// differed by less than its noise (-0.7 to 3.9 ms in four runs).
// What it costs: no tiling, no cascading (the main window places new windows
// itself) and no window list; and it relies on Qt's internals, on how
// QMdiSubWindow takes the WindowActivate and WindowDeactivate events sent to
// it here and on a hidden child's activation being handed on a moment later.
class MdiClient : public QWidget
{
    Q_OBJECT
public:
    // With BRIMVALE_QMDIAREA=1 in the environment, every call goes to a plain
    // QMdiArea inside this widget instead, so that the two can be measured
    // against each other (bench/run).
    explicit MdiClient(QWidget *parent = nullptr);
    ~MdiClient() override;

    // Wraps the widget in a new child window (or takes a QMdiSubWindow as it
    // is) and returns the child window; it becomes active when it is shown.
    QMdiSubWindow *addSubWindow(QWidget *widget, Qt::WindowFlags flags = {});
    // The child windows in the order they were added.
    QList<QMdiSubWindow *> subWindowList() const;
    // The active child window; none when no child window is open.
    QMdiSubWindow *activeSubWindow() const;

    void setActiveSubWindow(QMdiSubWindow *window);
    void closeActiveSubWindow();
    // Activates the child window added after the active one, or the first.
    void activateNextSubWindow();

signals:
    void subWindowActivated(QMdiSubWindow *window);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void childActivating(QMdiSubWindow *window);
    void forget(QMdiSubWindow *window);
    void deactivate(QMdiSubWindow *window);
    void activateMostRecent();
    void arrangeMinimized();
    void forwardActivationToContents(QEvent *event);

    // A child window leaves these lists when it closes or is destroyed, so no
    // pointer outlives it.
    QList<QMdiSubWindow *> m_windows;     // creation order
    QList<QMdiSubWindow *> m_activation;  // most recently active last
    QMdiSubWindow *m_active = nullptr;
    QMdiArea *m_area = nullptr;  // set when a QMdiArea does the work
};
