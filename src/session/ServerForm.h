#pragma once

#include "irc/Sasl.h"
#include "irc/SslIntercept.h"
#include "logs/WindowLog.h"
#include "session/ChannelList.h"
#include "session/ServerSetup.h"
#include "settings/ColourScheme.h"
#include "settings/Settings.h"
#include "windows/InputLine.h"
#include "windows/NimbalForm.h"
#include "windows/OutputBackground.h"
#include "windows/ServerLink.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

class TChildForm;
class TInterpreter;
class TNotifyList;
class TReconnect;
class TXiRC;

// A server window: one connection to one IRC server as the user sees it. It owns the
// connection component (FSock), the settings record of its profile, its command interpreter
// and the list of its channel, query and DCC-chat windows, and follows the connection from
// pre-connection through login, the message of the day and keep-alive to disconnection, with
// reconnection cycling through further ports and servers while attempts fail.
class TServerForm final : public TNimbalForm, public TServerLink
{
    Q_OBJECT
public:
    enum TConnState { csIdle = 0, csConnecting = 1, csLoggedIn = 2 };

    // A nick of the notify list and whether the server reported it present.
    struct TNotifyNick
    {
        std::string Nick;
        bool Online = false;
    };

    // An entry of the internal address list.
    struct TIALEntry
    {
        std::string Nick;    // as received
        std::string Address; // user@host
        uint32_t Tick = 0;   // ms, of the last refresh
        // What servers with away-notify, account-notify and extended-join (or a WHO reply) said.
        std::string Account; // services account; empty when none or unknown
        bool Away = false;
        std::string AwayMessage;
    };

    TServerForm(TWindowHost* mainForm, const std::string& profile);
    ~TServerForm() override;

    // The serial number given by the main window, counted from 0.
    int Tag = 0;
    // The server window's log ([Logs] Server starts it at login).
    std::unique_ptr<TWindowLog> Log;

    // What the window was opened with (identity, address, choices).
    TServerSetup Connection;

    std::string UserModes;
    bool ReconnectCycling = false;
    std::string PortList;                     // further ports to try on the same host, comma-separated
    std::vector<std::string> ServerCycleList; // further servers to try, "host:port"
    std::string JoinAfterLogin;
    std::map<std::string, TIALEntry> AddressList;                   // lower-cased nick
    static constexpr size_t MaxAddresses = 2000;                   // see StoreAddress
    std::vector<std::string> PendingNames;                          // upper-cased channels
    // A NAMES the user asked for: its reply is also listed, grouped by status, in the window
    // the command ran in (ServerChannels.cpp).
    struct TNamesListing
    {
        static constexpr size_t MaxBytes = 1 << 20; // past it names are only counted
        QPointer<TNimbalForm> Window;
        std::vector<std::string> Names;
        size_t Bytes = 0;
        size_t Left = 0;
        void Add(std::string_view data);
    };
    std::map<std::string, TNamesListing> NamesListings; // upper-cased channel
    void ListNamesIn(const std::string& channel, TNimbalForm* window);
    void ShowNamesListing(const std::string& channel, TNamesListing& listing);
    // A USERHOST sent and not answered yet: an address lookup's (its reply fills the address
    // list) or the user's own (its reply is shown). Replies and errors come in the order the
    // requests went out; an entry expires after UserhostTimeoutMs, and a disconnection clears
    // them all, so a lost reply never takes the place of a later one.
    struct TPendingUserhost
    {
        std::string Nick;  // upper-cased; empty for the user's own request
        uint32_t Tick = 0; // ms, when it was sent
    };
    std::vector<TPendingUserhost> PendingUserhost;
    static constexpr uint32_t UserhostTimeoutMs = 60000;
    // Notes a USERHOST about to go out: for nick's address, or (empty) the user's own.
    void AwaitUserhost(const std::string& nick);
    std::map<std::string, std::vector<std::string>> CallbackList;   // upper-cased word -> script names
    std::vector<std::string> InputHistory;
    int HistoryIndex = 0;
    bool MotdRequested = false;
    bool DCCLookupPending = false;
    std::string LocalIP;
    bool ListIdle = true;
    int ChannelCount = 0;
    // Channels joined lately, for the Favorites menu's "Recent channels".
    std::vector<std::string> RecentChannels;
    // Every host this window connected to, for the Connect button's drop-down menu.
    std::vector<std::string> ConnectedHosts;
    // The next profile nick tried when the server says every nick is in use. Counted per
    // connection: a program-wide counter would leave later connections without any fallback.
    int NickFallbackCounter = 2;

