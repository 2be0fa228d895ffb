/*
 * Runs the main window without its widgets. It reads the layout settings, chooses what opens at
 * start (a launch file, else the autoconnect list, else a delayed new-connection dialog), and
 * opens server and DCC chat windows. It keeps the tab list, the window tree and the notify tree in
 * step, and it routes links, function keys and notify-list actions. Changes are announced by
 * signals for a frame to show. Create must run before FirstShow, because it starts the local
 * services and loads the formats. Shutdown writes settings back, closes every window and runs only
 * once; the destructor calls it too.
 */
#include "app/MainForm.h"
#include "text/MessageFormats.h"

#include "app/LocalServices.h"
#include "app/SingleInstance.h"
#include "commands/Interpreter.h"
#include "dcc/DCCChatForm.h"
#include "dcc/DCCCommands.h"
#include "dcc/DCCRequests.h"
#include "events/EventEngine.h"
#include "events/EventsFile.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptObjects.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "session/StartupFiles.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "settings/Settings.h"
#include "text/TextMarkup.h"
#include "windows/NimbalForm.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Adding and finding a window both use this mapping, so they always agree. Channels go to
// "Channels", DCC chats to "DCCs", and every other kind to "Queries".
const char* FolderForKind(int kind)
{
    switch (kind) {
    case TNimbalForm::tkChannel:
        return "Channels";
    case TNimbalForm::tkDCCChat:
        return "DCCs";
    default:
        return "Queries";
    }
}

// An empty path is false without touching the disk, and a directory does not count.
bool FileExists(const std::string& path)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// The profile the main window reads its look from: the configured one, else default.npf.
std::string LayoutProfile()
{
    std::string profile = ConfiguredProfile();
    return FileExists(profile) ? profile : AppPath() + "default.npf";
}

bool IsChannelLink(const std::string& text)
{
    // True when the first character is one of # % & +. For example, "#help" is a channel link and
    // "help" is not.
    return !text.empty() && std::string_view("#%&+").find(text[0]) != std::string_view::npos;
}

// Who the user is on IRC, as the profile says (what a new profile suggests where it says nothing).
void ReadIdentity(const TIniFile& ini, TServerSetup& setup)
{
    // The stored password goes through PasswordOfStored first. The other fields fall back to the
    // defaults a new profile would suggest.
    setup.Password = PasswordOfStored(ini.ReadString("Main", "Pass", ""));
    setup.Email = ini.ReadString("Main", "Email", DefaultUserName());
    setup.UserName = ini.ReadString("Main", "RealName", "Nimbal IRC");
    setup.AltNick = ini.ReadString("Main", "Nick2", DefaultNick(2));
    setup.Nick = ini.ReadString("Main", "Nick1", DefaultNick(1));
}

} // namespace

TMainForm::TMainForm(QObject* parent) : TWindowHost(parent)
{
    // Parented to this form, which is how TLocalServices::Of finds it again.
    new TLocalServices(this);
    ChannelMonitor.MaxBuffer = 500;
    ChannelMonitor.SetTimeStamps(true);
    // A single 500 ms delay before the new-connection dialog; FirstShow starts it only when a
    // dialog is allowed.
    FServerConnTimer.setSingleShot(true);
    FServerConnTimer.setInterval(500);
    connect(&FServerConnTimer, &QTimer::timeout, this, &TMainForm::ServerConnTimerTimer);
    // A repeating 500 ms tick that flips the tab blink phase; it starts now and runs until
    // Shutdown.
    FTBTimer.setInterval(500);
    connect(&FTBTimer, &QTimer::timeout, this, &TMainForm::BlinkTick);
    FTBTimer.start();
    // The active profile is the active server window's profile when it has one. Otherwise the hook
    // gives nothing.
    SetActiveProfileHook([this]() -> std::optional<std::string> {
        if (TServerForm* s = ActiveServerWindow(); s && !s->Profile.empty())
            return s->Profile;
        return std::nullopt;
    });
    SetLinkCaughtHook([this](const std::string& url) { UrlCatcher.Add(url); });
    // INI errors go to a server window, or are queued for the first one (see ReportProblem).
    SetIniErrorHandler([this](const std::string& text) { ReportProblem(text); });
    InstallInterpreter();
    InstallEventEngine();
    InstallScriptHost({[](TWindowHost& main) {
                           if (TMainForm* form = MainFormOf(&main))
                               form->ArrangeWindows();
                       },
                       [](TWindowHost& main, const std::string& profile) -> TServerForm* {
                           TMainForm* form = MainFormOf(&main);
                           return form ? form->OpenProfile(profile) : nullptr;
                       }});
    InstallDCCCommandSeams();
    InstallDCCRequests();
    InstallEventCommandSeams();
}

