/*
 * Supplies the default identity and message texts and moves the TSettings record to and from a
 * profile INI. VisitKeys names every stored key once. Load runs it with a TReader over a cached
 * copy of the profile, and Save runs it with a TWriter over a copy from IniOpen that IniCommit
 * then writes. The Levels flag lives in a separate events file whose path the profile names. That
 * flag is set through ProfilePath, which only Load assigns.
 */
#include "settings/Settings.h"

#include "Version.h"
#include "platform/Platform.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include <algorithm>
#include <cstring>

std::string DefaultQuitMessage()
{
    return std::string(NIMBAL_PRODUCT) + " - " + NIMBAL_URL;
}

std::string DefaultCtcpVersion()
{
    return std::string(NIMBAL_PRODUCT) + " v" + NIMBAL_VERSION;
}

std::string DefaultCtcpClientInfo()
{
    // The CLIENTINFO reply is the version text followed by the CTCP verbs the client answers.
    return DefaultCtcpVersion() + " - ACTION CLIENTINFO DCC ERROR FINGER PING TIME USERINFO VERSION";
}

std::string DefaultUserName()
{
    std::string user;
    // Only ASCII letters, digits, '.', '-' and '_' are kept: a login "J. Doe" gives "J.Doe". Any
    // other character is dropped without ending the loop.
    for (char c : Platform().LoginName())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')
            user += c;
    return user.empty() ? std::string("nimbal") : user;
}

std::string DefaultNick(int which)
{
    // Short enough for most networks; a letter or one of []\`_^{|} first, digits and "-" after.
    constexpr size_t longest = 15;
    std::string nick;
    for (char c : Platform().LoginName()) {
        // strchr also finds the terminating NUL, so for c == 0 it returns non-null. That is why
        // the next line tests c != 0.
        const bool first = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || std::strchr("[]\\`_^{|}", c);
        // Letters and the special characters are allowed anywhere, but digits and '-' only after
        // the first kept character. A login "3j-smith.x" gives "j-smith" plus "x", that is
        // "j-smithx", cut off at 15 characters.
        if (nick.size() < longest && c != 0 && (first || (!nick.empty() && ((c >= '0' && c <= '9') || c == '-'))))
            nick += c;
    }
    if (nick.empty())
        nick = "nimbal";
    // The second nick is cut to 14 characters and ends in '_', so it stays within 15. "nimbal"
    // gives "nimbal_".
    if (which == 2)
        nick = nick.substr(0, longest - 1) + "_";
    return nick;
}

bool DefaultTrayIcon()
{
    // The tray icon is on by default only where the platform reports a notification area.
    return Platform().HasNotificationArea();
}

TSettings::TSettings(TServerForm* owner) : Owner(owner)
{
    // These three fields get the same defaults as their VisitKeys entries, so a record that is
    // never loaded still has them.
    QuitMsg = DefaultQuitMessage();
    FServPath = SendPath();
    FServWelcome = AppPath() + "fserv.txt";
}

