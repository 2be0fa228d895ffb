#pragma once

#include <QWidget>

class QMenu;
class QTreeView;
class TDCCManager;

// The "DCC Manager" list: one row per transfer with its progress, rate, time left and state;
// the context menu cancels, clears finished rows and opens a finished file or its folder.
class TDCCManagerView : public QWidget
{
    Q_OBJECT
public:
    explicit TDCCManagerView(TDCCManager* model, QWidget* parent = nullptr);

    QTreeView* List() const { return FList; }
    // The context menu as it would open for the current row (tests look at its items).
    QMenu* MenuForCurrent();

private:
    TDCCManager* FModel;
    QTreeView* FList = nullptr;
    QMenu* FMenu = nullptr;
};

class QDockWidget;
class QMainWindow;
// The "DCC Manager" tool window of the frame: hidden until asked for, shown when a transfer
// starts (unless the profile says otherwise); closing it hides it.
QDockWidget* CreateDCCManagerDock(QMainWindow* frame);