TMainForm::~TMainForm()
{
    Shutdown();
    // Windows that never reached the lists still point here: free them while we are whole.
    const QObjectList owned = children();
    for (QObject* o : owned)
        if (auto* form = qobject_cast<TNimbalForm*>(o))
            delete form;
    SetActiveProfileHook(nullptr);
    SetLinkCaughtHook(nullptr);
    // The handler set in the constructor captured this form, so a fallback that only warns
    // replaces it.
    SetIniErrorHandler([](const std::string& text) { qWarning("%s", text.c_str()); });
}

TMainForm* TMainForm::Instance()
{
    return qobject_cast<TMainForm*>(TWindowHost::Instance());
}

void TMainForm::Create()
{
    CreateDefaultFolders();
    // Problems of a hand-edited format file are shown in the first server window.
    StartProblems.clear();
    LoadFormats(&StartProblems);
    auto main = IniCached(MainIni());
    Layout.AutoTile = main->ReadBool("Layout", "AutoTile", false);
    // Tiling wins: if both keys are true, cascading is off.
    Layout.AutoCascade = !Layout.AutoTile && main->ReadBool("Layout", "AutoCascade", false);
    Layout.AutoUpdate = main->ReadBool("Main", "AutoUpdate", true);
    // Out-of-range values are clamped, so 5 becomes 2 and -1 becomes 0.
    Layout.TBStyle = std::clamp(main->ReadInteger("Layout", "TBStyle", 2), 0, 2);
    // Any stored value other than 1 gives 2.
    Layout.TabBar = main->ReadInteger("DockSites", "TabBar", 2) == 1 ? 1 : 2;
    Layout.SwitchBar = main->ReadBool("Layout", "SwitchBar", true);
    Layout.DefPosActive = main->ReadBool("DefWindowPos", "Active", false);
    // Whether the key exists decides the case, not its value.
    if (main->ValueExists("Layout", "OpenMaximized")) {
        Layout.OpenMaximized = main->ReadBool("Layout", "OpenMaximized", false);
    } else {
        // Only a first start gets maximised windows; whoever used the program before keeps
        // the floating ones. Stored now, so the second start agrees with the first.
        Layout.OpenMaximized = !QFileInfo::exists(QString::fromStdString(ActiveProfile()));
        SetOpenMaximized(Layout.OpenMaximized);
    }
    Layout.DefX = main->ReadInteger("DefWindowPos", "X", 0);
    Layout.DefY = main->ReadInteger("DefWindowPos", "Y", 0);
    Layout.DefW = main->ReadInteger("DefWindowPos", "W", 400);
    Layout.DefH = main->ReadInteger("DefWindowPos", "H", 200);

    ReadProfileLayout();
    // Runs after Layout is filled, because Start reads Layout.AutoUpdate.
    TLocalServices::Of(this)->Start();
}

void TMainForm::ReadProfileLayout()
{
    auto profile = IniCached(LayoutProfile());
    // Any stored style other than 1 gives 0.
    Layout.Style = profile->ReadInteger("Layout", "Style", 0) == 1 ? 1 : 0;
    Layout.StatusBar = profile->ReadBool("Layout", "Statusbar", true);
    Layout.ToolBar = profile->ReadBool("Layout", "Toolbar", true);
    Layout.UseBGImage = profile->ReadBool("Layout", "UseBGImage", true);
    Layout.BGImage = profile->ReadString("Layout", "BGImage", "");
    Layout.BGImageDM = std::clamp(profile->ReadInteger("Layout", "BGImageDM", 1), 0, 2);
    Layout.TrayIcon = profile->ReadBool("Layout", "TrayIcon", DefaultTrayIcon());
    Layout.TrayIconIcon = profile->ReadString("Layout", "TrayIconIcon", "");
    Layout.TrayIconBlinkOnActivity = profile->ReadBool("Layout", "TrayIconBlinkOnActivity", false);
    Layout.TrayIconOnMin = profile->ReadBool("Layout", "TrayIconOnMin", false);
    Layout.FlashTaskbar = profile->ReadBool("Layout", "FlashTaskbar", true);
}

