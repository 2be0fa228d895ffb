/*
 * Tracks which nicks of the owner's notify list are on IRC, in two ways. When the server's
 * ISUPPORT has MONITOR, SyncMonitor asks it to watch the nicks that fit, and 730/731 replies
 * report them as they come and go. Every other nick is polled on a timer with ISON lines;
 * HandleIsonReply gathers the answers in FCollected, and once every line sent has been answered,
 * Compare checks them against FOnline and reports arrivals and departures. FLinesSent and FReplies
 * pair the replies with the poll, and ForgetOnline must clear the per-connection state when a new
 * connection starts. A 734 moves nicks the server refuses back to ISON.
 */
#include "session/NotifyList.h"

#include "irc/LineTokenizer.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "windows/WindowHost.h"

#include <algorithm>
#include <charconv>

namespace {

bool Contains(const std::vector<std::string>& set, std::string_view nick)
{
    // Nicks are compared case-insensitively in ASCII.
    return std::any_of(set.begin(), set.end(), [&](const std::string& n) { return SameTextAscii(n, nick); });
}

void Erase(std::vector<std::string>& set, std::string_view nick)
{
    // Removes every case-insensitive match, not just the first.
    set.erase(std::remove_if(set.begin(), set.end(), [&](const std::string& n) { return SameTextAscii(n, nick); }),
              set.end());
}

// Nicks that fit a MONITOR line as one target; others are asked about with ISON.
bool Monitorable(std::string_view nick)
{
    // A comma or space would split the nick into several MONITOR targets; "bob,x" is asked about
    // with ISON.
    return !nick.empty() && nick.size() <= 400 && nick.find_first_of(", ") == std::string_view::npos;
}

// Calls each for every comma-separated item.
template <typename F>
void ForEachItem(std::string_view list, F each)
{
    for (size_t start = 0; start < list.size();) {
        // "a,,b," gives "a" and "b": empty items between commas are skipped.
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            each(list.substr(start, comma - start));
        start = comma + 1;
    }
}

} // namespace

TNotifyList::TNotifyList(TServerForm* owner) : QObject(owner), FOwner(owner)
{
    // 30 s is used until Load reads the profile's interval.
    FTimer.setInterval(30000);
    connect(&FTimer, &QTimer::timeout, this, &TNotifyList::Poll);
}

void TNotifyList::Load(const std::string& profile)
{
    // A reload stops polling and empties the list; Load does not start polling again.
    if (FLoaded) {
        SetPolling(false);
        FOwner->NotifyList.clear();
    }
    auto ini = IniCached(profile);
    // Nicks are read only when notify is enabled, and case-insensitive duplicates are skipped.
    if (ini->ReadBool("Notify", "Enabled", false))
        for (const std::string& nick : ini->ReadList("Notify"))
            if (!nick.empty() && !Watched(nick))
                FOwner->NotifyList.push_back({nick, false});
    SetInterval(ini->ReadInteger("Notify", "Interval", 30));
    FLoaded = true;
}

void TNotifyList::SetPolling(bool on)
{
    FPolling = on;
    if (!on) {
        FTimer.stop();
        return;
    }
    // Switching on polls at once, then on each timer tick.
    FTimer.start();
    Poll();
}

void TNotifyList::SetInterval(int seconds)
{
    // A zero or negative interval from a hand-edited profile would poll without pause.
    FTimer.setInterval(std::max(seconds, 1) * 1000);
}

void TNotifyList::ForgetOnline()
{
    // Nothing is reported as leaving; the Online flags are only reset.
    FOnline.clear();
    FCollected.clear();
    FReplies = 0;
    FLinesSent = 0;
    // A new connection starts with an empty monitor list on the server.
    FMonitored.clear();
    FMonitorPending.clear();
    FMonitorFull = false;
    for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
        entry.Online = false;
}

void TNotifyList::Restart()
{
    // Clearing FMonitorFull lets refused nicks be offered to MONITOR again, and the stop and start
    // polls at once.
    FMonitorFull = false;
    SetPolling(false);
    SetPolling(true);
}

bool TNotifyList::Watched(std::string_view nick) const
{
    const auto& list = FOwner->NotifyList;
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return SameTextAscii(e.Nick, nick); });
}

std::vector<std::string> TNotifyList::IsonLines(const std::vector<std::string>& nicks)
{
    // The nicks are joined with single spaces, and an empty list gives no lines.
    std::vector<std::string> lines;
    std::string joined;
    for (const std::string& nick : nicks) {
        if (!joined.empty())
            joined += ' ';
        joined += nick;
    }
    if (joined.empty())
        return lines;
    // The cut keeps each line to "ISON " plus at most 500 characters. With a space at index 450 of
    // a 600-character text, the first line carries 451 characters and 149 stay for the next round.
    while (joined.size() > 500) {
        // Cut after the last space before the 500th character; a single nick longer than
        // that is cut at 500 so every line stays within the limit.
        size_t cut = joined.rfind(' ', 498);
        cut = cut == std::string::npos ? 500 : cut + 1;
        lines.push_back("ISON " + joined.substr(0, cut));
        joined.erase(0, cut);
    }
    lines.push_back("ISON " + joined);
    return lines;
}