    QTimer IALTimer;
    QTimer KeepAliveTimer;

    // Tool-bar state, announced with ButtonsChanged.
    bool ConnectEnabled = true;
    bool DisconnectEnabled = false;
    bool ListEnabled = false;

    int ConnState() const final;
    // Our nick: the connection's current one while connected, else the configured one.
    std::string MyNick() const final;

    // Applies the identity, address and choices of a setup to the connection.
    void Configure(const TServerSetup& setup);

    // The tool-bar buttons.
    void ConnectButtonClick();
    void DisconnectButtonClick();
    // Starts connecting (announcing "Server Connect" as the Connect button does).
    void Connect();
    // Quits with the quit message.
    void Disconnect();
    // SERVER: a new host and ports, TLS or not; disconnects first.
    void ConnectTo(const std::string& host, int port, const std::string& portList, bool tls);

    // Enter in the input line: every non-empty line goes to the history, fires "ON INPUT" and
    // runs in this window (target empty) or, for a child window, with its name as target.
    void TypeLine(const std::string& text) override;
    void TypeLineFor(const std::string& target, const std::string& text) final;

    // Runs a line as typed into the active window.
    void ExecuteInActiveWindow(const std::string& line) final;
    // Sends a raw line through the paced queue.
    void SendLine(const std::string& line);
    void SetAway(const std::string& text);

    // Finds the window of a channel or nick (without regard to case). Creating channel and
    // query windows comes with the channel windows; until then only existing ones are found.
    TNimbalForm* LookupWindow(const std::string& name, const std::string& address, bool create) final;
    // The window a received line names, made when missing. Others' traffic opens at most
    // MaxTrafficWindows windows per connection: past that nullptr comes back and the caller
    // shows the line here with ShowForMissing.
    static constexpr size_t MaxTrafficWindows = 1000;
    TNimbalForm* TrafficWindow(const std::string& name, const std::string& address);
    // A line whose window was not made: shown in this window, marked with the window's name.
    void ShowForMissing(const std::string& name, int glyph, uint32_t colour, const std::string& text);
    std::map<std::string, TNimbalForm*> WindowList; // lower-cased name
    std::vector<TNimbalForm*> ChildWindows() const;
    // With [DCC] WarnOnClose, one question per open DCC chat of this connection.
    bool CloseQuery() override;
    void Close() override;

    // A command that waits while the program runs on (an address lookup, a file search, a
    // script breathing) holds its server window. Closing the window or the program meanwhile
    // shuts the window at once (disconnected, its child windows closed) and ends the wait, but
    // its memory and that of the child windows closed during the wait are freed only after
    // the last hold has gone, so nothing the waiting command and its callers use is freed
    // under them. After the wait, Closed() tells the command to end.
    class TWaitHold
    {
    public:
        explicit TWaitHold(TServerForm* server);
        ~TWaitHold();
        TWaitHold(const TWaitHold&) = delete;
        TWaitHold& operator=(const TWaitHold&) = delete;
        bool Closed() const { return !FServer || FServer->Closed(); }

    private:
        TServerForm* FServer;
    };
    // Frees the window, at once (now) or from the event loop; while a wait holds it, it is
    // shut at once and freed when the last wait has returned.
    void Destroy(bool now);
    // A child window closed while a wait holds this window: kept until the wait is over
    // (false when nothing waits; the caller frees it then).
    bool FreeAfterWaits(TNimbalForm* window) final;

    // Fires a user event through the events file; true lets the default handling go on.
    // EventHook, when set, sees every event first (tests, watchers) and may stop the default too.
    std::function<bool(const std::string& event, const std::string& text, const std::string& target,
                       const std::string& address, const std::string& nick)>
        EventHook;
    bool FireEvent(std::string_view event, std::string_view text, std::string_view target, std::string_view address,
                   std::string_view nick) final;

    // The notify list as last reported. SEAM(notify): kept by the notify list.
    std::vector<TNotifyNick> NotifyList;
    bool IsNotifyNick(std::string_view nick) const final;

    // Status and error lines in this window (glyph 12 clStatus; glyph 13 clError + "-").
    void ShowStatus(const std::string& text);
    void ShowError(const std::string& text);
    void ShowSeparator();
    // Glyph 12 in the active channel, query, DCC-chat or server window.
    void ShowInActiveWindow(uint32_t colour, const std::string& text);
    // An answer to what the user typed, shown here already: also in the window the last line
    // was typed in, unless that is this window or shownIn.
    void ShowInTypedWindow(int glyph, uint32_t colour, const std::string& text, const TNimbalForm* shownIn = nullptr);

