// Numeric replies (errors, information lines, the others) and the generic path for every
// event no specific handler takes yet: such lines are shown in the server window as readable
// text, so nothing the server sends goes unseen.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "session/ListWindows.h"
#include "session/NotifyList.h"
#include "session/ReplyWords.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"
#include "text/DateTimeFormat.h"
#include "text/Masks.h"
#include "text/TextMarkup.h"
#include "windows/WindowHost.h"

#include <algorithm>
#include <charconv>

namespace {

// The numeric as servers write it (three digits), then its parameters.
std::string NumericText(int numeric, std::string_view content)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, numeric).ptr;
    std::string text(digits, end);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    const std::string params = ReadableParams(content);
    if (!params.empty())
        text.append(" ").append(params);
    return text;
}

// "c" of a Unix time, sent as a middle or a last parameter; a time that is no whole number is
// shown as it came.
std::string TimeText(std::string_view seconds)
{
    seconds = StripColon(seconds);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || ec != std::errc() || end != seconds.data() + seconds.size())
        return std::string(seconds);
    return UnixTimeToStr("c", value);
}

std::string Sender(std::string_view nick, std::string_view address)
{
    std::string text(nick);
    if (!address.empty() && address != nick)
        text.append(" (").append(address).append(")");
    return text;
}

} // namespace

void TServerForm::WireUnhandled()
{
    using V = std::string_view;
    FSock->OnError = [this](int n, V text) { FSockError(n, text); };
    FSock->OnInfo = [this](V text) { FSockInfo(text); };
    // Only where nothing more specific is installed.
    if (!FSock->OnCTCPRequest)
        FSock->OnCTCPRequest = [this](V nick, V address, V word, V request) {
            std::string text = "CTCP " + std::string(word) + " from " + Sender(nick, address);
            if (!request.empty())
                text.append(": ").append(request);
            ShowUnhandled(9, clCtcp, text);
        };
    if (!FSock->OnCTCPReply)
        FSock->OnCTCPReply = [this](V nick, V address, V word, V reply) {
            ShowUnhandled(9, clCtcp,
                          "CTCP " + std::string(word) + " reply from " + Sender(nick, address) + ": " + std::string(reply));
        };
    if (!FSock->OnDCC)
        FSock->OnDCC = [this](V nick, V address, V data) {
            ShowUnhandled(10, clDCC, "DCC " + std::string(data) + " from " + Sender(nick, address));
        };
}

void TServerForm::ShowUnhandled(int glyph, TColourSlot slot, const std::string& text)
{
    Output.AddBmp(glyph, ColourOf(slot), text);
}

void TServerForm::FSockInfo(std::string_view info)
{
    std::string text = ReadableParams(info);
    if (Settings.HighlightEnabled)
        text = HighlightText(text, false, false, Settings);
    Output.AddFg(ColourOf(clOutputFg), text);
}

void TServerForm::FSockError(int errorNumber, std::string_view errorMsg)
{
    UserhostFailed(errorMsg);
    // An error in the middle of a channel listing ends it (no end-of-list will come).
    AbandonListing();
    const std::string text = ReadableParams(errorMsg);
    // The server does not know our IRCX probe: nothing to tell the user.
    if (text.find("ISIRCX") != std::string::npos) {
        IRCXMode = false;
        return;
    }
    // Users' masks see the reply as the server wrote it, one leading colon off ("nick :No such
    // nick/channel"); the window shows it as a reader expects.
    if (!FireEvent("ON ERROR", std::string(StripColon(errorMsg)), "", "", ""))
        return;
    if (!Settings.HideErrors) {
        TNimbalForm* shownIn = this;
        if (Settings.ActiveErrors) {
            ShowInActiveWindow(ColourOf(clError), text);
            shownIn = FMainForm ? FMainForm->ActiveWindow() : nullptr;
        } else {
            Output.AddBmp(13, ColourOf(clError), text);
        }
        // Most errors answer what the user typed ("No such nick", "Unknown command").
        ShowInTypedWindow(13, ColourOf(clError), text, shownIn);
    }
    // No message of the day ends it as its last line would.
    if (errorNumber == 422)
        FSockMOTDEnd("");
}

