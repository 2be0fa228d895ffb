#include "irc/XiRC.h"

#include "irc/IrcTransport.h"
#include "irc/MessageSplit.h"
#include "irc/SslIntercept.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "text/TextUtils.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#include <charconv>
#include <exception>

namespace {

// A peer that never ends its line would otherwise grow the buffer without bound.
constexpr size_t MaxLineBytes = size_t(32) * 1024 * 1024;
// Capacity of the line being processed kept for the next one; more (left by a huge line) goes.
constexpr size_t KeptLineCapacity = 64 * 1024;
// Longest stretch of received lines processed before other events get their turn.
constexpr qint64 PumpSliceMs = 50;
// Written bytes the server has not taken beyond which the flush is forced (instead of waiting
// for the event loop), and beyond which the connection counts as stuck.
constexpr qint64 FlushAtBytes = 64 * 1024;


// How much of an outgoing line fits IRC's limit with its CR LF. Message tags have room of
// their own (4096 bytes); a cut never falls inside a UTF-8 sequence.
size_t FittingLength(std::string_view line)
{
    constexpr size_t MaxTagBytes = 4096;
    size_t tags = 0;
    if (!line.empty() && line.front() == '@') {
        const size_t space = line.find(' ');
        tags = space == std::string_view::npos ? line.size() : space + 1;
        if (tags > MaxTagBytes)
            return 0; // no server takes such tags; the line goes out empty
    }
    const size_t limit = tags + kIrcLineLimit - 2;
    if (line.size() <= limit)
        return line.size();
    size_t cut = limit;
    for (int back = 0; back < 3 && cut > tags && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return cut;
}

} // namespace

TXiRC::TXiRC(QObject* parent) : QObject(parent), FPacer(this)
{
    FPacer.OnTick = [this] { PacerTick(); };
}

TXiRC::~TXiRC()
{
    FPacer.OnTick = nullptr;
    if (FTransport) {
        FTransport->Close();
        FTransport = nullptr;
    }
}

// ---- connecting ----------------------------------------------------------------------------

void TXiRC::Connect()
{
    AttemptCounter = 1;
    QuitSent = false;
    if (Host.empty()) {
        if (OnServerMsg)
            OnServerMsg("* No HOST specified");
        return;
    }
    FTargetHost = Host;
    FTargetPort = Port;
    FTargetSocks = SocksInfo;
    FTargetIntercept = InterceptEnabled ? Intercept : nullptr;
    // A connection that is up stays up; the owner disconnects before connecting again.
    if (FLink == TLink::Established)
        return;
    // Attempts of an earlier Connect() end here; this call takes over.
    if (FLink == TLink::Attempting)
        CloseLink();
    const unsigned generation = ++FConnectGeneration;
    if (ConnState == 0 && OnPreConnection && !FInPreConnection) {
        QPointer<TXiRC> self(this);
        FInPreConnection = true;
        OnPreConnection();
        if (!self)
            return;
        FInPreConnection = false;
        // The pre-connection commands may have connected elsewhere or disconnected.
        if (generation != FConnectGeneration)
            return;
    }
    if (ConnectAttempts < 1)
        return;
    FLink = TLink::Attempting;
    // Attempts start from the event loop, so every report of the caller's current event (the
    // error of an attempt that failed just before) comes first.
    QTimer::singleShot(0, this, [this, generation] { StartAttempt(generation); });
}

void TXiRC::StartAttempt(unsigned generation)
{
    if (generation != FConnectGeneration || FLink != TLink::Attempting || FTransport)
        return;
    if (AttemptCounter > ConnectAttempts) {
        FLink = TLink::Idle;
        return;
    }
    FInput.Clear();
    FPeerClosed = false;
    auto* transport = new TIrcTransport(this);
    FTransport = transport;
    // Lines are processed from the event loop, never inside the socket's own notification: a
    // handler that spins a nested loop then still lets the socket be read into the buffer.
    transport->OnData = [this](std::string_view bytes) {
        FInput.Append(bytes);
        // Enough lines wait: the rest stays in the kernel until they are processed.
        if (FInput.PartialSize() >= ReadAheadBytes && FInput.HasLine() && FTransport)
            FTransport->SetReading(false);
        if (FLink == TLink::Established)
            SchedulePump();
    };
    transport->OnEstablished = [this] { LinkEstablished(); };
    transport->OnClosed = [this] {
        FPeerClosed = true;
        SchedulePump();
    };
    transport->OnFailed = [this](const TIrcTransport::TFailure& failure) {
        AttemptFailed(failure.Message, failure.Retry);
    };
    TIrcTransport::TTarget target;
    target.Host = FTargetHost;
    target.Port = FTargetPort;
    target.Socks = FTargetSocks;
    target.Intercept = FTargetIntercept;
    target.TimeoutMs = ConnectTimeout;
    transport->Open(target);
}

void TXiRC::AttemptFailed(std::string message, bool retry)
{
    const unsigned generation = FConnectGeneration;
    CloseLink();
    QPointer<TXiRC> self(this);
    // A failed attempt is a lost connection: reported once, before its error.
    ReportDisconnection();
    if (!self)
        return;
    if (!message.empty() && OnServerError)
        OnServerError(message);
    if (!self || generation != FConnectGeneration || FLink != TLink::Idle)
        return; // a handler connected elsewhere or disconnected
    ++AttemptCounter;
    if (!retry || AttemptCounter > ConnectAttempts)
        return;
    FLink = TLink::Attempting;
    QTimer::singleShot(0, this, [this, generation] { StartAttempt(generation); });
}

void TXiRC::LinkEstablished()
{
    FLink = TLink::Established;
    ConnState = 1;
    if (!LinkUsable())
        return; // gone again; its end is reported once its data is processed
    QPointer<TXiRC> self(this);
    const unsigned generation = FConnectGeneration;
    if (OnConnect)
        OnConnect();
    if (!self || generation != FConnectGeneration || FLink != TLink::Established)
        return;
    // The stored e-mail is left alone, so every registration quotes it exactly once.
    std::string email = UserInfo.Email;
    if (email.find(':') != std::string::npos)
        email = Concat({"\"", email, "\""});
    if (!UserInfo.Password.empty())
        SendLine(Concat({"PASS :", UserInfo.Password}), false);
    CapEnabled.clear();
    FAwaitingEcho.clear();
    FBatches.clear();
    FCapOffered.clear();
    FCapRequests = 0;
    FCapOpen = CapNegotiation;
    FSaslState = TSaslState::Off;
    ++FSaslGeneration;
    FISupport.clear();
    if (CapNegotiation)
        SendLine("CAP LS 302", false);
    SendLine(Concat({"NICK ", UserInfo.Nick}), false);
    SendLine(Concat({"USER ", UserInfo.Nick, " ", email, " LOCALHOST :", UserInfo.UserName}), false);
    if (!self)
        return;
    // A server that stalls before its welcome would otherwise be waited on for ever.
    if (RegistrationTimeout > 0) {
        const unsigned registration = ++FRegistrationGeneration;
        QTimer::singleShot(RegistrationTimeout, this, [this, registration] { RegistrationTimedOut(registration); });
    }
    if (FLoopback)
        Pump();
    else
        SchedulePump();
}

void TXiRC::RegistrationTimedOut(unsigned registration)
{
    if (registration != FRegistrationGeneration || FLink != TLink::Established || ConnState != 1)
        return;
    const int seconds = (RegistrationTimeout + 999) / 1000;
    AttemptFailed(Concat({"The server did not complete the registration within ", std::to_string(seconds),
                          seconds == 1 ? " second" : " seconds", "; connection closed"}),
                  !FLoopback); // a loopback has nowhere to try again
}

void TXiRC::ConnectLoopback(std::function<void(std::string_view)> writer)
{
    if (FLink != TLink::Idle) {
        ++FConnectGeneration;
        CloseLink();
    }
    FLoopback = std::move(writer);
    FInput.Clear();
    FPeerClosed = false;
    LinkEstablished();
}

void TXiRC::LoopbackReceive(std::string_view bytes)
{
    if (!FLoopback)
        return;
    FInput.Append(bytes);
    Pump();
}

void TXiRC::LoopbackClose()
{
    if (!FLoopback || FLink != TLink::Established)
        return;
    FPeerClosed = true;
    Pump();
}

// ---- disconnecting -------------------------------------------------------------------------

void TXiRC::CloseLink()
{
    if (FTransport) {
        FTransport->Close();
        FTransport = nullptr;
    }
    FLoopback = nullptr;
    FLink = TLink::Idle;
    ++FRegistrationGeneration;
    FInput.Clear();
    // A time-out of the exchange must not outlive its connection.
    FSaslState = TSaslState::Off;
    ++FSaslGeneration;
    FPeerClosed = false;
}

void TXiRC::ReportDisconnection()
{
    ConnState = 0;
    AltNickSent = false;
    if (OnDisConnect)
        OnDisConnect();
}

void TXiRC::Disconnect()
{
    ConnState = 0;
    ++FConnectGeneration; // pending attempts end
    if (FLink == TLink::Idle)
        return;
    CloseLink();
    ReportDisconnection();
}

void TXiRC::Quit(std::string_view message)
{
    // The transport closes cleanly: the QUIT is written out before the socket closes.
    QuitSent = true;
    SendLine(Concat({"QUIT :", message}), false);
    Disconnect();
}

// ---- receiving -----------------------------------------------------------------------------

void TXiRC::SchedulePump()
{
    if (FPumpScheduled)
        return;
    FPumpScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPumpScheduled = false;
            Pump();
        },
        Qt::QueuedConnection);
}

