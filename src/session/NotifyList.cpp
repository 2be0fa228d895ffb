#include "session/NotifyList.h"

#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<std::string>& set, std::string_view nick)
{
    return std::any_of(set.begin(), set.end(), [&](const std::string& n) { return SameTextAscii(n, nick); });
}

void Erase(std::vector<std::string>& set, std::string_view nick)
{
    set.erase(std::remove_if(set.begin(), set.end(), [&](const std::string& n) { return SameTextAscii(n, nick); }),
              set.end());
}

} // namespace

TNotifyList::TNotifyList(TServerForm* owner) : QObject(owner), FOwner(owner)
{
    FTimer.setInterval(30000);
    connect(&FTimer, &QTimer::timeout, this, &TNotifyList::Poll);
}

void TNotifyList::Load(const std::string& profile)
{
    if (FLoaded) {
        SetPolling(false);
        FOwner->NotifyList.clear();
    }
    auto ini = IniCached(profile);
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
    FOnline.clear();
    FCollected.clear();
    FReplies = 0;
    FLinesSent = 0;
    for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
        entry.Online = false;
}

void TNotifyList::Restart()
{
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
    std::vector<std::string> lines;
    std::string joined;
    for (const std::string& nick : nicks) {
        if (!joined.empty())
            joined += ' ';
        joined += nick;
    }
    if (joined.empty())
        return lines;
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
    FLinesSent = 0;
    if (FOwner->ConnState() == 0) {
        SetPolling(false);
        return;
    }
    std::vector<std::string> nicks;
    for (const auto& entry : FOwner->NotifyList)
        nicks.push_back(entry.Nick);
    const std::vector<std::string> lines = IsonLines(nicks);
    for (const std::string& line : lines)
        FOwner->FSock->SendLine(line, true);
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
        if (!word.empty() && Watched(word) && !Contains(FCollected, word))
            FCollected.emplace_back(word);
    }
    // With no poll waiting (an empty list, or a poll lost to a disconnection) there is
    // nothing to compare with.
    if (FLinesSent == 0) {
        FCollected.clear();
        FReplies = 0;
        return;
    }
    if (++FReplies >= FLinesSent) {
        FReplies = 0;
        Compare();
    }
}

void TNotifyList::Report(const std::string& text)
{
    TMainForm* main = FOwner->MainForm();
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

void TNotifyList::Compare()
{
    const std::vector<std::string> before = FOnline;
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        if (Contains(FCollected, *it))
            continue;
        const std::string nick = *it;
        Erase(FOnline, nick);
        // A nick taken off the list while online just stops being watched.
        if (!Watched(nick))
            continue;
        Report(nick + " has left IRC");
        FOwner->FireEvent("ON NOTIFYOFF", "", "", "", nick);
    }
    for (auto it = FCollected.rbegin(); it != FCollected.rend(); ++it) {
        if (Contains(before, *it))
            continue;
        const std::string nick = *it;
        FOnline.push_back(nick);
        Report(nick + " is on IRC");
        FOwner->FireEvent("ON NOTIFY", "", "", "", nick);
    }
    FCollected.clear();
    for (TServerForm::TNotifyNick& entry : FOwner->NotifyList)
        entry.Online = Contains(FOnline, entry.Nick);
    if (FOnline.empty() && ReportEmpty)
        FOwner->Output.AddBmp(14, ColourOf(clNotify), "No one on your notify list is on IRC");
    ReportEmpty = false;
}