void TServerForm::FSockNumeric(int numeric, std::string_view content, std::string_view nick,
                               std::string_view address)
{
    // "Try again later" answers a request as an error does.
    if (numeric == 263)
        UserhostFailed(content);
    // The number in decimal, unpadded ("5 ..." not "005 ..."), and the reply as the server wrote
    // it after our nick ("301 zed :gone fishing"), as users' masks name them.
    if (!FireEvent("ON NUMERIC", std::to_string(numeric) + " " + std::string(content), "", std::string(address),
                   std::string(nick)))
        return;
    const std::string bare(StripColon(content));
    switch (numeric) {
    case 221:
        ShowStatus("User mode is " + bare);
        return;
    case 254: {
        // The channel total for the list's progress bar; the line itself came as information.
        const std::string_view first = content.substr(0, content.find(' '));
        int count = 0;
        const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), count);
        ChannelCount = ec == std::errc() && end == first.data() + first.size() ? count : 0;
        return;
    }
    case 263:
        // The server will not list now: the button is free again.
        Output.AddBmp(16, ColourOf(clIRCX), bare);
        if (!ListIdle || !ListEnabled) {
            ListIdle = true;
            Q_EMIT ListingChanged(false);
            if (FMainForm)
                FMainForm->SetProgress(0, 0);
        }
        ListEnabled = true;
        Q_EMIT ButtonsChanged();
        return;
    case 271: {
        std::string_view rest = content;
        const std::string_view first = NextWord(rest);
        ShowStatus("SILENCE [" + std::string(first) + "]: " + std::string(rest));
        return;
    }
    case 272:
        ShowStatus("End of SILENCE list");
        ShowSeparator();
        return;
    case 296:
        Output.AddBmp(5, ColourOf(clNotice), "Password accepted");
        ShowSeparator();
        return;
    case 301: {
        const size_t split = content.find(" :");
        const std::string away(content.substr(0, split));
        const std::string message = split == std::string_view::npos ? std::string() : std::string(content.substr(split + 2));
        ShowStatus("\x02" + away + "\x02 is away (" + message + ")");
        return;
    }
    case 302:
        // A reply nobody here waited for is shown as it came.
        if (!StoreUserhostReply(content))
            ShowUnhandled(12, clStatus, NumericText(numeric, content));
        return;
    case 303:
        if (Notify && Notify->Loaded())
            Notify->HandleIsonReply(content);
        if (FMainForm)
            FMainForm->RefreshNotifyTree(this);
        return;
    case 305:
    case 306:
        ShowStatus(bare);
        return;
    case 311:
        ShowWhoisUser(content);
        return;
    case 315:
        if (Settings.ActiveWho) {
            ShowInActiveWindow(ColourOf(clStatus), ReadableParams(content));
            if (TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr)
                active->Output.AddFg(ColourOf(clOutputFg), "-");
        } else {
            ShowStatus(ReadableParams(content));
            ShowSeparator();
        }
        return;
    case 318: {
        std::string_view rest = content;
        NextWord(rest);
        ShowWhoisLine(std::string(StripColon(rest)), true);
        return;
    }
    case 329: {
        std::string_view rest = content;
        const std::string channel(NextWord(rest));
        WindowOrSelf(channel)->Output.AddBmp(5, ColourOf(clMode), channel + " created " + TimeText(rest));
        return;
    }
    case 330: {
        std::string_view rest = content;
        const std::string who(NextWord(rest));
        const std::string account(NextWord(rest));
        ShowWhoisLine("\x02" + who + "\x02 is logged in as \"" + account + "\"", false);
        return;
    }
    case 341: {
        std::string_view rest = content;
        const std::string invited(NextWord(rest));
        const std::string channel(StripColon(rest));
        WindowOrSelf(channel)->Output.AddBmp(12, ColourOf(clJoin), invited + " has been invited to " + channel);
        return;
    }
    case 346:
    case 348:
    case 367:
        ShowListEntry(numeric, content);
        return;
    case 347:
    case 349:
    case 368:
        ShowListEnd(numeric, content);
        return;
    case 364:
        if (LinksWindow().Collecting() && LinksWindow().Server() == this) {
            LinksWindow().Receive(content);
            return;
        }
        ShowUnhandled(12, clStatus, NumericText(numeric, content));
        return;
    case 365:
        if (LinksWindow().Collecting() && LinksWindow().Server() == this) {
            LinksWindow().ShowCollected();
            // Nobody to show the window to: the links are shown here.
            if (!LinksWindow().ViewAttached())
                for (const auto& row : LinksWindow().Rows())
                    ShowStatus(row[0] + " " + row[1] + " " + row[2] + " " + row[3]);
        }
        ShowStatus("End of links");
        ShowSeparator();
        return;
    case 438:
        FSockError(438, content);
        return;
    case 730: // MONITOR: online, offline, the list, its end, full
    case 731:
    case 732:
    case 733:
    case 734:
        if (!Notify || !Notify->HandleMonitorReply(numeric, content))
            ShowUnhandled(12, clStatus, NumericText(numeric, content));
        if (FMainForm && numeric != 732 && numeric != 733)
            FMainForm->RefreshNotifyTree(this);
        return;
    default:
        ShowUnhandled(12, clStatus, NumericText(numeric, content));
        return;
    }
}

TNimbalForm* TServerForm::WindowOrSelf(const std::string& name)
{
    TNimbalForm* window = LookupWindow(name, "", false);
    return window ? window : this;
}

void TServerForm::ShowWhoisLine(const std::string& text, bool separator)
{
    if (Settings.ActiveWhois) {
        ShowInActiveWindow(ColourOf(clStatus), text);
        if (separator)
            if (TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr)
                active->Output.AddFg(ColourOf(clOutputFg), "-");
        return;
    }
    ShowStatus(text);
    if (separator)
        ShowSeparator();
}

