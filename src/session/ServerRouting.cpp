// Where received messages go: private and channel messages, notices, actions, invitations,
// kills, WALLOPS, ping traffic, WHO and WHOIS lines and the echo of our own WHISPER lines.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "session/SessionHooks.h"
#include "session/SoundRequests.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "text/DelphiFormat.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/WindowHost.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>

namespace {

// The highlighting every received text passes through when it is switched on; a message or
// action (not a notice) naming our nick is highlighted too.
std::string Highlighted(const TSettings& settings, std::string_view text, std::string_view ourNick = {})
{
    // With highlighting switched off the received text comes back unchanged, so callers can
    // compare the result with the input.
    if (!settings.HighlightEnabled)
        return std::string(text);
    return HighlightText(text, false, false, settings, ourNick);
}

// A channel line the user wants to hear about: a highlight word matched (the highlighted text
// differs from the received one), or it names the user's nick as a word of its own.
bool CallsForUs(std::string_view content, std::string_view highlighted, std::string_view nick)
{
    // Only the lengths are compared, so any highlight that changed the length counts as a match;
    // NamesNick still catches the bare nick when no highlight word applies.
    return highlighted.size() != content.size() || NamesNick(content, nick);
}

// Strips a single leading colon, as on an IRC trailing parameter: ":hello" gives "hello" and "::x"
// gives ":x".
std::string_view WithoutColon(std::string_view text)
{
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    return text;
}

std::string Trimmed(std::string_view text)
{
    // Only spaces are trimmed, not tabs: "  #chan " gives "#chan", and an all-space or empty input
    // gives an empty string.
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    const size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

// Whether firing these events could stop the display of what caused them. When none can, the
// received line is shown before the event lines run, so their answers follow it.
bool MaySuppress(TServerForm& server, std::initializer_list<std::string_view> events, std::string_view text,
                 std::string_view address, std::string_view nick)
{
    // An event hook may stop any line, so its presence alone answers yes without asking about the
    // events.
    if (server.EventHook)
        return true;
    // With levels switched off no user event line is taken to stop the display, so the line is
    // shown first.
    if (!server.Settings.LevelsEnabled)
        return false;
    const auto& may = SessionHooks().EventMaySuppress;
    // Without a finer check installed, any registered user-event handler is assumed to be able to
    // suppress.
    return may ? may(server, events, text, address, nick) : !!SessionHooks().FireUserEvent;
}

// Runs the events of a line already shown, from a scope guard: nothing may leave it.
template <class F> void FireAfterShowing(TServerForm& server, F fire)
{
    // Called from a scope guard's destructor: an exception escaping here during unwinding would
    // end the program, so std::exception is turned into an error line instead.
    try {
        fire();
    } catch (const std::exception& e) {
        server.ShowError(e.what());
    }
}

} // namespace

TChildForm* TServerForm::ChildWindow(const std::string& name) const
{
    // WindowList is keyed by ASCII-lowercased names, so "#Chan" and "#chan" find the same window;
    // a window that is not a TChildForm also yields nullptr.
    auto it = WindowList.find(LowerAscii(name));
    return it == WindowList.end() ? nullptr : qobject_cast<TChildForm*>(it->second);
}

void TServerForm::BeepIfInactive(TNimbalForm* window)
{
    // Beeps only for a window that is not the active one, and never while the socket is replaying
    // playback.
    if (Settings.BeepOnInactive && FMainForm && FMainForm->ActiveWindow() != window && !FSock->Playback())
        Platform().Beep();
}

void TServerForm::FSockPrivMsg(std::string_view nick, std::string_view address, std::string_view dest,
                               std::string_view content)
{
    const std::string sender(nick);
    // Our own lines echoed back are neither checked against the ignore list nor passed to the ON
    // INCOMING and ON TEXT events.
    const bool ourselves = sender == FSock->CurrentNick;
    if (!ourselves && IsIgnored(sender, address, Settings)) {
        FireEvent("ON IGNORE", std::string(content), std::string(dest), std::string(address), sender);
        return;
    }
    const bool toChannel = IsChannelName(dest);
    auto fire = [&] {
        // The chain short-circuits: a false ON ANY skips the rest; ON INCOMING fires only for
        // private lines from others, ON TEXT for any line from others; false means the display is
        // stopped.
        return FireEvent("ON ANY", content, dest, address, sender) &&
               (ourselves || toChannel || FireEvent("ON INCOMING", content, dest, address, sender)) &&
               (ourselves || FireEvent("ON TEXT", content, dest, address, sender));
    };
    // Shown first, and the events fire once it is (however the display below ends), unless an
    // event line may stop the display.
    auto after = qScopeGuard([&] { FireAfterShowing(*this, fire); });
    if (MaySuppress(*this, {"ON ANY", "ON INCOMING", "ON TEXT"}, content, address, sender)) {
        // Dismissed so the events do not fire a second time when the guard goes out of scope.
        after.dismiss();
        if (!fire())
            return;
    }

    // Our own text is highlighted without our nick, so echoes of our lines are not flagged as
    // naming us.
    const std::string plain = Highlighted(Settings, content, ourselves ? std::string_view() : FSock->CurrentNick);
    if (plain.rfind("-CHANOPS-", 0) == 0) {
        // "-CHANOPS- #chan: text": the channel is read before links are marked.
        const size_t space = plain.find(' ');
        const std::string rest = space == std::string::npos ? std::string() : plain.substr(space + 1);
        const size_t colon = rest.find(':');
        const std::string channel = Trimmed(std::string_view(rest).substr(0, colon));
        const std::string after = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        const std::string line = Format("CHANOPS: <%s> %s", sender, MarkLinks(after, Settings.LinkHandler));
        // A channel without an open window goes to ShowForMissing with the same icon and colour.
        if (TNimbalForm* window = TrafficWindow(channel, ""))
            window->Output.AddBmp(12, ColourOf(clMedia), line);
        else
            ShowForMissing(channel, 12, ColourOf(clMedia), line);
        return;
    }
    const std::string text = MarkLinks(plain, Settings.LinkHandler);
    if (toChannel) {
        // With no sender nick the channel name stands in as the speaker.
        const std::string_view who = sender.empty() ? dest : std::string_view(sender);
        TNimbalForm* window = TrafficWindow(std::string(dest), "");
        if (!window) {
            ShowForMissing(std::string(dest), 0, ColourOf(clOutputFg), Format("<%s> %s", who, text));
            return;
        }
        window->Output.AddFg(ColourOf(clOutputFg), Concat({"<", who, "> ", text}));
        if (FMainForm) {
            if (FMainForm->ChannelMonitorShown)
                FMainForm->ChannelMonitor.AddFg(0x800000, Concat({dest, " - ", who, " : ", text}));
            // Whether a line calls for us is asked only while a notification could be shown.
            if (!ourselves && !FMainForm->ApplicationActive && CallsForUs(content, plain, FSock->CurrentNick))
                FMainForm->NotifyUser(this, window, "", Concat({who, " in ", dest}), std::string(content));
        }
        BeepIfInactive(window);
        return;
    }
    // A server or services prefix without "!" names the sender by itself; a server's own
    // words go to its window.
    const std::string who = sender.empty() ? std::string(address) : sender;
    // An empty prefix, or one containing a dot such as a server host, is shown in this server
    // window instead of opening a query.
    if (sender.empty() && (who.empty() || who.find('.') != std::string::npos)) {
        Output.AddFg(ColourOf(clOutputFg), Format("<%s> %s", who, text));
        return;
    }
    if (Settings.DedicatedMessage) {
        // One window for every sender: nobody to ask WHOIS about.
        TNimbalForm* window = LookupWindow("Messages", "", false);
        // The shared window is created on first use; if creation fails nothing is shown.
        if (!window)
            window = CreateChildWindow("Messages", "", false);
        if (auto* child = qobject_cast<TChildForm*>(window)) {
            // The kind and the "/msg " input prefix are set on every message, not only when the
            // window is new.
            child->SetKind(TChildForm::ckMessages);
            child->SetInputText("/msg ");
        }
        if (window) {
            window->Output.AddFg(ColourOf(clOutputFg), Format("<%s> %s", who, text));
            BeepIfInactive(window);
            if (FMainForm && !ourselves)
                FMainForm->NotifyUser(this, window, "", who, std::string(content));
        }
        return;
    }
    if (Settings.ActivePrivMsg) {
        // Shown in whichever window is active; the notification falls back to this server window
        // when no window is active.
        ShowInActiveWindow(ColourOf(clPrivMsg), Format("* [%s]: %s", who, text));
        if (FMainForm && !ourselves)
            FMainForm->NotifyUser(this, FMainForm->ActiveWindow() ? FMainForm->ActiveWindow() : this, "", who,
                                  std::string(content));
        return;
    }
    // A sender known only by address gets no address passed along, so the query is keyed by that
    // name alone.
    TNimbalForm* window = TrafficWindow(who, sender.empty() ? std::string() : std::string(address));
    if (!window) {
        ShowForMissing(who, 0, ColourOf(clOutputFg), Format("<%s> %s", who, text));
        return;
    }
    // The caption carries the sender's address, refreshed on every message.
    window->SetCaption(sender.empty() ? who : who + " [" + std::string(address) + "]");
    window->Output.AddFg(ColourOf(clOutputFg), Format("<%s> %s", who, text));
    BeepIfInactive(window);
    if (FMainForm && !ourselves)
        FMainForm->NotifyUser(this, window, "", who, std::string(content));
}

void TServerForm::FSockNotice(std::string_view from, std::string_view, std::string_view content)
{
    const std::string sender(from);
    // This check uses the nick alone; the address for ON IGNORE comes from AddressList by
    // lowercased nick, or is empty when unknown.
    if (IsIgnored(sender, Settings)) {
        auto it = AddressList.find(LowerAscii(sender));
        FireEvent("ON IGNORE", std::string(content), "", it == AddressList.end() ? "" : it->second.Address, sender);
        return;
    }
    // An empty notice shows nothing and fires ON ANY only.
    if (content.empty()) {
        FireEvent("ON ANY", "", "", "", sender);
        return;
    }
    // As for messages: shown before the events fire, unless an event line may stop the display.
    auto after = qScopeGuard([&] {
        // The ON ANY result is ignored here; only ON NOTICE decides, and after the line is shown
        // it no longer matters.
        FireAfterShowing(*this, [&] {
            FireEvent("ON ANY", "", "", "", sender);
            return FireEvent("ON NOTICE", std::string(content), "", "", sender);
        });
    });
    if (MaySuppress(*this, {"ON NOTICE"}, content, "", sender)) {
        after.dismiss();
        FireEvent("ON ANY", "", "", "", sender);
        if (!FireEvent("ON NOTICE", std::string(content), "", "", sender))
            return;
    }
    // Notices are highlighted without our nick, so naming us in a notice does not highlight it.
    const std::string text = Highlighted(Settings, content);
    // An open query window for the sender takes the notice before any channel check.
    if (TNimbalForm* query = LookupWindow(sender, "", false)) {
        query->Output.AddBmp(5, ColourOf(clNotice), text);
        return;
    }
    if (text.find("-CHANOPS-") == std::string::npos) {
        const std::string_view body = WithoutColon(text);
        // Example ":#chan :hello": body is "#chan :hello", candidate "#chan", rest "hello";
        // without " :" the whole body is the candidate and rest is empty.
        const size_t split = body.find(" :");
        const std::string candidate(body.substr(0, split));
        const std::string rest = split == std::string_view::npos ? std::string() : std::string(body.substr(split + 2));
        // Goes to the channel window only when one is open; otherwise it falls through to the
        // general display below.
        if (IsChannelName(candidate))
            if (TNimbalForm* channel = LookupWindow(candidate, "", false)) {
                channel->Output.AddBmp(5, ColourOf(clNotice), Format("[%s]: %s ", sender, rest));
                return;
            }
        // Links are marked only on the server-window path; the active-window path shows the
        // highlighted text as is.
        if (Settings.ActiveNotice)
            ShowInActiveWindow(ColourOf(clNotice), Format("[%s]: %s ", sender, text));
        else
            Output.AddBmp(5, ColourOf(clNotice), Format("[%s]: %s ", sender, MarkLinks(text, Settings.LinkHandler)));
        return;
    }
    const size_t space = text.find(' ');
    const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
    const size_t colon = rest.find(':');
    const std::string channel = Trimmed(std::string_view(rest).substr(0, colon));
    // A -CHANOPS- notice for a channel with no open window is not shown anywhere.
    if (TNimbalForm* window = LookupWindow(channel, "", false))
        window->Output.AddBmp(5, ColourOf(clOpnotice),
                              "(" + sender + ") -CHANOPS- " + (colon == std::string::npos ? "" : rest.substr(colon + 1)));
}

void TServerForm::FSockAction(std::string_view nick, std::string_view address, std::string_view channel,
                              std::string_view content)
{
    const std::string sender(nick);
    if (IsIgnored(sender, address, Settings))
        return;
    // An action addressed to our nick belongs to the sender's query window; otherwise to the
    // channel named.
    const bool toUs = LowerAscii(channel) == LowerAscii(FSock->CurrentNick);
    const std::string name = toUs ? sender : std::string(channel);
    TNimbalForm* window = TrafficWindow(name, std::string(address));
    // As for messages, the line is shown before ON ANY fires unless an event may stop it; here
    // only ON ANY can.
    const bool showFirst = !MaySuppress(*this, {"ON ANY"}, content, address, sender);
    if (!showFirst && !FireEvent("ON ANY", std::string(content), std::string(channel), std::string(address), sender))
        return;
    const std::string highlighted =
        Highlighted(Settings, content, sender == FSock->CurrentNick ? std::string_view() : FSock->CurrentNick);
    const std::string text = MarkLinks(highlighted, Settings.LinkHandler);
    const std::string line = FormatText(TMessageFormat::ChannelAction, sender, text);
    if (window)
        window->Output.AddBmp(1, ColourOf(clAction), line);
    else
        ShowForMissing(name, 1, ColourOf(clAction), line);
    // Fired after display only on the show-first path; the other path already fired it above.
    if (showFirst)
        FireEvent("ON ANY", content, channel, address, sender);
    // Notifies only while the application is inactive, for others' actions sent to us or naming us
    // in a channel, and only when a window exists.
    if (FMainForm && !FMainForm->ApplicationActive && window && sender != FSock->CurrentNick &&
        (toUs || CallsForUs(content, highlighted, FSock->CurrentNick)))
        FMainForm->NotifyUser(this, window, "", toUs ? sender : sender + " in " + std::string(channel),
                              "* " + sender + " " + std::string(content));
    // ON ACTION fires for every shown action; its result only decides whether the channel monitor
    // gets a copy.
    if (FireEvent("ON ACTION", content, channel, address, sender) &&
        IsChannelName(channel) && FMainForm && FMainForm->ChannelMonitorShown)
        FMainForm->ChannelMonitor.AddFg(ColourOf(clAction), "*" + std::string(channel) + "* " + sender + " " + text);
}

void TServerForm::FSockSound(std::string_view nick, std::string_view address, std::string_view channel,
                             std::string_view argument)
{
    if (!Settings.MediaEnabled || argument.empty())
        return;
    // Three characters after the dot are taken as the extension, and the message starts one
    // character past it: "ding.wav hello" has its dot at 4, giving file "ding.wav" and message
    // "hello".
    const size_t dot = argument.find('.');
    std::string file = dot == std::string_view::npos ? std::string() : std::string(argument.substr(0, dot + 4));
    std::string message = dot == std::string_view::npos || dot + 5 > argument.size()
                              ? std::string()
                              : std::string(argument.substr(dot + 5));
    // Only a leading quote is removed; a trailing one stays part of the name.
    if (!file.empty() && file.front() == '"')
        file.erase(0, 1);
    if (!message.empty() && message.front() == '"')
        message.erase(0, 1);
    // A request sent to us alone belongs to the sender's query window.
    const std::string target(IsChannelName(channel) ? channel : nick);
    // The request is dropped unless the channel or query window is already open.
    if (!LookupWindow(target, "", false))
        return;
    // The file name passes through PeerSoundName before the shared player handles the request.
    PlaySoundRequest(std::string(nick), message, PeerSoundName(file), target, std::string(address));
}

void TServerForm::PlaySoundRequest(const std::string& nick, const std::string& message, const std::string& file,
                                   const std::string& target, const std::string& address)
{
    ::PlaySoundRequest(this, {nick, message, file, target, address});
}

void TServerForm::FSockInvite(std::string_view nick, std::string_view address, std::string_view channel)
{
    const std::string sender(nick);
    // Both events are fired before either result is checked, so ON ANY runs even when ON INVITE
    // stops the display.
    const bool invite = FireEvent("ON INVITE", "", std::string(channel), std::string(address), sender);
    const bool any = FireEvent("ON ANY", "", std::string(channel), std::string(address), sender);
    if (!invite || !any)
        return;
    Output.AddBmp(12, ColourOf(clStatus),
                  FormatText(TMessageFormat::Invite, sender, std::string(address),
                             MarkLinks(channel, Settings.LinkHandler)));
    ShowSeparator();
}

void TServerForm::FSockKill(std::string_view oper, std::string_view victim, std::string_view reason)
{
    Output.AddBmp(5, ColourOf(clNotice),
                  FormatText(TMessageFormat::ServerKill, std::string(victim), std::string(oper), std::string(reason)));
    ShowSeparator();
}

void TServerForm::FSockCommand(std::string_view command, std::string_view, std::string_view,
                               std::string_view content)
{
    if (command == "WALLOPS") {
        // The profile setting is read on each WALLOPS line, so a change counts at once; only the
        // value "1" shows them.
        if (IniCached(Profile)->ReadString("Main", "mw", "") == "1")
            Output.AddBmp(5, ColourOf(clMedia), "[WALLOPS]: " + std::string(WithoutColon(content)));
    } else if (command == "PONG") {
        if (!Settings.HidePING)
            Output.AddFg(ColourOf(clPrivMsg), "[Ping/Pong]");
    }
}

void TServerForm::FSockPing(std::string_view)
{
    if (!Settings.HidePING)
        Output.AddFg(ColourOf(clPrivMsg), "[Ping/Pong]");
}

void TServerForm::FSockWho(std::string_view data)
{
    // The flag takes exactly one WHO reply, which is then not shown; its third word is read as our
    // host.
    if (DCCLookupPending) {
        DCCLookupPending = false;
        std::vector<std::string> words = SplitWords(data);
        const std::string host = words.size() > 2 ? words[2] : std::string();
        // Our host as the server sees it becomes the address DCC offers announce.
        QHostInfo::lookupHost(QString::fromStdString(host), this, [this](const QHostInfo& info) {
            // The socket's own local address is kept unless the lookup yields an IPv4 address;
            // with several, the last one wins, and a failed lookup leaves the local address.
            std::string address = FSock->LocalIP();
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    address = a.toString().toStdString();
            LocalIP = address;
            FSock->LocalIPOverride = address;
        });
        return;
    }
    // The reply is passed on first and then shown, whether or not it is reformatted.
    TakeWhoReply(data);
    std::string line(data);
    // A line starting with "#" is rebuilt as "nick (user@host) word4 [rest]", the fifth word
    // bolded; missing words become empty strings.
    if (!line.empty() && line.front() == '#') {
        std::string_view rest = data;
        std::string words[5];
        for (std::string& w : words) {
            const size_t space = rest.find(' ');
            w = std::string(rest.substr(0, space));
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        line = "\x02" + words[4] + "\x02 (" + words[1] + "@" + words[2] + ") " + words[3] + " [" + std::string(rest) + "]";
    }
    if (Settings.ActiveWho)
        ShowInActiveWindow(ColourOf(clStatus), line);
    else
        Output.AddBmp(12, ColourOf(clStatus), line);
}

void TServerForm::FSockWhoIS(std::string_view data)
{
    const size_t space = data.find(' ');
    const std::string nick(data.substr(0, space));
    const std::string rest = space == std::string_view::npos ? std::string()
                                                             : std::string(WithoutColon(data.substr(space + 1)));
    // Example "bob :is away" becomes "bob is away" with "bob" in bold; a line with no space shows
    // the nick alone.
    const std::string line = "\x02" + nick + "\x02 " + rest;
    if (Settings.ActiveWhois)
        ShowInActiveWindow(ColourOf(clStatus), line);
    else
        Output.AddBmp(12, ColourOf(clStatus), line);
}

void TServerForm::FSockSend(std::string_view data)
{
    // The length check comes first so the seven-character prefix can be taken; the match ignores
    // ASCII case.
    if (data.size() < 7 || !SameTextAscii(data.substr(0, 7), "WHISPER"))
        return;
    // No space leaves rest empty, so the channel is empty and no window is found.
    std::string_view rest = data.substr(std::min(data.size(), data.find(' ') == std::string_view::npos
                                                                  ? data.size()
                                                                  : data.find(' ') + 1));
    const size_t space = rest.find(' ');
    const std::string channel(rest.substr(0, space));
    // Example "WHISPER #room hi there": channel "#room", text "hi there", echoed in that window
    // only if it is open.
    const std::string text = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
    if (TNimbalForm* window = LookupWindow(channel, "", false))
        window->Output.AddFg(ColourOf(clIRCX), Settings.HideOwnNick ? "> " + text
                                                                    : "<" + FSock->CurrentNick + "> " + text);
}
