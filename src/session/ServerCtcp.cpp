// CTCP requests and replies, the CTCP flood guard, and DCC offers and resume negotiation up
// to the point where a transfer or a chat window takes over.
#include "session/ServerForm.h"
#include "session/SessionHooks.h"

#include "dcc/DCCChatForm.h"
#include "dcc/DCCManager.h"
#include "dcc/DownloadName.h"
#include "dcc/IncompleteFiles.h"
#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "text/DateTimeFormat.h"
#include "text/DelphiFormat.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <charconv>

namespace {

// Offers larger than this are not files anybody sends (and overflow what follows).
constexpr int64_t kMaxOfferSize = int64_t(1) << 50;
// Transfers still running that one nick may have started with offers.
constexpr int kMaxActivePerNick = 20;

std::optional<int64_t> WholeNumber(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end || value < 0)
        return std::nullopt;
    return value;
}

// The words of a DCC line: a word that begins with a double quote runs to the next one and
// loses its quotes (names with spaces).
std::vector<std::string> DCCWords(std::string_view data)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < data.size()) {
        if (data[i] == ' ') {
            ++i;
            continue;
        }
        if (data[i] == '"') {
            const size_t close = data.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? data.size() : close;
            words.emplace_back(data.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const size_t end = std::min(data.find(' ', i), data.size());
        words.emplace_back(data.substr(i, end - i));
        i = end;
    }
    return words;
}

// The peer's address in an offer: the 32-bit number, or a dotted address.
std::optional<uint32_t> OfferAddress(const std::string& text)
{
    if (auto dotted = ParseIPv4(text); dotted && text.find('.') != std::string::npos)
        return *dotted ? dotted : std::nullopt;
    const auto n = WholeNumber(text);
    if (!n || *n == 0 || *n > 0xFFFFFFFFll)
        return std::nullopt;
    return static_cast<uint32_t>(*n);
}

std::optional<int> OfferPort(const std::string& text)
{
    const auto n = WholeNumber(text);
    if (!n || *n < 1 || *n > 65535)
        return std::nullopt;
    return static_cast<int>(*n);
}

// A name fit for a message line, whatever length the peer sent.
std::string Printable(const std::string& name)
{
    return name.size() > 80 ? name.substr(0, 80) + "..." : name;
}

std::string Quoted(const std::string& name)
{
    return name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
}

} // namespace

void TServerForm::WireCtcp()
{
    FSock->OnCTCPRequest = [this](std::string_view f, std::string_view a, std::string_view w, std::string_view r) {
        FSockCTCPRequest(f, a, w, r);
    };
    FSock->OnCTCPReply = [this](std::string_view f, std::string_view a, std::string_view w, std::string_view r) {
        FSockCTCPReply(f, a, w, r);
    };
    FSock->OnDCC = [this](std::string_view n, std::string_view a, std::string_view d) { FSockDCC(n, a, d); };
}

void TServerForm::ShowCtcpLine(const std::string& text)
{
    if (Settings.ActiveCTCP) {
        if (TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr) {
            active->Output.AddFg(ColourOf(clCtcp), text);
            active->Output.AddFg(ColourOf(clCtcp), "-");
            return;
        }
    }
    Output.AddBmp(9, ColourOf(clCtcp), text);
    ShowSeparator();
}

void TServerForm::SendAutomatic(const std::string& line)
{
    if (FSock->SendAutomatic(line) != TXiRC::TAutoResult::DroppedFirst)
        return;
    ShowError("Too many automatic replies are waiting to be sent (" + std::to_string(TSendPacer::MaxAutoLines) +
              "): CTCP and DCC answers are dropped until they have gone out");
}

void TServerForm::ForgetIdleFloodRecords()
{
    // A record idle longer than the window counts as a fresh one, so it can go: the table holds
    // only the nicks of the last few seconds however many nicks ever asked.
    const int64_t before = UnixTime() - std::max(Settings.CFMaxTime, 0);
    for (auto it = CTCPFloodTable.begin(); it != CTCPFloodTable.end();)
        it = it->second.LastTime < before ? CTCPFloodTable.erase(it) : std::next(it);
    FFloodSweepAt = std::max<size_t>(256, CTCPFloodTable.size() * 2);
}