// The one list of keys held in the record: Load and Save both walk it, so a key cannot be
// read under one name and written under another. Each call gives section, key, field and
// default.
template <class Visitor> void TSettings::VisitKeys(Visitor&& visit)
{
    visit("Main", "QuitMsg", QuitMsg, DefaultQuitMessage());
    visit("Main", "PluginEnable", PluginEnable, true);

    visit("Layout", "ToolBar", ToolBar, true);
    visit("Layout", "StatusBar", StatusBar, true);
    visit("Layout", "WindowListVisible", WindowListVisible, true);
    visit("Layout", "NickListOnLeft", NickListOnLeft, false);
    visit("Layout", "HideOwnNick", HideOwnNick, false);
    visit("Layout", "ColorNickList", ColorNickList, true);
    visit("Layout", "NickColors", NickColors, true);
    visit("Layout", "UseGlyphs", UseGlyphs, true);
    visit("Layout", "LargeButtons", LargeButtons, true);
    visit("Layout", "UseBGImage", UseBGImage, false);
    visit("Layout", "BGImage", BGImage, std::string());
    visit("Layout", "BGImageDM", BGImageDM, uint8_t(0));
    visit("Layout", "TrayIcon", TrayIcon, DefaultTrayIcon());
    visit("Layout", "TrayIconBlinkOnActivity", TrayIconBlinkOnActivity, false);
    visit("Layout", "TrayIconOnMin", TrayIconOnMin, false);
    visit("Layout", "FlashTaskbar", FlashTaskbar, true);
    visit("Layout", "DesktopNotifications", DesktopNotifications, true);
    visit("Layout", "Timestamps", Timestamps, false);
    visit("Layout", "WordWrap", WordWrap, true);
    visit("Layout", "NoInterrupt", NoInterrupt, false);
    visit("Layout", "TBStyle", TBStyle, uint8_t(2));
    visit("Layout", "NotifyVisible", NotifyVisible, true);
    visit("Layout", "ChanMonVisible", ChanMonVisible, false);
    visit("Layout", "UseHyperLinks", UseHyperLinks, true);
    visit("Layout", "HighlightTabs", HighlightTabs, true);

    visit("Logs", "Channel", LogChannel, false);
    visit("Logs", "DCCChat", LogDCCChat, false);
    visit("Logs", "DCCFile", LogDCCFile, false);
    visit("Logs", "Query", LogQuery, false);
    visit("Logs", "Server", LogServer, false);
    visit("Logs", "StripLogs", StripLogs, false);
    visit("Logs", "SortByNet", SortByNet, false);
    visit("Logs", "DateLogs", DateLogs, false);

    visit("Media", "Enabled", MediaEnabled, true);
    visit("Media", "UseMediaTypes", UseMediaTypes, false);
    visit("Media", "UseSoundex", UseSoundex, false);
    visit("Media", "IgnoreIfPlaying", IgnoreIfPlaying, false);
    visit("Media", "ShowErrors", ShowErrors, false);
    visit("Media", "ShowEvents", ShowEvents, false);

    visit("DCC", "AutoAcceptChat", AutoAcceptChat, false);
    visit("DCC", "WarnOnClose", WarnOnClose, false);
    visit("DCC", "AutoAcceptFile", AutoAcceptFile, false);
    visit("DCC", "Ignore", DCCIgnore, std::string(".exe;.vbs;.js"));
    visit("DCC", "UseNickFolder", UseNickFolder, false);
    visit("DCC", "LookupMethod", LookupMethod, 0);
    visit("DCC", "LimitPorts", LimitPorts, false);
    visit("DCC", "PortLow", PortLow, 1024);
    visit("DCC", "PortHigh", PortHigh, 2048);
    visit("DCC", "BlockSize", BlockSize, 2048);
    visit("DCC", "ShowWarning", ShowWarning, true);

    visit("Output", "ActiveCTCP", ActiveCTCP, false);
    visit("Output", "ActiveErrors", ActiveErrors, false);
    visit("Output", "ActiveNotice", ActiveNotice, false);
    visit("Output", "ActivePrivMsg", ActivePrivMsg, false);
    visit("Output", "DedicatedMessage", DedicatedMessage, false);
    visit("Output", "ActiveWho", ActiveWho, false);
    visit("Output", "ActiveWhois", ActiveWhois, false);
    visit("Output", "HideErrors", HideErrors, false);
    visit("Output", "HideMOTD", HideMOTD, false);
    visit("Output", "HidePING", HidePING, true);
    visit("Output", "HideJoins", HideJoins, false);
    visit("Output", "HideParts", HideParts, false);
    visit("Output", "HideQuits", HideQuits, false);
    visit("Output", "HideTopic", HideTopic, false);
    visit("Output", "HideModes", HideModes, false);

    visit("Misc", "AutoRejoin", AutoRejoin, false);
    visit("Misc", "OpsPanel", OpsPanel, false);
    visit("Misc", "MemberCount", MemberCount, true);
    visit("Misc", "ShowFullAddress", ShowFullAddress, true);

    visit("Perform", "Channel", PerformChannel, std::string("/chanmode"));
    visit("Perform", "DCCChat", PerformDCCChat, std::string());
    visit("Perform", "Query", PerformQuery, std::string());
    visit("Perform", "Server", PerformServer, std::string("/lusers"));

    visit("Highlight", "Enabled", HighlightEnabled, true);
    visit("Highlight", "Beep", HighlightBeep, false);
    visit("Highlight", "Color", HighlightColor, uint32_t(255));
    // The empty key makes the word list a count list held directly in [Highlight] as Count, 1..N.
    // Its keys are numeric, so they cannot clash with Enabled, Beep, Color, Own or Nick.
    visit("Highlight", "", HighlightWords, std::vector<std::string>());
    visit("Highlight", "Own", HighlightOwn, false);
    visit("Highlight", "Nick", HighlightNick, true);

    visit("Notify", "UseActiveWin", NotifyUseActiveWin, false);
    visit("Ignore", "Enabled", IgnoreEnabled, false);

    visit("Misc", "MouseFix", MouseFix, false);
    visit("Misc", "BeepOnInactive", BeepOnInactive, false);
    visit("Misc", "WhoisOnMsg", WhoisOnMsg, false);

    visit("Flood", "CTCPFloodEnable", CTCPFloodEnable, true);
    visit("Flood", "CFMaxFlood", CFMaxFlood, 10);
    visit("Flood", "CFMaxTime", CFMaxTime, 10);
    visit("Flood", "Interval", Interval, 500);

    visit("DCC", "GetHandler", GetHandler, uint8_t(0));
    visit("DCC", "SendHandler", SendHandler, uint8_t(0));
    visit("Misc", "EditHeightAdjust", EditHeightAdjust, 0);
    visit("Misc", "NoScroll", NoScroll, false);
    visit("Output", "Buffer", Buffer, DefaultBuffer);
    visit("Misc", "BanMode", BanMode, 2);
    visit("Misc", "SaveLastNick", SaveLastNick, false);
    visit("Hyperlinks", "Application", LinkApplication, uint8_t(0));
    visit("Hyperlinks", "Handler", LinkHandler, uint8_t(0));
    // The ignore list is likewise the bare Count, 1..N keys of [Ignore], beside its Enabled key.
    visit("Ignore", "", IgnoreList, std::vector<std::string>());

    // The default is SendPath(); Load also replaces a stored path that is the program folder.
    visit("FServ", "Path", FServPath, SendPath());
    visit("FServ", "MaxGets", FServMaxGets, 5);
    visit("FServ", "Timeout", FServTimeout, 60);
    visit("FServ", "Welcome", FServWelcome, AppPath() + "fserv.txt");
}