bool OpenLaunch(TMainForm& form, const std::string& launchFile)
{
    // The launch text is tried as a link first, then read as a file. A file's problems go to
    // StartProblems, to be shown in the first server window.
    std::optional<TLaunchFile> launch = ReadLaunchLink(launchFile);
    if (!launch)
        launch = ReadLaunchFile(launchFile, &form.StartProblems);
    // Without a server, FirstShow falls through to the autoconnect list.
    if (!launch || launch->Server.empty())
        return false;
    if (!launch->Title.empty()) {
        form.Title = launch->Title;
        Q_EMIT form.TitleChanged(QString::fromStdString(launch->Title));
    }
    // The launch file supplies only the server, port, channel, title and TLS choice; who the user
    // is comes from the active profile.
    const std::string profile = ActiveProfile();
    auto ini = IniCached(profile);
    TServerSetup setup;
    setup.Profile = profile;
    setup.Port = FirstPort(launch->Port);
    setup.Channel = launch->Channel;
    setup.ConnectNow = true;
    ReadIdentity(*ini, setup);
    setup.Host = launch->Server;
    // Network is set to the server itself, so the window's tab and tree node show the host.
    setup.Network = launch->Server;
    // TLS is used when either the launch file or the profile's "SSL" asks for it.
    setup.UseTLS = launch->Tls || ini->ReadBool("Main", "SSL", false);
    form.OpenServerWindow(setup);
    return true;
}

void TMainForm::FirstShow(const std::string& launchFile, bool allowDialog)
{
    // A launch file that cannot be read falls through to the next choice instead of ending here.
    if (!launchFile.empty() && OpenLaunch(*this, launchFile))
        return;
    // An autoconnect list that is present but empty still returns here, so no dialog is shown.
    if (std::optional<std::vector<std::string>> profiles = ReadAutoConnList()) {
        for (const std::string& p : *profiles)
            OpenProfile(p);
        return;
    }
    // Passing false (as the headless front does) means nothing opens here.
    if (allowDialog)
        FServerConnTimer.start();
}

void TMainForm::ServerConnTimerTimer()
{
    if (IniCached(ActiveProfile())->ReadBool("Main", "ShowDialog", true))
        ShowNewConnectionDialog();
}

void TMainForm::ShowNewConnectionDialog()
{
    TNewConnection model(ActiveProfile());
    model.Load();
    // Result is used only when the dialog is accepted.
    if (Dialogs().NewConnection(model))
        OpenServerWindow(model.Result());
}

// --- window bookkeeping ---

void TMainForm::AddWindow(TNimbalForm* window, const std::string& name, int kind)
{
    // A null window or a window already tabbed is ignored, so adding twice does nothing.
    if (!window || TabIndex(window) >= 0)
        return;
    // FTabIndex holds each window's position in FTabs; RemoveWindow renumbers it.
    FTabIndex[window] = FTabs.size();
    FTabs.push_back({window, name, kind, true});
    window->SetShown(true);
    if (kind == TNimbalForm::tkServer) {
        // A server node gets three folders, each with its own image: Channels 1, Queries 2, DCCs
        // 3.
        TTreeNode* node = FWindowTree.Add(name, 0, window);
        node->Add("Channels", 1);
        node->Add("Queries", 2);
        TTreeNode* dccs = node->Add("DCCs", 3);
        // DCC windows listed before any server window was open move in here.
        if (TTreeNode* loose = FWindowTree.FindChild("DCCs"); loose && !loose->Data) {
            while (!loose->Children.empty())
                loose->MoveChild(loose->Children.front().get(), *dccs);
            FWindowTree.Remove(loose);
        }
        // Each server also gets a notify-tree node with Online and Offline folders.
        TTreeNode* notify = FNotifyTree.Add(name, 2, window);
        notify->Add("Online", 2);
        notify->Add("Offline", 1);
        Q_EMIT NotifyTreeChanged();
    } else {
        TTreeNode* parent = &FWindowTree;
        if (TTreeNode* serverNode = ServerNode(window->ServerWindow()))
            parent = serverNode;
        const char* folderName = FolderForKind(kind);
        // A DCC chat without a server node goes to the shared DCCs folder; other windows use their
        // kind's folder under the parent.
        TTreeNode* folder = parent == &FWindowTree && kind == TNimbalForm::tkDCCChat ? SharedDCCFolder()
                                                                                   : parent->FindChild(folderName);
        // The folder is made on demand, with the window kind as its image.
        if (!folder)
            folder = parent->Add(folderName, kind);
        folder->Add(name, kind, window);
    }
    Q_EMIT WindowAdded(window);
    Q_EMIT TabsChanged();
    Q_EMIT WindowTreeChanged();
    // A server window is arranged once it is set up (OpenServerWindow); others right away.
    if (kind != TNimbalForm::tkServer)
        ArrangeWindows();
}

