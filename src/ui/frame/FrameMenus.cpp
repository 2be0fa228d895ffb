/*
 * Adds a view's own actions to the system menu of whatever subwindow holds the view, and attaches
 * again each time the view gets a new parent. It also supplies a Stay-on-top toggle. Toggling on
 * lifts the frame out of the area into a top-level window that stays on top at the same screen
 * position, and remembers the area. Toggling off puts the frame back into that area and activates
 * it.
 */
#include "ui/frame/FrameMenus.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

TFrameMenus::TFrameMenus(QWidget* view, QList<QAction*> items) : QObject(view), FView(view), FItems(std::move(items))
{
    FStayOnTop = new QAction(QStringLiteral("Toggle \"Stay on top\""), this);
    FStayOnTop->setObjectName(QStringLiteral("mnuStayOnTop"));
    connect(FStayOnTop, &QAction::triggered, this, &TFrameMenus::ToggleStayOnTop);
    FItems << FStayOnTop;
    // The filter sees the view being moved into another frame, and that parent change runs Attach
    // again.
    view->installEventFilter(this);
    Attach();
}

bool TFrameMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::ParentChange)
        Attach();
    return QObject::eventFilter(watched, event);
}

void TFrameMenus::Attach()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(FView->parentWidget());
    // Nothing happens when the view has no frame yet, when this is the frame already handled (so
    // items are not added twice), or when the frame has no system menu.
    if (!frame || frame == FFrame || !frame->systemMenu())
        return;
    FFrame = frame;
    QMenu* system = frame->systemMenu();
    // The frame's own "Stay on top" only keeps it above its neighbours inside the area; ours
    // is the one users mean, and one such item is enough.
    for (QAction* item : system->actions())
        if (item != FStayOnTop && item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Stay on"),
                                                                                     Qt::CaseInsensitive))
            system->removeAction(item); // hiding it would not last: the frame shows it again
    system->addSeparator();
    for (QAction* item : FItems)
        system->addAction(item);
}

void TFrameMenus::ToggleStayOnTop()
{
    QMdiSubWindow* frame = FFrame;
    if (!frame)
        return;
    if (!FOnTop) {
        FArea = frame->mdiArea();
        if (!FArea)
            return;
        // Read before removal, because the frame's position is relative to the area until it
        // becomes a window of its own.
        const QPoint at = frame->mapToGlobal(QPoint(0, 0));
        FArea->removeSubWindow(frame);
        frame->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        frame->move(at);
        frame->show();
        FOnTop = true;
    } else {
        if (!FArea)
            return;
        frame->setWindowFlags(Qt::SubWindow);
        FArea->addSubWindow(frame);
        frame->show();
        FArea->setActiveSubWindow(frame);
        FOnTop = false;
    }
}
