// CTCP requests and replies, the CTCP flood guard, and the DCC lines it lets through to the
// DCC floor (offers and resume requests).
#include "session/ServerForm.h"
#include "session/SessionHooks.h"

#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "settings/ColourScheme.h"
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
#include <QElapsedTimer>

namespace {

// The words of a DCC line: a word that begins with a double quote runs to the next one and
// loses its quotes (names with spaces).
std::vector<std::string> DCCWords(std::string_view data)
{
    // Scans left to right, skipping runs of spaces. A quoted word keeps its inner spaces and loses
    // its quotes, so `SEND "a b.txt" 1 2` gives the four words SEND, a b.txt, 1 and 2. An empty
    // pair of quotes still yields an empty word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < data.size()) {
        if (data[i] == ' ') {
            ++i;
            continue;
        }
        if (data[i] == '"') {
            // A quote that is never closed runs to the end of the line; i then lands one past the
            // end, which also ends the loop.
            const size_t close = data.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? data.size() : close;
            words.emplace_back(data.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // find gives npos for the last word, and min clamps it to the size so substr takes the
        // rest of the line.
        const size_t end = std::min(data.find(' ', i), data.size());
        words.emplace_back(data.substr(i, end - i));
        i = end;
    }
    return words;
}

} // namespace

// Each CTCP request, CTCP reply and DCC line the socket parses is forwarded as views to the member
// handler below; each handler copies what it keeps.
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

// With ActiveCTCP set and a window active, the line and a separator go to that window instead of
// the server window. An answer is also echoed where the request was typed.
void TServerForm::ShowCtcpLine(const std::string& text, bool answer)
{
    if (Settings.ActiveCTCP) {
        if (TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr) {
            active->Output.AddFg(ColourOf(clCtcp), text);
            active->Output.AddFg(ColourOf(clCtcp), "-");
            // Passing the active window as shownIn keeps an answer from being printed twice when
            // the request was typed there.
            if (answer)
                ShowInTypedWindow(9, ColourOf(clCtcp), text, active);
            return;
        }
    }
    Output.AddBmp(9, ColourOf(clCtcp), text);
    ShowSeparator();
    // The answer to a request the user typed: where the request was typed, too.
    if (answer)
        ShowInTypedWindow(9, ColourOf(clCtcp), text);
}

void TServerForm::SendAutomatic(const std::string& line)
{
    // Only a DroppedFirst result prints the error below; any other result returns without a word.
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
    // The next sweep waits until the table doubles, with a floor of 256. If 300 records survive,
    // the next sweep runs at 600, so sweeping stays cheap per request.
    FFloodSweepAt = std::max<size_t>(256, CTCPFloodTable.size() * 2);
}

bool TServerForm::CTCPFloodPasses(const std::string& nick, const std::string& address)
{
    // Started on the first call and shared by every server window; Tick holds the milliseconds
    // since then.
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
    // The table is swept only when it reaches FFloodSweepAt, so a flood of new nicks cannot grow
    // it without bound between the minute timer's sweeps.
    if (CTCPFloodTable.size() >= FFloodSweepAt)
        ForgetIdleFloodRecords();
    auto [it, created] = CTCPFloodTable.try_emplace(nick);
    TCTCPFloodRecord& r = it->second;
    if (created)
        r.Count = 1;
    const int64_t now = UnixTime();
    // Only accepted requests move LastTime, so the window is measured from the last request that
    // passed. With CFMaxFlood 3 and CFMaxTime 10, a nick idle for a while starts at Count 1 and
    // two more requests within ten seconds make 2 and 3. A fourth is refused, and all are refused
    // until ten seconds after the third, when Count restarts at 1.
    const bool recent = r.LastTime >= now - maxTime;
    if (r.Count >= maxFlood && recent) {
        // Once flagged, the rest of the burst is refused without firing the event or ignoring
        // again.
        if (r.Flagged)
            return false;
        // Unless a script halts ON CTCPFLOOD, the sender's host is ignored with a *!*@host mask
        // and the flood is reported here.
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
        // An accepted request clears the flag, so a later burst fires the flood event again.
        r.Flagged = false;
    }
    r.LastTime = now;
    r.Tick = static_cast<uint32_t>(ticks.elapsed());
    return true;
}

// The steps run in order: ignore list, bouncer playback, flood guard, ON CTCPREQUEST, then the
// custom hook. A halt at any step ends the request with no answer and no report.
void TServerForm::FSockCTCPRequest(std::string_view fromView, std::string_view addressView, std::string_view ctcp,
                                   std::string_view requestView)
{
    const std::string from(fromView), address(addressView), request(requestView);
    if (IsIgnored(from, address, Settings))
        return;
    // A request a bouncer plays back was asked long ago: shown, never answered.
    if (FSock->Playback()) {
        if (!SameTextAscii(ctcp, "ACTION"))
            ShowCtcpLine(Format("[CTCP %s] %s (%s)", UpperAscii(ctcp), from, address));
        return;
    }
    if (Settings.CTCPFloodEnable && !CTCPFloodPasses(from, address))
        return;
    const std::string word = UpperAscii(ctcp);
    // The event text is the upper-cased word followed by the request's arguments; a script halts
    // by making FireEvent return false.
    if (!FireEvent("ON CTCPREQUEST", word + " " + request, "", address, from))
        return;
    if (const auto& custom = SessionHooks().FireCustomCTCP; custom && !custom(*this, word, from, address, request))
        return;
    // ACTION passes the event and the hook but is neither reported nor answered here.
    if (word == "ACTION")
        return;
    auto report = [&] { ShowCtcpLine(Format("[CTCP %s] %s (%s)", word, from, address)); };
    auto reply = [&](const std::string& text) { SendAutomatic(TXiRC::CTCPReplyLine(from, word, text)); };
    const TReplies& info = FSock->CTCPInfo;
    // VERSION is answered before its report line; every other word is reported first.
    if (word == "VERSION") {
        reply(info.Version);
        report();
        return;
    }
    report();
    // Words not listed get a report but no answer. PING and ERROR echo the request's own text
    // back. TIME answers with local time as weekday, month name, day, time and year.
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
    // DCC replies are dropped before anything is copied.
    if (word == "DCC")
        return;
    const std::string from(fromView), address(addressView), reply(replyView);
    const std::string text = word + " " + reply;
    bool held = false;
    // ON CTCPREPLY fires once per channel window whose nick list holds the sender, with that
    // window as target, and the first halt ends it. A sender in none of our channels gets one
    // firing with no target.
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
    // A PING reply whose first token is a whole number is taken as the Unix time it was sent.
    // Reply "1000 x" at time 1003 shows "3 Second(s) x"; any other reply is shown whole.
    if (UpperAscii(word) == "PING") {
        std::string_view r = reply;
        const std::string_view first = GetToken(r, " ");
        if (const auto sent = WholeNumber(first)) {
            middle = std::to_string(UnixTime() - *sent) + " Second(s)";
            rest = std::string(r);
        }
    }
    // Marked as an answer, so the window where the request was typed shows it too.
    ShowCtcpLine("[" + from + " " + word + " Reply]: " + middle + " " + rest, true);
}

void TServerForm::FSockDCC(std::string_view nickView, std::string_view addressView, std::string_view data)
{
    const std::string nick(nickView), address(addressView);
    // An ignored sender's DCC line still reaches scripts through ON IGNORE.
    if (IsIgnored(nick, address, Settings)) {
        FireEvent("ON IGNORE", std::string(data), "", address, nick);
        return;
    }
    std::vector<std::string> words = DCCWords(data);
    // The type is the first word and is compared case-sensitively below. An empty line gives an
    // empty type, which falls to the unsupported error.
    const std::string type = words.empty() ? std::string() : words[0];
    if (FSock->Playback()) {
        // The offer of a played-back line is gone with its sender: no dialog, no connection.
        ShowCtcpLine(Format("[DCC %s] %s (%s), played back: not answered", PrintableName(type), nick, address));
        return;
    }
    // Only these five types go on, and only with a DCCRequest hook installed; everything else is
    // reported as unsupported with a beep.
    const bool known = type == "CHAT" || type == "SEND" || type == "TSEND" || type == "RESUME" || type == "ACCEPT";
    if (known && SessionHooks().DCCRequest) {
        // Offers and resume requests are requests like any CTCP: a burst of them is a flood.
        if (Settings.CTCPFloodEnable && !CTCPFloodPasses(nick, address))
            return;
        // The hook receives all the words, the type first, and takes the vector over.
        SessionHooks().DCCRequest(*this, nick, address, std::move(words));
        return;
    }
    ShowError("DCC \"" + PrintableName(type) + "\" not supported");
    Platform().Beep();
}
