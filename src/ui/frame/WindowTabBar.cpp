/*
 * A QTabBar that switches no tab by itself: each press and release is reported with the tab under
 * the cursor, and wheel events are ignored so they pass to the parent.
 */
#include "ui/frame/WindowTabBar.h"

#include <QMouseEvent>

TWindowTabBar::TWindowTabBar(QWidget* parent) : QTabBar(parent)
{
    setDocumentMode(true);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
}

void TWindowTabBar::mousePressEvent(QMouseEvent* event)
{
    // QTabBar's own press handling is not called, so the current tab changes only when a receiver
    // changes it.
    Q_EMIT TabPressed(tabAt(event->position().toPoint()), event->button(), event->modifiers(),
                      event->globalPosition().toPoint());
}

void TWindowTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    Q_EMIT TabReleased(tabAt(event->position().toPoint()), event->button());
}

void TWindowTabBar::wheelEvent(QWheelEvent* event)
{
    // Scrolling over the bar must not switch windows behind the user's back.
    event->ignore();
}
