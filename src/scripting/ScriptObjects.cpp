// What the client offers to scripts: the units NSLScript, Misc, Scripting, ScriptProcU and
// TextScroller, and the server window's handler table.
#include "scripting/ScriptObjects.h"

#include "commands/Interpreter.h"
#include "dcc/DCCChatForm.h"
#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "scripting/ScriptForms.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptPaths.h"
#include "session/ServerForm.h"
#include "session/ServerSetup.h"
#include "session/SoundRequests.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/ServerList.h"
#include "settings/TextLines.h"
#include "text/DateTimeFormat.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <random>

namespace {

// Takes the run's Host to be a TScriptModule without a check; a run with no host gives null, which
// ServerOf turns into a script error.
TScriptModule* ModuleOf(TScriptRun& run)
{
    return static_cast<TScriptModule*>(run.Host);
}

// The server window of the running script.
TServerForm* ServerOf(TScriptRun& run)
{
    // A missing module and a module whose server window no longer exists both end in a script
    // error, so callers of ServerOf never receive null.
    TScriptModule* module = ModuleOf(run);
    TServerForm* server = module ? module->Server.data() : nullptr;
    if (!server)
        ScriptError("The server window of this script is gone");
    return server;
}

TScriptHost* HostOf(TScriptRun& run)
{
    // Goes through ServerOf, so a gone server window raises the same script error before any host
    // is looked up.
    return TScriptHost::Of(ServerOf(run));
}

// Walks every file below the folder, subfolders included, and returns the full path of the first
// one whose name matches regardless of case; with no match the result is empty text. With several
// matches the iterator's order decides, which need not be the shallowest file.
std::string FindRecursive(const QString& folder, const QString& name)
{
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return it.filePath().toStdString();
    }
    return {};
}

// --- objects ---

class TServerObject : public TScriptObject
{
public:
    // The QPointer reads as null once the server window is destroyed; LiveServer and WindowOf
    // check for that before any use.
    explicit TServerObject(TServerForm* server) : Server(server) {}
    // The class is looked up by its upper-case name in the shared library on every call.
    const TScriptClass* Class() const override { return TScriptHost::Library().FindClass("TSERVER"); }
    QPointer<TServerForm> Server;
};

// A snapshot made by the TChannel constructor: the text fields and Limit keep the values of that
// moment, and only Window follows the real window through its QPointer.
class TChannelObject : public TScriptObject
{
public:
    const TScriptClass* Class() const override { return TScriptHost::Library().FindClass("TCHANNEL"); }
    std::string Key, Modes, Name, Server, Topic;
    int64_t Limit = 0;
    QPointer<TNimbalForm> Window;
};

class TWindowObject : public TScriptObject
{
public:
    explicit TWindowObject(TNimbalForm* window) : Window(window) {}
    const TScriptClass* Class() const override { return TScriptHost::Library().FindClass("TNIMBALFORM"); }
    QPointer<TNimbalForm> Window;
};

// Holds no state; every TMainForm method reaches the window through MainWindow() instead.
class TMainFormObject : public TScriptObject
{
public:
    const TScriptClass* Class() const override { return TScriptHost::Library().FindClass("TMAINFORM"); }
};

// A server object a script passed; anything else is the script's error, never a cast.
TServerForm* LiveServer(TScriptObject* o)
{
    // A wrong kind of object, or none, is reported by its class name or as nil rather than being
    // cast.
    auto* server = dynamic_cast<TServerObject*>(o);
    if (!server)
        ScriptError("A server object expected, not " + (o && o->Class() ? o->Class()->Name : std::string("nil")));
    // The wrapper can outlive its window, so a destroyed server window is refused here.
    TServerForm* s = server->Server.data();
    if (!s)
        ScriptError("The server window is gone");
    return s;
}

// The server an argument names; nil (or no object at all) is the script's own.
TServerForm* ServerArgument(TScriptRun& run, const TValue& value)
{
    // Any value without an object (nil, a number, a text) means the running script's own server.
    // For example, IsIgnored(nick, nil) checks the own server's settings.
    return value.Obj() ? LiveServer(value.Obj()) : ServerOf(run);
}

TValue ServerObject(TServerForm* server)
{
    // A null window becomes nil, so a script can compare the result with nil. Each call makes a
    // fresh wrapper, so two wrappers of the same window are distinct objects.
    return server ? TValue::Object(new TServerObject(server)) : TValue::Nil();
}

TValue WindowObject(TNimbalForm* window)
{
    return window ? TValue::Object(new TWindowObject(window)) : TValue::Nil();
}

// The window an object names: a window object, a server object or a channel snapshot.
TNimbalForm* WindowOf(TScriptObject* o)
{
    // Accepts three kinds of objects: a window, a server (its server window), or a channel
    // snapshot (the window it found at creation). Anything else is a script error.
    TNimbalForm* window = nullptr;
    if (auto* w = dynamic_cast<TWindowObject*>(o))
        window = w->Window.data();
    else if (auto* s = dynamic_cast<TServerObject*>(o))
        window = s->Server.data();
    else if (auto* c = dynamic_cast<TChannelObject*>(o))
        window = c->Window.data();
    else
        ScriptError("A window expected, not " + (o && o->Class() ? o->Class()->Name : std::string("nil")));
    // A closed window is refused as well, even while its object still exists. A channel snapshot
    // made without a window ends here too.
    if (!window || window->Closed())
        ScriptError("The window is gone");
    return window;
}

TNimbalForm* WindowArgument(const TValue& value)
{
    return WindowOf(value.Obj());
}

TWindowHost& MainWindow()
{
    // Before or after the main window exists, Instance gives null, and every caller gets a script
    // error instead.
    TWindowHost* main = TWindowHost::Instance();
    if (!main)
        ScriptError("There is no main window");
    return *main;
}

TChildForm* ChannelWindow(TServerForm* server, const std::string& name)
{
    // Null when the server has no child window of that name; callers turn null into an empty text,
    // zero or false.
    return server->ChildWindow(name);
}