    // TLS report hooks (also used by tests).
    TSslIntercept Ssl;
    // Trying again after a lost connection ([Main] Reconnect, on unless set to 0).
    TReconnect* Reconnect = nullptr;

public:
    // The address (user@host) of a nick: from the address list, else asked of the server with
    // USERHOST while the program keeps running, for at most 8 seconds. Empty when unknown.
    std::string FindAddress(const std::string& nick);
    // Refreshes or adds an address-list entry (joins, USERHOST replies).
    void StoreAddress(const std::string& nick, const std::string& address);
    // Removes the entry of a lower-cased nick.
    void ForgetAddress(const std::string& key);
    // How many entries share an address, and the nick of the last of them in the list's
    // order (for clone detection on every join, so it must not walk the whole list).
    int CountClones(const std::string& address, std::string& lastNick) const;

    // The channel or query window of a name, or nullptr.
    TChildForm* ChildWindow(const std::string& name) const;
    std::vector<TChildForm*> ChannelWindows() const;
    // A child window leaves the window list (it is closing).
    void RemoveChildWindow(TNimbalForm* window) final;
    // A sound request (a user's or our own /SOUND): looked up in the sound folder and played.
    void PlaySoundRequest(const std::string& nick, const std::string& message, const std::string& file,
                          const std::string& target, const std::string& address);

    // Handlers of the connection's events and of the timers.
    void FSockPrivMsg(std::string_view nick, std::string_view address, std::string_view dest, std::string_view content);
    void FSockNotice(std::string_view from, std::string_view dest, std::string_view content);
    void FSockAction(std::string_view nick, std::string_view address, std::string_view channel,
                     std::string_view content);
    void FSockSound(std::string_view nick, std::string_view address, std::string_view channel,
                    std::string_view argument);
    void FSockInvite(std::string_view nick, std::string_view address, std::string_view channel);
    void FSockKill(std::string_view oper, std::string_view victim, std::string_view reason);
    void FSockCommand(std::string_view command, std::string_view nick, std::string_view address,
                      std::string_view content);
    void FSockPing(std::string_view data);
    void FSockWho(std::string_view data);
    void FSockWhoIS(std::string_view data);
    void FSockSend(std::string_view data);
    void FSockJoin(std::string_view nick, std::string_view address, std::string_view channel);
    void FSockPart(std::string_view nick, std::string_view address, std::string_view channel,
                   std::string_view partMsg);
    void FSockQuit(std::string_view nick, std::string_view address, std::string_view quitMsg);
    void FSockKick(std::string_view nick, std::string_view address, std::string_view channel,
                   std::string_view person, std::string_view reason);
    void FSockNick(std::string_view oldNick, std::string_view address, std::string_view newNick);
    void FSockChannelMode(std::string_view nick, std::string_view address, std::string_view channel,
                          std::string_view modes);
    void FSockChanModeIs(std::string_view channel, std::string_view modes);
    void FSockUserMode(std::string_view modes);
    void FSockTopic(std::string_view channel, std::string_view title);
    void FSockTopicInfo(std::string_view channel, std::string_view who, double when);
    void FSockTopicChange(std::string_view channel, std::string_view who, std::string_view topic);
    void FSockNames(std::string_view channel, std::string_view data);
    void FSockNamesEnd(std::string_view channel, std::string_view data);
    void FSockPreConnection();
    void FSockConnect();
    void FSockLoggedIn(std::string_view serverName, std::string_view nickName);
    void FSockMOTD(std::string_view content);
    void FSockMOTDEnd(std::string_view content);
    void FSockServerMsg(std::string_view text);
    void FSockServerError(std::string_view errorMsg);
    void FSockDisConnect();
    void FSockRaw(std::string_view text);
    void FSockCallBack(std::string_view text, bool& doHalt);
    void KeepAliveTimerTimer();
    void IALTimerTimer();
    void PurgeAddresses(uint32_t minAgeMs, const std::string& keep = {});
    void SslStartHandshake();
    void SslVerifyPeer(const TPeerCertificate& certificate);
    // A certificate the system does not vouch for (CertificateTrust.cpp); true uses it.
    bool TrustCertificate(const TPeerCertificate& certificate, const std::vector<std::string>& errors);
    void FSockNumeric(int numeric, std::string_view content, std::string_view nick, std::string_view address);
    void FSockError(int errorNumber, std::string_view errorMsg);
    void FSockInfo(std::string_view info);
    // Others' away state, accounts and hosts, own lines echoed by the server (ServerIrcv3.cpp).
    void FSockAway(std::string_view nick, std::string_view address, std::string_view message);
    void FSockAccount(std::string_view nick, std::string_view address, std::string_view account, bool fromJoin);
    void FSockChgHost(std::string_view nick, std::string_view address, std::string_view user, std::string_view host);
    void FSockOwnEcho(std::string_view command, std::string_view dest, std::string_view content);
    // The nick, address, away flag and channel statuses of a WHO reply ("#chan user host server
    // nick H@+ :hops real name").
    void TakeWhoReply(std::string_view data);
    // A nick change keeps the new nick's address, account and away state.
    void CarryUserState(const std::string& from, const std::string& to);
    // SASL (ServerSasl.cpp): the profile's [SASL] keys, read at every connection, and what
    // the exchange reports.
    void ApplySaslProfile();
    void FSockSasl(TSaslOutcome outcome, std::string_view text);
    // Where every event without a specific handler goes: readable text in this window.
    void ShowUnhandled(int glyph, TColourSlot slot, const std::string& text);


