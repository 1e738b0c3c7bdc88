// The MDI client area's functions carried out by a plain QMdiArea, linked in
// place of the program's own (platform/MdiClient.cpp) to build the program
// and bench_scale a second time, so that bench/run measures the two side by
// side. The class, its signals and its meta-object stay the program's.
#include "MdiClient.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {
QMdiArea *areaOf(const MdiClient *client)
{
    return client->findChild<QMdiArea *>(QString(), Qt::FindDirectChildrenOnly);
}
}

MdiClient::MdiClient(QWidget *parent) : QWidget(parent)
{
    auto *area = new QMdiArea(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    connect(area, &QMdiArea::subWindowActivated, this, &MdiClient::subWindowActivated);
}

MdiClient::~MdiClient() = default;

QMdiSubWindow *MdiClient::addSubWindow(QWidget *widget, Qt::WindowFlags flags)
{
    return areaOf(this)->addSubWindow(widget, flags);
}

QList<QMdiSubWindow *> MdiClient::subWindowList() const { return areaOf(this)->subWindowList(); }
QMdiSubWindow *MdiClient::activeSubWindow() const { return areaOf(this)->activeSubWindow(); }
void MdiClient::setActiveSubWindow(QMdiSubWindow *window) { areaOf(this)->setActiveSubWindow(window); }
void MdiClient::closeActiveSubWindow() { areaOf(this)->closeActiveSubWindow(); }
void MdiClient::activateNextSubWindow() { areaOf(this)->activateNextSubWindow(); }
void MdiClient::activatePreviousSubWindow() { areaOf(this)->activatePreviousSubWindow(); }
void MdiClient::cascadeSubWindows() { areaOf(this)->cascadeSubWindows(); }
void MdiClient::tileSubWindows() { areaOf(this)->tileSubWindows(); }
bool MdiClient::event(QEvent *event) { return QWidget::event(event); }
bool MdiClient::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
void MdiClient::paintEvent(QPaintEvent *event) { QWidget::paintEvent(event); }
void MdiClient::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }
