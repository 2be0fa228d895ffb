/*
 * Runs one IRC server window: it owns the TXiRC socket, routes each socket callback to a member
 * handler, and keeps the child windows, addresses and settings of that connection. The constructor
 * loads the profile and wires the handlers. Connect or ConnectTo starts an attempt,
 * FSockPreConnection turns port and server cycling on, FSockLoggedIn turns it off, and
 * FSockDisConnect either tries the next port or server or tears the session down. A
 * nick-to-address list with a reverse index serves clone counts and FindAddress, which can block
 * in a nested event loop; TWaitHold counts such waits so that Destroy and FreeAfterWaits defer
 * deletion until the last one returns. FireEvent is the gate handlers consult before acting.
 */
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "session/NotifyList.h"
#include "session/Reconnect.h"
#include "session/SessionHooks.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace {

// Milliseconds of Qt's monotonic clock cut to 32 bits. The value wraps, so every age below is
// taken as unsigned now - tick, which stays right across the wrap while ages are under about 49
// days.
uint32_t TickCount()
{
    return uint32_t(QDeadlineTimer::current().deadline());
}


// Local time as day/month/year and 24-hour time, for the certificate lines.
std::string DateTimeText(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString();
}

} // namespace

TServerForm::TServerForm(TWindowHost* mainForm, const std::string& profile)
    : TNimbalForm(mainForm, tkServer, this, this, mainForm), TServerLink(this, this, profile)
{
    // The socket is created first: the wiring and the reconnect helper below reach it through
    // FSock.
    FSock = new TXiRC(this);
    WireConnection();
    CreateReconnect();
    // After the general wiring, so these handlers win over any catch-all.
    WireCtcp();
    // Settings load after the wiring; the lines below take the buffer size, timestamps and send
    // interval from them.
    Settings.Load(Profile);
    Settings.OnStatus = [this](const std::string& text) { ShowStatus(text); };
    Output.MaxBuffer = Settings.Buffer;
    Output.SetTimeStamps(Settings.Timestamps);

    auto ini = IniCached(Profile);
    // The CTCP answers come from the profile's CTCP section; Finger and Version share the same
    // default.
    FSock->CTCPInfo.Finger = ini->ReadString("CTCP", "Finger", DefaultCtcpVersion());
    FSock->CTCPInfo.UserInfo = ini->ReadString("CTCP", "UserInfo", DefaultQuitMessage());
    FSock->CTCPInfo.Version = ini->ReadString("CTCP", "Version", DefaultCtcpVersion());
    FSock->CTCPInfo.ClientInfo = ini->ReadString("CTCP", "ClientInfo", DefaultCtcpClientInfo());
    // The send interval is held at 1 or more whatever the setting says.
    FSock->SetSendInterval(std::max(Settings.Interval, 1));
    FSock->ConnectAttempts = ini->ReadInteger("Main", "ConnectAttempts", 3);
    Ssl.ClientCertificateFile = ini->ReadString("TLS", "ClientCert", "");

    if (ini->ReadBool("Socks", "Enabled", false)) {
        // Levels 1 to 3 select SOCKS 4, 4A and 5. Any other level leaves the proxy off even though
        // the section is enabled.
        switch (ini->ReadInteger("Socks", "Level", 0)) {
        case 1: FSock->SocksInfo.Version = TSocksVersion::Socks4; break;
        case 2: FSock->SocksInfo.Version = TSocksVersion::Socks4A; break;
        case 3: FSock->SocksInfo.Version = TSocksVersion::Socks5; break;
        default: FSock->SocksInfo.Version = TSocksVersion::None; break;
        }
        // Only SOCKS 4 goes without authentication; 4A, 5 and None are all set to user and
        // password.
        FSock->SocksInfo.Authentication = FSock->SocksInfo.Version == TSocksVersion::Socks4
                                              ? TSocksAuthentication::None
                                              : TSocksAuthentication::UserPass;
        FSock->SocksInfo.Host = ini->ReadString("Socks", "Host", "");
        FSock->SocksInfo.Port = ini->ReadInteger("Socks", "Port", 1080);
        FSock->SocksInfo.UserID = ini->ReadString("Socks", "User", "");
        FSock->SocksInfo.Password = PasswordOfStored(ini->ReadString("Socks", "Pass", ""));
    }

    // Popup files are created empty when missing so the editor has something to open.
    for (const char* key : {"Server", "Main"}) {
        // Server defaults to server.pop and Main to mainmenu.pop. A bare name with no slash or
        // backslash is taken from the application folder.
        std::string file = ini->ReadString("Popups", key, std::string(key) == "Server" ? "server.pop" : "mainmenu.pop");
        if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos)
            file = AppPath() + file;
        if (!QFileInfo::exists(QString::fromStdString(file))) {
            QFile f(QString::fromStdString(file));
            // Opening for write creates the missing file empty; only a failure to create it is
            // reported.
            if (!f.open(QIODevice::WriteOnly))
                ShowError(std::string(std::string(key) == "Server" ? "Could not load Server Window Popup File: "
                                                                   : "Could not load MainMenu Popup File: ") +
                          file);
        }
    }

    CreateInterpreter();
    // The log asks for the network name at each call, so a name learnt at login reaches later log
    // files.
    Log = std::make_unique<TWindowLog>(TLogKind::Server, &Settings);
    Log->Network = [this] { return NetworkName; };
    Log->OnShow = [this](int glyph, TColourSlot slot, const std::string& text) { Output.AddBmp(glyph, ColourOf(slot), text); };
    Log->OnLoggingChanged = [this](bool on) { Output.Logging = on; };
    // Every line the output hands over for logging goes to the log, which switches this through
    // Output.Logging.
    Output.OnLogging = [this](TTextScroller*, const std::string& text) { Log->LogLine(text); };
    LocalIP = FSock->LocalIP();

    // The address-list timer runs every minute from construction. The keep-alive timer is only set
    // up here and is started when the MOTD ends.
    IALTimer.setInterval(60000);
    connect(&IALTimer, &QTimer::timeout, this, &TServerForm::IALTimerTimer);
    IALTimer.start();
    KeepAliveTimer.setInterval(15000);
    connect(&KeepAliveTimer, &QTimer::timeout, this, &TServerForm::KeepAliveTimerTimer);
    CreateServices();
}

TServerForm::~TServerForm()
{
    // Windows closed during a wait and not freed yet go first, while their server is whole.
    for (const QPointer<TNimbalForm>& window : std::exchange(FAfterWaits, {}))
        delete window.data();
    KeepAliveTimer.stop();
    IALTimer.stop();
    if (FSock) {
        // No handler of ours may run while the window is half gone.
        FSock->OnDisConnect = nullptr;
        FSock->OnServerError = nullptr;
        if (FSock->ConnState != 0)
            FSock->Disconnect();
    }
    // Children go before the log stops and the settings are saved.
    for (TNimbalForm* child : ChildWindows())
        delete child;
    Log->StopLogging(true);
    if (!Profile.empty())
        Settings.Save(Profile);
    // The interpreter goes while the window is whole, as a member would have.
    Interpreter = nullptr;
    Runner.reset();
}

void TServerForm::WireConnection()
{
    // Every socket event is forwarded to the member of the same name; the handlers copy whatever
    // they keep from the views.
    FSock->OnPreConnection = [this] { FSockPreConnection(); };
    FSock->OnConnect = [this] { FSockConnect(); };
    FSock->OnLoggedIn = [this](std::string_view s, std::string_view n) { FSockLoggedIn(s, n); };
    FSock->OnMOTD = [this](std::string_view c) { FSockMOTD(c); };
    FSock->OnMOTDEnd = [this](std::string_view c) { FSockMOTDEnd(c); };
    FSock->OnServerMsg = [this](std::string_view t) { FSockServerMsg(t); };
    FSock->OnServerError = [this](std::string_view e) { FSockServerError(e); };
    FSock->OnDisConnect = [this] { FSockDisConnect(); };
    FSock->OnRaw = [this](std::string_view t) { FSockRaw(t); };
    FSock->OnCallBack = [this](std::string_view t, bool& halt) { FSockCallBack(t, halt); };
    FSock->OnPrivMsg = [this](std::string_view n, std::string_view a, std::string_view d, std::string_view t) {
        FSockPrivMsg(n, a, d, t);
    };
    FSock->OnNotice = [this](std::string_view f, std::string_view d, std::string_view t) { FSockNotice(f, d, t); };
    FSock->OnAction = [this](std::string_view n, std::string_view a, std::string_view c, std::string_view t) {
        FSockAction(n, a, c, t);
    };
    FSock->OnSound = [this](std::string_view n, std::string_view a, std::string_view c, std::string_view f) {
        FSockSound(n, a, c, f);
    };
    FSock->OnInvite = [this](std::string_view n, std::string_view a, std::string_view c) { FSockInvite(n, a, c); };
    FSock->OnKill = [this](std::string_view o, std::string_view v, std::string_view r) { FSockKill(o, v, r); };
    FSock->OnCommand = [this](std::string_view c, std::string_view n, std::string_view a, std::string_view t) {
        FSockCommand(c, n, a, t);
    };
    FSock->OnPing = [this](std::string_view d) { FSockPing(d); };
    FSock->OnWho = [this](std::string_view d) { FSockWho(d); };
    FSock->OnWhoIS = [this](std::string_view d) { FSockWhoIS(d); };
    FSock->OnSend = [this](std::string_view d) { FSockSend(d); };
    using V = std::string_view;
    FSock->OnJoin = [this](V n, V a, V c) { FSockJoin(n, a, c); };
    FSock->OnPart = [this](V n, V a, V c, V m) { FSockPart(n, a, c, m); };
    FSock->OnQuit = [this](V n, V a, V m) { FSockQuit(n, a, m); };
    FSock->OnKick = [this](V n, V a, V c, V p, V r) { FSockKick(n, a, c, p, r); };
    FSock->OnNick = [this](V o, V a, V n) { FSockNick(o, a, n); };
    FSock->OnChannelMode = [this](V n, V a, V c, V m) { FSockChannelMode(n, a, c, m); };
    FSock->OnChanModeIs = [this](V c, V m) { FSockChanModeIs(c, m); };
    FSock->OnUserMode = [this](V m) { FSockUserMode(m); };
    FSock->OnTopic = [this](V c, V t) { FSockTopic(c, t); };
    FSock->OnTopicInfo = [this](V c, V w, TDateTime when) { FSockTopicInfo(c, w, when); };
    FSock->OnTopicChange = [this](V c, V w, V t) { FSockTopicChange(c, w, t); };
    FSock->OnNames = [this](V c, V d) { FSockNames(c, d); };
    FSock->OnNamesEnd = [this](V c, V d) { FSockNamesEnd(c, d); };
    FSock->OnNumeric = [this](int n, std::string_view c, std::string_view nick, std::string_view a) {
        FSockNumeric(n, c, nick, a);
    };
    FSock->OnSasl = [this](TSaslOutcome outcome, std::string_view text) { FSockSasl(outcome, text); };
    // The list, unhandled-line and IRCv3 handlers are wired after the core ones, and WireCtcp runs
    // later still from the constructor.
    WireLists();
    WireUnhandled();
    WireIrcv3();
    Ssl.OnStartHandshake = [this] { SslStartHandshake(); };
    Ssl.OnVerifyPeer = [this](const TPeerCertificate& c) { SslVerifyPeer(c); };
    // For a certificate that fails verification, the socket's TLS layer takes TrustCertificate's
    // answer.
    Ssl.OnUntrusted = [this](const TPeerCertificate& c, const std::vector<std::string>& e) {
        return TrustCertificate(c, e);
    };
}

int TServerForm::ConnState() const
{
    // Zero means not connected; throughout this file any other value counts as connected or
    // connecting.
    return FSock->ConnState;
}

std::string TServerForm::MyNick() const
{
    // When connected, this is the nick the server knows; otherwise it is the nick configured for
    // the next connection.
    return FSock->ConnState != 0 ? FSock->CurrentNick : FSock->UserInfo.Nick;
}

void TServerForm::Configure(const TServerSetup& setup)
{
    Connection = setup;
    // A channel to join makes the setup connect at once.
    if (!Connection.Channel.empty())
        Connection.ConnectNow = true;
    FSock->Host = setup.Host;
    FSock->Port = setup.Port;
    FSock->UserInfo.Nick = setup.Nick;
    FSock->UserInfo.AltNick = setup.AltNick;
    FSock->UserInfo.Password = setup.Password;
    FSock->UserInfo.UserName = setup.UserName;
    FSock->UserInfo.Email = setup.Email;
    FSock->Intercept = setup.UseTLS ? &Ssl : nullptr;
    FSock->InterceptEnabled = setup.UseTLS;
    // Without a network name, the host stands in for it as window name and caption.
    NetworkName = setup.Network.empty() ? setup.Host : setup.Network;
    WindowName = NetworkName;
    SetCaption(NetworkName);
    PortList = setup.ExtraPorts;
    ServerCycleList.clear();
    // The cycle list keeps only the other servers: empty entries and those on the host just set
    // are left out. FSockDisConnect tries them in order.
    for (const std::string& entry : setup.PortList)
        if (!entry.empty() && ServerEntryHost(entry) != setup.Host)
            ServerCycleList.push_back(entry);
    JoinAfterLogin = setup.Channel;
}

// --- buttons and connecting ---

void TServerForm::SetButtons(bool connectEnabled, bool disconnectEnabled)
{
    // Listeners of ButtonsChanged read the two flags back.
    ConnectEnabled = connectEnabled;
    DisconnectEnabled = disconnectEnabled;
    Q_EMIT ButtonsChanged();
}

void TServerForm::AnnounceConnect()
{
    ShowStatus(FormatText(TMessageFormat::ServerConnect, FSock->Host, std::to_string(FSock->Port)));
    ShowStatus(FormatText(TMessageFormat::ServerConnect2, FSock->LocalHostName(), FSock->LocalIP()));
}

// Acts as a toggle. With any attempt or connection under way, it drops the link without a QUIT and
// stops reconnecting; otherwise it starts an attempt and reports the host and port.
void TServerForm::ConnectButtonClick()
{
    Reconnect->Stop();
    if (FSock->ConnState != 0) {
        FSock->Disconnect();
        Output.AddBmp(13, ColourOf(clError), "Connection aborted");
        ShowSeparator();
        return;
    }
    Connect();
    AnnounceConnect();
}

void TServerForm::Connect()
{
    // Reset for every attempt before the identity check, which may stop the attempt before the
    // socket is touched.
    NickFallbackCounter = 2;
    if (!CheckIdentity())
        return;
    // Only the disconnect button changes here; the connect button goes off in FSockConnect once
    // the socket is up.
    SetButtons(ConnectEnabled, true);
    FSock->Connect();
}

void TServerForm::DisconnectButtonClick()
{
    Disconnect();
}

void TServerForm::Disconnect()
{
    // Any pending reconnection is cancelled first, whatever the state.
    if (Reconnect->Waiting())
        ShowStatus("Reconnection cancelled");
    Reconnect->Stop();
    if (FSock->ConnState != 0) {
        // When connected, the QUIT ends the session, and FSockDisConnect does the rest when the
        // server closes the link.
        FSock->Quit(Settings.QuitMsg);
        return;
    }
    // Attempts still running (connecting, or waiting for the next try) stop here, and no
    // further port or server is tried.
    ReconnectCycling = false;
    FSock->Disconnect();
    if (DisconnectEnabled) {
        // No attempt was under way to report its end: the buttons go back by themselves.
        SetButtons(true, false);
        SetStatusBar("Disconnected");
    }
}

// Replaces host, port, TLS and the remaining port list, then starts like Connect. An open link is
// dropped without a QUIT, and the server cycle list is left as it was.
void TServerForm::ConnectTo(const std::string& host, int port, const std::string& portList, bool tls)
{
    Reconnect->Stop();
    if (FSock->ConnState != 0)
        FSock->Disconnect();
    FSock->Host = host;
    FSock->Port = port;
    FSock->Intercept = tls ? &Ssl : nullptr;
    FSock->InterceptEnabled = tls;
    Connection.UseTLS = tls;
    PortList = portList;
    ShowStatus("Connecting to " + host + " on port " + std::to_string(port));
    ShowStatus("Host is " + FSock->LocalHostName() + " (" + FSock->LocalIP() + ")");
    NickFallbackCounter = 2;
    if (!CheckIdentity())
        return;
    SetButtons(ConnectEnabled, true);
    FSock->Connect();
}

void TServerForm::RunCommandList(const char* section)
{
    // Each non-empty line of the profile section runs as a command, in file order.
    for (const std::string& command : IniCached(Profile)->ReadList(section))
        if (!command.empty())
            Runner->ExecuteLine("", command, true);
}

void TServerForm::SetStatusBar(const std::string& text)
{
    // Only the server window the host shows as active writes the shared status bar.
    if (FMainForm && FMainForm->ActiveServerWindow() == this)
        FMainForm->SetStatusText(text);
}

// --- connection events ---

void TServerForm::FSockPreConnection()
{
    // From here until login, a lost link moves on to the next port or server in FSockDisConnect.
    ReconnectCycling = true;
    // Read for every connection, so a certificate chosen in the settings counts from the next one.
    Ssl.ClientCertificateFile = IniCached(Profile)->ReadString("TLS", "ClientCert", "");
    FireEvent("ON PRECONNECTION", "", "", "", "");
    // SEAM(ident): the ident responder opens here while connecting when [Ident] WhileConn is set.
    RunCommandList("PreConnect");
}

void TServerForm::FSockConnect()
{
    // Per-connection flags are reset before ON CONNECT, so they are reset even when a script halts
    // the event.
    MotdRequested = false;
    IRCXMode = false;
    IRCXSwitch = true;
    ApplySaslProfile();
    // A halted ON CONNECT leaves the buttons, the notify list and the connected-hosts list as they
    // were.
    if (!FireEvent("ON CONNECT", "", "", "", ""))
        return;
    SetButtons(false, true);
    if (!Notify->Loaded())
        Notify->Load(Profile);
    // Each host is listed once, however often it is reached.
    if (std::find(ConnectedHosts.begin(), ConnectedHosts.end(), FSock->Host) == ConnectedHosts.end())
        ConnectedHosts.push_back(FSock->Host);
    SetStatusBar("Connected");
    ChannelCount = 0;
}

void TServerForm::FSockLoggedIn(std::string_view serverName, std::string_view nickName)
{
    // The network is looked up from the server's host, with the old name as fallback.
    NetworkName = GetNetwork(ServerEntryHost(serverName), NetworkName);
    WindowName = NetworkName;
    if (Settings.LogServer) {
        Log->Name = FSock->Host;
        Log->StartLogging();
    }
    // Once logged in, a later loss no longer cycles ports or servers, and the rest of the cycle
    // list is dropped.
    ReconnectCycling = false;
    ServerCycleList.clear();
    Reconnect->LoggedIn();
    if (FMainForm)
        FMainForm->RenameWindow(this, NetworkName + ":" + std::string(nickName));
    SetCaption(MyNick() + " on " + NetworkName);
    ShowStatus("You are now logged on as " + std::string(nickName));
    ShowSeparator();
    // The headers follow a nick that changed while we were away.
    for (TNimbalForm* window : ChildWindows())
        if (auto* child = qobject_cast<TChildForm*>(window);
            child && (child->Kind() == TChildForm::ckChannel || child->Kind() == TChildForm::ckQuery))
            child->SetWindowLabel(MyNick() + " on " + NetworkName);
    // FLossShown is set by FSockDisConnect, so channels and queries hear of a return only after
    // they heard of the loss.
    if (FLossShown)
        for (TNimbalForm* window : ChildWindows())
            window->Output.AddBmp(12, ColourOf(clStatus), "*** Connected again ***");
    FLossShown = false;
    ListEnabled = true;
    Q_EMIT ButtonsChanged();
    FSock->SendLine("ISIRCX", false);
    if (FMainForm)
        FMainForm->RefreshNotifyTree(this);
    // The configured channel is joined before RejoinChannels restores the rest.
    if (!JoinAfterLogin.empty())
        FSock->SendLine("join " + JoinAfterLogin, true);
    RejoinChannels();
    SetStatusBar("Logged in");
}

void TServerForm::FSockMOTD(std::string_view content)
{
    // A hidden MOTD is still shown when MotdRequested is set.
    if (Settings.HideMOTD && !MotdRequested)
        return;
    // A leading colon of the raw text is dropped.
    if (!content.empty() && content.front() == ':')
        content.remove_prefix(1);
    Output.AddFg(ColourOf(clOutputFg), content);
}

void TServerForm::FSockMOTDEnd(std::string_view)
{
    // The keep-alive PINGs start once the MOTD has ended, so each login restarts them.
    KeepAliveTimer.start();
    // A MOTD asked for later ends here and skips the login steps below, which run once per
    // connection.
    if (MotdRequested) {
        ShowStatus("End of MOTD");
        ShowSeparator();
        MotdRequested = false;
        return;
    }
    if (!Settings.HideMOTD) {
        ShowStatus("End of MOTD");
        ShowSeparator();
    }
    // Notify polling starts now, set to report even when no one on the list is online.
    if (Notify->Loaded() && !Notify->Polling()) {
        Notify->ReportEmpty = true;
        Notify->SetPolling(true);
    }
    auto ini = IniCached(Profile);
    // The user modes come from the mi, mw and ms flags. With none set, the line sent is "MODE nick
    // +" with nothing after the plus.
    std::string modes;
    if (ini->ReadBool("Main", "mi", false))
        modes += 'i';
    if (ini->ReadBool("Main", "mw", false))
        modes += 'w';
    if (ini->ReadBool("Main", "ms", false))
        modes += 's';
    FSock->SendLine("MODE " + FSock->CurrentNick + " +" + modes, false);
    // With DefLastServer set, this server and its network become the profile's defaults for next
    // time.
    if (ini->ReadBool("Main", "DefLastServer", false)) {
        TIniFile profile = IniOpen(Profile);
        profile.WriteString("Main", "Server", FSock->ServerName);
        profile.WriteString("Main", "Network", GetNetwork(FSock->ServerName, NetworkName));
        IniCommit(profile);
    }
    // The address offered for DCC depends on the lookup method. 0 takes the socket's local
    // address. 1 sends a WHO on our own nick and leaves DCCLookupPending set for its answer. 2
    // takes the fixed DCC IP from the profile. Any other value leaves both unchanged.
    switch (Settings.LookupMethod) {
    case 0:
        LocalIP = FSock->LocalIP();
        FSock->LocalIPOverride = LocalIP;
        break;
    case 1:
        DCCLookupPending = true;
        FSock->SendLine("WHO " + FSock->CurrentNick, false);
        break;
    case 2:
        LocalIP = ini->ReadString("DCC", "IP", "");
        FSock->LocalIPOverride = LocalIP;
        break;
    default:
        break;
    }
    // The AutoExec commands run last, after the modes and the address lookup have gone out.
    RunCommandList("AutoExec");
}

void TServerForm::FSockServerMsg(std::string_view text)
{
    // ON SNOTICE fires for every server message, and its result is not consulted.
    FireEvent("ON SNOTICE", std::string(text), "", "", "");
    // With every nick in use, the next usable profile nick is tried; with none left, the link is
    // dropped.
    if (text == "All NickNames in Use") {
        const std::string nick = NextUsableProfileNick();
        if (nick.empty()) {
            FSock->Disconnect();
            return;
        }
        FSock->SendLine("NICK " + nick, false);
        return;
    }
    // A prefix test: only messages starting with Closing Link end the connection.
    if (text.rfind("Closing Link", 0) == 0) {
        ShowStatus(std::string(text));
        FSock->Disconnect();
        return;
    }
    // QUIT: lines are shown as they came, without the colon stripping below.
    if (text.rfind("QUIT:", 0) == 0) {
        Output.AddFg(ColourOf(clOutputFg), text);
        return;
    }
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    Output.AddFg(ColourOf(clOutputFg), text);
}

void TServerForm::FSockServerError(std::string_view errorMsg)
{
    // A script can swallow the error. HideErrors then hides the rest, and ActiveErrors sends them
    // to the active window instead of this one.
    if (!FireEvent("ON ERROR", std::string(errorMsg), "", "", ""))
        return;
    if (Settings.HideErrors)
        return;
    if (Settings.ActiveErrors)
        ShowInActiveWindow(ColourOf(clError), std::string(errorMsg));
    else
        Output.AddBmp(13, ColourOf(clError), errorMsg);
}

void TServerForm::FSockDisConnect()
{
    // Per-connection state is cleared and the settings are saved on every loss, cycling or not.
    NoteTyped(nullptr);
    NamesListings.clear();
    CallbackList.clear();
    PendingUserhost.clear();
    FireEvent("ON DISCONNECT", "", "", "", "");
    Settings.Save(Profile);

    // While cycling, ports are tried first. With PortList "6667,6668", the port is set from
    // FirstPort and the list shrinks to "6668", then to empty. After the ports, each other server
    // is tried once on the current port, and the window stays in its connecting state meanwhile.
    if (ReconnectCycling) {
        if (!PortList.empty()) {
            const size_t comma = PortList.find(',');
            FSock->Port = FirstPort(PortList);
            PortList = comma == std::string::npos ? std::string() : PortList.substr(comma + 1);
            FSock->Connect();
            AnnounceConnect();
            return;
        }
        if (!ServerCycleList.empty()) {
            const std::string entry = ServerCycleList.front();
            ServerCycleList.erase(ServerCycleList.begin());
            FSock->Host = ServerEntryHost(entry);
            FSock->Connect();
            AnnounceConnect();
            return;
        }
    }

    // No further attempt is made: buttons, notify state, logging and nick lists go back to their
    // disconnected state.
    SetButtons(true, false);
    Notify->SetPolling(false);
    Notify->ForgetOnline();
    if (FMainForm)
        FMainForm->RefreshNotifyTree(this);
    Log->StopLogging();
    EmptyNickLists();
    // The channels and queries hear of a loss once, not of every attempt to come back (the
    // server window reports those).
    if (!FLossShown)
        for (TNimbalForm* window : ChildWindows())
            window->Output.AddBmp(12, ColourOf(clStatus), "*** Disconnected ***");
    FLossShown = true;
    ShowStatus("*** Disconnected ***");
    ShowSeparator();
    RunCommandList("Disconnect");
    AbandonListing();
    SetStatusBar("Disconnected");
    KeepAliveTimer.stop();
    AfterDisconnection();
}

void TServerForm::FSockRaw(std::string_view text)
{
    // Only an inactive application is alerted. Any line containing PING, PONG, 303 or 322 anywhere
    // does not alert.
    if (!FMainForm || FMainForm->ApplicationActive)
        return;
    for (std::string_view quiet : {"PING", "PONG", "303", "322"})
        if (text.find(quiet) != std::string_view::npos)
            return;
    FMainForm->Alert(true);
}

void TServerForm::FSockCallBack(std::string_view text, bool& doHalt)
{
    if (CallbackList.empty())
        return;
    // The second token: the command word or numeric.
    size_t start = text.find(' ');
    if (start == std::string_view::npos)
        return;
    std::string_view rest = text.substr(start + 1);
    // Registrations are keyed by the upper-cased command word or numeric; for ":srv 311 me x", the
    // word looked up is 311.
    const std::string word = UpperAscii(rest.substr(0, rest.find(' ')));
    auto it = CallbackList.find(word);
    if (it == CallbackList.end())
        return;
    // A registered word halts the socket's own handling even when no ServeCallbacks hook is
    // installed.
    doHalt = true;
    // A copy: a script may change the registrations while it runs.
    const std::vector<std::string> names = it->second;
    if (const auto& serve = SessionHooks().ServeCallbacks)
        serve(*this, names, std::string(text));
}

void TServerForm::KeepAliveTimerTimer()
{
    // The server name is lower-cased for the PING. A send that fails is treated as a lost link: it
    // is reported through FSockServerError and the socket is closed.
    std::string server = FSock->ServerName;
    for (char& c : server)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!FSock->SendLine("PING " + server, true)) {
        FSockServerError("*** Disconnected (broken thread?) ***");
        FSock->Disconnect();
        KeepAliveTimer.stop();
    }
}

void TServerForm::IALTimerTimer()
{
    // Every minute, this drops addresses not refreshed for two minutes, userhost waits past their
    // timeout, and idle flood records.
    PurgeAddresses(120000);
    ExpireUserhosts();
    ForgetIdleFloodRecords();
}

// Forgets the addresses not refreshed for minAgeMs, except keep's and those of nicks still in
// one of our channels, whose entries are refreshed instead.
void TServerForm::PurgeAddresses(uint32_t minAgeMs, const std::string& keep)
{
    // Ages are unsigned differences of TickCount, so a clock wrap does not purge everything.
    // minAgeMs 0 makes every entry but keep a candidate.
    const uint32_t now = TickCount();
    const std::vector<TChildForm*> channels = ChannelWindows();
    for (auto it = AddressList.begin(); it != AddressList.end();) {
        if (now - it->second.Tick < minAgeMs || it->first == keep) {
            ++it;
            continue;
        }
        // Someone still in one of our channels keeps the address: it stays current.
        const bool present = std::any_of(channels.begin(), channels.end(), [&](const TChildForm* channel) {
            return channel->NickList && channel->NickList->IsOnChannel(it->second.Nick);
        });
        if (present) {
            it->second.Tick = now;
            ++it;
        } else {
            // The iterator moves past the entry before ForgetAddress erases it, so the loop never
            // uses an erased element.
            ForgetAddress((it++)->first);
        }
    }
}

void TServerForm::SslStartHandshake()
{
    Output.AddBmp(12, ColourOf(clNotice), "Connecting via SSL...");
}

void TServerForm::SslVerifyPeer(const TPeerCertificate& certificate)
{
    const uint32_t colour = ColourOf(clNotice);
    // The certificate's common name is compared exactly with the name the server gave.
    Output.AddBmp(12, colour, certificate.CommonName == FSock->ServerName ? "Certificate matches server..."
                                                                         : "Certificate does not match server...");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A date Qt cannot read counts as valid in both checks.
    if (certificate.NotBefore.isValid() && certificate.NotBefore > now)
        Output.AddBmp(12, colour, "Certificate not valid until " + DateTimeText(certificate.NotBefore) + "...");
    else
        Output.AddBmp(12, colour, "Certificate date valid...");
    if (!certificate.NotAfter.isValid() || certificate.NotAfter >= now)
        Output.AddBmp(12, colour, "Certificate has not expired...");
    else
        Output.AddBmp(12, colour, "Certificate expired on " + DateTimeText(certificate.NotAfter) + "...");
    ShowSeparator();
}

// --- address list ---

void TServerForm::StoreAddress(const std::string& nick, const std::string& address)
{
    // Entries are keyed by lower-cased nick. FAddressIndex maps each address to the keys using it,
    // for CountClones.
    const std::string key = LowerAscii(nick);
    TIALEntry& entry = AddressList[key];
    // The index changes only when the address changes or the entry is new (empty Nick); a new
    // entry has no old address to leave.
    if (entry.Address != address || entry.Nick.empty()) {
        if (auto it = FAddressIndex.find(entry.Address); it != FAddressIndex.end() && !entry.Nick.empty()) {
            it->second.erase(key);
            if (it->second.empty())
                FAddressIndex.erase(it);
        }
        FAddressIndex[address].insert(key);
    }
    entry.Nick = nick;
    entry.Address = address;
    entry.Tick = TickCount();
    // A flood of joins by ever new nicks must not grow the list until the next minute's purge:
    // past the bound, everyone who is not in one of our channels is forgotten at once. Members
    // of very big channels stay, and the bound moves up with them so this does not run per line.
    if (AddressList.size() > FAddressPurgeAt) {
        PurgeAddresses(0, key);
        // The bound is at least MaxAddresses and twice what survived. If 5000 members of our
        // channels survive, the next purge waits for 10000 entries.
        FAddressPurgeAt = std::max(MaxAddresses, AddressList.size() * 2);
    }
}

void TServerForm::ForgetAddress(const std::string& key)
{
    auto entry = AddressList.find(key);
    if (entry == AddressList.end())
        return;
    // The index is kept in step, and an address no nick uses any more is dropped from it.
    if (auto it = FAddressIndex.find(entry->second.Address); it != FAddressIndex.end()) {
        it->second.erase(key);
        if (it->second.empty())
            FAddressIndex.erase(it);
    }
    AddressList.erase(entry);
}

int TServerForm::CountClones(const std::string& address, std::string& lastNick) const
{
    // The count is the number of nicks stored at this address. lastNick gets the nick stored under
    // the greatest key in that set, so keys a and b give 2 and the nick stored under b.
    auto it = FAddressIndex.find(address);
    if (it == FAddressIndex.end() || it->second.empty())
        return 0;
    lastNick = AddressList.at(*it->second.rbegin()).Nick;
    return int(it->second.size());
}

void TServerForm::AwaitUserhost(const std::string& nick)
{
    // Stale waits are dropped before a new one is added, keeping the list short.
    ExpireUserhosts();
    PendingUserhost.push_back({UpperAscii(nick), TickCount()});
}

void TServerForm::ExpireUserhosts()
{
    const uint32_t now = TickCount();
    // Entries are appended in tick order, so the stale ones form a prefix: everything before the
    // first fresh entry is erased.
    auto fresh = std::find_if(PendingUserhost.begin(), PendingUserhost.end(),
                              [&](const TPendingUserhost& p) { return now - p.Tick < UserhostTimeoutMs; });
    PendingUserhost.erase(PendingUserhost.begin(), fresh);
}

std::string TServerForm::FindAddress(const std::string& nick)
{
    // Empty nicks and nicks with spaces are never looked up.
    if (nick.empty() || nick.find(' ') != std::string::npos)
        return {};
    const std::string key = LowerAscii(nick);
    auto it = AddressList.find(key);
    if (it != AddressList.end())
        return it->second.Address;
    // One wait per window: a second lookup while the first waits answers from the list only.
    if (FSock->ConnState == 0 || FFindingAddress || FClosed)
        return {};
    // The hold counts this wait, so a Destroy during it only shuts the window down and leaves the
    // memory until the wait returns.
    const TWaitHold hold(this);
    FFindingAddress = true;
    AwaitUserhost(nick);
    FSock->SendLine("USERHOST " + nick, false);
    // A nested event loop waits at most 8 seconds, polling every 20 ms for the nick's entry or a
    // lost link. WaitsAbandoned from Destroy ends it at once.
    QEventLoop wait;
    connect(this, &TServerForm::WaitsAbandoned, &wait, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &wait, [&] {
        if (AddressList.count(key) || FSock->ConnState == 0)
            wait.quit();
    });
    deadline.start(8000);
    poll.start(20);
    // No loop runs when the answer already came or the link or window is gone.
    if (!AddressList.count(key) && !FClosed && FSock->ConnState != 0)
        wait.exec();
    FFindingAddress = false;
    // The window was closed during the wait, so nothing of it is used any more.
    if (FClosed)
        return {};
    it = AddressList.find(key);
    if (it == AddressList.end())
        return {};
    std::string address = it->second.Address;
    // An entry with an empty address is removed, so a later lookup asks the server again.
    if (address.empty())
        ForgetAddress(key);
    return address;
}

// --- commands and windows ---

void TServerForm::ExecuteInActiveWindow(const std::string& line)
{
    // Listeners hear of the command before it runs.
    Q_EMIT CommandRequested(QString::fromStdString(line));
    Runner->ExecuteInActiveWindow(line);
}

void TServerForm::TypeLine(const std::string& text)
{
    TypeLineFor("", text);
}

void TServerForm::TypeLineFor(const std::string& target, const std::string& text)
{
    // Notes where answers should be echoed by ShowInTypedWindow: this window for untargeted text,
    // or the named window if one exists.
    NoteTyped(target.empty() ? this : LookupWindow(target, "", false));
    size_t start = 0;
    // The text splits on newlines with a trailing carriage return dropped, so "a\r\nb\n" runs a,
    // then b. Empty lines, including the one after a final newline, are skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            // Only untargeted lines enter the history. It is capped at 1000 with the oldest
            // dropped, and the history cursor moves past the newest.
            if (target.empty()) {
                InputHistory.push_back(line);
                if (InputHistory.size() > 1000) // a long session must not grow it for ever
                    InputHistory.erase(InputHistory.begin());
                HistoryIndex = int(InputHistory.size());
            }
            // ON INPUT can halt each line separately.
            if (FireEvent("ON INPUT", line, target, "", ""))
                Runner->ExecuteLine(target, line, false);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void TServerForm::SendLine(const std::string& line)
{
    // Listeners see the line before it goes to the socket.
    Q_EMIT LineSent(QString::fromStdString(line));
    FSock->SendLine(line, true);
}

void TServerForm::SetAway(const std::string& text)
{
    // An empty text clears the away state.
    if (text.empty())
        FSock->ClearAway();
    else
        FSock->SetAway(text);
}

TNimbalForm* TServerForm::LookupWindow(const std::string& name, const std::string& address, bool create)
{
    // Names are looked up lower-cased. With create set, a missing window is opened, with a WHOIS
    // if it is a query.
    if (name.empty())
        return nullptr;
    auto it = WindowList.find(LowerAscii(name));
    if (it != WindowList.end())
        return it->second;
    if (!create)
        return nullptr;
    return CreateChildWindow(name, address, true);
}

TChildForm* TServerForm::CreateChildWindow(const std::string& name, const std::string& address, bool whois)
{
    const bool channel = IsChannelName(name);
    // A query with a known address is named nick!address; a channel always keeps its plain name.
    auto* window = new TChildForm(this, channel || address.empty() ? name : name + "!" + address,
                                  channel ? TChildForm::ckChannel : TChildForm::ckQuery);
    window->WindowLabel = MyNick() + " on " + NetworkName;
    // Listed under the lower-cased window name, which RemoveChildWindow looks up.
    WindowList[LowerAscii(window->WindowName)] = window;
    if (FMainForm)
        FMainForm->AddWindow(window, window->WindowName, channel ? tkChannel : tkQuery);
    // The WHOIS goes out only for queries, and only when asked for and enabled in the settings.
    if (!channel && whois && Settings.WhoisOnMsg)
        FSock->SendLine("WHOIS " + window->WindowName, true);
    return window;
}

TNimbalForm* TServerForm::TrafficWindow(const std::string& name, const std::string& address)
{
    if (TNimbalForm* window = LookupWindow(name, address, false))
        return window;
    if (name.empty())
        return nullptr;
    // Past MaxTrafficWindows no window opens, and the caller gets null to show the line through
    // ShowForMissing.
    if (WindowList.size() >= MaxTrafficWindows)
        return nullptr;
    // Cleared when a window opens, so a later overflow is announced again.
    FTrafficWindowsFull = false;
    return CreateChildWindow(name, address, true);
}

void TServerForm::ShowForMissing(const std::string& name, int glyph, uint32_t colour, const std::string& text)
{
    // The number of open windows is announced once per overflow; each line is then shown here,
    // tagged with its window name.
    if (!FTrafficWindowsFull) {
        FTrafficWindowsFull = true;
        ShowStatus(std::to_string(WindowList.size()) +
                   " windows are open: lines for further channels and nicks are shown here");
    }
    Output.AddBmp(glyph, colour, "[" + name + "] " + text);
}

void TServerForm::RemoveChildWindow(TNimbalForm* window)
{
    // Windows are listed under their own name (a renamed query is listed again under the new
    // one), so closing costs the same however many windows are open.
    if (auto it = WindowList.find(LowerAscii(window->WindowName)); it != WindowList.end() && it->second == window)
        WindowList.erase(it);
}

std::vector<TNimbalForm*> TServerForm::ChildWindows() const
{
    std::vector<TNimbalForm*> children;
    // Only direct Qt children of this window count. A window handed to FreeAfterWaits was
    // unparented and is not among them.
    for (QObject* o : QObject::children())
        if (auto* form = qobject_cast<TNimbalForm*>(o))
            children.push_back(form);
    return children;
}

bool TServerForm::CloseQuery()
{
    // Without WarnOnClose or a host, the close goes ahead unasked.
    if (!Settings.WarnOnClose || !FMainForm)
        return true;
    for (const auto& [nick, chat] : FMainForm->DCCChats()) {
        if (chat->ServerWindow() != this)
            continue;
        // The question is asked for each DCC chat of this server, until an answer other than Yes
        // cancels the close.
        if (Dialogs().Ask("Are you sure?",
                          "DCC Chat windows are still open. Closing this server window will disconnect them. Continue?",
                          true) != TDialogs::mrYes)
            return false;
    }
    return true;
}

void TServerForm::Close()
{
    // Children close first, then the host drops this window, and deletion is deferred.
    for (TNimbalForm* child : ChildWindows())
        child->Close();
    if (FMainForm)
        FMainForm->RemoveWindow(this);
    Destroy(false);
}

// --- waits ---

TServerForm::TWaitHold::TWaitHold(TServerForm* server) : FServer(server)
{
    // Counts the nested waits running in this window; a null server counts nothing.
    if (FServer)
        ++FServer->FWaits;
}

TServerForm::TWaitHold::~TWaitHold()
{
    // Only the last wait to end frees what was deferred.
    if (!FServer || --FServer->FWaits > 0)
        return;
    // Freed once control is back in the event loop that ran the waiting command: the frames
    // above this one may still use them until then.
    for (const QPointer<TNimbalForm>& window : FServer->FAfterWaits)
        if (window)
            window->deleteLater();
    // A window closed during the wait is deleted now that nothing waits in it.
    if (FServer->FClosed)
        FServer->deleteLater();
}

bool TServerForm::FreeAfterWaits(TNimbalForm* window)
{
    // Returns false when no wait runs, telling the caller to free the window itself.
    if (FWaits == 0 || !window)
        return false;
    // Pointers to windows already gone are pruned before the new one is added.
    std::erase_if(FAfterWaits, [](const QPointer<TNimbalForm>& w) { return w.isNull(); });
    // No longer one of this window's children: nothing looks it up or runs in it meanwhile.
    if (window->parent() == this)
        window->setParent(nullptr);
    FAfterWaits.emplace_back(window);
    return true;
}

void TServerForm::Destroy(bool now)
{
    // FClosed is set on every call; it tells running waits the window is gone.
    const bool wasClosed = std::exchange(FClosed, true);
    // With no wait running, the window is deleted at once or from the event loop, as now asks.
    if (FWaits == 0) {
        if (now)
            delete this;
        else
            deleteLater();
        return;
    }
    // A second call during waits has nothing more to shut.
    if (wasClosed)
        return;
    // Shut as the destructor would, without a handler of ours running on the way out; the
    // memory goes when the last wait has returned (TWaitHold).
    KeepAliveTimer.stop();
    IALTimer.stop();
    Reconnect->Stop();
    FSock->OnDisConnect = nullptr;
    FSock->OnServerError = nullptr;
    FSock->Disconnect();
    for (TNimbalForm* child : ChildWindows())
        child->Close();
    // Ends the nested loops of FindAddress so their holds can return.
    Q_EMIT WaitsAbandoned();
}

bool TServerForm::IsNotifyNick(std::string_view nick) const
{
    // Nicks compare ASCII case-insensitively.
    for (const TNotifyNick& n : NotifyList)
        if (SameTextAscii(n.Nick, nick))
            return true;
    return false;
}

// Returns true to let the caller go on and false to halt it.
bool TServerForm::FireEvent(std::string_view event, std::string_view text, std::string_view target,
                            std::string_view address, std::string_view nick)
{
    // History a bouncer plays back is shown, but nothing reacts to it: no auto-replies to
    // hour-old messages.
    if (FSock && FSock->Playback())
        return true;
    const TSessionHooks& hooks = SessionHooks();
    // Most events of a busy channel have no line in the events file: nothing is copied for them.
    const bool listened = hooks.FireUserEvent && (!hooks.EventListened || hooks.EventListened(*this, event));
    if (!EventHook && !listened)
        return true;
    const std::string name(event), words(text), where(target), from(address), who(nick);
    // Both hooks run when present, the user event even after EventHook said halt, and either one
    // can halt.
    const bool watched = !EventHook || EventHook(name, words, where, from, who);
    return (!listened || hooks.FireUserEvent(*this, name, words, where, from, who)) && watched;
}

void TServerForm::ShowStatus(const std::string& text)
{
    Output.AddBmp(12, ColourOf(clStatus), text);
}

void TServerForm::ShowError(const std::string& text)
{
    // A command that ended quietly (ECommandError without a text) has nothing to say.
    if (text.empty())
        return;
    Output.AddBmp(13, ColourOf(clError), text);
    ShowSeparator();
}

void TServerForm::ShowSeparator()
{
    Output.AddFg(ColourOf(clOutputFg), "-");
}

void TServerForm::ShowInTypedWindow(int glyph, uint32_t colour, const std::string& text, const TNimbalForm* shownIn)
{
    // Nothing is echoed into the server window itself or into shownIn, which already shows the
    // line.
    TNimbalForm* typed = TypedWindow();
    if (typed && typed != this && typed != shownIn)
        typed->Output.AddBmp(glyph, colour, text);
}

void TServerForm::ShowInActiveWindow(uint32_t colour, const std::string& text)
{
    TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr;
    // Without a host or an active window, the text is dropped.
    if (!active)
        return;
    active->Output.AddBmp(12, colour, text);
}