    // --- window services (ServerServices.cpp) ---
    // The input line: Enter types the text here, Tab completes from ChannelListNames.
    TInputLine Input{InputHistory, HistoryIndex, &Output};
    // The output's picture and the system menu's "Background" items.
    TOutputBackground Background{Output, Profile, "Server"};

    // The first channel of the channel list beginning with word (without regard to case).
    std::string CompleteChannel(const std::string& word) const final;
    // Output clicks: a double click runs [Perform] Server; links by their beginning (a
    // file-server request runs in the target window's context).
    void OutputDblClick();
    void OutputLinkClick(const std::string& link, const std::string& target = "") final;
    // Resolves a host name (or, for an address, its name) in the background and reports it
    // here, firing "ON DNS" for the nick the lookup was made for.
    void LookupHost(const std::string& query, const std::string& nick);
    void HostLookedUp(const std::string& query, const std::string& nick, const std::string& result);
    // Lines from the script host's output and error buffers.
    void ScriptOutputLine(const std::string& line);
    void ScriptErrorLine(const std::string& line);
    // The Connect button's menu: "Server list..." and the hosts connected to before.
    void ServerListClick();
    void ConnectToListed(const std::string& caption);
    // "List channels".
    void ListButtonClick();
    // The Favorites menu: [Favorites] 1 ... Count; a click joins while connected.
    std::vector<std::string> Favorites() const;
    void FavoriteClick(const std::string& channel);
    // The "Server" menu: a query sent at once ("ADMIN", "INFO" ...), and the MOTD asked for.
    void ServerQuery(const std::string& command);
    void RequestMotd();
    // Its "Logging" items.
    void StartLoggingClick();
    void StopLoggingClick();
    void SaveBufferClick();

    // --- CTCP replies, flood guard and DCC requests (ServerCtcp.cpp) ---
    struct TCTCPFloodRecord
    {
        uint32_t Tick = 0;    // ms, at the last request
        int Count = 0;
        int64_t LastTime = 0; // Unix seconds of the last counted request
        bool Flagged = false; // already put on the ignore list for flooding
    };
    // Records idle longer than the flood window are forgotten (ForgetIdleFloodRecords).
    std::map<std::string, TCTCPFloodRecord> CTCPFloodTable; // nick as received
    void ForgetIdleFloodRecords();
    // An automatic answer to a peer, through the pacer behind the user's own lines; when too
    // many wait it is dropped, and the first one dropped is told in this window.
    void SendAutomatic(const std::string& line);
    void FSockCTCPRequest(std::string_view from, std::string_view address, std::string_view ctcp,
                          std::string_view request);
    void FSockCTCPReply(std::string_view from, std::string_view address, std::string_view ctcp, std::string_view reply);
    void FSockDCC(std::string_view nick, std::string_view address, std::string_view data);

