#pragma once

#include "irc/IrcTypes.h"
#include "irc/LineBuffer.h"
#include "irc/Sasl.h"
#include "irc/SendPacer.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TIrcTransport;
class TSslIntercept;
class TLineTokenizer;

// Event types of the connection component. Texts are byte strings as received (never
// converted); a view is valid for the duration of the call only.
using TServerEvent = std::function<void()>;
using TPreConnectionEvent = std::function<void()>;
using TOnRawData = std::function<void(std::string_view Text)>;
using TProcessCallback = std::function<void(std::string_view Text, bool& DoHalt)>;
using TOnPrivMsg = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Dest,
                                      std::string_view Content)>;
using TOnNotice = std::function<void(std::string_view From, std::string_view Dest, std::string_view Text)>;
using TOnServerMsg = std::function<void(std::string_view Text)>;
using TOnSend = std::function<void(std::string_view Data)>;
using TOnCTCPRequest = std::function<void(std::string_view From, std::string_view Address, std::string_view CTCP,
                                          std::string_view Request)>;
using TOnCTCPReply = std::function<void(std::string_view From, std::string_view Address, std::string_view CTCP,
                                        std::string_view Reply)>;
using TOnPingPong = std::function<void(std::string_view Data)>;
using TOnNames = std::function<void(std::string_view Channel, std::string_view Data)>;
using TOnNamesEnd = std::function<void(std::string_view Channel, std::string_view Data)>;
using TOnError = std::function<void(int ErrorNumber, std::string_view Errormsg)>;
using TOnNumeric = std::function<void(int CMD, std::string_view Content, std::string_view Nick, std::string_view Address)>;
using TOnCommand = std::function<void(std::string_view Command, std::string_view Nick, std::string_view Address,
                                      std::string_view Content)>;
using TOnInfo = std::function<void(std::string_view Info)>;
using TOnJoin = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel)>;
using TOnPart = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel,
                                   std::string_view PartMsg)>;
using TOnQuit = std::function<void(std::string_view Nick, std::string_view Address, std::string_view QuitMsg)>;
using TOnKick = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel,
                                   std::string_view Person, std::string_view Reason)>;
using TOnAction = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel,
                                     std::string_view Content)>;
using TOnSound = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel,
                                    std::string_view FileName)>;
using TOnDCC = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Data)>;
using TOnChannelMode = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel,
                                          std::string_view Modes)>;
using TOnUserMode = std::function<void(std::string_view Modes)>;
using TOnInvite = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Channel)>;
using TOnNick = std::function<void(std::string_view OldNick, std::string_view Address, std::string_view NewNick)>;
using TOnMOTD = std::function<void(std::string_view Content)>;
using TOnMOTDEnd = std::function<void(std::string_view Content)>;
using TOnLoggedIn = std::function<void(std::string_view ServerName, std::string_view NickName)>;
using TOnKill = std::function<void(std::string_view Oper, std::string_view Victium, std::string_view Reason)>;
using TOnWho = std::function<void(std::string_view Data)>;
using TOnWhoIS = std::function<void(std::string_view Data)>;
using TOnTopic = std::function<void(std::string_view Channel, std::string_view Title)>;
using TOnTopicInfo = std::function<void(std::string_view channel, std::string_view Who, TDateTime When)>;
using TOnTopicChange = std::function<void(std::string_view channel, std::string_view Who, std::string_view Topic)>;
using TChanModeIs = std::function<void(std::string_view Channel, std::string_view Modes)>;
using TOnServerError = std::function<void(std::string_view ErrorMsg)>;
using TOnListBegin = std::function<void()>;
using TOnList = std::function<void(std::string_view Data)>;
using TOnListEnd = std::function<void()>;
using TOnIRCX = std::function<void(std::string_view RPL, std::string_view Content)>;
using TOnIRCXError = std::function<void(std::string_view RPL, std::string_view Content)>;
// Others' state as servers with the matching capabilities announce it: an away message (empty
// when back), a services account ("" when logged out; FromJoin for the account a JOIN carried)
// and a changed user name and host.
using TOnAway = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Message)>;
using TOnAccount = std::function<void(std::string_view Nick, std::string_view Address, std::string_view Account,
                                      bool FromJoin)>;
using TOnChgHost = std::function<void(std::string_view Nick, std::string_view Address, std::string_view User,
                                      std::string_view Host)>;
