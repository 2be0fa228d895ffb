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
    void Edit(int mode);
    QPointer<TOpsPanel> FPanel;
    QVBoxLayout* FLayout;
    QMenu* FMenu;
};