void TNotifyList::Poll()
{
    // Reset before anything else, so a poll that sends nothing leaves no replies expected; a
    // ConnState of 0 also stops the timer.
    FLinesSent = 0;
    if (FOwner->ConnState() == 0) {
        SetPolling(false);
        return;
    }
    // Nicks the server monitors are left out of ISON.
    if (MonitorLimit() >= 0)
        SyncMonitor();
    std::vector<std::string> nicks;
    for (const auto& entry : FOwner->NotifyList)
        if (!Contains(FMonitored, entry.Nick))
            nicks.push_back(entry.Nick);
    const std::vector<std::string> lines = IsonLines(nicks);
    for (const std::string& line : lines)
        FOwner->FSock->SendLine(line, true);
    // The number of ISON replies to wait for before Compare.
    FLinesSent = int(lines.size());
}

void TNotifyList::HandleIsonReply(std::string_view text)
{
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);
    // While manual ISONs are pending, a non-empty reply is printed as it is and is not counted
    // toward the poll.
    if (PendingManual > 0 && !trimmed.empty()) {
        FOwner->Output.AddBmp(14, ColourOf(clNotify), std::string(trimmed) + " is on IRC");
        --PendingManual;
        return;
    }
    // Only nicks we asked about count: a reply naming others changes nothing.
    while (!trimmed.empty()) {
        const size_t space = trimmed.find(' ');
        const std::string_view word = trimmed.substr(0, space);
        trimmed.remove_prefix(space == std::string_view::npos ? trimmed.size() : space + 1);
        // Only watched nicks that are not monitored and not already collected are kept.
        if (!word.empty() && Watched(word) && !Contains(FMonitored, word) && !Contains(FCollected, word))
            FCollected.emplace_back(word);
    }
    // With no poll waiting (an empty list, or a poll lost to a disconnection) there is
    // nothing to compare with.
    if (FLinesSent == 0) {
        FCollected.clear();
        FReplies = 0;
        return;
    }
    // With three lines sent, Compare runs on the third reply.
    if (++FReplies >= FLinesSent) {
        FReplies = 0;
        Compare();
    }
}

void TNotifyList::Report(const std::string& text)
{
    // Alerts when the application is inactive. The text goes to the active channel, query or DCC
    // chat window if NotifyUseActiveWin is set, else to the server window.
    TWindowHost* main = FOwner->MainForm();
    if (main && !main->ApplicationActive)
        main->Alert(true);
    TNimbalForm* window = FOwner;
    if (FOwner->Settings.NotifyUseActiveWin && main)
        if (TNimbalForm* active = main->ActiveWindow())
            if (active->TabKind() == TNimbalForm::tkChannel || active->TabKind() == TNimbalForm::tkQuery ||
                active->TabKind() == TNimbalForm::tkDCCChat)
                window = active;
    window->Output.AddBmp(14, ColourOf(clNotify), text);
}

void TNotifyList::Arrived(const std::string& nick)
{
    FOnline.push_back(nick);
    Report(nick + " is on IRC");
    FOwner->FireEvent("ON NOTIFY", "", "", "", nick);
}

void TNotifyList::Left(const std::string& nick)
{
    Erase(FOnline, nick);
    Report(nick + " has left IRC");
    FOwner->FireEvent("ON NOTIFYOFF", "", "", "", nick);
}

void TNotifyList::EndFirstReport()
{
    // The Online flags follow FOnline; the "no one" line appears only while ReportEmpty is set,
    // and only once.
    for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
        entry.Online = Contains(FOnline, entry.Nick);
    if (FOnline.empty() && ReportEmpty)
        FOwner->Output.AddBmp(14, ColourOf(clNotify), "No one on your notify list is on IRC");
    ReportEmpty = false;
}

void TNotifyList::Compare()
{
    // A copy is walked because Left and Erase change FOnline. An online nick missing from the ISON
    // answers and not monitored has left; one no longer on the list is dropped quietly.
    const std::vector<std::string> before = FOnline;
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        // Nicks the server watches for us come and go by its own reports.
        if (Contains(FCollected, *it) || Contains(FMonitored, *it))
            continue;
        const std::string nick = *it;
        // A nick taken off the list while online just stops being watched.
        if (Watched(nick))
            Left(nick);
        else
            Erase(FOnline, nick);
    }
    // Collected nicks that were not online before have arrived.
    for (auto it = FCollected.rbegin(); it != FCollected.rend(); ++it)
        if (!Contains(before, *it))
            Arrived(*it);
    FCollected.clear();
    // The first-report step waits until every newly monitored nick has been answered; until then
    // only the flags are updated.
    if (FMonitorPending.empty())
        EndFirstReport();
    else
        for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
            entry.Online = Contains(FOnline, entry.Nick);
}