void TXiRC::ProcessPumpedLine()
{
    try {
        ProcessLine(FLine);
    } catch (const std::exception& e) {
        // A failing handler costs its own line only; the connection goes on.
        if (OnServerError)
            OnServerError(Concat({"Error while processing a received line: ", e.what()}));
    } catch (...) {
        if (OnServerError)
            OnServerError("Error while processing a received line");
    }
}

void TXiRC::Pump()
{
    // Re-entered from a nested event loop inside a handler: the running pump takes the new data
    // once the current line is done.
    if (FPumping)
        return;
    FPumping = true;
    QPointer<TXiRC> self(this);
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (FLink != TLink::Established)
            break;
        if (!FInput.NextLine(FLine)) {
            ResumeReading();
            if (!(FPeerClosed && FInput.TakeRemainder(FLine))) {
                if (FInput.PartialSize() > MaxLineBytes) {
                    FPumping = false;
                    if (OnServerError)
                        OnServerError("The server sent a line longer than 32 MB; connection closed");
                    if (self)
                        Disconnect();
                    return;
                }
                break;
            }
        }
        ProcessPumpedLine();
        if (!self)
            return;
        if (FLine.capacity() > KeptLineCapacity)
            std::string().swap(FLine);
        ResumeReading();
        if (slice.elapsed() >= PumpSliceMs && !FInput.Empty()) {
            // Let timers, user input and the pacer run between lines of a long burst.
            FPumping = false;
            SchedulePump();
            return;
        }
    }
    FPumping = false;
    if (FLink == TLink::Established && FPeerClosed && FInput.Empty()) {
        CloseLink();
        ReportDisconnection();
    }
}