void TMainForm::RemoveWindow(TNimbalForm* window)
{
    const int index = TabIndex(window);
    if (index < 0)
        return;
    NotificationsSeen(window);
    FTabs.erase(FTabs.begin() + index);
    FTabIndex.erase(window);
    // Positions after the removed tab move down by one. Removing index 1 of 4 tabs gives the old
    // tabs 2 and 3 the indices 1 and 2.
    for (size_t i = size_t(index); i < FTabs.size(); ++i)
        FTabIndex[FTabs[i].Window] = i;
    if (TTreeNode* node = TreeNode(window)) {
        // The DCC windows listed under a closing server window stay open: they move to another
        // one's "DCCs" folder.
        TTreeNode* dccs = window->TabKind() == TNimbalForm::tkServer ? node->FindChild("DCCs") : nullptr;
        if (dccs && !dccs->Children.empty()) {
            TTreeNode* home = SharedDCCFolder(window);
            while (!dccs->Children.empty())
                dccs->MoveChild(dccs->Children.front().get(), *home);
        }
        // The DCC entries have already moved out, so only the server's own subtree is removed
        // here.
        node->Parent->Remove(node);
    }
    if (window->TabKind() == TNimbalForm::tkServer) {
        // Nick nodes carry the server too: the top-level node is the server's own.
        for (const auto& node : FNotifyTree.Children)
            if (node->Data == window) {
                FNotifyTree.Remove(node.get());
                break;
            }
        // Chats of this server stay open but let go of it.
        for (auto& [nick, chat] : FDCCChats)
            if (static_cast<TNimbalForm*>(chat->ServerWindow()) == window) {
                // Its log read the server window's settings: it keeps them as they are.
                if (auto* child = qobject_cast<TChildForm*>(chat); child && child->Log)
                    child->Log->DetachSettings();
                chat->DetachServer();
            }
        Q_EMIT NotifyTreeChanged();
    }
    // Map entries that point at the window itself are removed as well.
    for (auto it = FDCCChats.begin(); it != FDCCChats.end();)
        it = it->second == window ? FDCCChats.erase(it) : std::next(it);
    if (FActive == window)
        FActive = nullptr;
    Q_EMIT WindowRemoved(window);
    Q_EMIT TabsChanged();
    Q_EMIT WindowTreeChanged();
}

void TMainForm::RenameWindow(TNimbalForm* window, const std::string& text)
{
    const int index = TabIndex(window);
    if (index < 0)
        return;
    FTabs[size_t(index)].Caption = text;
    if (TTreeNode* node = TreeNode(window))
        node->Text = text;
    // Every top-level notify node of this window is renamed.
    for (const auto& node : FNotifyTree.Children)
        if (node->Data == window) {
            node->Text = text;
            Q_EMIT NotifyTreeChanged();
        }
    Q_EMIT TabsChanged();
    Q_EMIT WindowTreeChanged();
}

void TMainForm::ActivateWindow(TNimbalForm* window, bool pressed)
{
    if (!window || TabIndex(window) < 0)
        return;
    // A debug window keeps its activity flag when activated.
    if (!window->IsDebugWindow)
        window->SetActivity(false);
    // Notifications count as seen only while the application is active.
    if (ApplicationActive)
        NotificationsSeen(window);
    const bool changed = FActive != window;
    FActive = window;
    // The chosen tab gets pressed and every other tab gets the opposite value.
    for (TTabButton& tab : FTabs)
        tab.Pressed = tab.Window == window ? pressed : !pressed;
    // WindowActivated is emitted only on a change, but the tabs are always repainted.
    if (changed)
        Q_EMIT WindowActivated(window);
    Q_EMIT TabsChanged();
}