bool TServerForm::CTCPFloodPasses(const std::string& nick, const std::string& address)
{
    static QElapsedTimer ticks = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const int maxFlood = Settings.CFMaxFlood;
    const int maxTime = Settings.CFMaxTime;
    // Without a limit there is nothing to count, and nothing is kept.
    if (maxFlood <= 0 || maxTime <= 0)
        return true;
    if (CTCPFloodTable.size() >= FFloodSweepAt)
        ForgetIdleFloodRecords();
    auto [it, created] = CTCPFloodTable.try_emplace(nick);
    TCTCPFloodRecord& r = it->second;
    if (created)
        r.Count = 1;
    const int64_t now = UnixTime();
    const bool recent = r.LastTime >= now - maxTime;
    if (r.Count >= maxFlood && recent) {
        if (r.Flagged)
            return false;
        if (FireEvent("ON CTCPFLOOD", "", "", address, nick)) {
            const size_t at = address.find('@');
            const std::string host = at == std::string::npos ? std::string() : address.substr(at + 1);
            Runner->ExecuteLine("", "/ignore *!*@" + host, false);
            Output.AddBmp(13, ColourOf(clError), "Ignoring CTCP flood from " + nick + " (" + address + ")");
            ShowSeparator();
        }
        r.Flagged = true;
        return false;
    }
    if (!recent) {
        r.Count = 1;
    } else {
        ++r.Count;
        r.Flagged = false;
    }
    r.LastTime = now;
    r.Tick = static_cast<uint32_t>(ticks.elapsed());
    return true;
}

void TServerForm::FSockCTCPRequest(std::string_view fromView, std::string_view addressView, std::string_view ctcp,
                                   std::string_view requestView)
{
    const std::string from(fromView), address(addressView), request(requestView);
    if (IsIgnored(from + "!" + address, Settings))
        return;
    if (Settings.CTCPFloodEnable && !CTCPFloodPasses(from, address))
        return;
    const std::string word = UpperAscii(ctcp);
    if (!FireEvent("ON CTCPREQUEST", word + " " + request, "", address, from))
        return;
    if (const auto& custom = SessionHooks().FireCustomCTCP; custom && !custom(*this, word, from, address, request))
        return;
    if (word == "ACTION")
        return;
    auto report = [&] { ShowCtcpLine(Format("[CTCP %s] %s (%s)", word, from, address)); };
    auto reply = [&](const std::string& text) { SendAutomatic(TXiRC::CTCPReplyLine(from, word, text)); };
    const TReplies& info = FSock->CTCPInfo;
    if (word == "VERSION") {
        reply(info.Version);
        report();
        return;
    }
    report();
    if (word == "FINGER")
        reply(info.Finger);
    else if (word == "USERINFO")
        reply(info.UserInfo);
    else if (word == "CLIENTINFO")
        reply(info.ClientInfo);
    else if (word == "PING" || word == "ERROR")
        reply(request);
    else if (word == "TIME")
        reply(FormatDateTime("ddd mmm d h:nn:ss yyyy", QDateTime::currentDateTime()));
}

void TServerForm::FSockCTCPReply(std::string_view fromView, std::string_view addressView, std::string_view ctcp,
                                 std::string_view replyView)
{
    const std::string word(ctcp);
    if (word == "DCC")
        return;
    const std::string from(fromView), address(addressView), reply(replyView);
    const std::string text = word + " " + reply;
    bool held = false;
    for (TChildForm* window : ChannelWindows()) {
        if (!window->NickList || !window->NickList->FindNick(StripNick(from)))
            continue;
        held = true;
        if (!FireEvent("ON CTCPREPLY", text, window->WindowName, address, from))
            return;
    }
    if (!held && !FireEvent("ON CTCPREPLY", text, "", address, from))
        return;
    std::string middle;
    std::string rest = reply;
    if (UpperAscii(word) == "PING") {
        std::string_view r = reply;
        const std::string_view first = GetToken(r, " ");
        if (const auto sent = WholeNumber(first)) {
            middle = std::to_string(UnixTime() - *sent) + " Second(s)";
            rest = std::string(r);
        }
    }
    ShowCtcpLine("[" + from + " " + word + " Reply]: " + middle + " " + rest);
}

TDCCChatForm* TServerForm::OpenChat(const std::string& nick, const std::string& address, uint32_t ip, int port)
{
    if (!FMainForm)
        return nullptr;
    auto* chat = FMainForm->OpenDCCChatWindow(this, nick);
    if (!chat)
        return nullptr;
    chat->OwnNick = MyNick();
    chat->SetWindowLabel(nick + " [" + address + "]");
    chat->Connect(std::to_string(ip), std::to_string(port));
    return chat;
}

