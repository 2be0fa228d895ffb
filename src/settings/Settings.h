#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TServerForm;

// The options one server window consults while it runs, loaded from its profile when the
// window is created and written back when it is destroyed. Profile keys that are read only
// when needed (identity, proxy, CTCP replies, colours, fonts ...) are not held here.
class TSettings
{
public:
    explicit TSettings(TServerForm* owner = nullptr);

    // Reads every key with its default; finally the user-levels switch from the events file.
    void Load(const std::string& profilePath);
    // Writes every key (lists as Count + entries) and saves the profile once.
    bool Save(const std::string& profilePath) const;

    // Writes "Levels"/"Enabled" into the events file when the switch changes and says so in
    // the server window.
    void SetLevelsEnabled(bool enabled);
    // The FLOOD option of SET: switching on sets the outgoing delay, switching off makes it 0.
    void SetOutgoingFloodControl(bool on, int delay);

    // The events file named by the profile ("Events"/"EventsFile"), completed with AppPath.
    static std::string EventsFilePath(const std::string& profilePath);

    // Shows a status line in the owning server window (wired by the window).
    std::function<void(const std::string& text)> OnStatus;

    TServerForm* Owner = nullptr;
    std::string ProfilePath;

    // Main
    std::string QuitMsg;
    bool PluginEnable = true;

    // Layout
    bool ToolBar = true;
    bool StatusBar = true;
    bool WindowListVisible = true;
    bool NickListOnLeft = false;
    bool HideOwnNick = false;
    bool ColorNickList = true;
    bool NickColors = true;
    bool UseGlyphs = true;
    bool LargeButtons = true;
    bool UseBGImage = false;
    std::string BGImage;
    uint8_t BGImageDM = 0;
    bool TrayIcon = false;
    bool TrayIconBlinkOnActivity = false;
    bool TrayIconOnMin = false;
    bool FlashTaskbar = true;
    // Desktop notifications for private messages, highlights and DCC offers.
    bool DesktopNotifications = true;
    bool Timestamps = false;
    bool WordWrap = true;
    bool NoInterrupt = false;
    uint8_t TBStyle = 2;
    bool NotifyVisible = true;
    bool ChanMonVisible = false;
    bool UseHyperLinks = true;
    bool HighlightTabs = true;

    // Logs
    bool LogChannel = false;
    bool LogDCCChat = false;
    bool LogDCCFile = false;
    bool LogQuery = false;
    bool LogServer = false;
    bool StripLogs = false;
    bool SortByNet = false;
    bool DateLogs = false;

    // Media
    bool MediaEnabled = true;
    bool UseMediaTypes = false;
    bool UseSoundex = false;
    bool IgnoreIfPlaying = false;
    bool ShowErrors = false;
    bool ShowEvents = false;

    // DCC
    bool AutoAcceptChat = false;
    bool WarnOnClose = false;
    bool AutoAcceptFile = false;
    std::string DCCIgnore = ".exe;.vbs;.js";
    bool UseNickFolder = false;
    int LookupMethod = 0;
    bool LimitPorts = false;
    int PortLow = 1024;
    int PortHigh = 2048;
    int BlockSize = 2048;
    bool ShowWarning = true;

    // Output
    bool ActiveCTCP = false;
    bool ActiveErrors = false;
    bool ActiveNotice = false;
    bool ActivePrivMsg = false;
    bool DedicatedMessage = false;
    bool ActiveWho = false;
    bool ActiveWhois = false;
    bool HideErrors = false;
    bool HideMOTD = false;
    bool HidePING = true;
    bool HideJoins = false;
    bool HideParts = false;
    bool HideQuits = false;
    bool HideTopic = false;
    bool HideModes = false;

    // Misc
    bool AutoRejoin = false;
    bool OpsPanel = false;
    bool MemberCount = true;
    bool ShowFullAddress = true;

    // Perform (double-click commands)
    std::string PerformChannel = "/chanmode";
    std::string PerformDCCChat;
    std::string PerformQuery;
    std::string PerformServer = "/lusers";

    // Highlight
    bool HighlightEnabled = true;
    bool HighlightBeep = false;
    uint32_t HighlightColor = 255;
    std::vector<std::string> HighlightWords;
    bool HighlightOwn = false;
    // Received lines that name the current nick as a word of their own are highlighted too.
    bool HighlightNick = true;

    bool NotifyUseActiveWin = false;
    bool IgnoreEnabled = false;

    bool MouseFix = false;
    bool BeepOnInactive = false;
    bool WhoisOnMsg = false;

    // Flood
    bool CTCPFloodEnable = true;
    int CFMaxFlood = 10;
    int CFMaxTime = 10;
    int Interval = 500; // outgoing delay in ms, never below 1 after loading
    bool OutgoingFloodControl = true; // in memory only

    uint8_t GetHandler = 0;
    uint8_t SendHandler = 0;
    int EditHeightAdjust = 0;
    bool NoScroll = false;
    static constexpr int DefaultBuffer = 2000; // scroll-back lines of a new profile
    int Buffer = DefaultBuffer;
    int BanMode = 2;
    bool SaveLastNick = false;
    uint8_t LinkApplication = 0;
    uint8_t LinkHandler = 0;
    bool LevelsEnabled = false; // from the events file, not the profile
    std::vector<std::string> IgnoreList;

    // File server
    std::string FServPath;
    int FServMaxGets = 5;
    int FServTimeout = 60;
    std::string FServWelcome;

private:
    template <class Visitor> void VisitKeys(Visitor&& visit);
};

// What the program puts into a fresh profile.
std::string DefaultQuitMessage();    // product name - web address
std::string DefaultCtcpVersion();    // "Nimbal IRC v" + version
std::string DefaultCtcpClientInfo(); // the program and the CTCP requests it answers
// The user name sent at registration and answered to ident queries: the login name without
// the characters a user name cannot hold ("nimbal" when nothing is left).
std::string DefaultUserName();
// The nicks a new profile suggests: the login name made a nick (which = 1), and the same with
// "_" appended (which = 2).
std::string DefaultNick(int which);
// The tray icon shows where the desktop has a notification area.
bool DefaultTrayIcon();