void TMainForm::RepaintTabs()
{
    Q_EMIT TabsChanged();
}

int TMainForm::TabIndex(const TNimbalForm* window) const
{
    auto it = FTabIndex.find(window);
    return it == FTabIndex.end() ? -1 : int(it->second);
}

TTreeNode* TMainForm::ServerNode(const TNimbalForm* server)
{
    if (server)
        for (const auto& node : FWindowTree.Children)
            if (node->Data == server)
                return node.get();
    return nullptr;
}

TTreeNode* TMainForm::TreeNode(const TNimbalForm* window)
{
    // A child window sits in a folder of its server's node: only that node is searched.
    if (window->TabKind() != TNimbalForm::tkServer)
        if (TTreeNode* server = ServerNode(window->ServerWindow()))
            if (TTreeNode* folder = server->FindChild(FolderForKind(window->TabKind())))
                for (const auto& node : folder->Children)
                    if (node->Data == window)
                        return node.get();
    return FWindowTree.FindData(window);
}

// Chooses where loose DCC entries go. The active server is used unless it is the one leaving, then
// the first other server node, else the top level. An existing DCCs folder is reused; otherwise
// one is made with image 3.
TTreeNode* TMainForm::SharedDCCFolder(const TNimbalForm* leaving)
{
    TTreeNode* server = nullptr;
    if (const TServerForm* active = ActiveServerWindow(); active && active != leaving)
        server = ServerNode(active);
    for (size_t i = 0; !server && i < FWindowTree.Children.size(); ++i) {
        TTreeNode* node = FWindowTree.Children[i].get();
        if (node->Data && node->Data != leaving && node->Data->TabKind() == TNimbalForm::tkServer)
            server = node;
    }
    TTreeNode* parent = server ? server : &FWindowTree;
    if (TTreeNode* folder = parent->FindChild("DCCs"))
        return folder;
    return parent->Add("DCCs", 3);
}

int TMainForm::TabImage(size_t index) const
{
    // An index outside the tabs gives -1.
    if (index >= FTabs.size())
        return -1;
    const TTabButton& tab = FTabs[index];
    if (!tab.Window->Activity())
        return tab.Kind;
    // "Flash window tabs on activity" off: the alert image stays without blinking.
    TServerForm* server = tab.Window->ServerWindow();
    if (server && !server->Settings.HighlightTabs)
        return TNimbalForm::AlertImage;
    // While blinking, the alert image and -1 take turns on each 500 ms tick.
    return FBlinkPhase ? TNimbalForm::AlertImage : -1;
}

void TMainForm::BlinkTick()
{
    // At most one repaint per tick, and only when some tab shows activity.
    FBlinkPhase = !FBlinkPhase;
    for (const TTabButton& tab : FTabs)
        if (tab.Window->Activity()) {
            Q_EMIT TabsChanged();
            return;
        }
}

// Server windows come back in tab order.
std::vector<TServerForm*> TMainForm::ServerWindows() const
{
    std::vector<TServerForm*> servers;
    for (const TTabButton& tab : FTabs)
        if (tab.Window->TabKind() == TNimbalForm::tkServer)
            servers.push_back(static_cast<TServerForm*>(tab.Window));
    return servers;
}

std::vector<TNimbalForm*> TMainForm::Windows() const
{
    std::vector<TNimbalForm*> windows;
    for (const TTabButton& tab : FTabs)
        windows.push_back(tab.Window);
    return windows;
}

void TMainForm::RefreshNotifyTree(TServerForm* server)
{
    // If several nodes match, the last one is used.
    TTreeNode* node = nullptr;
    for (const auto& n : FNotifyTree.Children)
        if (n->Data == server)
            node = n.get();
    if (!node)
        return;
    TTreeNode* online = node->FindChild("Online");
    TTreeNode* offline = node->FindChild("Offline");
    // Missing folders are recreated, then both are refilled from the server's notify list.
    if (!online)
        online = node->Add("Online", 2);
    if (!offline)
        offline = node->Add("Offline", 1);
    online->Clear();
    offline->Clear();
    for (const TServerForm::TNotifyNick& n : server->NotifyList) {
        TTreeNode* folder = n.Online ? online : offline;
        folder->Add(n.Nick, folder->Image, server);
    }
    Q_EMIT NotifyTreeChanged();
}

// --- activity, arranging ---

void TMainForm::Alert(bool on)
{
    TServerForm* server = ActiveServerWindow();
    // The active server window's settings are used; without one, the profile layout values are
    // used.
    const bool flash = server ? server->Settings.FlashTaskbar : Layout.FlashTaskbar;
    const bool blink = server ? server->Settings.TrayIconBlinkOnActivity : Layout.TrayIconBlinkOnActivity;
    if (on && flash)
        Q_EMIT FlashTaskbarRequested();
    const bool flashing = on && TrayActive && blink;
    // Switching off always goes through. An alert while the tray is inactive, or blinking is off,
    // leaves the tray as it was.
    if (flashing != FTrayFlashing && (!on || (TrayActive && blink))) {
        FTrayFlashing = flashing;
        Q_EMIT TrayFlashingChanged(flashing);
    }
}

void TMainForm::ArrangeWindows()
{
    // Nothing is arranged while the active child window is maximised.
    if (ActiveChildMaximized)
        return;
    // Placing at the default position comes first, then tiling, then cascading.
    if (Layout.DefPosActive)
        Q_EMIT ArrangeRequested(arPlace, Layout.DefX, Layout.DefY, Layout.DefW, Layout.DefH);
    else if (Layout.AutoTile)
        Q_EMIT ArrangeRequested(arTile, 0, 0, 0, 0);
    else if (Layout.AutoCascade)
        Q_EMIT ArrangeRequested(arCascade, 0, 0, 0, 0);
}

void TMainForm::SetAutoArrange(bool tile, bool cascade)
{
    // Tiling and cascading exclude each other; ticking one clears the other.
    Layout.AutoTile = tile;
    // Tiling wins: SetAutoArrange(true, true) stores cascade as false.
    Layout.AutoCascade = cascade && !tile;
    // Written at once, so the choice survives a crash.
    TIniFile ini = IniOpen(MainIni());
    ini.WriteBool("Layout", "AutoTile", Layout.AutoTile);
    ini.WriteBool("Layout", "AutoCascade", Layout.AutoCascade);
    IniCommit(ini);
    ArrangeWindows();
}

void TMainForm::SetOpenMaximized(bool on)
{
    Layout.OpenMaximized = on;
    TIniFile ini = IniOpen(MainIni());
    ini.WriteBool("Layout", "OpenMaximized", on);
    IniCommit(ini);
}

void TMainForm::SetTabBarPosition(int position)
{
    Layout.TabBar = position == 1 ? 1 : 2;
    Q_EMIT TabBarPositionChanged(Layout.TabBar);
}

void TMainForm::SetProgress(int position, int max)
{
    Q_EMIT ProgressChanged(position, max);
}

// --- opening windows ---

TServerForm* TMainForm::OpenServerWindow(const TServerSetup& setup)
{
    // Each new server window gets the next serial number as its Tag.
    auto* server = new TServerForm(this, setup.Profile);
    server->Tag = FServerSerial++;
    server->Configure(setup);
    // A server window without a network name is shown by its host.
    const std::string name = setup.Network.empty() ? setup.Host : setup.Network;
    if (setup.Network.empty())
        server->SetCaption(name);
    AddWindow(server, name, TNimbalForm::tkServer);
    // Problems collected before this window are shown in it and then cleared, so only the first
    // server window gets them.
    for (const std::string& problem : StartProblems)
        server->ShowError(problem);
    StartProblems.clear();
    ReportEventsProblems(*server);
    // Connecting is announced with the host, port and local address before the connection starts.
    if (server->Connection.ConnectNow) {
        server->ShowStatus("Connecting to " + setup.Host + " on port " + std::to_string(setup.Port));
        server->ShowStatus("Local host is " + Platform().LocalHostName() + " (" + Platform().LocalAddress() + ")");
        server->Connect();
    }
    ArrangeWindows();
    return server;
}