void TServerForm::FSockDCC(std::string_view nickView, std::string_view addressView, std::string_view data)
{
    const std::string nick(nickView), address(addressView);
    const std::string from = nick + "!" + address;
    if (IsIgnored(from, Settings)) {
        FireEvent("ON IGNORE", std::string(data), "", address, nick);
        return;
    }
    const std::vector<std::string> words = DCCWords(data);
    auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::string type = word(0);
    auto refuse = [&](const std::string& text) {
        Output.AddBmp(13, ColourOf(clError), text);
        ShowSeparator();
    };

    const bool known = type == "CHAT" || type == "SEND" || type == "TSEND" || type == "RESUME" || type == "ACCEPT";
    // Offers and resume requests are requests like any CTCP: a burst of them is a flood.
    if (known && Settings.CTCPFloodEnable && !CTCPFloodPasses(nick, address))
        return;
    if (type == "CHAT" || type == "SEND" || type == "TSEND") {
        const auto ip = OfferAddress(word(2));
        const auto port = OfferPort(word(3));
        if (!ip || !port) {
            refuse("Ignoring DCC " + type + " from " + nick + " (" + address + "): " +
                   (!ip ? "invalid address \"" + Printable(word(2)) + "\"" : "invalid port \"" + Printable(word(3)) + "\""));
            return;
        }
        if (type == "CHAT") {
            if (FMainForm)
                FMainForm->NotifyUser(this, this, "dcc chat " + LowerAscii(nick), "DCC chat from " + nick,
                                      nick + " (" + address + ") asks for a DCC chat", "im");
            TDCCRequest request;
            request.Nick = nick;
            request.From = from;
            const TDialogs::TDCCAnswer answer =
                Settings.AutoAcceptChat ? TDialogs::daAccept : Dialogs().DCCChatRequest(request);
            if (answer == TDialogs::daIgnoreUser)
                Runner->ExecuteLine("", "/ignore " + GetHostMask(from, 2), false);
            else if (answer == TDialogs::daAccept)
                OpenChat(nick, address, *ip, *port);
            return;
        }
        AcceptFileOffer(nick, address, type == "TSEND", word(1), *ip, *port, word(4));
        return;
    }
    if (type == "RESUME") {
        const auto port = OfferPort(word(2));
        const auto position = WholeNumber(word(3)).value_or(0);
        TDCCEntry* entry = port ? DCCManager().FindWaitingSend(*port, nick) : nullptr;
        if (!entry)
            return;
        if (position >= entry->Size) {
            SendAutomatic("NOTICE " + nick + " :\x01" "ERRMSG Requested offset is past EOF.\x01");
            return;
        }
        entry->StartOffset = entry->Position = entry->Acknowledged = position;
        if (entry->File)
            entry->File->seek(position);
        SendAutomatic("PRIVMSG " + nick + " :\x01" "DCC ACCEPT file.ext " + word(2) + " " + std::to_string(position) + "\x01");
        return;
    }
    if (type == "ACCEPT") {
        if (word(1).empty()) {
            refuse("Ignoring DCC ACCEPT from " + nick + " (invalid)");
            Platform().Beep();
            return;
        }
        const auto port = OfferPort(word(2));
        const auto position = WholeNumber(word(3));
        TDCCEntry* entry = port ? DCCManager().FindWaitingReceive(*port, nick) : nullptr;
        if (!entry)
            return;
        if (!position || *position != entry->StartOffset) {
            SendAutomatic("NOTICE " + nick + " :\x01" "ERRMSG That's not the offset I requested.\x01");
            return;
        }
        if (DCCManager().Resume(entry) && Settings.GetHandler == 0)
            DCCManager().RequestShow();
        return;
    }
    refuse("DCC \"" + Printable(type) + "\" not supported");
    Platform().Beep();
}