TNickList* NickListOf(TServerForm* server, const std::string& channel)
{
    TChildForm* window = ChannelWindow(server, channel);
    return window ? window->NickList : nullptr;
}

// Reads an optional trailing argument; a missing one is empty text, so Part('#a') sends an empty
// part message.
std::string Arg(TArgs a, int i)
{
    return i < a.size() ? a[i].AsString() : std::string();
}

// HandlerTable names get no argument count from the library, so they check it here. For example,
// NickList('#a') fails with "Not enough actual parameters for 'NickList' (2 expected, 1 given)".
void Require(TArgs a, int n, const std::string& name)
{
    if (a.size() < n)
        ScriptError("Not enough actual parameters for '" + name + "' (" + std::to_string(n) + " expected, " +
                    std::to_string(a.size()) + " given)");
}

// Say, Act, Notice: sent and shown as typed.
void Say(TServerForm* server, const std::string& target, const std::string& text)
{
    // Text starting with \x01 is a CTCP request. The trailing \x01 is dropped, the first word is
    // the command and the rest is its argument, so "\x01SOUND a.wav\x01" gives SOUND and "a.wav".
    // That path returns without echoing the text.
    if (!text.empty() && text[0] == '\x01') {
        std::string ctcp = text.substr(1);
        if (!ctcp.empty() && ctcp.back() == '\x01')
            ctcp.pop_back();
        const size_t space = ctcp.find(' ');
        const std::string word = ctcp.substr(0, space), argument = space == std::string::npos ? "" : ctcp.substr(space + 1);
        server->FSock->SendCTCP(target, word, argument);
        if (word == "SOUND" && server->Settings.MediaEnabled)
            PlayOwnSound(server, target, argument);
        return;
    }
    // Ordinary text is sent as a private message and then echoed in the context of the target, as
    // if typed.
    server->FSock->SendPrivMsg(target, text);
    TVarInfo context = server->Interpreter->MakeContext(target);
    server->Interpreter->EchoOwnText(context, text);
}

void AddScrollerClass(TScriptLibrary& lib)
{
    // The scroller class derives from ControlClass. Its constructor takes exactly one argument,
    // which CreateScrollerOn places on the script's host.
    TScriptClass& c = lib.AddClass("TextScroller", "TTextScroller", ControlClass());
    c.Constructor.MinArgs = 1;
    c.Constructor.MaxArgs = 1;
    c.Constructor.Fn = [](TScriptRun& run, TScriptObject*, TArgs a) {
        return CreateScrollerOn(*HostOf(run), a[0]);
    };
    c.AddMethod("AddFg", 2, 2, [](TScriptRun&, TScriptObject* o, TArgs a) {
        // Colours arrive as integers and are cut to 32 bits.
        ScrollerOf(o).AddFg(uint32_t(a[0].AsInt()), a[1].AsString());
        return TValue();
    });
    c.AddMethod("AddBmp", 3, 3, [](TScriptRun&, TScriptObject* o, TArgs a) {
        ScrollerOf(o).AddBmp(int(a[0].AsInt()), uint32_t(a[1].AsInt()), a[2].AsString());
        return TValue();
    });
    c.AddMethod("Clear", 0, 0, [](TScriptRun&, TScriptObject* o, TArgs) {
        ScrollerOf(o).Clear();
        return TValue();
    });
    c.AddMethod("FindLineAtPos", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        return TValue(int64_t(ScrollerOf(o).FindLineAtPos(int(a[0].AsInt()))));
    });
    // An empty setter makes Items and Lines read-only; Items takes one index argument.
    c.AddProperty("Items", 1, [](TScriptRun&, TScriptObject* o, TArgs a) { return TValue(ScrollerOf(o).Items(int(a[0].AsInt()))); }, {});
    c.AddProperty("Lines", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(ScrollerOf(o).RowCount())); }, {});
    c.AddProperty("Logging", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(ScrollerOf(o).Logging); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).Logging = v.AsBool(); });
    c.AddProperty("Background", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(ScrollerOf(o).Background()); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).SetBackground(v.AsString()); });
    c.AddProperty("BackgroundStyle", 0,
             [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(ScrollerOf(o).BackgroundStyle())); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 // Clamping maps any integer onto one of the styles: 7 becomes 2 and -1 becomes 0.
                 ScrollerOf(o).SetBackgroundStyle(TTextScroller::TBackgroundStyle(std::clamp<int64_t>(v.AsInt(), 0, 2)));
             });
    c.AddProperty("Color", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(ScrollerOf(o).Color())); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).SetColor(uint32_t(v.AsInt())); });
    c.AddProperty("Font", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(ScrollerOf(o).Font().Name); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 // Only the font name is exposed. The setter copies the current descriptor and
                 // replaces just the name, so the other font attributes stay as they are.
                 TFontDesc font = ScrollerOf(o).Font();
                 font.Name = v.AsString();
                 ScrollerOf(o).SetFont(font);
             });
    c.AddProperty("LinkColor", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(ScrollerOf(o).LinkColor())); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).SetLinkColor(uint32_t(v.AsInt())); });
    c.AddProperty("MaxBuffer", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(ScrollerOf(o).MaxBuffer)); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 // Clamped into 1..1000000, so 0 gives a buffer of 1 line.
                 ScrollerOf(o).MaxBuffer = int(std::clamp<int64_t>(v.AsInt(), 1, 1000000));
             });
    c.AddProperty("Timestamps", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(ScrollerOf(o).TimeStamps()); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).SetTimeStamps(v.AsBool()); });
    c.AddProperty("WordWrap", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(ScrollerOf(o).WordWrap); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { ScrollerOf(o).WordWrap = v.AsBool(); });
}

