// Channel membership, modes and topics: joins, parts, quits, kicks, nick changes, channel
// and user modes, topics and name lists keep each channel window in step with the server.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "text/DateTimeFormat.h"
#include "text/DelphiFormat.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>

namespace {


// The caption form with the topic cut to 50 characters and "...".
std::string ShortTopicCaption(const TChildForm& window, const std::string& topic)
{
    // The "..." is appended whatever the topic's length, and the modes appear in brackets only
    // when set, e.g. "#a [nt]: hello...".
    std::string caption = window.WindowName;
    if (!window.Modes.empty())
        caption += " [" + window.Modes + "]";
    return caption + ": " + StripAttrs(topic).substr(0, 50) + "...";
}

// A nick as IRC allows it: a letter or one of []\`_^{|} first, then also digits and "-".
bool IsValidNick(std::string_view nick)
{
    // The length is capped at 64 and a leading digit or "-" fails the first-character test, so
    // "9abc" is rejected while "[x]-1" passes.
    constexpr std::string_view special = "[]\\`_^{|}";
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (nick.empty() || nick.size() > 64 || !(letter(nick[0]) || special.find(nick[0]) != std::string_view::npos))
        return false;
    return std::all_of(nick.begin(), nick.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '-' || special.find(c) != std::string_view::npos;
    });
}

// Splits on single spaces and skips empty runs, so "a  b " gives "a" and "b", and an empty text
// gives no words.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos)
            space = text.size();
        if (space > start)
            words.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

} // namespace

// Only child windows of channel kind are collected; queries and the server window are skipped.
std::vector<TChildForm*> TServerForm::ChannelWindows() const
{
    std::vector<TChildForm*> channels;
    for (const auto& [name, window] : WindowList)
        if (auto* child = qobject_cast<TChildForm*>(window); child && child->Kind() == TChildForm::ckChannel)
            channels.push_back(child);
    return channels;
}

void TServerForm::FSockJoin(std::string_view nick, std::string_view address, std::string_view channel)
{
    const std::string who(nick), chan(channel), addr(address);
    // Our own join queues the upper-cased channel in PendingNames, so the NAMES reply that follows
    // refills the nick list instead of being printed.
    const bool ourselves = who == FSock->CurrentNick;
    if (ourselves)
        PendingNames.push_back(UpperAscii(chan));
    StoreAddress(who, addr);
    // The address is stored before ON ANY runs, so it is kept even when the event stops the rest
    // of the join.
    if (who != MyNick() && !FireEvent("ON ANY", "", chan, addr, who))
        return;
    if (ourselves) {
        // "Recent channels" lists every join (again when joined again) unless it is a favourite.
        const std::vector<std::string> favourites = IniCached(Profile)->ReadList("Favorites");
        if (std::none_of(favourites.begin(), favourites.end(),
                         [&](const std::string& f) { return SameTextAscii(f, chan); })) {
            // RecentChannels holds at most 20 names; the oldest is dropped when a 21st is added.
            RecentChannels.push_back(chan);
            if (RecentChannels.size() > 20)
                RecentChannels.erase(RecentChannels.begin());
        }
        // Right after our own join the server is asked for the channel's modes.
        FSock->SendLine("MODE " + chan, false);
    }
    // Our own joins always get their window; others' joins only up to the traffic bound.
    const auto joinText = [&] {
        return Settings.ShowFullAddress ? FormatText(TMessageFormat::JoinChannelFull, who, addr, chan)
                                        : FormatText(TMessageFormat::JoinChannel, who, chan);
    };
    auto* window = qobject_cast<TChildForm*>(ourselves ? LookupWindow(chan, "", true) : TrafficWindow(chan, ""));
    // Without a window the join line goes to ShowForMissing, unless joins are hidden.
    if (!window) {
        if (!Settings.HideJoins)
            ShowForMissing(chan, 2, ColourOf(clJoin), joinText());
        return;
    }
    window->Rejoining = false;
    window->LeftChannel = false;
    // The join line is written only when AddJoined returns true; our own join is shown even with
    // HideJoins set.
    if (window->NickList && window->NickList->AddJoined(StripNick(who), addr)) {
        if (!ourselves) {
            if (!Settings.HideJoins)
                window->Output.AddBmp(2, ColourOf(clJoin), joinText());
        } else {
            window->Output.AddBmp(2, ColourOf(clJoin), FormatText(TMessageFormat::JoinedChannel, chan));
        }
    }
    // Our own join fires ON JOINED and skips the clone count and ON JOIN.
    if (ourselves) {
        FireEvent("ON JOINED", "", chan, addr, "");
        return;
    }
    std::string lastNick;
    // CountClones also fills lastNick, and ON CLONES gets "count:nick", e.g. "2:bob".
    const int clones = CountClones(addr, lastNick);
    if (clones > 0)
        FireEvent("ON CLONES", std::to_string(clones) + ":" + lastNick, chan, addr, who);
    FireEvent("ON JOIN", "", chan, addr, who);
}

