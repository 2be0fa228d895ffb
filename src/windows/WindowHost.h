#pragma once

#include "output/TextScroller.h"

#include <QObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

class TDCCChatForm;
class TNimbalForm;
class TServerForm;
struct TServerSetup;

// What the main window reads at creation from nimbal.ini and the active profile; windows
// follow it (wallpaper, sunken frames, default placement).
struct TMainLayout
{
    // nimbal.ini
    bool AutoTile = false;
    bool AutoCascade = false;
    bool AutoUpdate = true;
    int TBStyle = 2;   // 0 icons only, 1 text only, 2 text and icons
    int TabBar = 2;    // 2 bottom, 1 top
    bool SwitchBar = true;
    bool DefPosActive = false;
    // New windows open maximised, so the program reads like a tabbed client ([Layout]
    // "OpenMaximized"; on for a new program folder, off for one from before it existed).
    bool OpenMaximized = false;
    int DefX = 0, DefY = 0, DefW = 400, DefH = 200;
    // the active profile's "Layout"
    int Style = 0; // 0 flat, 1 sunken
    bool StatusBar = true;
    bool ToolBar = true;
    bool UseBGImage = true;
    std::string BGImage;
    int BGImageDM = 1; // 0 centred, 1 tiled, 2 stretched
    bool TrayIcon = false;
    std::string TrayIconIcon;
    bool TrayIconBlinkOnActivity = false;
    bool TrayIconOnMin = false;
    bool FlashTaskbar = true;
};

// What windows, sessions and commands need of the frame that holds every window: the window
// list and tree, the active window, DCC chats, the status bar, links and notifications. The
// main window (app/) is the one implementation; the floors below it reach it only through
// this class, so they build and test without it. State read for every received line (the
// active window, whether the program is in front, the channel monitor) is plain data here,
// not a virtual call.
class TWindowHost : public QObject
{
    Q_OBJECT
public:
    enum TArrangement { arTile, arCascade, arPlace, arIcons };

    explicit TWindowHost(QObject* parent = nullptr);
    ~TWindowHost() override;

    // The host of the process (the latest created), or nullptr.
    static TWindowHost* Instance();

    TMainLayout Layout;
    // The caption a launch file or SET TITLE gave the main window (empty: the program's name).
    std::string Title;
    // The channel monitor panel's output; server windows copy channel messages into it.
    TTextScroller ChannelMonitor;
    // Without windows there is no panel to show it: nothing is copied into the monitor, and
    // what only the monitor would show goes to the server window instead.
    bool ChannelMonitorShown = true;
    // Told by the view: the active child window is maximised (arranging then does nothing).
    bool ActiveChildMaximized = false;
    // Told by the view: the program is the active application (received lines then do not
    // make the main window signal activity).
    bool ApplicationActive = true;

    TNimbalForm* ActiveWindow() const { return FActive; }
    // The server window of the active window (a server window's is itself), or nullptr.
    TServerForm* ActiveServerWindow() const;
    const std::map<std::string, TNimbalForm*>& DCCChats() const { return FDCCChats; }
    TNimbalForm* FindDCCChat(const std::string& nick) const;
    void RequestExit() { Q_EMIT ExitRequested(); }

    // Window bookkeeping.
    virtual void AddWindow(TNimbalForm* window, const std::string& name, int kind) = 0;
    virtual void RemoveWindow(TNimbalForm* window) = 0;
    virtual void RenameWindow(TNimbalForm* window, const std::string& text) = 0;
    virtual void ActivateWindow(TNimbalForm* window, bool pressed) = 0;
    virtual void RepaintTabs() = 0;
    virtual void Alert(bool on) = 0;
    virtual void RefreshNotifyTree(TServerForm* server) = 0;
    virtual std::vector<TServerForm*> ServerWindows() const = 0;
    virtual std::vector<TNimbalForm*> Windows() const = 0;

    virtual TServerForm* OpenServerWindow(const TServerSetup& setup) = 0;
    virtual TDCCChatForm* OpenDCCChatWindow(TServerForm* server, const std::string& nick) = 0;
    virtual void OpenLink(const std::string& text) = 0;
    // Commands go to the active server window's interpreter, run in the active window.
    virtual void RunCommand(const std::string& line) = 0;

    // A private message, a highlight or a DCC offer while the program is in the background:
    // a desktop notification unless the server's profile turned them off. `key` tells what
    // it is about (empty: `window` itself); one shows per key until `window` is looked at.
    virtual void NotifyUser(TServerForm* server, TNimbalForm* window, const std::string& key,
                            const std::string& summary, const std::string& body,
                            const char* category = "im.received") = 0;
    // An error that reached the event loop: shown in the active server window.
    virtual void ReportError(const std::string& text) = 0;
    // The status bar's progress bar (the channel list fills it); max 0 hides it.
    virtual void SetProgress(int position, int max) = 0;
    // The status bar's text ("Connected", "Logged in" ...).
    virtual void SetStatusText(const std::string& text) = 0;

Q_SIGNALS:
    // EXIT: the main window is to close (the program ends).
    void ExitRequested();
    void WindowActivated(TNimbalForm* window);
    void ArrangeRequested(int arrangement, int x, int y, int w, int h);
    void TitleChanged(const QString& title);

protected:
    TNimbalForm* FActive = nullptr;
    std::map<std::string, TNimbalForm*> FDCCChats; // lower-cased nick
};
