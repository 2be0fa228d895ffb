// What servers with IRCv3 capabilities tell about others (away state, services accounts, new
// hosts) and the echo of lines sent by another client of ours. Each line is shown once, quietly:
// in the query window of that nick when one is open, else in the server window.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "session/ReplyWords.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

namespace {

// The address-list entry of a nick, made from the line's prefix when missing or refreshed.
TServerForm::TIALEntry& EntryOf(TServerForm& server, std::string_view nick, std::string_view address)
{
    server.StoreAddress(std::string(nick), std::string(address));
    return server.AddressList[LowerAscii(nick)];
}

// A line about a user: in its query window when one is open, else in the server window.
void ShowAboutUser(TServerForm& server, std::string_view nick, const std::string& text)
{
    TChildForm* query = server.ChildWindow(std::string(nick));
    TNimbalForm* window = query && query->Kind() == TChildForm::ckQuery ? static_cast<TNimbalForm*>(query) : &server;
    window->Output.AddBmp(12, ColourOf(clStatus), text);
}

} // namespace

void TServerForm::WireIrcv3()
{
    using V = std::string_view;
    FSock->OnAway = [this](V n, V a, V m) { FSockAway(n, a, m); };
    FSock->OnAccount = [this](V n, V a, V acc, bool join) { FSockAccount(n, a, acc, join); };
    FSock->OnChgHost = [this](V n, V a, V u, V h) { FSockChgHost(n, a, u, h); };
    FSock->OnOwnEcho = [this](V c, V d, V t) { FSockOwnEcho(c, d, t); };
}

void TServerForm::FSockAway(std::string_view nick, std::string_view address, std::string_view message)
{
    if (nick.empty())
        return FSockServerMsg("AWAY " + std::string(message));
    TIALEntry& entry = EntryOf(*this, nick, address);
    entry.Away = !message.empty();
    entry.AwayMessage = std::string(message);
    ShowAboutUser(*this, nick,
                  entry.Away ? std::string(nick) + " is away: " + std::string(message) : std::string(nick) + " is back");
}

void TServerForm::FSockAccount(std::string_view nick, std::string_view address, std::string_view account, bool fromJoin)
{
    if (nick.empty())
        return FSockServerMsg("ACCOUNT " + std::string(account));
    TIALEntry& entry = EntryOf(*this, nick, address);
    entry.Account = std::string(account);
    // The join itself was shown.
    if (fromJoin)
        return;
    ShowAboutUser(*this, nick,
                  account.empty() ? std::string(nick) + " logged out of their account"
                                  : std::string(nick) + " is logged in as " + std::string(account));
}

void TServerForm::FSockChgHost(std::string_view nick, std::string_view address, std::string_view user,
                               std::string_view host)
{
    if (nick.empty())
        return FSockServerMsg("CHGHOST " + std::string(user) + " " + std::string(host));
    (void)address;
    // The entry keeps its account and away state.
    const std::string changed = std::string(user) + "@" + std::string(host);
    StoreAddress(std::string(nick), changed);
    for (TChildForm* window : ChannelWindows())
        if (window->NickList)
            window->NickList->SetNickAddress(nick, changed);
    if (TChildForm* query = ChildWindow(std::string(nick)); query && query->Kind() == TChildForm::ckQuery)
        query->SetCaption(std::string(nick) + " [" + changed + "]");
    ShowAboutUser(*this, nick, std::string(nick) + " is now " + changed);
}

void TServerForm::FSockOwnEcho(std::string_view command, std::string_view dest, std::string_view content)
{
    const std::string target(dest), me = FSock->CurrentNick;
    if (SameTextAscii(command, "NOTICE")) {
        const std::string shown = "[" + target + "]: " + std::string(content);
        if (Settings.ActiveNotice)
            ShowInActiveWindow(ColourOf(clNotice), shown);
        else
            Output.AddFg(ColourOf(clNotice), shown);
        return;
    }
    // A channel we are not in gets no window; a nick gets its query window as for our own /msg.
    TNimbalForm* window = IsChannelName(target) ? LookupWindow(target, "", false) : TrafficWindow(target, "");
    if (!content.empty() && content.front() == '\x01') {
        std::string_view body = content.substr(1);
        if (!body.empty() && body.back() == '\x01')
            body.remove_suffix(1);
        if (body.substr(0, 7) == "ACTION " || body == "ACTION") {
            const std::string line = FormatText(
                TMessageFormat::ChannelAction, me,
                MarkLinks(body.substr(std::min<size_t>(7, body.size())), Settings.LinkHandler));
            if (window)
                window->Output.AddBmp(1, ColourOf(clAction), line);
            else
                ShowForMissing(target, 1, ColourOf(clAction), line);
        } else {
            // A request another client of ours sent: shown, never answered.
            Output.AddFg(ColourOf(clCtcp), "-> [" + target + "] " + std::string(body));
        }
        return;
    }
    const std::string line = Settings.HideOwnNick ? "> " + std::string(content) : "<" + me + "> " + std::string(content);
    if (window)
        window->Output.AddFg(ColourOf(clMyText), line);
    else
        ShowForMissing(target, 0, ColourOf(clMyText), line);
}

void TServerForm::TakeWhoReply(std::string_view data)
{
    std::string_view rest = data;
    const std::string_view channel = NextWord(rest);
    const std::string_view user = NextWord(rest);
    const std::string_view host = NextWord(rest);
    NextWord(rest); // server
    const std::string_view nick = NextWord(rest);
    const std::string_view flags = NextWord(rest);
    if (nick.empty() || user.empty() || host.empty() || flags.empty())
        return;
    TIALEntry& entry = EntryOf(*this, nick, std::string(user) + "@" + std::string(host));
    if (flags[0] == 'G' || flags[0] == 'H') {
        entry.Away = flags[0] == 'G';
        if (!entry.Away)
            entry.AwayMessage.clear();
    }
    // Only multi-prefix lists every status: a single one would make the others look lost.
    if (!FSock->HasCap("multi-prefix") || !IsChannelName(channel))
        return;
    TChildForm* window = ChildWindow(std::string(channel));
    if (!window || !window->NickList)
        return;
    std::string statuses;
    for (const char c : flags.substr(1))
        if (NickStatusOf(c))
            statuses += c;
    window->NickList->SetNickStatuses(nick, statuses, FSock->CurrentNick);
    window->SyncOwnStatus();
}

void TServerForm::CarryUserState(const std::string& from, const std::string& to)
{
    auto it = AddressList.find(LowerAscii(from));
    if (it == AddressList.end() || LowerAscii(from) == LowerAscii(to))
        return;
    const TIALEntry kept = it->second;
    StoreAddress(to, kept.Address);
    TIALEntry& entry = AddressList[LowerAscii(to)];
    entry.Account = kept.Account;
    entry.Away = kept.Away;
    entry.AwayMessage = kept.AwayMessage;
}