void TServerForm::FSockPart(std::string_view nick, std::string_view address, std::string_view channel,
                            std::string_view partMsg)
{
    const std::string who(nick), chan(channel);
    // On our own part the window is closed unless a rejoin is under way; in that case only
    // LeftChannel is set.
    if (who == FSock->CurrentNick) {
        Output.AddBmp(3, ColourOf(clPart), "Parted " + chan + " ");
        auto it = WindowList.find(LowerAscii(chan));
        if (it != WindowList.end())
            if (auto* window = qobject_cast<TChildForm*>(it->second); window && window->WindowName == chan) {
                window->LeftChannel = true;
                if (!window->Rejoining)
                    window->Close();
            }
        return;
    }
    // For others' parts, ON PART fires even when no window exists for the channel.
    if (TChildForm* window = ChildWindow(chan)) {
        if (window->NickList)
            window->NickList->RemoveNick(who);
        if (!Settings.HideParts)
            window->Output.AddBmp(3, ColourOf(clPart), FormatText(TMessageFormat::PartChannel, who, chan,
                                                                  std::string(partMsg)));
    }
    FireEvent("ON PART", std::string(partMsg), chan, std::string(address), who);
}

void TServerForm::FSockQuit(std::string_view nick, std::string_view address, std::string_view quitMsg)
{
    const std::string who(nick);
    // A quit names no channel, so every channel window whose nick list held the nick shows the
    // quit and fires its own ON QUIT.
    for (TChildForm* window : ChannelWindows()) {
        if (!window->NickList || !window->NickList->RemoveNick(who))
            continue;
        if (!Settings.HideQuits)
            window->Output.AddBmp(4, ColourOf(clQuit), FormatText(TMessageFormat::QuitChannel, who, std::string(quitMsg)));
        FireEvent("ON QUIT", std::string(quitMsg), window->WindowName, std::string(address), who);
    }
}

void TServerForm::FSockKick(std::string_view nick, std::string_view address, std::string_view channel,
                            std::string_view person, std::string_view reason)
{
    std::string kicker(nick);
    const std::string chan(channel), kicked(person), addr(address);
    if (!FireEvent("ON ANY", "", chan, addr, kicker))
        return;
    // A leading colon is dropped from the reason before it is shown or passed to events.
    if (!reason.empty() && reason.front() == ':')
        reason.remove_prefix(1);
    const std::string why(reason);
    if (kicker.empty())
        kicker = "ChanServ";
    TChildForm* window = ChildWindow(chan);
    if (!window)
        return;
    // When someone else is kicked, the nick is removed from the list and the kick is shown only
    // when ON KICK allows it.
    if (kicked != FSock->CurrentNick) {
        if (window->NickList)
            window->NickList->RemoveNick(kicked);
        if (FireEvent("ON KICK", kicked + " " + why, chan, addr, kicker))
            window->Output.AddBmp(8, ColourOf(clKick), FormatText(TMessageFormat::KickFromChannel, kicked, kicker, why));
        return;
    }
    // When we are kicked, LeftChannel is set before Close. ON KICKED then decides whether the kick
    // is shown in the server window and whether AutoRejoin sends JOIN.
    window->LeftChannel = true;
    window->Close();
    if (!FireEvent("ON KICKED", why, chan, addr, kicker))
        return;
    Output.AddBmp(8, ColourOf(clKick), FormatText(TMessageFormat::KickedFromChannel, kicker, chan, why));
    if (Settings.AutoRejoin)
        FSock->SendLine("join " + chan, true);
}