// A PRIVMSG or NOTICE of our own nick sent back with echo-message that this connection did not
// write (another client on the same account); Content as sent, CTCP quoting included.
using TOnOwnEcho = std::function<void(std::string_view Command, std::string_view Dest, std::string_view Content)>;
using TOnSasl = std::function<void(TSaslOutcome Outcome, std::string_view Text)>;

// One connection to one IRC server: connects (directly, through SOCKS 4/4A/5, optionally over
// TLS) with retries, registers, cuts received bytes into lines and dispatches each line as typed
// events, and writes lines at once or through the paced send queue.
//
// Everything runs on the thread that owns the component; every event is raised there. Received
// lines are processed one at a time and in arrival order: when a handler spins a nested event
// loop, data arriving meanwhile is buffered and processed only after the current line is done.
// Each lost connection (and each failed connection attempt) is reported through OnDisConnect
// exactly once. A handler that wants to destroy the component must use deleteLater().
class TXiRC : public QObject
{
    Q_OBJECT

public:
    explicit TXiRC(QObject* parent = nullptr);
    ~TXiRC() override;

    // Published properties.
    std::string Host;
    int Port = 6667;
    TReplies CTCPInfo;
    TUser UserInfo;
    TSslIntercept* Intercept = nullptr; // not owned
    bool InterceptEnabled = false;
    TSocksInfo SocksInfo;
    int ConnectAttempts = 3;

    // State read by the server window.
    uint8_t ConnState = 0; // 0 not connected, 1 connecting or registering, 2 logged in
    int AttemptCounter = 0;
    bool AltNickSent = false;
    std::string CurrentNick;
    std::string ServerName;
    std::string LastCommand;
    bool CTCPDisabled = false;
    std::string LocalIPOverride;
    // Time allowed for one attempt until the connection is made (TCP, SOCKS and TLS), in ms.
    int ConnectTimeout = 30000;
    // The last connection was ended with Quit (the user's choice, not a loss).
    bool QuitSent = false;
    // A Connect() is still trying (connecting, or about to try again).
    bool Attempting() const { return FLink == TLink::Attempting; }

    // The message tags of the line being processed (without "@"; empty without tags), valid
    // while its events run. Handlers see the line without them.
    std::string_view LineTags;
    // Capability negotiation: "CAP LS 302" goes out with the registration (servers without it
    // register at once); of what the server offers, CapWanted is requested. CapEnabled holds
    // what the server acknowledged, for this connection.
    bool CapNegotiation = true;
    std::vector<std::string> CapWanted = {"cap-notify", "extended-join", "userhost-in-names", "server-time", "multi-prefix",
                                          "away-notify", "account-notify", "chghost", "echo-message",
                                          "batch", "znc.in/self-message"};
    std::vector<std::string> CapEnabled;
    bool HasCap(std::string_view name) const;
    // The line being processed belongs to a batch of history played back (a bouncer's buffer,
    // chathistory): shown with its own time, but nothing live may react to it.
    bool Playback() const { return FPlayback; }
    // Batches opened and not yet closed; at most MaxOpenBatches are tracked.
    static constexpr size_t MaxOpenBatches = 64;
    size_t OpenBatches() const { return FBatches.size(); }
    // With echo-message, the PRIVMSG and NOTICE lines written lately whose echo has not come:
    // the echo of one of them is dropped (the line was shown, or deliberately not, when sent),
    // so own lines appear once and our own CTCP requests are never answered by ourselves.
    static constexpr size_t MaxAwaitedEchoes = 256;
    static constexpr int64_t EchoWaitMs = 120000;
    size_t AwaitedEchoes() const { return FAwaitingEcho.size(); }
    // SASL: asked for when a mechanism is set; registration waits until it ends (CAP END
    // follows). A server that does not answer an AUTHENTICATE within SaslTimeoutMs fails it.
    TSaslInfo Sasl;
    int SaslTimeoutMs = 30000;
    bool SaslAuthenticated() const { return FSaslState == TSaslState::Succeeded; }
    // What the server announced in 005 ("NAME=value", "NAME" with an empty value), for this
    // connection; nullptr when not announced.
    const std::string* ISupport(std::string_view name) const;
    // True while received lines are handed out: a window made now was opened by someone else.
    bool Dispatching() const { return FPumping; }

