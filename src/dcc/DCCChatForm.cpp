/*
 * Runs one DCC chat window over a TSockets connection, either dialling the partner's offer with
 * Connect or waiting for the partner with Listen. MakeSocket wires the socket's callbacks to
 * Established, DataArrived and SessionEnded, so everything after setup is driven by socket events.
 * Incoming bytes collect in FPending and are cut at each line feed before ShowMessage prints them
 * and fires user events. Outgoing text from TypeLine, PopupCommand and SendChatLine goes through
 * Say, which prints it locally and sends it ended with CRLF. SessionEnded runs at most once per
 * window, guarded by FEnded, and first shows any unfinished last line.
 */
#include "dcc/DCCChatForm.h"

#include "commands/Interpreter.h"
#include "dcc/Sockets.h"
#include "platform/Dialogs.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/WindowHost.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Every control byte and the space (values 0 to 32) count as trailing whitespace, so a CR, tab or
// stray \x01 at a line end is dropped. The unsigned cast keeps bytes above 127 from counting,
// since a signed char would be negative.
bool IsTrailingSpace(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

// OwnNick is copied from the server once, so later nick changes and a closed server window leave
// it as it was.
TDCCChatForm::TDCCChatForm(TServerForm* server, const std::string& nick) : TChildForm(server, nick, ckDCCChat)
{
    WindowLabel = "DCC " + nick;
    SetCaption("DCC-" + nick);
    if (server)
        OwnNick = server->MyNick();
    // Outlives its server window: the nick it was opened with.
    Output.OwnNick = [this] { return OwnNick; };
}

// Callbacks capture this window, so they are detached before disconnecting, and no event reaches
// the window while it is being destroyed.
TDCCChatForm::~TDCCChatForm()
{
    if (FSocket) {
        FSocket->DetachEvents();
        FSocket->Disconnect();
        FSocket->deleteLater();
        FSocket = nullptr;
    }
}

std::string TDCCChatForm::Partner() const
{
    return WindowName;
}

bool TDCCChatForm::Fire(const char* event, const std::string& text)
{
    // With no server window it returns true; otherwise it returns the server's answer, with the
    // host mask built from the peer's address, e.g. *@10.0.0.5. The callers in this file ignore
    // the result.
    return !FServer || FServer->FireEvent(event, text, "", "*@" + FPeerIP, Partner());
}

TSockets* TDCCChatForm::MakeSocket()
{
    auto* socket = new TSockets(this);
    // Outgoing side: Established runs once the connect succeeds.
    socket->OnSessionConnected = [this](TSockets*, int) { Established(); };
    // Listening side: the one incoming connection is accepted and listening stops at once, so no
    // second caller can reach this chat.
    socket->OnSessionAvailable = [this](TSockets* s, int) {
        s->Accept();
        s->CancelListen();
        if (s->State() == TSockets::ssConnected)
            Established();
    };
    socket->OnDataAvailable = [this](TSockets*, int) { DataArrived(); };
    socket->OnSessionClosed = [this](TSockets*, int) { SessionEnded(false, ""); };
    // An error ends the session only when the socket is closed or holds neither a listening nor a
    // connected handle. Listen replaces this handler with its own.
    socket->OnErrorOccurred = [this](TSockets* s, int, const std::string& text, int) {
        if (s->State() == TSockets::ssClosed || (s->ListenSocket() < 0 && s->Socket() < 0))
            SessionEnded(true, text);
    };
    return socket;
}

void TDCCChatForm::Connect(const std::string& address, const std::string& port)
{
    Listening = false;
    std::string dotted = address;
    if (address.find('.') == std::string::npos) {
        // The offer's form: one decimal number, first octet most significant.
        char* end = nullptr;
        const unsigned long long n = std::strtoull(address.c_str(), &end, 10);
        // A value above 2^32-1, or text with a non-digit after the number, leaves dotted empty,
        // and the check below reports it as an invalid address.
        dotted = n <= 0xFFFFFFFFull && end && *end == '\0' ? DecodeIP(static_cast<uint32_t>(n)) : std::string();
    }
    FSocket = MakeSocket();
    FSocket->IPAddr = dotted;
    FSocket->Port = port;
    FPeerIP = dotted;
    // A bad address ends the session before any connect: the error line is printed and ON
    // CHATCLOSE fires.
    if (dotted.empty()) {
        SessionEnded(true, "Invalid address " + address);
        return;
    }
    FSocket->Connect();
}

std::string TDCCChatForm::Listen()
{
    Listening = true;
    FSocket = MakeSocket();
    // Port 0 lets the system pick any free port. It is the only candidate unless the server limits
    // ports.
    std::vector<int> ports{0};
    if (FServer && FServer->Settings.LimitPorts) {
        // The chat's own reading of the range: a missing PortHigh means 1048 here.
        auto ini = IniCached(FServer->Profile);
        const int low = ini->ReadInteger("DCC", "PortLow", 1024);
        const int high = ini->ReadInteger("DCC", "PortHigh", 1048);
        // span is at least 1; e.g. PortLow 1024 and PortHigh 1048 give the 24 candidates 1024 to
        // 1047, so PortHigh itself is never tried. If PortHigh is not above PortLow, only PortLow
        // is tried.
        const int span = std::max(1, high - low);
        // A random start spreads chats over the range; e.g. first 5 tries 1029 up to 1047, then
        // wraps round to 1024 through 1028.
        const int first = static_cast<int>(QRandomGenerator::global()->bounded(span));
        ports.clear();
        // A taken port is no reason to fail while others in the range are free.
        for (int i = 0; i < span; ++i)
            ports.push_back(std::clamp(low + (first + i) % span, 1, 65535));
    }
    std::string lastError;
    // While ports are tried, errors are only recorded, so one busy port does not end the session.
    // The last text becomes the failure message.
    FSocket->OnErrorOccurred = [&lastError](TSockets*, int, const std::string& text, int) { lastError = text; };
    bool listening = false;
    for (int port : ports) {
        FSocket->Port = std::to_string(port);
        // The assignment both records success and stops at the first port that listens.
        if ((listening = FSocket->Listen()))
            break;
    }
    // Replaced before returning because the probing handler refers to the local lastError. From
    // here on an error ends the session only once the socket is closed and no longer listening.
    FSocket->OnErrorOccurred = [this](TSockets* s, int, const std::string& text, int) {
        if (s->State() == TSockets::ssClosed && s->ListenSocket() < 0)
            SessionEnded(true, text);
    };
    // With no port left, the window shows the failure and the caller gets an empty string;
    // StartDCCChat turns that into no offer.
    if (!listening) {
        SessionEnded(true, lastError);
        return {};
    }
    Output.AddBmp(10, ColourOf(clDCC), "Waiting for DCC Chat...");
    // Returns the port actually bound, which is the only way to learn it when port 0 let the
    // system choose.
    return FSocket->LocalPort(FSocket->ListenSocket());
}

bool TDCCChatForm::Connected() const
{
    return FSocket && FSocket->State() == TSockets::ssConnected;
}

void TDCCChatForm::Established()
{
    // The peer's real address replaces what the offer carried, so ON CHATOPEN and the label use
    // the address the connection came from.
    FPeerIP = FSocket->PeerAddress(FSocket->Socket());
    Fire("ON CHATOPEN", "");
    SetWindowLabel(Partner() + " [" + FPeerIP + "]");
    if (Listening)
        Output.AddBmp(10, ColourOf(clDCC), "DCC Chat established with " + Partner() + " (" + FPeerIP + ")");
    else
        Output.AddBmp(10, ColourOf(clDCC), "DCC Chat established with " + Partner());
    NoteActivity();
}

void TDCCChatForm::DataArrived()
{
    // Reads until the socket has nothing more. Each piece up to a line feed is shown and the rest
    // is kept; e.g. pending "hi\r\nyo" shows "hi\r" (ShowMessage trims the CR) and keeps "yo".
    char buffer[8192];
    int64_t n;
    while (FSocket && (n = FSocket->Receive(FSocket->Socket(), buffer, sizeof buffer)) > 0) {
        FPending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (;;) {
            const size_t lf = FPending.find('\n', start);
            if (lf == std::string::npos)
                break;
            ShowMessage(FPending.substr(start, lf - start));
            start = lf + 1;
        }
        // One erase after the scan, rather than one per line, keeps the work linear in the buffer
        // size.
        FPending.erase(0, start);
        // Without line feeds FPending stays within MaxLineBytes after each read: e.g. 40000 bytes
        // show two pieces of 16384 and keep 7232.
        while (FPending.size() > MaxLineBytes) {
            ShowMessage(FPending.substr(0, MaxLineBytes));
            FPending.erase(0, MaxLineBytes);
        }
    }
}

void TDCCChatForm::ShowMessage(const std::string& message)
{
    // Trailing spaces and control bytes, including the CR of a CRLF end, are dropped. A line left
    // empty shows nothing and fires no event.
    std::string text = message;
    while (!text.empty() && IsTrailingSpace(text.back()))
        text.pop_back();
    if (text.empty())
        return;
    Fire("ON CHAT", text);
    std::string said = text;
    // An action line shows what follows the first space; e.g. "\x01ACTION waves\x01" shows the
    // partner's nick and "waves", since the closing \x01 was already trimmed as a control byte.
    if (text.rfind("\x01" "ACTION", 0) == 0) {
        const size_t space = text.find(' ');
        const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
        Output.AddBmp(1, ColourOf(clAction), Partner() + " " + rest);
        // said is the plain form given to the notification, with an action written as "* nick
        // rest".
        said = "* " + Partner() + " " + rest;
    } else {
        // Line ends inside the text would start lines of their own without the nick.
        std::replace(text.begin(), text.end(), '\r', ' ');
        Output.AddFg(ColourOf(clOutputFg), "<" + Partner() + "> " + text);
    }
    NoteActivity();
    if (FMainForm)
        FMainForm->NotifyUser(FServer, this, "", "DCC chat with " + Partner(), said);
}

void TDCCChatForm::SessionEnded(bool failed, const std::string& error)
{
    // FEnded makes the close path run once, even when both a close and an error arrive.
    if (FEnded)
        return;
    FEnded = true;
    // A last line the partner never ended with a line feed is shown before the close is reported.
    if (!FPending.empty()) {
        ShowMessage(FPending);
        FPending.clear();
    }
    Fire("ON CHATCLOSE", "");
    if (failed) {
        Output.AddBmp(13, ColourOf(clError), "Error: DCC Session terminated");
        if (FMainForm && !error.empty()) {
            std::string line = error;
            // Only the first CRLF is joined with ": ", which makes a two-line socket error one
            // line.
            const size_t crlf = line.find("\r\n");
            if (crlf != std::string::npos)
                line.replace(crlf, 2, ": ");
            FMainForm->ReportError(line);
        }
    } else {
        Output.AddBmp(10, ColourOf(clDCC), "DCC Session terminated");
    }
    NoteActivity();
}

void TDCCChatForm::Say(const std::string& shown, const std::string& sent, bool markLinks)
{
    // Text given after the session has ended is neither printed nor sent.
    if (!Connected())
        return;
    // Links are marked only in the shown text and only when there is a server window to supply the
    // link handler.
    const std::string text = markLinks && FServer ? MarkLinks(shown, FServer->Settings.LinkHandler) : shown;
    const bool hideOwn = FServer && FServer->Settings.HideOwnNick;
    Output.AddFg(ColourOf(clMyText), (hideOwn ? "> " : "<" + OwnNick + "> ") + text);
    // Shown and sent text may differ: SendChatLine shows the highlighted form but sends the plain
    // text.
    const std::string line = sent + "\r\n";
    FSocket->Send(FSocket->Socket(), line.data(), static_cast<int64_t>(line.size()));
}

// Highlights our own text only when highlighting and HighlightOwn are both on for the server.
// TypeLine and PopupCommand also send the result; SendChatLine only shows it.
static std::string OwnHighlight(TServerForm* server, const std::string& text)
{
    if (server && server->Settings.HighlightEnabled && server->Settings.HighlightOwn)
        return HighlightText(text, false, true, server->Settings);
    return text;
}

void TDCCChatForm::TypeLine(const std::string& text)
{
    if (text.empty())
        return;
    Input.AppendHistory(text);
    // An ON INPUT handler that returns false swallows the line after it has already entered the
    // history.
    if (FServer && !FServer->FireEvent("ON INPUT", text, WindowName, "", ""))
        return;
    if (text[0] == '/') {
        // Commands act on this chat (plain text, /me, /clear ...), not on a query of the nick.
        if (FServer)
            FServer->Interpreter->ExecuteInWindow(this, text, false);
        else if (StartsTextNoCase(text, "/me "))
            SendAction(text.substr(4)); // the server window is gone; the chat goes on
        // Without a server window, commands other than /me are dropped.
        return;
    }
    const std::string said = OwnHighlight(FServer, text);
    Say(said, said, true);
}

void TDCCChatForm::SendAction(const std::string& text)
{
    // Shown locally as our nick and the text, then sent framed by \x01 and ended with CRLF, the
    // form ShowMessage recognises on the other end.
    if (!Connected())
        return;
    Output.AddBmp(1, ColourOf(clAction), OwnNick + " " + text);
    const std::string line = "\x01" "ACTION " + text + "\x01\r\n";
    FSocket->Send(FSocket->Socket(), line.data(), static_cast<int64_t>(line.size()));
}

void TDCCChatForm::PopupCommand(const std::string& command)
{
    // A slash anywhere, not only at the start, makes the item a command. Without a server window
    // the command is dropped.
    if (command.find('/') != std::string::npos) {
        if (FServer)
            FServer->Interpreter->ExecuteInWindow(this, command, true);
        return;
    }
    // $$1 is replaced before $1; the other order would turn "$$1" into "$" plus the partner's
    // nick.
    std::string text = StringReplace(command, "$$1", Partner(), false);
    text = StringReplace(text, "$1", Partner(), false);
    const std::string said = OwnHighlight(FServer, text);
    Say(said, said, false);
}

void TDCCChatForm::SendChatLine(const std::string& text)
{
    Say(OwnHighlight(FServer, text), text, false);
}

bool TDCCChatForm::CloseQuery()
{
    // A chat that is not connected closes without asking.
    if (!Connected())
        return true;
    // With the server window gone, the active profile decides. WarnOnClose is off unless it is
    // set.
    const std::string profile = FServer ? FServer->Profile : ActiveProfile();
    if (!IniCached(profile)->ReadBool("DCC", "WarnOnClose", false))
        return true;
    return Dialogs().Ask("Warning", "This will disconnect the current DCC session. Continue?", true) == TDialogs::mrYes;
}