// The main window's operations, as the other windows call them.
void AddMainFormClass(TScriptLibrary& lib)
{
    // The class has no constructor set here; scripts obtain its object through MainFormObject.
    TScriptClass& c = lib.AddClass("Forms", "TMainForm");
    // The third argument is clamped into 0..3 before it is passed on.
    c.AddMethod("AddWindow", 3, 3, [](TScriptRun&, TScriptObject*, TArgs a) {
        // A window already in the tab bar stays as it is.
        MainWindow().AddWindow(WindowArgument(a[0]), a[1].AsString(), int(std::clamp<int64_t>(a[2].AsInt(), 0, 3)));
        return TValue();
    });
    c.AddMethod("RemoveWindow", 1, 1, [](TScriptRun&, TScriptObject*, TArgs a) {
        // The tab of a window goes with the window: a live window without one could never be
        // reached again. Closed once the script's statement is over.
        QPointer<TNimbalForm> window(WindowArgument(a[0]));
        QMetaObject::invokeMethod(window, [window] {
            if (window && !window->Closed())
                window->Close();
        }, Qt::QueuedConnection);
        return TValue();
    });
    c.AddMethod("RenameWindow", 2, 2, [](TScriptRun&, TScriptObject*, TArgs a) {
        MainWindow().RenameWindow(WindowArgument(a[0]), a[1].AsString());
        return TValue();
    });
    c.AddMethod("ActivateWindow", 1, 2, [](TScriptRun&, TScriptObject*, TArgs a) {
        // The second argument is optional. When it is missing or true, the window is shown; only
        // an explicit false takes the main window's ActivateWindow path.
        TNimbalForm* window = WindowArgument(a[0]);
        if (a.size() < 2 || a[1].AsBool())
            window->ShowWindow(); // shown, in front and active, as a click on its tab
        else
            MainWindow().ActivateWindow(window, false);
        return TValue();
    });
    c.AddMethod("RepaintTabs", 0, 0, [](TScriptRun&, TScriptObject*, TArgs) {
        MainWindow().RepaintTabs();
        return TValue();
    });
    c.AddMethod("Alert", 1, 1, [](TScriptRun&, TScriptObject*, TArgs a) {
        MainWindow().Alert(a[0].AsBool());
        return TValue();
    });
    c.AddMethod("ArrangeWindows", 0, 0, [](TScriptRun&, TScriptObject*, TArgs) {
        // Without an installed hook the call does nothing.
        if (MainFormHooks().ArrangeWindows)
            MainFormHooks().ArrangeWindows(MainWindow());
        return TValue();
    });
    // profile, port, channel, port list, extra ports, connect now, password, e-mail, user
    // name, alternative nick, nick, host, network.
    c.AddMethod("OpenServerWindow", 12, 13, [](TScriptRun&, TScriptObject*, TArgs a) {
        // The 12 or 13 positional arguments are copied into a TServerSetup in the order listed
        // above.
        TServerSetup setup;
        // Empty profile text stands for the active profile.
        setup.Profile = a[0].AsString().empty() ? ActiveProfile() : a[0].AsString();
        // Clamped into 1..65535: 0 becomes 1 and 70000 becomes 65535.
        setup.Port = int(std::clamp<int64_t>(a[1].AsInt(), 1, 65535));
        setup.Channel = a[2].AsString();
        // A string list object gives its lines directly. Otherwise the text is consumed comma by
        // comma and empty entries are skipped, so "6667,,6668" gives two ports.
        if (std::vector<std::string>* list = StringListLines(a[3]))
            setup.PortList = *list;
        else
            for (std::string rest = a[3].AsString(); !rest.empty();)
                if (std::string entry = GetToken(rest, ","); !entry.empty())
                    setup.PortList.push_back(entry);
        setup.ExtraPorts = a[4].AsString();
        setup.ConnectNow = a[5].AsBool();
        setup.Password = a[6].AsString();
        setup.Email = a[7].AsString();
        setup.UserName = a[8].AsString();
        setup.AltNick = a[9].AsString();
        setup.Nick = a[10].AsString();
        setup.Host = a[11].AsString();
        // The network is the optional thirteenth argument.
        setup.Network = Arg(a, 12);
        // Checked after all fields are read; a missing host or nick stops the call before any
        // window opens.
        if (setup.Host.empty() || setup.Nick.empty())
            ScriptError("OpenServerWindow needs a host and a nick (OpenProfile takes them from a profile)");
        // Nil when OpenServerWindow returns no window.
        return ServerObject(MainWindow().OpenServerWindow(setup));
    });
    c.AddMethod("OpenProfile", 1, 1, [](TScriptRun&, TScriptObject*, TArgs a) {
        // MainWindow is called first, so a missing main window is an error even when no hook is
        // installed; with no hook the result is nil.
        TWindowHost& main = MainWindow();
        if (!MainFormHooks().OpenProfile)
            return TValue::Nil();
        return ServerObject(MainFormHooks().OpenProfile(main, a[0].AsString()));
    });
    c.AddMethod("OpenDCCChatWindow", 2, 2, [](TScriptRun& run, TScriptObject*, TArgs a) {
        // A nil first argument means the script's own server.
        TServerForm* server = ServerArgument(run, a[0]);
        if (a[1].AsString().empty())
            ScriptError("OpenDCCChatWindow needs a nick");
        return WindowObject(MainWindow().OpenDCCChatWindow(server, a[1].AsString()));
    });
    c.AddMethod("FindDCCChat", 1, 1, [](TScriptRun&, TScriptObject*, TArgs a) {
        // Nil when no chat with that nick exists.
        return WindowObject(MainWindow().FindDCCChat(a[0].AsString()));
    });
    c.AddMethod("OpenLink", 1, 1, [](TScriptRun&, TScriptObject*, TArgs a) {
        MainWindow().OpenLink(a[0].AsString());
        return TValue();
    });
    c.AddMethod("RefreshNotifyTree", 1, 1, [](TScriptRun& run, TScriptObject*, TArgs a) {
        MainWindow().RefreshNotifyTree(ServerArgument(run, a[0]));
        return TValue();
    });
    // Read-only; nil when no window is active.
    c.AddProperty("ActiveWindow", 0, [](TScriptRun&, TScriptObject*, TArgs) { return WindowObject(MainWindow().ActiveWindow()); });
}

} // namespace