bool TXiRC::ReadingPaused() const
{
    return FTransport && !FTransport->Reading();
}

void TXiRC::ResumeReading()
{
    if (FTransport && !FTransport->Reading() && (FInput.PartialSize() < ReadAheadBytes / 2 || !FInput.HasLine()))
        FTransport->SetReading(true);
}

// ---- sending -------------------------------------------------------------------------------

bool TXiRC::LinkUsable() const
{
    if (FLink != TLink::Established || FPeerClosed)
        return false;
    if (FLoopback)
        return true;
    return FTransport && FTransport->Usable();
}

bool TXiRC::WriteNow(std::string_view line)
{
    // A CR, LF or NUL inside a line would end it early and smuggle in a command of its own.
    std::string cleaned;
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        cleaned.assign(line);
        for (char& c : cleaned)
            if (c == '\r' || c == '\n' || c == '\0')
                c = ' ';
        line = cleaned;
    }
    // Whatever a stored file or a script asked for, no line is longer than IRC allows: a server
    // stops reading a client that sends one (or cuts it where it likes).
    if (const size_t fit = FittingLength(line); fit < line.size()) {
        QPointer<TXiRC> self(this);
        if (OnServerError)
            OnServerError(Concat({"A line longer than IRC's 512 bytes was cut: ",
                                  line.substr(0, std::min<size_t>(fit, 60)), "..."}));
        if (!self)
            return false;
        line = line.substr(0, fit);
    }
    const char* failure = nullptr;
    if (FLoopback) {
        FLoopback(line);
    } else if (!FTransport->Write(line) || !FTransport->Write("\r\n")) {
        failure = "Connection Closed";
    } else if (FTransport->Unsent() > FlushAtBytes) {
        FTransport->FlushWrites();
        // The server answers (PINGs come) but takes nothing: what we write would pile up.
        if (FTransport->Unsent() > MaxUnsentBytes)
            failure = "The server stopped reading what was sent (more than 1 MB waiting); connection closed";
    }
    if (failure) {
        QPointer<TXiRC> self(this);
        if (OnServerError)
            OnServerError(failure);
        if (!self)
            return false;
        ConnState = 0;
        if (FLink != TLink::Idle) {
            CloseLink();
            ReportDisconnection();
        }
        return false;
    }
    AwaitEcho(line);
    if (OnSend)
        OnSend(line);
    return true;
}