void TServerForm::FSockNick(std::string_view oldNick, std::string_view address, std::string_view newNick)
{
    const std::string from(oldNick), to(newNick), addr(address);
    // CarryUserState runs before ON ANY, so stored per-user state follows the new nick even when
    // the event stops the rest.
    CarryUserState(from, to);
    if (!FireEvent("ON ANY", "", "", addr, from))
        return;
    // Our own new nick relabels the server window, every child window and the main window's entry
    // for this server.
    if (to == MyNick()) {
        Output.AddBmp(11, ColourOf(clNick), FormatText(TMessageFormat::NickChanged, to));
        SetCaption(to + " on " + NetworkName);
        for (const auto& [name, window] : WindowList)
            if (auto* child = qobject_cast<TChildForm*>(window))
                child->SetWindowLabel(to + " on " + NetworkName);
        if (FMainForm)
            FMainForm->RenameWindow(this, NetworkName + ":" + to);
        // The server's word is stored only when it is a nick the profile can be read back with.
        if (Settings.SaveLastNick && IsValidNick(to))
            IniWrite(Profile, "Main", "Nick1", to);
    }
    // Copy first: renaming a query changes the window list.
    std::vector<TNimbalForm*> windows;
    for (const auto& [name, window] : WindowList)
        windows.push_back(window);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto* window = qobject_cast<TChildForm*>(*it);
        if (!window)
            continue;
        // A channel window shows the change and fires ON NICK only when its nick list held the old
        // nick.
        if (window->Kind() == TChildForm::ckChannel) {
            if (!window->NickList || !window->NickList->RenameNick(from, to))
                continue;
            FireEvent("ON NICK", from + " " + to, window->WindowName, addr, to);
            window->Output.AddBmp(11, ColourOf(clNick), FormatText(TMessageFormat::NickChange, from, to));
        } else if (window->Kind() == TChildForm::ckQuery && window->WindowName == from) {
            // The caption keeps what follows the nick (" [address]"): read before renaming.
            const std::string caption = window->Caption();
            // The query is removed under its old key before it is renamed, then stored under the
            // lower-cased new name.
            RemoveChildWindow(window);
            window->SetWindowName(to);
            WindowList[LowerAscii(to)] = window;
            const size_t space = caption.find(' ');
            // For example, a caption "bob [u@h]" renamed to "rob" becomes "rob [u@h]"; a caption
            // with no space becomes just the new nick.
            window->SetCaption(to + (space == std::string::npos ? std::string() : caption.substr(space)));
        }
    }
}

void TServerForm::FSockChannelMode(std::string_view nick, std::string_view address, std::string_view channel,
                                   std::string_view modes)
{
    const std::string setter(nick), chan(channel), modeText(modes);
    // A change without an address, such as one set by the server, passes "*@*" to the events.
    const std::string setterAddress = address.empty() ? std::string("*@*") : std::string(address);
    if (!FireEvent("ON MODE", modeText, chan, setterAddress, setter))
        return;
    TChildForm* window = ChildWindow(chan);
    if (!window)
        return;
    window->ApplyModes(modeText);
    // An empty setter means the server set the modes, so the server's name is shown instead.
    if (!Settings.HideModes)
        window->Output.AddBmp(7, ColourOf(clMode), FormatText(TMessageFormat::ChannelModeChanged,
                                                              setter.empty() ? FSock->ServerName : setter, modeText,
                                                              chan));
    // words[0] holds the mode letters and the later words are parameters, taken in order by
    // parameter(), which gives an empty text once they run out. For example, in "+ol-k bob 10
    // key", o takes bob and l takes 10, while -k clears the key without taking "key".
    const std::vector<std::string> words = Words(modeText);
    if (words.empty())
        return;
    size_t next = 1;
    const auto parameter = [&]() -> std::string { return next < words.size() ? words[next++] : std::string(); };
    const bool fromServer = setter.empty();
    const std::string eventNick = fromServer ? FSock->ServerName : setter;
    char sign = '+';
    for (char letter : words[0]) {
        switch (letter) {
        case '+':
        case '-':
            sign = letter;
            break;
        case 'b':
            FireEvent("ON BAN", parameter(), chan, setterAddress, eventNick);
            break;
        // These letters take no parameter and only set or clear a channel flag.
        case 'd': case 'i': case 'm': case 'n': case 'p': case 'r': case 's': case 't': case 'u': case 'z':
            window->SetChannelFlag(letter, sign == '+');
            break;
        case 'e':
            // 'e' is a flag only in IRCX mode, and it never takes a parameter here.
            if (IRCXMode)
                window->SetChannelFlag(letter, sign == '+');
            break;
        case 'k':
            window->Key = sign == '+' ? parameter() : std::string();
            break;
        case 'l':
            if (sign == '+') {
                int64_t limit = 0;
                // A limit that does not parse is stored as 0.
                window->Limit = TIniFile::ParseInteger(parameter(), limit) ? int(limit) : 0;
            } else {
                window->Limit = 0;
            }
            break;
        case 'o':
        // o marks a nick '@' and q marks it '.'. The event is ON OP or ON DEOP, or OPED or DEOPED
        // with no nick when the target is us, and the prefix is "ON SERVER" when the server set
        // it, e.g. "ON SERVEROP".
        case 'q': {
            const std::string target = parameter();
            if (window->NickList)
                window->NickList->SetNickMode(target, sign == '+', letter == 'o' ? '@' : '.', FSock->CurrentNick);
            const bool us = target == FSock->CurrentNick;
            std::string event = fromServer ? "ON SERVER" : "ON ";
            event += sign == '+' ? (us ? "OPED" : "OP") : (us ? "DEOPED" : "DEOP");
            FireEvent(event, us ? std::string() : target, chan, setterAddress, eventNick);
            break;
        }
        case 'h':
        case 'v': {
            const std::string target = parameter();
            if (window->NickList)
                window->NickList->SetNickMode(target, sign == '+', letter == 'h' ? '%' : '+', FSock->CurrentNick);
            break;
        }
        // Any other letter takes one parameter; only its removal clears that letter as a nick
        // mode, while its addition changes nothing.
        default: {
            const std::string target = parameter();
            if (sign == '-' && window->NickList)
                window->NickList->SetNickMode(target, false, letter, FSock->CurrentNick);
            break;
        }
        }
    }
    // Our own status is synced once, after every letter has been applied.
    window->SyncOwnStatus();
}