TServerForm* TMainForm::OpenProfile(const std::string& file)
{
    // A missing file falls back to the active profile, and whichever is used becomes the
    // configured profile.
    const std::string profile = FileExists(file) ? file : ActiveProfile();
    SetConfiguredProfile(profile);
    auto ini = IniCached(profile);
    if (const std::optional<TApplicationFont> font = ReadApplicationFont(profile))
        Q_EMIT ApplicationFontRequested(QString::fromStdString(font->Face), font->Size, font->Colour);
    // The first port comes from FirstPort, and ExtraPorts gets everything after the first comma.
    // For example, "6667,6697,7000" gives ExtraPorts "6697,7000".
    const std::string ports = ini->ReadString("Main", "Port", "6667");
    const size_t comma = ports.find(',');
    TServerSetup setup;
    setup.Profile = profile;
    setup.Port = FirstPort(ports);
    setup.ExtraPorts = comma == std::string::npos ? std::string() : ports.substr(comma + 1);
    setup.ConnectNow = ini->ReadBool("Main", "Autoconnect", false);
    ReadIdentity(*ini, setup);
    setup.Host = ini->ReadString("Main", "Server", "localhost");
    setup.Network = ini->ReadString("Main", "Network", "");
    setup.UseTLS = ini->ReadBool("Main", "SSL", false);
    setup.UserModes = UserModeText(ini->ReadBool("Main", "mi", true), ini->ReadBool("Main", "ms", false),
                                   ini->ReadBool("Main", "mw", false));
    return OpenServerWindow(setup);
}

TDCCChatForm* TMainForm::OpenDCCChatWindow(TServerForm* server, const std::string& nick)
{
    auto* chat = new TDCCChatForm(server, nick);
    // Keyed by the lowercased nick, so a second chat with the same nick replaces the map entry.
    FDCCChats[LowerAscii(nick)] = chat;
    AddWindow(chat, chat->Caption(), TNimbalForm::tkDCCChat);
    return chat;
}

void TMainForm::OpenLink(const std::string& text)
{
    if (text.empty())
        return;
    TServerForm* server = ActiveServerWindow();
    if (IsChannelLink(text)) {
        // One channel only: a comma or blank in a clicked text must not join (or part) more.
        std::string channel = text.substr(0, text.find_first_of(" ,\a\r\n"));
        if (channel.size() > 1 && channel.back() == ':')
            channel.pop_back();
        // Without a server window, a clicked channel link does nothing.
        if (server)
            server->SendLine("JOIN " + channel);
        return;
    }
    const std::string url = WebAddress(text);
    if (url.empty()) {
        if (server)
            server->ShowError("Not opened: " + text + " is not a web address");
        return;
    }
    auto profile = IniCached(ActiveProfile());
    // The active server's settings win; without a server window, the profile's Hyperlinks section
    // is read.
    const int application = server ? server->Settings.LinkApplication : profile->ReadInteger("Hyperlinks", "Application", 0);
    const int handler = server ? server->Settings.LinkHandler : profile->ReadInteger("Hyperlinks", "Handler", 0);
    // Said where the link was clicked, not only on standard error.
    if (!OpenWebAddress(url, application)) {
        // The message goes to the active window, else the server window; with neither, it is not
        // shown.
        if (TNimbalForm* window = ActiveWindow() ? ActiveWindow() : server)
            window->Output.AddBmp(13, ColourOf(clError), NoBrowserMessage(url));
    }
    // Handler values 0 and 1 record the link in the URL catcher.
    if (handler < 2)
        UrlCatcher.Add(url);
}

// --- commands ---

void TMainForm::RunCommand(const std::string& line)
{
    if (TServerForm* server = ActiveServerWindow())
        server->ExecuteInActiveWindow(line);
}

bool TMainForm::FunctionKey(int number, bool alt, bool ctrl, bool shift)
{
    // F1 to F12 work only while a server window exists, and F1 asks for help. Ctrl+Shift+F5 runs
    // "/CSF5"; the letters always come in the order A, C, S.
    if (number < 1 || number > 12 || ServerWindows().empty())
        return false;
    if (number == 1) {
        Q_EMIT HelpRequested();
        return true;
    }
    std::string command = "/";
    if (alt)
        command += 'A';
    if (ctrl)
        command += 'C';
    if (shift)
        command += 'S';
    RunCommand(command + "F" + std::to_string(number));
    return true;
}