    // Events, in the order the component has always declared them.
    TServerEvent OnConnect;
    TServerEvent OnDisConnect;
    TOnRawData OnRaw;
    TProcessCallback OnCallBack;
    TOnPrivMsg OnPrivMsg;
    TOnNotice OnNotice;
    TOnServerMsg OnServerMsg;
    TOnSend OnSend;
    TOnCTCPRequest OnCTCPRequest;
    TOnCTCPReply OnCTCPReply;
    TOnPingPong OnPing;
    TOnNames OnNames;
    TOnNamesEnd OnNamesEnd;
    TOnError OnError;
    TOnNumeric OnNumeric;
    TOnCommand OnCommand;
    TOnInfo OnInfo;
    TOnJoin OnJoin;
    TOnPart OnPart;
    TOnQuit OnQuit;
    TOnKick OnKick;
    TOnAction OnAction;
    TOnSound OnSound;
    TOnDCC OnDCC;
    TOnChannelMode OnChannelMode;
    TOnUserMode OnUserMode;
    TOnInvite OnInvite;
    TOnNick OnNick;
    TOnMOTD OnMOTD;
    TOnMOTDEnd OnMOTDEnd;
    TOnLoggedIn OnLoggedIn;
    TOnKill OnKill;
    TOnWho OnWho;
    TOnWhoIS OnWhoIS;
    TOnTopic OnTopic;
    TOnTopicInfo OnTopicInfo;
    TOnTopicChange OnTopicChange;
    TChanModeIs OnChanModeIs;
    TOnServerError OnServerError;
    TPreConnectionEvent OnPreConnection;
    TOnListBegin OnListBegin;
    TOnList OnList;
    TOnListEnd OnListEnd;
    TOnIRCX OnIRCX;
    TOnIRCXError OnIRCXError;
    TOnAway OnAway;
    TOnAccount OnAccount;
    TOnChgHost OnChgHost;
    TOnOwnEcho OnOwnEcho;
    // Each SASL step and its end, in words; the SASL numerics come through here, not OnIRCXError.
    TOnSasl OnSasl;

    // Connection.
    void Connect();
    void Disconnect();
    void Quit(std::string_view message);
    // Writes the line at once, or appends it to the send queue. False when it was dropped.
    bool SendLine(std::string_view line, bool queued);
    int SendInterval() const { return FPacer.Interval(); }
    void SetSendInterval(int ms);
    const std::deque<std::string>& SendQueue() const { return FPacer.Queue(); }
    // Lines still waiting for the pacer are dropped (FLUSH).
    void ClearSendQueue() { FPacer.Clear(); }
    // An automatic answer to a peer (CTCP replies, DCC negotiation): paced behind every own line,
    // at a rate and in a number of its own (TSendPacer). Dropped when too many wait.
    using TAutoResult = TSendPacer::TAutoResult;
    TAutoResult SendAutomatic(std::string_view line) { return FPacer.QueueAutomatic(line); }
    const std::deque<std::string>& AutomaticQueue() const { return FPacer.AutoQueue(); }
    // Time allowed from the connection until the server's welcome; then the attempt fails and
    // the next one follows as for any failed attempt.
    int RegistrationTimeout = 60000;

    // One received line (without its line end).
    void ProcessLine(std::string_view line);

    // Outgoing commands.
    void SendPrivMsg(std::string_view target, std::string_view text);
    void SendNotice(std::string_view target, std::string_view text);
    void JoinChannel(std::string_view channel);
    void PartChannel(std::string_view channel, std::string_view message);
    void SetAway(std::string_view message);
    void ClearAway();
    void RequestTopic(std::string_view channel);
    void ChangeTopic(std::string_view channel, std::string_view topic);
    void SendCTCP(std::string_view target, std::string_view word, std::string_view text);
    void SendCTCPReply(std::string_view target, std::string_view word, std::string_view text);
    // The NOTICE line of a CTCP reply.
    static std::string CTCPReplyLine(std::string_view target, std::string_view word, std::string_view text);
    void OfferDCCChat(std::string_view nick, int port);
    void OfferDCCSend(std::string_view nick, std::string_view file, bool fast, int port, uint64_t size);

    // This machine as announced in DCC offers.
    std::string LocalHostName() const;
    std::string LocalIP() const;
    uint32_t LocalIPNumber() const;

    // A connection without a socket, for harnesses that drive the component line by line:
    // it counts as made at once (OnConnect and the registration lines follow as for a real
    // connection); every written line (without CR LF) goes to writer.
    void ConnectLoopback(std::function<void(std::string_view)> writer);
    // Bytes as if read from the loopback connection, and its closing by the peer.
    void LoopbackReceive(std::string_view bytes);
    void LoopbackClose();

