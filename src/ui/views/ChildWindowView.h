#pragma once

#include "windows/ChildForm.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class NickListView;
class TFrameMenus;
class TInputLineWidget;
class TNimbalForm;
class TTextScrollerWidget;

// The widget of a channel, query or Messages window inside its frame: the tool bar with the
// "Channel" button and the window label, the output, the nick panel (member count and nick
// list; channels only, right or left by [Layout] NickListOnLeft) and the input line. While a
// channel window is active its "Channel" menu sits in the main menu bar; its "Logging",
// "Background", "Toggle "Stay on top"" and "Channel" items are added to the frame's system
// menu.
class TChildWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit TChildWindowView(TChildForm* form, QWidget* parent = nullptr);

    // The view factory of the main window: a view for channel, query and Messages windows.
    static QWidget* Create(TNimbalForm* form, QWidget* parent);

    TChildForm* Form() const { return FForm; }
    TTextScrollerWidget* Output() const { return FOutput; }
    TInputLineWidget* Input() const { return FInput; }
    NickListView* NickList() const { return FNickList; }
    QWidget* NickPanel() const { return FNickPanel; }
    QLabel* MemberCount() const { return FMemberCount; }
    QLabel* WindowLabel() const { return FWindowLabel; }
    QToolBar* ToolBar() const { return FToolBar; }
    // The nick list (with its count and operator buttons) left or right of the output.
    void PlaceNickList(bool left);
    QMenu* ChannelMenu() const { return FChannelMenu; }
    QMenu* BackgroundMenu() const { return FBackgroundMenu; }
    QMenu* LoggingMenu() const { return FLoggingMenu; }
    QAction* Action(const QString& name) const;
    bool StaysOnTop() const;
    void ToggleStayOnTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateNickPanel();
    void ApplyProfile();
    void ApplyKind();
    void ApplyFirstShowing();
    void UpdateMemberCount();
    void FormActivated(TNimbalForm* active);

    QPointer<TChildForm> FForm;
    QToolBar* FToolBar = nullptr;
    QToolButton* FChannelButton = nullptr;
    QAction* FChannelButtonAction = nullptr;
    QAction* FToolSeparator = nullptr;
    QLabel* FWindowLabel = nullptr;
    QSplitter* FSplitter = nullptr;
    TTextScrollerWidget* FOutput = nullptr;
    QWidget* FNickPanel = nullptr;
    QLabel* FMemberCount = nullptr;
    NickListView* FNickList = nullptr;
    QFrame* FBevel = nullptr;
    TInputLineWidget* FInput = nullptr;
    QMenu* FChannelMenu = nullptr;
    QMenu* FLoggingMenu = nullptr;
    QMenu* FBackgroundMenu = nullptr;
    QMenu* FSystemChannelMenu = nullptr;
    TFrameMenus* FFrameMenus = nullptr;
    int FWheelRest = 0;
};