void TMainForm::NotifyAction(TServerForm* server, const std::string& nick, TNotifyAction action)
{
    // The server must still be a tab; an empty nick does nothing.
    if (!server || nick.empty() || TabIndex(server) < 0)
        return;
    std::string message;
    switch (action) {
    case naWhois:
        server->SendLine("WHOIS " + nick);
        break;
    case naMsg:
    case naNotice:
        if (Dialogs().InputQuery(action == naMsg ? "/msg " + nick : "/notice " + nick, "Enter your message", message))
            server->SendLine((action == naMsg ? "PRIVMSG " : "NOTICE ") + nick + " :" + message);
        break;
    case naDCCChat:
        server->ExecuteInActiveWindow("/dcc chat " + nick);
        break;
    case naDCCSend:
        server->ExecuteInActiveWindow("/dcc send " + nick);
        break;
    case naQuery:
        server->ExecuteInActiveWindow("/query " + nick);
        break;
    }
}

void TMainForm::DCCChatDialog()
{
    std::string nick;
    if (Dialogs().InputQuery("DCC Chat...", "Enter nick", nick) && !nick.empty())
        RunCommand("/dcc chat " + nick);
}

void TMainForm::ReportProblem(const std::string& text)
{
    TServerForm* server = ActiveServerWindow();
    // The first server window is used when none is active. With no server window, the text is
    // warned and queued for the first one to open.
    if (!server && !ServerWindows().empty())
        server = ServerWindows().front();
    if (server) {
        server->ShowError(text);
        return;
    }
    qWarning("%s", text.c_str());
    StartProblems.push_back(text);
}

void TMainForm::ReportError(const std::string& text)
{
    // Empty text and this one conversion message are dropped.
    if (text.empty() || text == "'' is not a valid integer value")
        return;
    if (TServerForm* server = ActiveServerWindow())
        server->ShowError(text);
}

// --- closing ---

bool TMainForm::CloseQuery()
{
    // Off by default, and then closing needs no confirmation.
    if (!IniCached(ActiveProfile())->ReadBool("DCC", "WarnOnClose", false))
        return true;
    // One question per open DCC chat: with 3 chats, up to 3 questions. Any answer other than Yes
    // stops the close.
    for (size_t i = 0; i < FDCCChats.size(); ++i) {
        // Only Yes goes on; No and Cancel both keep the program open.
        if (Dialogs().Ask("Are you sure?",
                          "DCC Chat windows are still open. Exiting Nimbal will close them. Continue?",
                          true) != TDialogs::mrYes)
            return false;
    }
    return true;
}

void TMainForm::CloseAllServers()
{
    // ServerWindows returns a copy, so removing windows while looping is fine.
    for (TServerForm* server : ServerWindows()) {
        RemoveWindow(server);
        server->Destroy(true);
    }
}

void TMainForm::Shutdown()
{
    // Guarded, so the destructor's call after an explicit Shutdown does nothing.
    if (FShuttingDown)
        return;
    FShuttingDown = true;
    TLocalServices::Of(this)->Stop();
    FServerConnTimer.stop();
    FTBTimer.stop();
    UrlCatcher.Flush();
    // Taken before the windows close, because the active profile comes from the active server
    // window, which closing removes.
    const std::string profile = ActiveProfile();
    TIniFile main = IniOpen(MainIni());
    main.WriteInteger("DockSites", "TabBar", Layout.TabBar);
    main.WriteBool("Layout", "SwitchBar", Layout.SwitchBar);
    IniCommit(main);
    // Every connection quits with its quit message, so others see why we left.
    for (TServerForm* server : ServerWindows())
        if (server->ConnState() != 0)
            server->Disconnect();
    CloseAllServers();
    // The chats are collected first and deleted from that list, not while walking the map.
    std::vector<TNimbalForm*> chats;
    for (auto& [nick, chat] : FDCCChats)
        chats.push_back(chat);
    for (TNimbalForm* chat : chats)
        delete chat;
    // Whatever is left (windows without a server) goes as well.
    for (TNimbalForm* window : Windows())
        delete window;
    TIniFile ini = IniOpen(profile);
    ini.WriteBool("Layout", "Toolbar", Layout.ToolBar);
    ini.WriteBool("Layout", "Statusbar", Layout.StatusBar);
    IniCommit(ini);
}

void TMainForm::SetStatusText(const std::string& text)
{
    if (text == FStatusText)
        return;
    FStatusText = text;
    Q_EMIT StatusTextChanged(QString::fromStdString(text));
}