// ---- MONITOR -------------------------------------------------------------------------------

int TNotifyList::MonitorLimit() const
{
    // Returns -1 without a MONITOR token, 0 when its value is not a whole positive number (empty
    // or "abc"), else the number: "100" gives 100. SyncMonitor treats 0 as no limit.
    const std::string* value = FOwner->FSock->ISupport("MONITOR");
    if (!value)
        return -1;
    int limit = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), limit);
    return ec == std::errc() && end == value->data() + value->size() && limit > 0 ? limit : 0;
}

std::vector<std::string> TNotifyList::MonitorLines(char sign, const std::vector<std::string>& nicks)
{
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& nick : nicks) {
        // A nick that would push the line past 510 characters starts a new "MONITOR <sign> " line;
        // items are joined with commas.
        if (!line.empty() && line.size() + 1 + nick.size() > 510) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (line.empty())
            line.append("MONITOR ").append(1, sign).append(" ").append(nick);
        else
            line.append(",").append(nick);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

void TNotifyList::SyncMonitor()
{
    // Nicks taken off the list leave all three sets and are sent as MONITOR -.
    std::vector<std::string> gone;
    for (const std::string& nick : FMonitored)
        if (!Watched(nick))
            gone.push_back(nick);
    for (const std::string& nick : gone) {
        Erase(FMonitored, nick);
        Erase(FMonitorPending, nick);
        Erase(FOnline, nick);
    }
    std::vector<std::string> added;
    const size_t limit = size_t(MonitorLimit());
    // After a 734, nothing new is offered until Restart. Added nicks stay pending until a 730 or
    // 731 names them.
    if (!FMonitorFull)
        for (const auto& entry : FOwner->NotifyList) {
            if (limit > 0 && FMonitored.size() >= limit)
                break;
            if (!Monitorable(entry.Nick) || Contains(FMonitored, entry.Nick))
                continue;
            FMonitored.push_back(entry.Nick);
            FMonitorPending.push_back(entry.Nick);
            added.push_back(entry.Nick);
        }
    // Removals go first, freeing room under the server's limit before additions.
    for (const std::string& line : MonitorLines('-', gone))
        FOwner->FSock->SendLine(line, true);
    for (const std::string& line : MonitorLines('+', added))
        FOwner->FSock->SendLine(line, true);
}

bool TNotifyList::HandleMonitorReply(int numeric, std::string_view content)
{
    TLineTokenizer params(content);
    // 730 lists online nicks as "nick!user@host", 731 offline ones; the nick is the text before
    // '!'.
    if (numeric == 730 || numeric == 731) {
        // "nick!user@host,nick2!user@host" online, "nick,nick2" offline.
        bool taken = false;
        ForEachItem(StripColon(params.Rest()), [&](std::string_view item) {
            const std::string nick(item.substr(0, item.find('!')));
            // Nicks not on the list are ignored; taken is true only if an item named a watched
            // nick.
            if (!Watched(nick))
                return;
            taken = true;
            Erase(FMonitorPending, nick);
            // With notify switched off (SET NOTIFY OFF) the server still reports: kept, not told.
            if (numeric == 730 && !Contains(FOnline, nick)) {
                if (FPolling)
                    Arrived(nick);
                else
                    FOnline.push_back(nick);
            } else if (numeric == 731 && Contains(FOnline, nick)) {
                if (FPolling)
                    Left(nick);
                else
                    Erase(FOnline, nick);
            }
        });
        // The first report ends here only when no MONITOR answer is pending and the last poll sent
        // no ISON lines; otherwise Compare ends it.
        if (FMonitorPending.empty() && FLinesSent == 0)
            EndFirstReport();
        else
            for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
                entry.Online = Contains(FOnline, entry.Nick);
        return taken;
    }
    if (numeric != 734)
        return false; // the list and its end, asked for by the user: shown as they come
    // "limit nick,nick :Monitor list is full": those nicks are asked about with ISON instead.
    const std::string_view limit = params.NextToken();
    // The refused nicks leave FMonitored, so the next poll includes them in ISON.
    const std::string_view refused = params.NextToken();
    std::string names;
    ForEachItem(refused, [&](std::string_view nick) {
        if (!Contains(FMonitored, nick))
            return;
        Erase(FMonitored, nick);
        Erase(FMonitorPending, nick);
        names.append(names.empty() ? "" : ", ").append(nick);
    });
    // A 734 that names none of our monitored nicks returns false, with no message.
    if (names.empty())
        return false;
    FMonitorFull = true;
    FOwner->Output.AddBmp(14, ColourOf(clNotify),
                          "The server watches at most " + std::string(limit) +
                              " nicks for the notify list; asking about " + names + " at intervals instead");
    // Polls at once, so the refused nicks are asked about without waiting for the timer.
    if (FPolling)
        Poll();
    return true;
}
