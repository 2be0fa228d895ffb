#pragma once

#include <QPointer>
#include <QWidget>

class TScriptControl;

// The widget of a script window (CreateWindow): a small tool window that stays on top with
// the widgets of its controls (CreateGadget), each following its model and handing clicks
// and changes back to it. Closing it runs the window's event and frees the model.
class TScriptWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit TScriptWindowView(TScriptControl* window);

    // The widget made for a control of the window (tests).
    QWidget* WidgetOf(const TScriptControl* control) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeWidget(TScriptControl* control, QWidget* parent);
    void Follow(TScriptControl* control, QWidget* widget);

    QPointer<TScriptControl> FWindow;
    bool FClosing = false;
};

// Makes script windows show as widgets from now on (the GUI calls it at start).
void InstallScriptWindowViews();
