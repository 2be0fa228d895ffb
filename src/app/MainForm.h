#pragma once

#include "app/TreeNode.h"
#include "app/UrlCatcher.h"
#include "dcc/DCCChatForm.h"
#include "output/TextScroller.h"
#include "session/ServerSetup.h"
#include "windows/WindowHost.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

class TDesktopNotifier;
class TNimbalForm;
class TServerForm;

// One button of the tab bar.
struct TTabButton
{
    TNimbalForm* Window = nullptr;
    std::string Caption;
    int Kind = 0; // the kind image: 0 server, 1 channel, 2 query, 3 DCC chat
    bool Pressed = false;
};

// The program's main window as a controller: the window bookkeeping (tabs, window tree,
// notify tree, DCC chats), start-up connections, arranging, activity, links, function keys
// and closing. The frame in ui/ (or the headless front end) shows it and forwards the user's
// clicks; everything here runs without widgets.
class TMainForm : public TWindowHost
{
    Q_OBJECT
public:
    enum TNotifyAction { naWhois, naMsg, naNotice, naDCCChat, naDCCSend, naQuery };

    explicit TMainForm(QObject* parent = nullptr);
    ~TMainForm() override;

    // The one main window of the process (the latest created), or nullptr.
    static TMainForm* Instance();

    // Reads nimbal.ini and the active profile into Layout and makes the default folders.
    void Create();
    // The active profile's part of Layout (again after the settings dialog changed it).
    void ReadProfileLayout();
    // The first showing: the launch file, else autoconn.ini, else (when allowed) the
    // new-connection dialog 500 ms later if the profile asks for it.
    void FirstShow(const std::string& launchFile, bool allowDialog = true);

    // Links shown in any window and links opened.
    TUrlCatcher UrlCatcher;

    // Window bookkeeping.
    void AddWindow(TNimbalForm* window, const std::string& name, int kind) override;
    void RemoveWindow(TNimbalForm* window) override;
    void RenameWindow(TNimbalForm* window, const std::string& text) override;
    void ActivateWindow(TNimbalForm* window, bool pressed) override;
    void RepaintTabs() override;
    void Alert(bool on) override;
    void ArrangeWindows();
    void RefreshNotifyTree(TServerForm* server) override;

    TServerForm* OpenServerWindow(const TServerSetup& setup) override;
    TServerForm* OpenProfile(const std::string& profile);
    TDCCChatForm* OpenDCCChatWindow(TServerForm* server, const std::string& nick) override;
    void OpenLink(const std::string& text) override;
    // Shows the new-connection dialog and opens a server window with its result.
    void ShowNewConnectionDialog();

    // Commands go to the active server window's interpreter, run in the active window.
    void RunCommand(const std::string& line) override;
    // F1 ... F12 with modifiers; false when the key is not handled (no server window).
    bool FunctionKey(int number, bool alt, bool ctrl, bool shift);
    // The notify tree's menu and double-click on a nick of a server.
    void NotifyAction(TServerForm* server, const std::string& nick, TNotifyAction action);
    // "DCC Chat...": asks for a nick and starts a chat.
    void DCCChatDialog();

    // An error that reached the event loop: shown in the active server window.
    void ReportError(const std::string& text) override;

    // Closing: the DCC question (false keeps the program open), then the shutdown.
    bool CloseQuery();
    void Shutdown();
    // "Close all": every server window with its child windows.
    void CloseAllServers();

    // "Automatically" tiling or cascading; stored in nimbal.ini, then arranged.
    void SetAutoArrange(bool tile, bool cascade);
    // Whether new windows open maximised; stored in nimbal.ini.
    void SetOpenMaximized(bool on);
    void SetTabBarPosition(int position);
    // The status bar's progress bar (the channel list fills it); max 0 hides it.
    void SetProgress(int position, int max) override;