void TServerForm::FSockChanModeIs(std::string_view channel, std::string_view modes)
{
    const std::string chan(channel);
    TChildForm* window = ChildWindow(chan);
    // With no window, the reply is shown in the server window as it is.
    if (!window) {
        Output.AddBmp(7, ColourOf(clStatus), FormatText(TMessageFormat::ChannelModeIs, chan, std::string(modes)));
        return;
    }
    const std::vector<std::string> words = Words(modes);
    if (words.empty())
        return;
    size_t next = 1;
    const auto parameter = [&]() -> std::string { return next < words.size() ? words[next++] : std::string(); };
    char sign = '+';
    // Here 'e' is a flag regardless of IRCX, and only k and l take parameters.
    for (char letter : words[0]) {
        if (letter == '+' || letter == '-')
            sign = letter;
        else if (std::string_view("deimnprstuz").find(letter) != std::string_view::npos)
            window->SetChannelFlag(letter, sign == '+');
        else if (letter == 'k')
            window->Key = sign == '+' ? parameter() : std::string();
        else if (letter == 'l') {
            int64_t limit = 0;
            window->Limit = sign == '+' && TIniFile::ParseInteger(parameter(), limit) ? int(limit) : 0;
        }
    }
    // A bare "+" means the channel has no modes, so ApplyModes and the display are skipped.
    if (words[0] == "+")
        return;
    window->ApplyModes(words[0]);
    if (!Settings.HideModes)
        window->Output.AddBmp(7, ColourOf(clMode), FormatText(TMessageFormat::ChannelModeIs, chan, words[0]));
}

void TServerForm::FSockUserMode(std::string_view modes)
{
    Output.AddBmp(7, ColourOf(clMode), "User mode is modified " + std::string(modes));
    ShowSeparator();
    char sign = '+';
    // Letters up to the first space are read. Added letters go to the front of UserModes, and both
    // duplicates and removals of absent letters are ignored. For example, UserModes "i" with
    // "+w-i" gives "wi" and then "w".
    for (char c : modes) {
        if (c == '+' || c == '-') {
            sign = c;
            continue;
        }
        if (c == ' ')
            break;
        const size_t at = UserModes.find(c);
        if (sign == '+' && at == std::string::npos)
            UserModes.insert(UserModes.begin(), c);
        else if (sign == '-' && at != std::string::npos)
            UserModes.erase(at, 1);
    }
}