bool TXiRC::SendLine(std::string_view line, bool queued)
{
    if (queued) {
        FPacer.Queue().emplace_back(line);
        return true;
    }
    if (!LinkUsable()) {
        // Lines of a connection the peer closed are still being processed: its end is reported
        // after them, and the line goes nowhere.
        if (FLink == TLink::Established && FPeerClosed && !FInput.Empty())
            return false;
        QPointer<TXiRC> self(this);
        if (OnServerError)
            OnServerError("Not connected");
        // An attempt in progress is left to finish.
        if (self && FLink != TLink::Attempting)
            Disconnect();
        return false;
    }
    return WriteNow(line);
}

void TXiRC::PacerTick()
{
    if (FPacer.Empty())
        return;
    if (!LinkUsable()) {
        if (FLink == TLink::Established && FPeerClosed && !FInput.Empty())
            return;
        QPointer<TXiRC> self(this);
        if (OnServerError)
            OnServerError("Not connected");
        if (!self)
            return;
        if (FLink != TLink::Attempting)
            Disconnect();
        if (self)
            FPacer.Clear();
        return;
    }
    std::string line;
    if (!FPacer.TakeNext(line))
        return;
    QPointer<TXiRC> self(this);
    if (!WriteNow(line) && self)
        FPacer.Clear();
}

void TXiRC::SetSendInterval(int ms)
{
    FPacer.SetInterval(ms);
}

// ---- outgoing commands ---------------------------------------------------------------------

void TXiRC::SendPrivMsg(std::string_view target, std::string_view text)
{
    SendLine(Concat({"PRIVMSG ", target, " :", text}), true);
}

void TXiRC::SendNotice(std::string_view target, std::string_view text)
{
    SendLine(Concat({"NOTICE ", target, " :", text}), true);
}