void TServerForm::AcceptFileOffer(const std::string& nick, const std::string& address, bool fast,
                                  const std::string& offered, uint32_t ip, int port, const std::string& sizeText)
{
    const std::string from = nick + "!" + address;
    auto refuse = [&](const std::string& text) {
        Output.AddBmp(13, ColourOf(clError), text);
        ShowSeparator();
    };
    const std::string name = CleanOfferedName(offered);
    const std::string ext = NameExtension(name);
    if (!ext.empty() && LowerAscii(Settings.DCCIgnore).find(ext) != std::string::npos) {
        refuse(nick + " [" + address + "] attempted to send you a file marked as IGNORED: " + Printable(name));
        return;
    }
    std::string_view trimmed = sizeText;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\r'))
        trimmed.remove_suffix(1);
    const auto size = WholeNumber(trimmed);
    if (!size || *size > kMaxOfferSize) {
        refuse("Ignoring DCC " + std::string(fast ? "TSEND" : "SEND") + " of " + Printable(name) + " from " + nick + " (" +
               address + "): invalid size \"" + Printable(std::string(trimmed)) + "\"");
        return;
    }
    int active = 0;
    for (const auto& e : DCCManager().Entries())
        active += !e->Finished && SameTextAscii(e->Nick, nick);
    if (active >= kMaxActivePerNick) {
        refuse("Ignoring DCC SEND of " + Printable(name) + " from " + nick + ": too many transfers from " + nick);
        return;
    }

    // The download folder, or the nick's folder inside it (made when a file arrives).
    std::string folder = GetPath();
    if (Settings.UseNickFolder)
        folder += CleanOfferedName(SafeFileName(nick)) + "/";
    std::string path = folder + name;
    const int kind = fast ? TDCCEntry::dkTReceive : TDCCEntry::dkReceive;
    bool accepted = Settings.AutoAcceptFile;
    if (FMainForm)
        FMainForm->NotifyUser(this, this, "dcc send " + LowerAscii(nick), "DCC file from " + nick,
                              name + " (" + FormatByteSize(*size) + ")", "transfer");
    if (!accepted) {
        TDCCRequest request;
        request.Nick = nick;
        request.From = from;
        request.FileName = name;
        request.Size = *size;
        request.SavePath = path;
        request.ShowWarning = Settings.ShowWarning;
        const TDialogs::TDCCAnswer answer = Dialogs().DCCFileRequest(request);
        if (request.ShowWarning != Settings.ShowWarning) {
            Settings.ShowWarning = request.ShowWarning;
            TIniFile ini = IniOpen(ActiveProfile());
            ini.WriteBool("DCC", "ShowWarning", request.ShowWarning);
            IniCommit(ini);
        }
        if (answer == TDialogs::daIgnoreUser) {
            Runner->ExecuteLine("", "/ignore " + GetHostMask(from, 2), false);
            return;
        }
        if (answer != TDialogs::daAccept || request.SavePath.empty())
            return;
        path = request.SavePath;
        if (Settings.UseNickFolder) {
            const QFileInfo chosen(QString::fromStdString(path));
            const std::string sub = chosen.absolutePath().toStdString() + "/" + CleanOfferedName(SafeFileName(nick));
            QDir().mkpath(QString::fromStdString(sub));
            path = sub + "/" + chosen.fileName().toStdString();
        }
        folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString() + "/";
    } else if (!IsInsideFolder(folder, path)) {
        refuse("Ignoring DCC SEND of " + Printable(name) + " from " + nick + ": the name leads outside the download folder");
        return;
    }

    // A file of that name is continued when it is shorter, else the new one gets a free name.
    // Without asking, only a file this program left incomplete is continued: any other is the
    // user's own. A name a waiting transfer will write is taken too.
    const QFileInfo existing(QString::fromStdString(path));
    auto taken = [](const std::string& p) { return DCCManager().Claimed(p); };
    if (existing.exists() || existing.isSymLink() || taken(path)) {
        const int64_t have = existing.isFile() && !existing.isSymLink() && !taken(path) ? existing.size() : -1;
        bool resume = have > 0 && have < *size && (!accepted || LeftIncompleteByUs(path, *size));
        if (resume && !accepted) {
            const TDialogs::TAnswer choice =
                Dialogs().Ask("DCC File Request", "The file " + path + " already exists (" + FormatByteSize(have) +
                                                      "). Resume the transfer? (No saves it under a new name)", true);
            if (choice == TDialogs::mrCancel)
                return;
            resume = choice == TDialogs::mrYes;
        }
        if (resume) {
            DCCManager().PrepareResume(kind, ip, port, *size, have, this, nick, path);
            SendAutomatic("PRIVMSG " + nick + " :\x01" "DCC RESUME " + Quoted(offered.empty() ? name : offered) + " " +
                          std::to_string(port) + " " + std::to_string(have) + "\x01");
            return;
        }
        path = FreePath(folder, QFileInfo(QString::fromStdString(path)).fileName().toStdString(), taken);
        if (path.empty()) {
            refuse("Ignoring DCC SEND of " + Printable(name) + " from " + nick + ": no free file name");
            return;
        }
    }
    DCCManager().StartReceive(kind, ip, port, *size, 0, this, nick, path);
    if (Settings.GetHandler == 0)
        DCCManager().RequestShow();
}