    // Received bytes read ahead of the line being processed; with more waiting the socket is
    // not read (a flood waits in the kernel and TCP holds the server back).
    static constexpr size_t ReadAheadBytes = 256 * 1024;
    // Written bytes the server has not taken beyond which the connection is ended.
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;

    // Bytes received but not yet processed as lines (what a nested event loop has left waiting).
    bool HasBufferedInput() const { return !FInput.Empty(); }
    size_t BufferedInputBytes() const { return FInput.PartialSize(); }
    // Reading stopped because ReadAheadBytes wait.
    bool ReadingPaused() const;

private:
    enum class TLink { Idle, Attempting, Established };

    void StartAttempt(unsigned generation);
    void AttemptFailed(std::string message, bool retry);
    void LinkEstablished();
    void CloseLink();
    void ReportDisconnection();
    bool LinkUsable() const;
    bool WriteNow(std::string_view line);
    void PacerTick();
    void RegistrationTimedOut(unsigned generation);
    void SchedulePump();
    void Pump();
    void ProcessPumpedLine();
    void ResumeReading();

    void DispatchNamed(std::string_view line, std::string_view token1, std::string_view token2,
                       std::string_view afterToken1, std::string_view afterToken2);
    void DispatchNumeric(std::string_view line, int numeric, std::string_view token1, TLineTokenizer& rest);
    void NickInUse(std::string_view content);
    // A CAP line; false when it is not one this negotiation takes.
    void HandleCap(std::string_view content);
    void RequestCaps(std::string_view offered);
    void EndCapNegotiation();
    // SASL (XiRCSasl.cpp).
    enum class TSaslState { Off, Requested, Authenticating, Succeeded, Failed };
    bool SaslWanted() const;
    void SaslOffered(std::string_view value);
    void SaslBegin();
    void SaslServerPiece(std::string_view piece);
    void SaslNumeric(int numeric, std::string_view content);
    void SaslFinish(bool success, const std::string& text);
    void SaslReport(TSaslOutcome outcome, std::string_view text);
    void SaslArmTimer();
    // At 001: false when the login is refused for want of SASL.
    bool SaslAtWelcome(std::string_view content);
    void SaslMissedAtLogin();
    void IdleReply(std::string_view content);
    void AwaitEcho(std::string_view line);
    // A line of our own nick: true when it is the echo of one we wrote (then it is dropped).
    bool TakeEcho(std::string_view command, std::string_view dest, std::string_view text);
    void NoteISupport(std::string_view content);

    TSendPacer FPacer;
    TLink FLink = TLink::Idle;
    TIrcTransport* FTransport = nullptr;
    std::function<void(std::string_view)> FLoopback;
    unsigned FConnectGeneration = 0;
    bool FInPreConnection = false;

    // Target of the current Connect().
    std::string FTargetHost;
    int FTargetPort = 6667;
    TSocksInfo FTargetSocks;
    TSslIntercept* FTargetIntercept = nullptr;

    TLineBuffer FInput;
    std::string FLine;        // the line being processed by the pump
    bool FPeerClosed = false; // the connection ended; report it once its lines are processed
    bool FPumping = false;
    bool FPumpScheduled = false;
    bool FCapOpen = false;      // registration waits for CAP END
    std::string FCapOffered;    // LS lines gathered until the last one
    int FCapRequests = 0;       // REQ lines not yet answered
    struct TAwaitedEcho
    {
        std::string Command; // upper case
        std::string Target;
        std::string Text;
        int64_t Written = 0; // ms since the epoch
    };
    std::deque<TAwaitedEcho> FAwaitingEcho;
    // Open batches by reference: whether each is (or lies inside) a playback batch.
    std::map<std::string, bool, std::less<>> FBatches;
    bool FPlayback = false;
    void HandleBatch(std::string_view params);
    std::vector<std::pair<std::string, std::string>> FISupport; // upper-cased names
    TSaslState FSaslState = TSaslState::Off;
    TSaslChallenge FSaslChallenge;
    bool FSaslAnswered = false;   // the credentials went out
    unsigned FSaslGeneration = 0; // ends the time-out of an earlier step
    unsigned FRegistrationGeneration = 0; // ends the registration time-out of an earlier link
};