// A single function-local static shared by every script and created on first use. Hooks that are
// left empty make ArrangeWindows do nothing and OpenProfile return nil.
TMainFormHooks& MainFormHooks()
{
    static TMainFormHooks hooks;
    return hooks;
}

TValue MainFormObject()
{
    // Each call makes a new, stateless wrapper.
    return TValue::Object(new TMainFormObject);
}

// --- the handler table ---

TValue HandlerTable(TScriptHost& host, const std::string& name, TArgs a, bool& handled)
{
    // handled is set first and cleared only at the end. Any matched name therefore counts as
    // handled, even one that raises a script error, while unknown names return an empty value with
    // handled false so the caller can look elsewhere. Names arrive upper-case.
    handled = true;
    // Every name needs a live server, including ones that do not use it, such as LOCALHOST.
    TServerForm* server = host.Server();
    if (!server)
        ScriptError("The server window of this script is gone");
    if (name == "CHANCOMMAND") {
        Require(a, 2, "ChanCommand");
        // An object target is replaced by its window's name; text is used as given.
        const std::string target = a[0].IsObj() ? WindowArgument(a[0])->WindowName : a[0].AsString();
        host.RunCommand(target, a[1].AsString());
        return TValue();
    }
    if (name == "COMMAND") {
        Require(a, 1, "Command");
        host.RunCommand("", a[0].AsString());
        return TValue();
    }
    // Uses the same ConnState test as TServer.Connected.
    if (name == "CONNECTED")
        return TValue(server->FSock->ConnState == 2);
    if (name == "DNS") {
        Require(a, 1, "DNS");
        // The host is text (often another user's): one word, never evaluated.
        const std::string text = a[0].AsString();
        // Only the text before the first space is passed, so "a.b c" runs "/dns a.b". This call
        // also passes false as the third argument, unlike COMMAND.
        host.RunCommand("", "/dns " + text.substr(0, text.find(' ')), false);
        return TValue();
    }
    if (name == "HASVOICE" || name == "ISOP") {
        Require(a, 2, name);
        // A missing channel window makes both questions false.
        TNickList* list = NickListOf(server, a[0].AsString());
        const std::string nick = a[1].AsString();
        if (!list)
            return TValue(false);
        const TNickItem* item = nullptr;
        // A linear scan that compares nicks by ASCII case-insensitive matching and stops at the
        // first match.
        for (int row = 0; row < list->Count() && !item; ++row)
            if (SameTextAscii(list->Entry(row).Nick, nick))
                item = &list->Entry(row);
        if (!item || item->Display.empty())
            return TValue(false);
        // Only the first character of the displayed entry is read. '+' means voice, and '@' or '.'
        // means op, so an entry shown with '@' answers false to HasVoice.
        const char status = item->Display[0];
        return TValue(name == "HASVOICE" ? status == '+' : (status == '@' || status == '.'));
    }
    if (name == "LOCALHOST")
        return TValue(Platform().LocalHostName());
    // The server's own LocalIP is preferred; the platform's address is used only when it is empty.
    if (name == "LOCALIP")
        return TValue(server->LocalIP.empty() ? Platform().LocalAddress() : server->LocalIP);
    // ME is an alias of MYNICK.
    if (name == "MYNICK" || name == "ME")
        return TValue(server->MyNick());
    if (name == "NICKCOUNT") {
        Require(a, 1, "NickCount");
        TNickList* list = NickListOf(server, a[0].AsString());
        // Zero when the channel has no window.
        return TValue(int64_t(list ? list->Count() : 0));
    }
    if (name == "NICKLIST") {
        Require(a, 2, "NickList");
        TNickList* list = NickListOf(server, a[0].AsString());
        // The index is 1-based. 0, negative numbers, numbers past the count and a missing window
        // all give empty text.
        const int64_t n = a[1].AsInt();
        if (!list || n < 1 || n > list->Count())
            return TValue(std::string());
        return TValue(list->Entry(int(n - 1)).Nick);
    }
    if (name == "PRINT" || name == "WRITELN") {
        // All arguments are joined with no separator, so Print('a', 1) prints "a1"; with no
        // arguments an empty text is printed.
        std::string text;
        for (int i = 0; i < a.size(); ++i)
            text += a[i].AsString();
        host.Print(text);
        return TValue();
    }
    if (name == "SERVER")
        return ServerObject(server);
    if (name == "SHOWMESSAGE") {
        Require(a, 1, "ShowMessage");
        Dialogs().ShowMessage(a[0].AsString());
        return TValue();
    }
    if (name == "SNICKCOUNT" || name == "SNICKLIST") {
        // SNickCount needs the channel only, while SNickList also needs the index.
        Require(a, name == "SNICKCOUNT" ? 1 : 2, name);
        TNickList* list = NickListOf(server, a[0].AsString());
        // The selected nicks are copied afresh on each call.
        const std::vector<std::string> selected = list ? list->SelectedNicks() : std::vector<std::string>();
        if (name == "SNICKCOUNT")
            return TValue(int64_t(selected.size()));
        const int64_t n = a[1].AsInt();
        // 1-based: with 3 nicks selected, n=3 gives selected[2] and n=4 gives empty text.
        if (n < 1 || uint64_t(n) > selected.size())
            return TValue(std::string());
        return TValue(selected[size_t(n - 1)]);
    }
    handled = false;
    return TValue();
}

// --- the units ---

