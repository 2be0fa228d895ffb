#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

class QAction;
class QLabel;
class QMenu;
class TDCCChatForm;
class TFrameMenus;
class TInputLineWidget;
class TNimbalForm;
class TTextScrollerWidget;

// The widget of a DCC chat window: the label with the partner and their address, the output
// and the input line, in the fonts and colours of the profile the chat was made with. Its
// "Logging", "Background" and "Toggle "Stay on top"" items are added to the frame's system
// menu.
class TDCCChatView : public QWidget
{
    Q_OBJECT
public:
    explicit TDCCChatView(TDCCChatForm* form, QWidget* parent = nullptr);

    // The view factory of the main window: a view for DCC chat windows.
    static QWidget* Create(TNimbalForm* form, QWidget* parent);

    QLabel* WindowLabel() const { return FLabel; }
    TTextScrollerWidget* Output() const { return FOutput; }
    TInputLineWidget* Input() const { return FInput; }
    QMenu* LoggingMenu() const { return FLoggingMenu; }
    QMenu* BackgroundMenu() const { return FBackgroundMenu; }
    QAction* Action(const QString& name) const;
    bool StaysOnTop() const;
    void ToggleStayOnTop();

private:
    void ApplyProfile();

    QPointer<TDCCChatForm> FForm;
    // The chat outlives its server window: the profile is the one it was made with.
    std::string FProfile;
    QMenu* FLoggingMenu = nullptr;
    QMenu* FBackgroundMenu = nullptr;
    TFrameMenus* FFrameMenus = nullptr;
    QLabel* FLabel = nullptr;
    TTextScrollerWidget* FOutput = nullptr;
    TInputLineWidget* FInput = nullptr;
};
