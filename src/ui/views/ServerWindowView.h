#pragma once

#include "session/ServerForm.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TChannelListView;
class TChannelListWindow;
class TFrameMenus;
class TInputLineWidget;
class TNimbalForm;
class TTextScrollerWidget;

// The widget of a server window inside its frame: the tool bar (Connect, Disconnect, Server,
// Usermode, List channels, Favorites), the output and the input line; the channel list opens in
// a window of its own when channels are listed (or from the "Server" menu). While the window is
// active its "Server" menu sits in the main menu bar; its
// "Logging", "Background" and "Toggle "Stay on top"" items are added to the frame's system
// menu.
class TServerWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit TServerWindowView(TServerForm* form, QWidget* parent = nullptr);

    // The view factory of the main window: a view for server windows, else nullptr.
    static QWidget* Create(TNimbalForm* form, QWidget* parent);

    TServerForm* Form() const { return FForm; }
    TTextScrollerWidget* Output() const { return FOutput; }
    TInputLineWidget* Input() const { return FInput; }
    // The channel list window, built when first needed (most sessions never list channels).
    TChannelListWindow* ChannelListWindow();
    TChannelListView* ChanList();
    QToolBar* ToolBar() const { return FToolBar; }
    QMenu* ServerMenu() const { return FServerMenu; }
    QMenu* ConnectMenu() const { return FConnectMenu; }
    QMenu* FavoritesMenu() const { return FFavoritesMenu; }
    QMenu* BackgroundMenu() const { return FBackgroundMenu; }
    QAction* Action(const QString& name) const;
    bool StaysOnTop() const;
    void ToggleStayOnTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateToolBar();
    void CreateMenus();
    void ApplyProfile();
    void StyleChannelList();
    void UpdateButtons();
    void FillConnectMenu();
    void FillFavoritesMenu();
    void FormActivated(TNimbalForm* active);
    QAction* Item(QMenu* menu, const char* name, const QString& text, std::function<void()> run);

    QPointer<TServerForm> FForm;
    QToolBar* FToolBar = nullptr;
    QToolButton* FConnect = nullptr;
    QToolButton* FDisconnect = nullptr;
    QToolButton* FServer = nullptr;
    QToolButton* FUsermode = nullptr;
    QToolButton* FList = nullptr;
    QToolButton* FFavorites = nullptr;
    TTextScrollerWidget* FOutput = nullptr;
    TChannelListWindow* FChanListWindow = nullptr;
    TInputLineWidget* FInput = nullptr;
    QMenu* FConnectMenu = nullptr;
    QMenu* FFavoritesMenu = nullptr;
    QMenu* FServerMenu = nullptr;
    QMenu* FLoggingMenu = nullptr;
    QMenu* FBackgroundMenu = nullptr;
    TFrameMenus* FFrameMenus = nullptr;
    int FWheelRest = 0;
};