namespace {

// Reads one key into its field; lists are Count + entries under the section (the key is the prefix).
struct TReader
{
    // Holds a reference to the model, so a reader is used only while that model is alive, as
    // within Load.
    const TIniFile& Ini;
    void operator()(const char* s, const char* k, bool& f, bool d) const { f = Ini.ReadBool(s, k, d); }
    void operator()(const char* s, const char* k, int& f, int d) const { f = Ini.ReadInteger(s, k, d); }
    void operator()(const char* s, const char* k, uint8_t& f, uint8_t d) const
    {
        // The int is truncated to a byte, so a stored value outside 0..255 wraps: 258 reads as 2.
        f = uint8_t(Ini.ReadInteger(s, k, d));
    }
    void operator()(const char* s, const char* k, uint32_t& f, uint32_t d) const { f = Ini.ReadColour(s, k, d); }
    void operator()(const char* s, const char* k, std::string& f, const std::string& d) const
    {
        f = Ini.ReadString(s, k, d);
    }
    // The default is not used; the field gets whatever ReadList returns for the section and the
    // key as prefix.
    void operator()(const char* s, const char* k, std::vector<std::string>& f, const std::vector<std::string>&) const
    {
        f = Ini.ReadList(s, k);
    }
};

// Overload resolution on the field's type picks the matching Write call, and a bool field takes
// the exact bool overload over the int one. The default is accepted only so the same visit calls
// fit both visitors; it is never written, so every field is passed to a Write call whatever its
// value.
struct TWriter
{
    TIniFile& Ini;
    template <class D> void operator()(const char* s, const char* k, bool f, D) const { Ini.WriteBool(s, k, f); }
    template <class D> void operator()(const char* s, const char* k, int f, D) const { Ini.WriteInteger(s, k, f); }
    template <class D> void operator()(const char* s, const char* k, uint8_t f, D) const
    {
        // A byte field is stored as an ordinary decimal integer, which is what TReader reads back.
        Ini.WriteInteger(s, k, f);
    }
    template <class D> void operator()(const char* s, const char* k, uint32_t f, D) const
    {
        Ini.WriteColour(s, k, f);
    }
    template <class D> void operator()(const char* s, const char* k, const std::string& f, const D&) const
    {
        Ini.WriteString(s, k, f);
    }
    template <class D>
    void operator()(const char* s, const char* k, const std::vector<std::string>& f, const D&) const
    {
        // The key serves as the list prefix, so an empty key writes Count and 1..N straight into
        // the section.
        Ini.WriteList(s, k, f);
    }
};

} // namespace