void TServerForm::ShowWhoisUser(std::string_view content)
{
    // nick user host * :full name
    std::string_view rest = content;
    const std::string who(NextWord(rest));
    const std::string user(NextWord(rest));
    const std::string host(NextWord(rest));
    const std::string fourth(NextWord(rest));
    ShowWhoisLine("\x02" + who + "\x02 (" + user + "@" + host + ") " + CountryOfHost(host) + " " + fourth, false);
    ShowWhoisLine("\x02" + who + "\x02 \"" + std::string(StripColon(rest)) + "\"", false);
}

void TServerForm::ShowListEntry(int numeric, std::string_view content)
{
    std::string_view rest = content;
    const std::string channel(NextWord(rest));
    ListEmpty = false;
    // Lists of channels without a window of ours still show up here.
    TNimbalForm* window = WindowOrSelf(channel);
    const std::string prefix = window == this ? channel + " " : std::string();
    if (numeric == 346) {
        window->Output.AddBmp(7, ColourOf(clMode), prefix + std::string(rest));
        return;
    }
    const std::string mask(NextWord(rest));
    std::string setter;
    std::string date;
    if (!rest.empty() && rest.front() == ':') {
        date = std::string(StripColon(rest));
    } else {
        setter = std::string(NextWord(rest));
        date = (numeric == 348 ? "Added " : "Banned on ") + TimeText(NextWord(rest));
    }
    if (numeric == 348) {
        window->Output.AddBmp(7, ColourOf(clMode), prefix + (!setter.empty() && !date.empty()
                                                                 ? mask + " by " + setter + " on " + date
                                                                 : mask));
        return;
    }
    if (window == this || !BanList().ViewAttached()) {
        // No ban list window to fill (no channel window, or no display): the entry is shown.
        window->Output.AddBmp(7, ColourOf(clMode),
                              prefix + mask + (setter.empty() ? std::string() : " by " + setter) + " (" + date + ")");
        return;
    }
    BanList().AddEntry(this, channel, mask, setter, date);
}

void TServerForm::ShowListEnd(int numeric, std::string_view content)
{
    std::string_view rest = content;
    const std::string channel(NextWord(rest));
    TNimbalForm* window = WindowOrSelf(channel);
    std::string text;
    switch (numeric) {
    case 347: text = ListEmpty ? "Invite list for " + channel + " is empty" : ReadableParams(content); break;
    case 349: text = ListEmpty ? "Exception List for " + channel + " is empty" : "End of Exception List"; break;
    default:
        text = ListEmpty ? "Banlist for " + channel + " is empty" : "End of banlist";
        if (BanList().Server() == this && BanList().Channel() == channel)
            BanList().EndOfList();
        break;
    }
    window->Output.AddBmp(7, ColourOf(clMode), text);
    ListEmpty = true;
}

bool TServerForm::UserhostFailed(std::string_view content)
{
    std::string_view rest = content;
    if (PendingUserhost.empty() || !SameTextAscii(NextWord(rest), "USERHOST"))
        return false;
    // The request it answers is the oldest one; a lookup waiting for it ends with nothing.
    const TPendingUserhost failed = PendingUserhost.front();
    PendingUserhost.erase(PendingUserhost.begin());
    if (!failed.Nick.empty() && !AddressList.count(LowerAscii(failed.Nick)))
        StoreAddress(failed.Nick, "");
    return true;
}

bool TServerForm::StoreUserhostReply(std::string_view content)
{
    ExpireUserhosts();
    if (PendingUserhost.empty())
        return false;
    std::string_view text = StripColon(content);
    // The user's own USERHOST: its reply is shown.
    if (PendingUserhost.front().Nick.empty()) {
        PendingUserhost.erase(PendingUserhost.begin());
        ShowStatus(std::string(text));
        ShowSeparator();
        return true;
    }
    // No such nick: the waiting lookup ends with nothing.
    if (text.empty()) {
        StoreAddress(PendingUserhost.front().Nick, "");
        PendingUserhost.erase(PendingUserhost.begin());
        return true;
    }
    bool stored = false;
    // "nick[*]=+user@host nick2=-user@host ...": every pair a lookup waits for is taken.
    while (!text.empty()) {
        std::string_view reply = NextWord(text);
        const size_t eq = reply.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string nick(reply.substr(0, eq));
        if (!nick.empty() && nick.back() == '*')
            nick.pop_back();
        std::string_view address = reply.substr(eq + 1);
        if (!address.empty() && (address.front() == '+' || address.front() == '-'))
            address.remove_prefix(1);
        auto pending = std::find_if(PendingUserhost.begin(), PendingUserhost.end(),
                                    [upper = UpperAscii(nick)](const TPendingUserhost& p) { return p.Nick == upper; });
        if (pending == PendingUserhost.end())
            continue;
        PendingUserhost.erase(pending);
        StoreAddress(nick, std::string(address));
        stored = true;
    }
    return stored;
}