    // State for the view.
    const std::vector<TTabButton>& Tabs() const { return FTabs; }
    int TabIndex(const TNimbalForm* window) const;
    // The image a tab shows now: its kind, or while its window has activity the alert image
    // and no image (-1) in turn.
    int TabImage(size_t index) const;
    bool BlinkPhase() const { return FBlinkPhase; }
    void BlinkTick();
    TTreeNode& WindowTree() { return FWindowTree; }
    TTreeNode& NotifyTree() { return FNotifyTree; }
    std::vector<TServerForm*> ServerWindows() const override;
    std::vector<TNimbalForm*> Windows() const override;
    bool TrayFlashing() const { return FTrayFlashing; }
    // The start dialog's timer is running.
    bool DialogPending() const { return FServerConnTimer.isActive(); }
    bool TrayActive = false; // told by the view
    // Told by the view when the program becomes the active application or stops being it.
    void SetApplicationActive(bool active);
    // Desktop notifications; only the program with windows has them.
    void SetNotifier(TDesktopNotifier* notifier);
    // A private message, a highlight or a DCC offer while the program is in the background:
    // a desktop notification unless the server's profile turned them off. `key` tells what
    // it is about (empty: `window` itself); one shows per key until `window` is looked at.
    void NotifyUser(TServerForm* server, TNimbalForm* window, const std::string& key, const std::string& summary,
                    const std::string& body, const char* category = "im.received") override;
    // Problems with files (the message formats at start, a settings file that cannot be read
    // or written) until a server window can show them.
    std::vector<std::string> StartProblems;
    // Shown in the active server window, else kept for the first one.
    void ReportProblem(const std::string& text);
    // The status bar's text ("Connected", "Logged in" ...).
    void SetStatusText(const std::string& text) override;
    const std::string& StatusText() const { return FStatusText; }

Q_SIGNALS:
    void StatusTextChanged(const QString& text);
    void WindowAdded(TNimbalForm* window);
    // The window is leaving; use the pointer only as a key.
    void WindowRemoved(TNimbalForm* window);
    void TabsChanged();
    void WindowTreeChanged();
    void NotifyTreeChanged();
    void FlashTaskbarRequested();
    void TrayFlashingChanged(bool flashing);
    void HelpRequested();
    void ApplicationFontRequested(const QString& face, int size, uint32_t colour);
    void TabBarPositionChanged(int position);
    void ProgressChanged(int position, int max);
    // A profile's settings were changed and applied (the settings dialog): views restyle.
    void ProfileChanged(const QString& profile);
    // The user clicked a notification: the main window comes to the front.
    void BringToFrontRequested();
    // No notification service: the tray icon shows the message.
    void TrayMessageRequested(const QString& summary, const QString& body);

private:
    void ServerConnTimerTimer();
    // The window-tree node of a server window, and of any window.
    TTreeNode* ServerNode(const TNimbalForm* server);
    TTreeNode* TreeNode(const TNimbalForm* window);
    // Where DCC windows without a server of their own (the file server, chats whose server
    // closed) are listed: the "DCCs" folder of the active server window, else of the first one
    // other than leaving, else a "DCCs" folder of its own while no server window is open.
    TTreeNode* SharedDCCFolder(const TNimbalForm* leaving = nullptr);
    // The user has looked at `window`: its notifications are done with.
    void NotificationsSeen(TNimbalForm* window);
    TDesktopNotifier* FNotifier = nullptr;
    // What each waiting notification is about: the window a click shows.
    std::map<QString, TNimbalForm*> FNotified;
    int FServerSerial = 0;
    std::vector<TTabButton> FTabs;
    // Where each window's tab is: looked up for every line the headless program prints.
    std::unordered_map<const TNimbalForm*, size_t> FTabIndex;
    TTreeNode FWindowTree;
    TTreeNode FNotifyTree;
    QTimer FServerConnTimer;
    QTimer FTBTimer;
    bool FBlinkPhase = true;
    bool FTrayFlashing = false;
    bool FShuttingDown = false;
    std::string FStatusText;
};

// The main window behind a window's host (nullptr when the host is another implementation,
// such as a test's).
inline TMainForm* MainFormOf(TWindowHost* host)
{
    return qobject_cast<TMainForm*>(host);
}
