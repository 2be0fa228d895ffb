#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

// What a window view adds to its frame's system menu (attached again whenever the view is put
// into another frame), ending with "Toggle "Stay on top"": the frame leaves the main window's
// area as a free window that stays on top of the others, and goes back.
class TFrameMenus : public QObject
{
    Q_OBJECT
public:
    // items: the menus' actions (and plain items) in their order.
    TFrameMenus(QWidget* view, QList<QAction*> items);

    QAction* StayOnTopAction() const { return FStayOnTop; }
    bool StaysOnTop() const { return FOnTop; }
    void ToggleStayOnTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();

    QWidget* FView;
    QList<QAction*> FItems;
    QAction* FStayOnTop;
    QPointer<QMdiSubWindow> FFrame;
    QPointer<QMdiArea> FArea;
    bool FOnTop = false;
};
