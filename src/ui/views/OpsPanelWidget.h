#pragma once

#include <QFrame>
#include <QPointer>

#include "windows/OpsPanel.h"

class QMenu;
class QPushButton;
class QVBoxLayout;
class TChildForm;

// The column of operator buttons below a channel's nick list, with its editing menu.
class TOpsPanelWidget : public QFrame
{
    Q_OBJECT
public:
    TOpsPanelWidget(TChildForm* window, QWidget* parent = nullptr);

    static constexpr int ButtonHeight = 21;
    TOpsPanel* Panel() const { return FPanel; }
    QMenu* Menu() const { return FMenu; }

private:
    void Rebuild();
    void Click(int index);
    void Edit(int mode);
    QPointer<TOpsPanel> FPanel;
    QVBoxLayout* FLayout;
    QMenu* FMenu;
    // A click's command may change the buttons or our status while it runs (a deop during
    // the prompt for a kick reason): the buttons are made again once the click is over, never
    // under the button being clicked.
    int FClicking = 0;
    bool FRebuildPending = false;
};