void TServerForm::FSockTopic(std::string_view channel, std::string_view title)
{
    const std::string chan(channel), topic(title);
    TChildForm* window = ChildWindow(chan);
    if (!window) {
        Output.AddBmp(12, ColourOf(clStatus), Format("Topic for %s is \"%s\"", chan, topic));
        return;
    }
    // The caption is built from the current Modes before SetTopic stores the new topic.
    window->SetCaption(ShortTopicCaption(*window, topic));
    window->SetTopic(topic);
    if (!Settings.HideTopic)
        window->Output.AddBmp(6, ColourOf(clTopic), FormatText(TMessageFormat::TopicIs, topic));
}

void TServerForm::FSockTopicInfo(std::string_view channel, std::string_view who, double when)
{
    // Days since 1899-12-30, as the connection reports it; a server's number may be anything,
    // so it is held to the years 1970 to 9999 before it becomes a time.
    double seconds = (when - 25569.0) * 86400.0;
    // Values that are not finite become 0 and the rest are clamped to 0 through 253402300799
    // seconds. For example, 25570 gives 86400 seconds, one day after the epoch.
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 253402300799.0) : 0.0;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    const std::string text = FormatText(TMessageFormat::TopicInfo, std::string(who),
                                        FormatDateTime("ddd mmm dd hh:nn:ss yyyy", time.toLocalTime()));
    if (TChildForm* window = ChildWindow(std::string(channel)))
        window->Output.AddBmp(6, ColourOf(clTopic), text);
    else
        Output.AddBmp(12, ColourOf(clStatus), text);
}

void TServerForm::FSockTopicChange(std::string_view channel, std::string_view who, std::string_view topic)
{
    TChildForm* window = ChildWindow(std::string(channel));
    if (!window)
        return;
    // The old topic is kept for ON TOPIC, whose text is the old topic, " ENDOFOLDTOPIC ", then the
    // new one. The window is updated even when the event stops the display.
    const std::string old = window->Topic, now(topic);
    window->SetTopic(now);
    window->SetCaption(ShortTopicCaption(*window, now));
    if (FireEvent("ON TOPIC", old + " ENDOFOLDTOPIC " + now, window->WindowName, "", std::string(who)) &&
        !Settings.HideTopic)
        window->Output.AddBmp(6, ColourOf(clTopic), FormatText(TMessageFormat::TopicChanged, std::string(who), now));
}

void TServerForm::FSockNames(std::string_view channel, std::string_view data)
{
    const std::string upper = UpperAscii(channel);
    TChildForm* window = ChildWindow(std::string(channel));
    // Only channels queued by our own join refill the nick list; other NAMES replies go to a
    // listing or to the server window.
    const bool refill = window && window->NickList &&
                        std::find(PendingNames.begin(), PendingNames.end(), upper) != PendingNames.end();
    // With userhost-in-names each entry is "@nick!user@host": the address goes to the
    // address list, the nick list and a listing get "@nick".
    std::string names;
    // For example, "@bob!u@h +ann!v@k" becomes "@bob +ann". When refilling, u@h is stored for bob
    // and v@k for ann, with the prefix characters ~&@%+*. stripped only for storing.
    if (data.find('!') != std::string_view::npos) {
        names.reserve(data.size());
        size_t start = 0;
        while (start < data.size()) {
            const size_t space = std::min(data.find(' ', start), data.size());
            const std::string_view word = data.substr(start, space - start);
            const size_t bang = word.find('!');
            if (!names.empty())
                names += ' ';
            names.append(word.substr(0, bang));
            if (refill && bang != std::string_view::npos) {
                std::string_view nick = word.substr(0, bang);
                while (!nick.empty() && std::string_view("~&@%+*.").find(nick.front()) != std::string_view::npos)
                    nick.remove_prefix(1);
                if (!nick.empty())
                    StoreAddress(std::string(nick), std::string(word.substr(bang + 1)));
            }
            start = space + 1;
        }
        // data now views names, which lives until the function returns.
        data = names;
    }
    const auto listing = NamesListings.find(upper);
    // A requested listing collects the names whether or not the nick list is being refilled.
    if (listing != NamesListings.end())
        listing->second.Add(data);
    if (refill) {
        window->NickList->AddNames(data);
        window->NamesInProgress = true;
        return;
    }
    // The text reaches the server window only when neither a refill nor a listing took it.
    if (listing == NamesListings.end())
        Output.AddBmp(12, ColourOf(clStatus), std::string(data));
}

