#pragma once

#include <QList>
#include <QWidget>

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
// Cascading and tiling move the children and never resize them: project
// windows keep their fixed size. What it costs: it relies on Qt's internals,
// on how QMdiSubWindow takes the WindowActivate and WindowDeactivate events
// sent to it here and on a hidden child's activation being handed on a moment
// later.
class MdiClient : public QWidget
{
    Q_OBJECT
public:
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
    // Activates the child window added before the active one, or the last.
    void activatePreviousSubWindow();

    // Cascades the shown, unminimized children from the top-left corner, one
    // title bar's height apart, the active one last and in front.
    void cascadeSubWindows();
    // Arranges them in a grid of as many columns as rows (or one more) that
    // fills the client area; where they are larger than their cells they
    // overlap evenly, so each title bar stays in reach.
    void tileSubWindows();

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
    void activateByStep(int step);
    // The shown, unminimized children, the active one last.
    QList<QMdiSubWindow *> arrangeable() const;

    // A child window leaves these lists when it closes or is destroyed, so no
    // pointer outlives it.
    QList<QMdiSubWindow *> m_windows;     // creation order
    QList<QMdiSubWindow *> m_activation;  // most recently active last
    QMdiSubWindow *m_active = nullptr;
};