void TSettings::Load(const std::string& profilePath)
{
    // The path is kept so SetLevelsEnabled can find the events file later.
    ProfilePath = profilePath;
    auto ini = IniCached(profilePath);
    VisitKeys(TReader{*ini});
    // A stored Interval of 0 or less loads as 1.
    Interval = std::max(Interval, 1);
    // A profile written before lines naming the nick were highlighted keeps its highlighting as it was.
    if (!ini->ValueExists("Highlight", "Nick") && ini->ValueExists("Highlight", "Enabled"))
        HighlightNick = false;
    // An earlier default shared the program folder itself (profiles, stored passwords).
    if (SameFolder(FServPath, AppPath()))
        FServPath = SendPath();
    // Unlike the other fields, this flag comes from the events file the profile points to, with
    // false when it is absent.
    LevelsEnabled = IniCached(EventsFilePath(profilePath))->ReadBool("Levels", "Enabled", false);
}

bool TSettings::Save(const std::string& profilePath) const
{
    TIniFile ini = IniOpen(profilePath);
    // VisitKeys is non-const only because TReader fills fields. Every TWriter overload takes the
    // field by value or const reference, so the record is not changed here.
    const_cast<TSettings*>(this)->VisitKeys(TWriter{ini});
    // Nothing reaches the file until IniCommit, and its result is what Save returns.
    return IniCommit(ini);
}

std::string TSettings::EventsFilePath(const std::string& profilePath)
{
    // An EventsFile key that is present but empty becomes "events.ini". A name with no '/' or '\'
    // is put in the program folder, so "my.ini" becomes AppPath() + "my.ini"; a path with a
    // separator is used as given.
    std::string file = IniCached(profilePath)->ReadString("Events", "EventsFile", AppPath() + "events.ini");
    if (file.empty())
        file = "events.ini";
    if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos)
        file = AppPath() + file;
    return file;
}

void TSettings::SetLevelsEnabled(bool enabled)
{
    // An unchanged value writes nothing and sends no status message.
    if (enabled == LevelsEnabled)
        return;
    // "1" and "0" are what ReadBool in Load reads back, any non-zero integer being true.
    IniWrite(EventsFilePath(ProfilePath), "Levels", "Enabled", enabled ? "1" : "0");
    if (OnStatus)
        OnStatus(std::string("Events have been ") + (enabled ? "enabled" : "disabled"));
    // The field changes only after the file write and the notice.
    LevelsEnabled = enabled;
}

void TSettings::SetOutgoingFloodControl(bool on, int delay)
{
    // When the on/off state is unchanged the call returns here, so a new delay passed with the
    // same state is ignored.
    if (on == OutgoingFloodControl)
        return;
    // Turning control off stores 0, while Load raises a stored Interval of 0 to 1.
    Interval = on ? delay : 0;
    OutgoingFloodControl = on;
}