void TServerForm::TNamesListing::Add(std::string_view data)
{
    for (const std::string& name : Words(data)) {
        // Each kept name counts its length plus one against MaxBytes. A name that would pass the
        // bound is only counted in Left, so a later, shorter name may still fit.
        if (Bytes + name.size() > MaxBytes) {
            ++Left;
            continue;
        }
        Bytes += name.size() + 1;
        Names.push_back(name);
    }
}

void TServerForm::ListNamesIn(const std::string& channel, TNimbalForm* window)
{
    // Requests nobody answered (a server that drops NAMES) must not pile up.
    if (NamesListings.size() >= 16)
        NamesListings.erase(NamesListings.begin());
    TNamesListing& listing = NamesListings[UpperAscii(channel)];
    // A repeated request for the same channel starts its listing over and points it at the newest
    // window.
    listing = TNamesListing();
    listing.Window = window;
}

void TServerForm::ShowNamesListing(const std::string& channel, TNamesListing& listing)
{
    // The listing falls back to the server window when the requesting window is gone or closed.
    TNimbalForm* window = listing.Window && !listing.Window->Closed() ? listing.Window.data() : this;
    auto show = [&](const std::string& text) { window->Output.AddBmp(12, ColourOf(clStatus), text); };
    // The total includes the names cut off by the size bound, so the count can exceed the names
    // listed.
    const size_t total = listing.Names.size() + listing.Left;
    if (total == 0) {
        show("No names on " + channel + " (empty, secret, or no such channel)");
        return;
    }
    show(channel + ": " + std::to_string(total) + (total == 1 ? " name" : " names"));
    // The groups by the first status character, highest first; nicks sorted in each.
    static constexpr std::pair<std::string_view, const char*> groups[] = {
        {"~.", "Owners"}, {"&", "Admins"}, {"@", "Operators"}, {"%", "Half-operators"}, {"+", "Voiced"}};
    std::sort(listing.Names.begin(), listing.Names.end(),
              [](const std::string& a, const std::string& b) { return CompareNickDisplay(a, b) < 0; });
    std::vector<std::vector<const std::string*>> members(std::size(groups) + 1);
    for (const std::string& name : listing.Names) {
        // A name goes to the group whose characters hold its first character ('~' or '.' for
        // Owners); an empty name or any other first character goes to Others. For example, "@bob"
        // goes to Operators and "ann" to Others.
        size_t group = std::size(groups);
        for (size_t g = 0; g < std::size(groups) && !name.empty(); ++g)
            if (groups[g].first.find(name.front()) != std::string_view::npos)
                group = g;
        members[group].push_back(&name);
    }
    for (size_t g = 0; g < members.size(); ++g) {
        if (members[g].empty())
            continue;
        std::string line = g < std::size(groups) ? groups[g].second : "Others";
        line += " (" + std::to_string(members[g].size()) + "):";
        for (const std::string* name : members[g])
            line.append(" ").append(*name);
        show(line);
    }
    if (listing.Left)
        show("... and " + std::to_string(listing.Left) + " more");
    // A "-" line closes the listing in the window it was shown in.
    window->Output.AddFg(ColourOf(clOutputFg), "-");
}

void TServerForm::FSockNamesEnd(std::string_view channel, std::string_view)
{
    // The end of NAMES takes a joined channel out of PendingNames, so later NAMES replies for it
    // become listings or plain text.
    if (IsChannelName(channel)) {
        auto it = std::find(PendingNames.begin(), PendingNames.end(), UpperAscii(channel));
        if (it != PendingNames.end())
            PendingNames.erase(it);
    }
    const auto listing = NamesListings.find(UpperAscii(channel));
    const bool listed = listing != NamesListings.end();
    if (listed) {
        ShowNamesListing(std::string(channel), listing->second);
        NamesListings.erase(listing);
    }
    // A channel window finishes its nick list and syncs our own status. The end line reaches the
    // server window only when there is no window and nothing was listed.
    if (TChildForm* window = ChildWindow(std::string(channel))) {
        window->NamesInProgress = false;
        if (window->NickList)
            window->NickList->EndNames(FSock->CurrentNick);
        window->SyncOwnStatus();
        return;
    }
    if (listed)
        return;
    Output.AddBmp(12, ColourOf(clStatus), std::string(channel) + ": End of names");
    ShowSeparator();
}
