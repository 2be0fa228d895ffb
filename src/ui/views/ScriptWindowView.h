#pragma once

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class TScriptControl;

// The widget of a script window (CreateWindow): a small tool window that stays on top, or a
// child window inside the main window, with the widgets of its controls (CreateGadget), each
// following its model (colours, placement, alignment, border) and handing clicks and changes
// back to it. Enter clicks the default button, Escape the cancel button. Closing it runs the
// window's event and frees the model.
class TScriptWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit TScriptWindowView(TScriptControl* window);

    // The widget made for a control of the window (tests).
    QWidget* WidgetOf(const TScriptControl* control) const;
    // The frame that holds the view inside the main window, or nullptr while it is a window
    // of its own.
    QMdiSubWindow* SubWindow() const { return FSubWindow; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakeWidget(TScriptControl* control, QWidget* parent);
    void Follow(TScriptControl* control, QWidget* widget);
    // Places the controls of parent that are aligned (top, bottom, left, right, fill) in
    // what its widget has room for.
    void Arrange(TScriptControl* parent);
    // Window style (stay on top, or a child window of the main window) and border style.
    void ApplyWindowStyle();
    // The button a key stands for: attribute 9 (default) or 10 (cancel).
    TScriptControl* ButtonWith(int attribute) const;

    QPointer<TScriptControl> FWindow;
    QPointer<QMdiSubWindow> FSubWindow;
    int FBorder = -1;
    bool FChild = false;
    bool FClosing = false;
};

// Makes script windows show as widgets from now on (the GUI calls it at start).
void InstallScriptWindowViews();