void AddHostRoutines(TScriptLibrary& lib)
{
    // Bit i of varMask marks argument i as a var parameter, which the routine writes back through
    // a[i]. For example, 8u is bit 3, the fourth argument.
    auto add = [&](const char* unit, const char* name, int minArgs, int maxArgs, TNativeFn fn, uint32_t varMask = 0) {
        lib.AddRoutine(unit, name, minArgs, maxArgs, std::move(fn), varMask);
    };
    const char* nsl = "NSLScript";
    add(nsl, "Breathe", 0, 0, [](TScriptRun& run, TArgs) {
        HostOf(run)->Breathe();
        return TValue();
    });
    // Only the low 8 bits are kept: Char(321) is 321 & 255 = 65.
    add(nsl, "Char", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::string(1, char(a[0].AsInt() & 0xFF))); });
    add(nsl, "FileQuery", 4, 4, [](TScriptRun&, TArgs a) {
        // The fourth argument is var: it carries the suggested name in and the chosen name out.
        // Cancelling returns false and leaves it unchanged.
        TFileQuery query;
        query.Title = a[0].AsString();
        query.Folder = a[1].AsString();
        query.Filter = a[2].AsString();
        query.FileName = a[3].AsString();
        std::optional<std::string> chosen = Dialogs().OpenFileName(query);
        if (!chosen)
            return TValue(false);
        a[3] = TValue(*chosen);
        return TValue(true);
    }, 8u);
    add(nsl, "fileread", 3, 3, [](TScriptRun&, TArgs a) {
        bool exists = false;
        // The path is resolved by ScriptPath. A missing file returns false and leaves the var
        // third argument untouched.
        const std::vector<std::string> lines = ReadTextLines(ScriptPath(a[0].AsString()), exists);
        if (!exists)
            return TValue(false);
        int64_t n = a[1].AsInt();
        if (n == 0 && !lines.empty())
            n = int64_t(std::random_device()() % lines.size()) + 1;
        a[2] = TValue(n >= 1 && uint64_t(n) <= lines.size() ? lines[size_t(n - 1)] : std::string());
        return TValue(true);
    }, 4u);
    add(nsl, "filesize", 1, 1, [](TScriptRun&, TArgs a) {
        const QFileInfo info(QString::fromStdString(ScriptPath(a[0].AsString())));
        // Zero for a missing path or a folder.
        return TValue(int64_t(info.isFile() ? info.size() : 0));
    });
    add(nsl, "filewrite", 3, 3, [](TScriptRun&, TArgs a) {
        const std::string path = ScriptPath(a[0].AsString());
        bool exists = false;
        std::vector<std::string> lines = ReadTextLines(path, exists);
        const int64_t n = a[1].AsInt();
        if (n < 1 || uint64_t(n) > lines.size())
            lines.push_back(a[2].AsString());
        else
            lines.insert(lines.begin() + (n - 1), a[2].AsString());
        return TValue(WriteTextLines(path, lines));
    });
    add(nsl, "IpToLongIp", 1, 1, [](TScriptRun&, TArgs a) { return TValue(EncodeIP(a[0].AsString())); });
    add(nsl, "longiptoip", 1, 1, [](TScriptRun&, TArgs a) {
        int64_t v = 0;
        // Text that does not parse leaves 0; the number is cut to 32 bits before decoding.
        TIniFile::ParseInteger(a[0].AsString(), v);
        return TValue(DecodeIP(uint32_t(v)));
    });
    add(nsl, "strcopy", 3, 3, [](TScriptRun&, TArgs a) {
        const std::string s = a[0].AsString();
        // Positions are 1-based and a start below 1 is raised to 1. strcopy('hello', 2, 3) is
        // substr(1, 3) = "ell"; a count of zero or less, or a start past the end, gives empty
        // text.
        const int64_t from = std::max<int64_t>(1, a[1].AsInt()), count = a[2].AsInt();
        if (count <= 0 || uint64_t(from) > s.size())
            return TValue(std::string());
        return TValue(s.substr(size_t(from - 1), size_t(std::min<uint64_t>(uint64_t(count), s.size()))));
    });
    add(nsl, "strdel", 3, 3, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        const int64_t from = a[1].AsInt(), count = a[2].AsInt();
        // The first argument is var and is always written back. strdel('hello', 2, 2) leaves
        // "hlo", while an out-of-range start or a non-positive count leaves the text unchanged.
        if (from >= 1 && uint64_t(from) <= s.size() && count > 0)
            s.erase(size_t(from - 1), size_t(std::min<uint64_t>(uint64_t(count), s.size())));
        a[0] = TValue(s);
        return TValue();
    }, 1u);
    add(nsl, "strins", 3, 3, [](TScriptRun&, TArgs a) {
        std::string s = a[1].AsString();
        // The text goes into the var second argument. The position is clamped into 1..length+1, so
        // inserting "X" into "abc" at 10 appends it: "abcX".
        const int64_t at = std::clamp<int64_t>(a[2].AsInt(), 1, int64_t(s.size()) + 1);
        s.insert(size_t(at - 1), a[0].AsString());
        a[1] = TValue(s);
        return TValue();
    }, 2u);
    add(nsl, "strlen", 1, 1, [](TScriptRun&, TArgs a) { return TValue(int64_t(a[0].AsString().size())); });
    add(nsl, "strlower", 1, 1, [](TScriptRun&, TArgs a) { return TValue(LowerAscii(a[0].AsString())); });
    add(nsl, "strupper", 1, 1, [](TScriptRun&, TArgs a) { return TValue(UpperAscii(a[0].AsString())); });
    add(nsl, "strmatch", 2, 2, [](TScriptRun&, TArgs a) { return TValue(strmatch(a[0].AsString(), a[1].AsString())); });
    // The script passes the needle first and the text second; FastPos takes them the other way
    // round.
    add(nsl, "strpos", 2, 2, [](TScriptRun&, TArgs a) { return TValue(int64_t(FastPos(a[1].AsString(), a[0].AsString()))); });
    add(nsl, "strtoken", 1, 1, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        // The first space-separated token is returned, and what GetToken leaves goes back into the
        // var argument.
        std::string token = GetToken(s, " ");
        a[0] = TValue(s);
        return TValue(token);
    }, 1u);
    add(nsl, "whereis", 2, 2, [](TScriptRun&, TArgs a) {
        // The second argument names the folder, as resolved by ScriptFolderOf, and the first names
        // the file; empty text means not found.
        return TValue(FindRecursive(QString::fromStdString(ScriptFolderOf(a[1].AsString())),
                                    QString::fromStdString(a[0].AsString())));
    });
    add(nsl, "AddressMask", 2, 2, [](TScriptRun&, TArgs a) {
        return TValue(GetHostMask(a[0].AsString(), int(a[1].AsInt())));
    });

    const char* misc = "Misc";
    // Wraps a text function without arguments as a Misc routine; the function pointer is captured
    // by value.
    auto text0 = [&](const char* name, std::string (*fn)()) {
        add(misc, name, 0, 0, [fn](TScriptRun&, TArgs) { return TValue(fn()); });
    };
    text0("AppPath", &AppPath);
    text0("ActiveProfile", &ActiveProfile);
    text0("GetServersIni", &GetServersIni);
    text0("LogPath", &LogPath);
    text0("SoundPath", &SoundPath);
    text0("GetPath", &GetPath);
    text0("SendPath", &SendPath);
    add(misc, "GetNetwork", 1, 1, [](TScriptRun&, TArgs a) { return TValue(GetNetwork(a[0].AsString())); });
    add(misc, "IniLoad", 4, 4, [](TScriptRun&, TArgs a) {
        // The first argument must be a string list. StringListChanged is called after loading so
        // the list object is told its lines were replaced.
        std::vector<std::string>* lines = StringListLines(a[0]);
        if (!lines)
            ScriptError("IniLoad needs a string list");
        IniLoad(*lines, a[1].AsString(), a[2].AsString(), a[3].AsString());
        StringListChanged(a[0]);
        return TValue();
    });
    add(misc, "IniSave", 4, 4, [](TScriptRun&, TArgs a) {
        std::vector<std::string>* lines = StringListLines(a[0]);
        if (!lines)
            ScriptError("IniSave needs a string list");
        return TValue(IniSave(*lines, a[1].AsString(), a[2].AsString(), a[3].AsString()));
    });
    add(misc, "IniWrite", 4, 4, [](TScriptRun&, TArgs a) {
        return TValue(IniWrite(a[0].AsString(), a[1].AsString(), a[2].AsString(), a[3].AsString()));
    });
    add(misc, "IniRead", 4, 4, [](TScriptRun&, TArgs a) {
        return TValue(IniRead(a[0].AsString(), a[1].AsString(), a[2].AsString(), a[3].AsString()));
    });
    add(misc, "IniErase", 3, 3, [](TScriptRun&, TArgs a) {
        return TValue(IniErase(a[0].AsString(), a[1].AsString(), a[2].AsString()));
    });
    add(misc, "GetToken", 2, 2, [](TScriptRun&, TArgs a) {
        // Same var pattern as strtoken, with the separator given by the script.
        std::string s = a[0].AsString();
        std::string token = GetToken(s, a[1].AsString());
        a[0] = TValue(s);
        return TValue(token);
    }, 1u);
    add(misc, "Gettokenex", 2, 2, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        std::string token = Gettokenex(s, a[1].AsString());
        a[0] = TValue(s);
        return TValue(token);
    }, 1u);
    add(misc, "XorCrypt", 1, 1, [](TScriptRun&, TArgs a) { return TValue(XorCrypt(a[0].AsString())); });
    add(misc, "StripQuotes", 1, 1, [](TScriptRun&, TArgs a) { return TValue(StripQuotes(a[0].AsString())); });
    add(misc, "StripAttrs", 1, 1, [](TScriptRun&, TArgs a) { return TValue(StripAttrs(a[0].AsString())); });
    add(misc, "StripNick", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::string(StripNick(a[0].AsString()))); });
    add(misc, "GetHostMask", 2, 2, [](TScriptRun&, TArgs a) { return TValue(GetHostMask(a[0].AsString(), int(a[1].AsInt()))); });
    add(misc, "UnixTime", 0, 0, [](TScriptRun&, TArgs) { return TValue(int64_t(UnixTime())); });
    add(misc, "UnixTimeToStr", 2, 2, [](TScriptRun&, TArgs a) {
        // The script passes the time first and the format second; the native function takes them
        // the other way round.
        return TValue(UnixTimeToStr(a[1].AsString(), a[0].AsInt()));
    });
    add(misc, "StrToUnixTime", 1, 1, [](TScriptRun&, TArgs a) {
        // Text that cannot be parsed gives 0.
        return TValue(int64_t(StrToUnixTime(a[0].AsString()).value_or(0)));
    });
    // Both searches share this shape: a string list and a text, with an integer result. A non-list
    // first argument is a script error.
    auto listSearch = [&](const char* name, int (*fn)(const std::vector<std::string>&, std::string_view)) {
        add(misc, name, 2, 2, [fn](TScriptRun&, TArgs a) {
            std::vector<std::string>* lines = StringListLines(a[0]);
            if (!lines)
                ScriptError("A string list expected");
            return TValue(int64_t(fn(*lines, a[1].AsString())));
        });
    };
    listSearch("ListSearchL", &ListSearchL);
    listSearch("ListSearchA", &ListSearchA);
    add(misc, "IsIgnored", 2, 2, [](TScriptRun& run, TArgs a) {
        TServerForm* server = ServerArgument(run, a[1]);
        // A nil second argument checks the running script's own server.
        return TValue(IsIgnored(a[0].AsString(), server->Settings));
    });
    add(misc, "IsNotify", 2, 2, [](TScriptRun& run, TArgs a) {
        TServerForm* server = ServerArgument(run, a[1]);
        // The notify entries' nicks are copied into a plain list on every call.
        std::vector<std::string> nicks;
        for (const auto& n : server->NotifyList)
            nicks.push_back(n.Nick);
        return TValue(IsNotify(a[0].AsString(), nicks));
    });
    add(misc, "EncodeIP", 1, 1, [](TScriptRun&, TArgs a) { return TValue(EncodeIP(a[0].AsString())); });
    add(misc, "DecodeIP", 1, 1, [](TScriptRun&, TArgs a) {
        // Takes an integer as it is; otherwise the text is parsed, and unparsable text stays 0.
        // The value is cut to 32 bits.
        int64_t v = a[0].IsInt() ? a[0].Int() : 0;
        if (!a[0].IsInt())
            TIniFile::ParseInteger(a[0].AsString(), v);
        return TValue(DecodeIP(uint32_t(v)));
    });
    add(misc, "SelectDirectory", 1, 1, [](TScriptRun&, TArgs a) {
        TFileQuery query;
        query.Title = a[0].AsString();
        std::optional<std::string> chosen = Dialogs().ChooseFolder(query);
        // A cancelled dialog gives empty text.
        return TValue(chosen.value_or(std::string()));
    });
    add(misc, "ListFiles", 2, 2, [](TScriptRun&, TArgs a) {
        // Lists only the names of plain files matching the pattern, sorted by name and without
        // their folder, and returns them as a new string list.
        QDir dir(QString::fromStdString(ScriptFolderOf(a[0].AsString())));
        QStringList names = dir.entryList({QString::fromStdString(a[1].AsString())}, QDir::Files, QDir::Name);
        std::vector<std::string> lines;
        for (const QString& n : names)
            lines.push_back(n.toStdString());
        return MakeStringList(std::move(lines));
    });
    add(misc, "StringReplace", 3, 4, [](TScriptRun&, TArgs a) {
        return TValue(StringReplace(a[0].AsString(), a[1].AsString(), a[2].AsString()));
    });

    const char* sc = "Scripting";
    add(sc, "ActiveServer", 0, 0, [](TScriptRun&, TArgs) {
        TWindowHost* main = TWindowHost::Instance();
        // Answers only when the active tab is a server window itself; a channel of that server
        // gives nil.
        TNimbalForm* active = main ? main->ActiveWindow() : nullptr;
        // Only server windows themselves are answered; other windows give nil.
        if (active && active->TabKind() == TNimbalForm::tkServer)
            return ServerObject(static_cast<TServerForm*>(active));
        return TValue::Nil();
    });
    add(sc, "GetActiveServer", 0, 0, [](TScriptRun&, TArgs) {
        TWindowHost* main = TWindowHost::Instance();
        // Returns the host text, not an object. ActiveServerWindow may name a server even when a
        // child window is active.
        TServerForm* server = main ? main->ActiveServerWindow() : nullptr;
        return TValue(server ? server->FSock->Host : std::string());
    });
    add(sc, "ActiveChannel", 0, 0, [](TScriptRun&, TArgs) {
        TWindowHost* main = TWindowHost::Instance();
        TNimbalForm* active = main ? main->ActiveWindow() : nullptr;
        auto* child = qobject_cast<TChildForm*>(active);
        // Only channel and query windows answer; any other active window gives empty text.
        if (child && (child->Kind() == TChildForm::ckChannel || child->Kind() == TChildForm::ckQuery))
            return TValue(child->WindowName);
        return TValue(std::string());
    });
    add(sc, "Say", 2, 2, [](TScriptRun& run, TArgs a) {
        Say(ServerOf(run), a[0].AsString(), a[1].AsString());
        return TValue();
    });
    add(sc, "Act", 2, 2, [](TScriptRun& run, TArgs a) {
        TServerForm* server = ServerOf(run);
        const std::string target = a[0].AsString(), text = a[1].AsString();
        // The action is shown only when the target already has a window; otherwise it is just
        // sent.
        server->FSock->SendCTCP(target, "ACTION", text);
        if (TNimbalForm* w = server->LookupWindow(target, "", false))
            w->Output.AddBmp(1, ColourOf(clAction), server->MyNick() + " " + text);
        return TValue();
    });
    add(sc, "Notice", 2, 2, [](TScriptRun& run, TArgs a) {
        TServerForm* server = ServerOf(run);
        const std::string target = a[0].AsString(), text = a[1].AsString();
        server->FSock->SendNotice(target, text);
        // Unlike Act, a notice is always shown: in the target's window when one exists, else in
        // the server window.
        TNimbalForm* w = server->LookupWindow(target, "", false);
        (w ? w->Output : server->Output).AddBmp(5, ColourOf(clNotice), server->MyNick() + " " + text);
        return TValue();
    });
    add(sc, "Quote", 1, 1, [](TScriptRun& run, TArgs a) {
        // The line is sent as written, with true as the second argument.
        ServerOf(run)->FSock->SendLine(a[0].AsString(), true);
        return TValue();
    });
    add(sc, "Join", 1, 1, [](TScriptRun& run, TArgs a) {
        ServerOf(run)->FSock->JoinChannel(a[0].AsString());
        return TValue();
    });
    add(sc, "Part", 1, 2, [](TScriptRun& run, TArgs a) {
        ServerOf(run)->FSock->PartChannel(a[0].AsString(), Arg(a, 1));
        return TValue();
    });
    add(sc, "GetTopic", 1, 1, [](TScriptRun& run, TArgs a) {
        // These getters read the channel window's current values each time; with no such window
        // they give empty text, or 0 for the limit.
        TChildForm* w = ChannelWindow(ServerOf(run), a[0].AsString());
        return TValue(w ? w->Topic : std::string());
    });
    add(sc, "GetMode", 1, 1, [](TScriptRun& run, TArgs a) {
        TChildForm* w = ChannelWindow(ServerOf(run), a[0].AsString());
        return TValue(w ? w->Modes : std::string());
    });
    add(sc, "GetKey", 1, 1, [](TScriptRun& run, TArgs a) {
        TChildForm* w = ChannelWindow(ServerOf(run), a[0].AsString());
        return TValue(w ? w->Key : std::string());
    });
    add(sc, "GetLimit", 1, 1, [](TScriptRun& run, TArgs a) {
        TChildForm* w = ChannelWindow(ServerOf(run), a[0].AsString());
        return TValue(int64_t(w ? w->Limit : 0));
    });
    add(sc, "Execute", 1, 1, [](TScriptRun&, TArgs a) {
        // Empty text on success, an error message on failure.
        return TValue(Platform().OpenDocument(a[0].AsString()) ? std::string() : "Cannot execute file: " + a[0].AsString());
    });
    add(sc, "GetTickCount", 0, 0, [](TScriptRun&, TArgs) {
        static QElapsedTimer since;
        if (!since.isValid())
            since.start();
        // The value is the monotonic clock in milliseconds, so only differences between two calls
        // mean anything.
        return TValue(int64_t(QDeadlineTimer::current().deadline()));
    });
    // The "Windows folder" of old scripts is where bare INI names live: the program folder.
    add(sc, "GetWinDir", 0, 0, [](TScriptRun&, TArgs) { return TValue(AppPath()); });
    // The system's shared data folder (/usr/share, C:/ProgramData), the last and most
    // system-wide of the desktop's data locations.
    add(sc, "GetSysDir", 0, 0, [](TScriptRun&, TArgs) {
        // Uses the last generic data location with a trailing separator added; with none, it falls
        // back to the program folder.
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        return TValue(folders.isEmpty() ? AppPath() : WithTrailingSeparator(folders.last().toStdString()));
    });
    add(sc, "GetTempDir", 0, 0, [](TScriptRun&, TArgs) {
        return TValue(WithTrailingSeparator(QDir::tempPath().toStdString()));
    });

    // Classes.
    TScriptClass& module = lib.AddClass("ScriptProcU", "TScriptModule");
    // Read-only; the object is cast to a module without a check.
    module.AddProperty("Name", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(static_cast<TScriptModule*>(o)->Name); });

    TScriptClass& server = lib.AddClass("ScriptProcU", "TServer");
    // Each property resolves its object through LiveServer, so a non-server object or a gone
    // window is a script error. All are read-only.
    auto serverProp = [&](const char* name, std::function<TValue(TServerForm*)> get) {
        server.AddProperty(name, 0, [get](TScriptRun&, TScriptObject* o, TArgs) { return get(LiveServer(o)); });
    };
    serverProp("Host", [](TServerForm* s) { return TValue(s->FSock->Host); });
    serverProp("Nick", [](TServerForm* s) { return TValue(s->MyNick()); });
    serverProp("Network", [](TServerForm* s) { return TValue(s->NetworkName); });
    // Uses the same ConnState test as the CONNECTED name.
    serverProp("Connected", [](TServerForm* s) { return TValue(s->FSock->ConnState == 2); });
    server.AddMethod("Command", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        // Runs through the host of that server, which need not be the calling script's.
        TScriptHost::Of(LiveServer(o))->RunCommand("", a[0].AsString());
        return TValue();
    });

    TScriptClass& channel = lib.AddClass("ScriptProcU", "TChannel");
    // TChannel.Create takes exactly a server, with nil meaning the script's own, and a channel
    // name.
    channel.Constructor.MinArgs = channel.Constructor.MaxArgs = 2;
    channel.Constructor.Fn = [](TScriptRun& run, TScriptObject*, TArgs a) {
        TServerForm* s = ServerArgument(run, a[0]);
        auto* c = new TChannelObject;
        // The object is wrapped as a value at once and filled afterwards.
        TValue result = TValue::Object(c);
        c->Name = a[1].AsString();
        // Server stores the host text, not a server object.
        c->Server = s->FSock->Host;
        // Without a matching window, the fields stay empty, Limit stays 0 and Window stays null,
        // so the Window property gives nil.
        if (TChildForm* w = ChannelWindow(s, c->Name)) {
            c->Key = w->Key;
            c->Limit = w->Limit;
            c->Modes = w->Modes;
            c->Topic = w->Topic;
            c->Window = w;
        }
        return result;
    };
    auto channelProp = [&](const char* name, std::function<TValue(TChannelObject*)> get) {
        // Read-only; the object is cast to a channel snapshot without a check.
        channel.AddProperty(name, 0, [get](TScriptRun&, TScriptObject* o, TArgs) { return get(static_cast<TChannelObject*>(o)); });
    };
    channelProp("Key", [](TChannelObject* c) { return TValue(c->Key); });
    channelProp("Limit", [](TChannelObject* c) { return TValue(c->Limit); });
    channelProp("Modes", [](TChannelObject* c) { return TValue(c->Modes); });
    channelProp("Name", [](TChannelObject* c) { return TValue(c->Name); });
    channelProp("Server", [](TChannelObject* c) { return TValue(c->Server); });
    channelProp("Topic", [](TChannelObject* c) { return TValue(c->Topic); });
    // Nil once the window is destroyed, or when none existed at creation.
    channelProp("Window", [](TChannelObject* c) { return WindowObject(c->Window.data()); });

    TScriptClass& window = lib.AddClass("Forms", "TNimbalForm");
    // Goes through WindowOf, so a closed or destroyed window is a script error.
    window.AddProperty("Caption", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(WindowOf(o)->Caption()); });
    window.AddProperty("Name", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(WindowOf(o)->WindowName); });
    // These classes are registered last, after the units' routines.
    AddMainFormClass(lib);
    AddScrollerClass(lib);
}

const TScriptLibrary& TScriptHost::Library()
{
    // Built on the first call and never freed; the static's initialization runs once and every
    // host shares the result.
    static const TScriptLibrary* lib = [] {
        auto* l = new TScriptLibrary;
        AddHostRoutines(*l);
        return l;
    }();
    return *lib;
}