    // --- numerics, notify list, channel list and IRCX (ServerNumerics.cpp, ServerLists.cpp,
    // ServerIrcx.cpp) ---
    // Cleared by an entry of an invite, exception or ban list, set again at its end. Kept per
    // window: lists of two connections must not change each other's "is empty" texts.
    bool ListEmpty = true;
    // The first 800 reply of a connection switches the server into IRCX mode. Per connection:
    // a program-wide switch would leave every later IRCX server unswitched.
    bool IRCXSwitch = true;
    TNotifyList* Notify = nullptr;
    // The channel list (Tab completes channel names from it, in its order) and its filter.
    TChannelList* ChannelList = nullptr;
    TChannelFilter ChannelFilter;
    // The filter dialog's result: kept and written to the profile.
    void SetChannelFilter(const TChannelFilter& filter);
    void FSockListBegin();
    void FSockList(std::string_view data);
    void FSockListEnd();
    // A listing the server broke off (an error numeric) or the connection lost: the busy
    // cursor and the progress bar go, the button is free again.
    void AbandonListing();
    void FSockIRCX(std::string_view rpl, std::string_view content);
    void FSockIRCXError(std::string_view rpl, std::string_view content);
    // The channel list's menu, for a row of the model.
    enum TChannelListAction { claJoin, claUsers, claMode, claTopic, claShowLink, claVisitLink, claClear, claReload };
    void ChannelListAction(int row, TChannelListAction action);
    // "Save channel list..." and "Load channel list...": the file is asked for.
    void SaveChannelList();
    void LoadChannelList();
    // The channel or query window of a name, else this window: where replies about it go.
    TNimbalForm* WindowOrSelf(const std::string& name);

Q_SIGNALS:
    // A listing runs (the busy cursor) or has ended.
    void ListingChanged(bool busy);
    void ButtonsChanged();
    void CommandRequested(const QString& line);
    void LineSent(const QString& line);
    // The window closed while commands wait in it: their waits end now.
    void WaitsAbandoned();

private:
    void WireCtcp();
    void ShowCtcpLine(const std::string& text, bool answer = false);
    // The flood guard for one request; false drops it.
    bool CTCPFloodPasses(const std::string& nick, const std::string& address);
    void WireConnection();
    // The notify list, channel list and IRCX handlers (ServerLists.cpp).
    void WireLists();
    void ShowListEntry(int numeric, std::string_view content);
    void ShowListEnd(int numeric, std::string_view content);
    void ShowWhoisUser(std::string_view content);
    void ShowWhoisLine(const std::string& text, bool separator);
    TChannelFilter FListingFilter;
    int FListProgress = 0;
    // The error and information numerics, and the generic path for the events nothing more
    // specific handles (ServerNumerics.cpp).
    void WireUnhandled();
    void WireIrcv3();
    // Takes a USERHOST reply for the lookups waiting on it; false when none was.
    bool StoreUserhostReply(std::string_view content);
    // An error numeric about a USERHOST ends the oldest request; true when it was one.
    bool UserhostFailed(std::string_view content);
    void ExpireUserhosts();
    void CreateServices();
    void SetButtons(bool connect, bool disconnect);
    // Before connecting: an unusable stored nick, user name or real name is reported and the
    // next nick of the profile (or a default) takes its place; without any usable nick the
    // connection dialog is offered. False when there is still no nick to connect with.
    bool CheckIdentity(bool dialogOffered = false);
    // The next nick of the profile's list (NickFallbackCounter on) that can be used; empty at
    // its end. Unusable ones on the way are reported.
    std::string NextUsableProfileNick();
    void AnnounceConnect();
    // Reconnection, rejoining and what a disconnection clears (ServerReconnect.cpp).
    void CreateReconnect();
    void AfterDisconnection();
    void RejoinChannels();
    void EmptyNickLists();
    void RunCommandList(const char* section);
    void SetStatusBar(const std::string& text);
    void BeepIfInactive(TNimbalForm* window);

    TChildForm* CreateChildWindow(const std::string& name, const std::string& address, bool whois);
    bool FFindingAddress = false;
    int FWaits = 0; // TWaitHold
    std::vector<QPointer<TNimbalForm>> FAfterWaits;
    bool FTrafficWindowsFull = false;
    bool FLossShown = false; // the child windows were told the connection is gone
    // address -> lower-cased nicks of AddressList holding it
    std::unordered_map<std::string, std::set<std::string>> FAddressIndex;
    size_t FAddressPurgeAt = MaxAddresses;
    size_t FFloodSweepAt = 256; // flood-table size at which idle records are looked for
    std::set<std::string> FRefusedCertificates; // fingerprints the user declined
};