void TXiRC::JoinChannel(std::string_view channel)
{
    SendLine(Concat({"join ", channel}), true);
}

void TXiRC::PartChannel(std::string_view channel, std::string_view message)
{
    SendLine(Concat({"part ", channel, " :", message}), false);
}

void TXiRC::SetAway(std::string_view message)
{
    SendLine(Concat({"AWAY :", message}), true);
}

void TXiRC::ClearAway()
{
    SendLine("AWAY", false);
}

void TXiRC::RequestTopic(std::string_view channel)
{
    SendLine(Concat({"TOPIC ", channel}), false);
}

void TXiRC::ChangeTopic(std::string_view channel, std::string_view topic)
{
    SendLine(Concat({"TOPIC ", channel, " :", topic}), false);
}

// A CTCP without arguments carries none: peers that compare the whole body do not know
// "VERSION " with its space.
void TXiRC::SendCTCP(std::string_view target, std::string_view word, std::string_view text)
{
    SendPrivMsg(target, Concat({"\x01", UpperAscii(word), text.empty() ? "" : " ", text, "\x01"}));
}

std::string TXiRC::CTCPReplyLine(std::string_view target, std::string_view word, std::string_view text)
{
    return Concat({"NOTICE ", target, " :\x01", UpperAscii(word), text.empty() ? "" : " ", text, "\x01"});
}

void TXiRC::SendCTCPReply(std::string_view target, std::string_view word, std::string_view text)
{
    SendLine(CTCPReplyLine(target, word, text), true);
}

void TXiRC::OfferDCCChat(std::string_view nick, int port)
{
    const std::string ip = LocalIP();
    SendLine(Concat({"NOTICE ", nick, " :DCC Chat (", ip, ")"}), true);
    SendLine(Concat({"PRIVMSG ", nick, " :\x01" "DCC CHAT chat ", std::to_string(LocalIPNumber()), " ",
                     std::to_string(port), "\x01"}),
             true);
}

void TXiRC::OfferDCCSend(std::string_view nick, std::string_view file, bool fast, int port, uint64_t size)
{
    // Only the name travels; the folders it lies in are nobody else's business.
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::string name(file);
    if (name.find(' ') != std::string::npos)
        name = Concat({"\"", name, "\""});
    const std::string ip = LocalIP();
    const std::string number = std::to_string(LocalIPNumber());
    const std::string portText = std::to_string(port);
    const std::string sizeText = std::to_string(size);
    SendLine(Concat({"PRIVMSG ", nick, " :\x01" "DCC ", fast ? "TSEND " : "SEND ", name, " ", number, " ", portText,
                     " ", sizeText, "\x01"}),
             true);
    SendLine(Concat({"NOTICE ", nick, " :DCC ", fast ? "TSend " : "Send ", name, " (", sizeText, ") [", ip,
                     ", Port ", portText, "]"}),
             true);
}

// ---- this machine --------------------------------------------------------------------------

std::string TXiRC::LocalHostName() const
{
    std::string name = Platform().LocalHostName();
    if (name.size() > 64)
        name.resize(64);
    return name;
}

std::string TXiRC::LocalIP() const
{
    if (!LocalIPOverride.empty())
        return LocalIPOverride;
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(LocalHostName()));
    QHostAddress last;
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a;
    // Many systems map their own name to a loopback address, which no peer can reach; the
    // machine's interface address serves the offer better.
    if (last.isNull() || last.isLoopback())
        return Platform().LocalAddress();
    return last.toString().toStdString();
}

uint32_t TXiRC::LocalIPNumber() const
{
    const std::string ip = LocalIP();
    std::string_view rest = ip;
    uint32_t number = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = rest.find('.');
        if ((part < 3) != (dot != std::string_view::npos))
            return 0;
        const std::string_view digits = rest.substr(0, dot);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 255)
            return 0;
        number = number * 256 + value;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return number;
}
