// Received lines: classification, the named-command table and the numeric table.

#include "irc/LineTokenizer.h"
#include "irc/MessageTags.h"
#include "irc/XiRC.h"
#include "settings/IniFile.h"
#include "text/LineTime.h"
#include "text/TextUtils.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Cap on the address part kept from a prefix: `substr(bang + 1, MaxAddress)` keeps at most 512
// characters, and a shorter address is kept whole.
constexpr size_t MaxAddress = 512;
// 9999-12-31 23:59:59 UTC: later sign-on times are not dates anyone can read.
constexpr long long MaxUnixSeconds = 253402300799LL;

// The command words the named-line dispatcher knows; matching is exact and case-sensitive.
enum class TCommand {
    PrivMsg, Notice, Join, Part, Kick, Mode, Nick, Quit, Invite, Kill, Ping, Wallops, Topic, Error, Create,
    Knock, Prop, Whisper, Silence, Away, Account, ChgHost, Batch, Unknown
};

// Its order must match TCommand entry for entry, because LookupCommand turns the found index
// straight into the enumerator: index 0 is PrivMsg, index 22 is Batch. Unknown sits after the 23
// words, so a word added here needs the same place in the enum and a larger array size.
constexpr std::array<std::string_view, 23> CommandTable = {
    "PRIVMSG", "NOTICE", "JOIN", "PART", "KICK", "MODE", "NICK", "QUIT", "INVITE", "KILL",
    "PING", "WALLOPS", "TOPIC", "ERROR", "CREATE", "KNOCK", "PROP", "WHISPER", "SILENCE",
    "AWAY", "ACCOUNT", "CHGHOST", "BATCH"};

// Batch types that carry history: their lines happened earlier and were seen (or missed) then.
bool IsPlaybackBatch(std::string_view type)
{
    // The result is stored per batch reference in FBatches, and ProcessLine copies it into
    // FPlayback for each line tagged with that reference.
    return type == "znc.in/playback" || type == "chathistory" || type == "draft/chathistory";
}

TCommand LookupCommand(std::string_view word)
{
    // Linear scan with exact comparison, so "TOPIC" gives TCommand::Topic (index 12), while
    // "topic" or any unlisted word gives Unknown.
    for (size_t i = 0; i < CommandTable.size(); ++i)
        if (CommandTable[i] == word)
            return TCommand(i);
    return TCommand::Unknown;
}

template <typename T> bool ParseWhole(std::string_view text, T& value)
{
    // The leading-digit test keeps out empty text and signs, which from_chars would otherwise take
    // as "-5". The end check rejects trailing junk: "001" gives 1, while "12a" and "PRIVMSG" fail.
    // A value too large for T fails with result_out_of_range.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Error replies sent to OnError; 431 to 433 are not in these ranges, so they reach
// DispatchNumeric's own cases.
bool IsErrorNumeric(int n)
{
    return (n >= 401 && n <= 414) || (n >= 421 && n <= 424) || n == 436 || (n >= 441 && n <= 446) || n == 451 ||
           (n >= 461 && n <= 465) || n == 467 || (n >= 471 && n <= 475) || (n >= 481 && n <= 483) || n == 491 ||
           n == 501 || n == 502;
}

bool IsWhoisNumeric(int n)
{
    return (n >= 307 && n <= 310) || n == 312 || n == 313 || n == 319 || n == 320 || n == 325 || n == 338 ||
           n == 378 || n == 379 || n == 671;
}

// Replies given to OnIRCX with the numeric as text; 814 and 815 are not included and fall through
// to the generic switch.
bool IsIrcxNumeric(int n)
{
    return (n >= 800 && n <= 813) || (n >= 816 && n <= 819);
}

// 917, 922 and beyond 927 are left out and reach OnNumeric. 900 to 908 arrive here only when SASL
// is off, because DispatchNumeric handles them first otherwise.
bool IsIrcxErrorNumeric(int n)
{
    return (n >= 900 && n <= 916) || (n >= 918 && n <= 921) || (n >= 923 && n <= 927);
}

// A CTCP body: the first 0x01 is gone; a closing 0x01 is dropped when present.
std::string_view CtcpBody(std::string_view text)
{
    // Precondition: text starts with 0x01, which both callers check first. For example,
    // "\x01VERSION\x01" gives "VERSION", and "\x01ACTION waves" gives "ACTION waves".
    text.remove_prefix(1);
    if (!text.empty() && text.back() == '\x01')
        text.remove_suffix(1);
    return text;
}

// "Sunday, September 13 ,2020  12:26 PM" for Unix seconds, in local time as topic times are.
std::string SignOnText(long long seconds)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    // The C locale keeps day and month names in English whatever the user's locale is. "hh"
    // together with "AP" gives a two-digit 12-hour clock.
    return QLocale::c().toString(when, QStringLiteral("dddd, MMMM d ,yyyy  hh:mm AP")).toStdString();
}

} // namespace

// Handles one received line in this order: tags, line time, playback flag, tokens, OnRaw, the
// numeric path, PING, CAP and AUTHENTICATE, the script hook, and finally the named dispatcher.
void TXiRC::ProcessLine(std::string_view line)
{
    // Tags come first and are kept aside, so the line is split as an untagged one.
    struct TTagsScope
    {
        TXiRC* Self;
        // The destructor runs on every return path, including hook halts and the numeric path, so
        // one line's tags and playback flag never carry into the next line.
        ~TTagsScope()
        {
            Self->LineTags = {};
            Self->FPlayback = false;
        }
    } tagsScope{this};
    const std::string_view raw = line;
    LineTags = SplitTags(line);
    // Everything the line makes shown or logged carries the time the server gave it.
    const TLineTimeScope lineTime(LineTags.empty() ? 0 : ParseIsoTimeMs(RawTagValue(LineTags, "time")));
    FPlayback = false;
    // Only a line whose batch tag names an open batch can be playback; untagged lines and unknown
    // references stay false.
    if (!FBatches.empty() && !LineTags.empty())
        if (auto it = FBatches.find(RawTagValue(LineTags, "batch")); it != FBatches.end())
            FPlayback = it->second;
    TLineTokenizer tokens(line);
    const std::string_view token1 = tokens.NextToken();
    // Taken before the second NextToken, so it still includes token2. For ":srv 001 me :Hi",
    // token1 is ":srv", afterToken1 is "001 me :Hi", and token2 is "001".
    const std::string_view afterToken1 = tokens.Rest();
    const std::string_view token2 = tokens.NextToken();
    int numeric = 0;
    // Only the second word decides this, so a numeric always needs a prefix before it.
    const bool isNumeric = ParseWhole(token2, numeric);

    // OnRaw receives the untouched input, tags included, before anything can halt the line.
    if (OnRaw)
        OnRaw(raw);

    // Numerics skip the PING, CAP and hook steps below; DispatchNumeric runs its own hook after
    // any SASL handling.
    if (isNumeric) {
        DispatchNumeric(line, numeric, token1, tokens);
        return;
    }

    // Only an unprefixed PING is matched, case-insensitively. The reply repeats every parameter,
    // so "PING :abc" is answered with "PONG :abc". The named dispatcher's Ping case does nothing
    // more.
    if (SameTextAscii(token1, "PING")) {
        // Answered here, before any hook can swallow the line: the server drops us otherwise.
        if (OnPing)
            OnPing(afterToken1);
        std::string pong;
        pong.reserve(5 + afterToken1.size());
        pong.append("PONG ").append(afterToken1);
        SendLine(pong, false);
    }

    // CAP and AUTHENTICATE are recognised both without a prefix (first word) and with one (second
    // word). Both run before OnCallBack, so a script halt cannot stall negotiation.
    if (SameTextAscii(token1, "CAP"))
        HandleCap(afterToken1);
    else if (SameTextAscii(token2, "CAP"))
        HandleCap(tokens.Rest());
    else if (SameTextAscii(token1, "AUTHENTICATE"))
        SaslServerPiece(TLineTokenizer(StripColon(afterToken1)).NextToken());
    else if (SameTextAscii(token2, "AUTHENTICATE"))
        SaslServerPiece(TLineTokenizer(StripColon(tokens.Rest())).NextToken());

    // A halt stops only the named dispatch; the pong and any CAP or SASL step have already
    // happened.
    if (OnCallBack) {
        bool halt = false;
        OnCallBack(line, halt);
        if (halt)
            return;
    }
    DispatchNamed(line, token1, token2, afterToken1, tokens.Rest());
}

void TXiRC::DispatchNamed(std::string_view line, std::string_view token1, std::string_view token2,
                          std::string_view afterToken1, std::string_view afterToken2)
{
    std::string_view nick;
    std::string_view address;
    std::string_view command;
    std::string_view content;
    // For ":bob!b@host PRIVMSG #c :hi", nick is "bob", address is "b@host", command is "PRIVMSG"
    // and content is "#c :hi". A prefix without '!' leaves nick empty and puts the whole name in
    // address.
    if (!token1.empty() && token1.front() == ':') {
        const std::string_view prefix = token1.substr(1);
        const size_t bang = prefix.find('!');
        if (bang != std::string_view::npos) {
            nick = prefix.substr(0, bang);
            address = prefix.substr(bang + 1, MaxAddress);
        } else {
            address = prefix.substr(0, MaxAddress);
        }
        command = token2;
        content = afterToken2;
    } else {
        command = token1;
        content = afterToken1;
    }
    // A copy, since command points into the line buffer, which does not outlive this call.
    LastCommand.assign(command);

    // OnCommand sees every named line, even PONG, before any command-specific handling.
    if (OnCommand)
        OnCommand(command, nick, address, content);
    if (command == "PONG")
        return;

    TLineTokenizer params(content);
    const TCommand known = LookupCommand(command);
    // Our own PRIVMSG or NOTICE coming back. This branch is entered only while echo-message or
    // znc.in/self-message is enabled, and the nick is compared case-insensitively.
    if ((known == TCommand::PrivMsg || known == TCommand::Notice) && !nick.empty() && SameTextAscii(nick, CurrentNick) &&
        (HasCap("echo-message") || HasCap("znc.in/self-message"))) {
        const std::string_view dest = params.NextToken();
        const std::string_view text = StripColon(params.Rest());
        // What a bouncer plays back was written long ago: never the echo of a line of now.
        if (!FPlayback && HasCap("echo-message") && TakeEcho(command, dest, text))
            return;
        // Another client of ours: shown as ours, never answered; a message to ourselves is
        // received as any other.
        if (!SameTextAscii(dest, CurrentNick)) {
            if (OnOwnEcho)
                OnOwnEcho(command, dest, text);
            return;
        }
        // The dest and text reads above moved the tokenizer; resetting it lets the switch parse a
        // message to ourselves from its first parameter.
        params.SetBuffer(content);
    }
    switch (known) {
    case TCommand::PrivMsg: {
        const std::string_view dest = params.NextToken();
        const std::string_view message = StripColon(params.Rest());
        if (!message.empty() && message.front() == '\x01') {
            TLineTokenizer ctcp(CtcpBody(message));
            const std::string_view word = ctcp.NextToken();
            const std::string_view argument = ctcp.Rest();
            // With CTCP disabled the message is dropped outright: no CTCP callback, and no
            // OnPrivMsg either.
            if (CTCPDisabled)
                return;
            // A CTCP from a bare name (services, a server) names its sender by that name.
            if (nick.empty())
                nick = address;
            // ACTION, DCC and SOUND have their own callbacks, and every other CTCP word goes to
            // OnCTCPRequest. DCC alone gets no destination.
            if (word == "ACTION") {
                if (OnAction)
                    OnAction(nick, address, dest, argument);
            } else if (word == "DCC") {
                if (OnDCC)
                    OnDCC(nick, address, argument);
            } else if (word == "SOUND") {
                if (OnSound)
                    OnSound(nick, address, dest, argument);
            } else if (OnCTCPRequest) {
                OnCTCPRequest(nick, address, word, argument);
            }
        } else if (OnPrivMsg) {
            OnPrivMsg(nick, address, dest, message);
        }
        return;
    }
    case TCommand::Notice: {
        const std::string_view dest = params.NextToken();
        const std::string_view text = StripColon(params.Rest());
        // A notice without a nick, from a server prefix or no prefix, is shown as a server message
        // even if it looks like CTCP.
        if (nick.empty()) {
            if (OnServerMsg)
                OnServerMsg(text);
            return;
        }
        if (!text.empty() && text.front() == '\x01') {
            const std::string_view body = CtcpBody(text);
            const size_t space = body.find(' ');
            // "\x01VERSION client 1.0\x01" gives the word "VERSION" and the reply "client 1.0". A
            // body without a space gives an empty word and the whole body as the reply.
            const std::string_view word = space == std::string_view::npos ? std::string_view() : body.substr(0, space);
            const std::string_view reply = space == std::string_view::npos ? body : body.substr(space + 1);
            if (OnCTCPReply)
                OnCTCPReply(nick, address, word, reply);
        } else if (OnNotice) {
            OnNotice(nick, dest, text);
        }
        return;
    }
    case TCommand::Join: {
        // The channel is the first parameter: extended-join adds the account ("*": none) and
        // the real name.
        const std::string_view channel = StripColon(params.NextToken());
        if (OnJoin)
            OnJoin(nick, address, channel);
        const std::string_view account = params.NextToken();
        // Taken only when the second parameter does not start with ':' and extended-join is
        // enabled. The last argument is true here and false for ACCOUNT lines.
        if (!account.empty() && account.front() != ':' && OnAccount && HasCap("extended-join"))
            OnAccount(nick, address, account == "*" ? std::string_view() : account, true);
        return;
    }
    case TCommand::Away:
        if (OnAway)
            OnAway(nick, address, StripColon(content));
        return;
    case TCommand::Account: {
        const std::string_view account = StripColon(params.NextToken());
        if (OnAccount)
            OnAccount(nick, address, account == "*" ? std::string_view() : account, false);
        return;
    }
    case TCommand::ChgHost: {
        const std::string_view user = params.NextToken();
        const std::string_view host = StripColon(params.NextToken());
        // A CHGHOST that lacks the user or the host is shown whole rather than reported as a host
        // change.
        if (user.empty() || host.empty()) {
            if (OnServerMsg)
                OnServerMsg(line);
        } else if (OnChgHost) {
            OnChgHost(nick, address, user, host);
        }
        return;
    }
    case TCommand::Part: {
        // The content's ':' is stripped first, so both "#c :bye" and ":#c" yield channel "#c".
        params.SetBuffer(StripColon(content));
        const std::string_view channel = params.NextToken();
        if (OnPart)
            OnPart(nick, address, channel, StripColon(params.Rest()));
        return;
    }
    case TCommand::Kick: {
        params.SetBuffer(StripColon(content));
        const std::string_view channel = params.NextToken();
        const std::string_view person = params.NextToken();
        if (OnKick)
            OnKick(nick, address, channel, person, StripColon(params.Rest()));
        return;
    }
    case TCommand::Mode: {
        const std::string_view target = params.NextToken();
        const std::string_view modes = params.Rest();
        // Only '#' marks a channel. A target equal to CurrentNick (exact, case-sensitive) is our
        // user mode, and any other target goes to OnIRCX as "target modes".
        if (!target.empty() && target.front() == '#') {
            if (OnChannelMode)
                OnChannelMode(nick, address, target, modes);
        } else if (target == CurrentNick) {
            if (OnUserMode)
                OnUserMode(StripColon(modes));
        } else if (OnIRCX) {
            std::string text;
            const std::string_view stripped = StripColon(modes);
            text.reserve(target.size() + 1 + stripped.size());
            text.append(target).append(" ").append(stripped);
            OnIRCX("MODE", text);
        }
        return;
    }
    case TCommand::Nick: {
        const std::string_view newNick = StripColon(content);
        // Exact comparison; when it matches, CurrentNick follows our own nick change before OnNick
        // runs.
        if (nick == CurrentNick)
            CurrentNick.assign(newNick);
        if (OnNick)
            OnNick(nick, address, newNick);
        return;
    }
    case TCommand::Quit:
        if (OnQuit)
            OnQuit(nick, address, StripColon(content));
        return;
    case TCommand::Invite:
        // Skips the invited nick; the rest, stripped of ':', is the channel.
        params.NextToken(); // the invited nick: us
        if (OnInvite)
            OnInvite(nick, address, StripColon(params.Rest()));
        return;
    case TCommand::Kill: {
        const std::string_view victim = params.NextToken();
        params.NextToken(); // the kill path
        // The reason is passed as it came, not stripped of ':'.
        if (OnKill)
            OnKill(nick, victim, params.Rest());
        return;
    }
    case TCommand::Topic: {
        const std::string_view channel = params.NextToken();
        if (OnTopicChange)
            OnTopicChange(channel, nick, StripColon(params.Rest()));
        return;
    }
    case TCommand::Error:
        if (OnServerMsg)
            OnServerMsg(StripColon(content));
        return;
    case TCommand::Knock:
    case TCommand::Prop:
    case TCommand::Whisper:
    case TCommand::Silence:
        // Passed the line from its second character on, which for a prefixed line is the line
        // without its leading ':'.
        if (OnIRCX)
            OnIRCX(command, line.substr(line.empty() ? 0 : 1));
        return;
    // PING was already answered in ProcessLine. WALLOPS and CREATE are not shown at all.
    case TCommand::Ping:
    case TCommand::Wallops:
    case TCommand::Create:
        return;
    case TCommand::Batch:
        HandleBatch(content);
        return;
    case TCommand::Unknown:
        // Unrecognised commands are shown as the whole line.
        if (OnServerMsg)
            OnServerMsg(line);
        return;
    }
}

// "BATCH +ref type ..." opens a batch, "BATCH -ref" closes it. The lines of a batch are shown
// as they come, each on its own; only playback batches change how they are taken.
void TXiRC::HandleBatch(std::string_view params)
{
    TLineTokenizer words(params);
    const std::string_view ref = words.NextToken();
    // A reference needs its sign and at least one character, so "+" or "-" alone is ignored.
    if (ref.size() < 2)
        return;
    if (ref.front() == '-') {
        // Closing an unknown reference does nothing.
        if (auto it = FBatches.find(ref.substr(1)); it != FBatches.end())
            FBatches.erase(it);
        return;
    }
    // Past MaxOpenBatches a new batch is not recorded, so its lines find no entry and are taken as
    // live, not playback.
    if (ref.front() != '+' || FBatches.size() >= MaxOpenBatches)
        return;
    // A batch inside a playback batch is history too (FPlayback tells of the enclosing one).
    FBatches[std::string(ref.substr(1))] = FPlayback || IsPlaybackBatch(words.NextToken());
}

void TXiRC::DispatchNumeric(std::string_view line, int n, std::string_view token1, TLineTokenizer& rest)
{
    // With SASL under way these are its replies, not IRCX errors; the exchange goes on even
    // when a script halts the line.
    const bool sasl = n >= 900 && n <= 908 && FSaslState != TSaslState::Off;
    if (sasl) {
        // A copy, so rest stays at the target for the code below; the skipped token is our nick.
        TLineTokenizer params = rest;
        params.NextToken();
        SaslNumeric(n, params.Rest());
    }
    if (OnCallBack) {
        bool halt = false;
        OnCallBack(line, halt);
        if (halt)
            return;
    }
    std::string_view nick;
    std::string_view address;
    if (!token1.empty() && token1.front() == ':') {
        const std::string_view prefix = token1.substr(1);
        const size_t bang = prefix.find('!');
        if (bang != std::string_view::npos) {
            nick = prefix.substr(0, bang);
            address = prefix.substr(bang + 1, MaxAddress);
        } else {
            address = prefix.substr(0, MaxAddress);
        }
    }
    const std::string_view target = rest.NextToken();
    const std::string_view content = rest.Rest();
    // SASL numerics end here once the hook has seen them, whatever OnCallBack decided.
    if (sasl)
        return;

    // 001: SaslAtWelcome can stop the welcome from being taken. Otherwise the target becomes our
    // nick and the prefix becomes the server name. ConnState 2 is what NickInUse and
    // EndCapNegotiation read as logged in.
    if (n == 1) {
        if (!SaslAtWelcome(content))
            return;
        CurrentNick.assign(target);
        ServerName.assign(address);
        if (OnServerMsg)
            OnServerMsg(content);
        ConnState = 2;
        SaslMissedAtLogin();
        if (OnLoggedIn)
            OnLoggedIn(ServerName, CurrentNick);
        return;
    }
    // 005 is recorded first and then, falling into 2..5, also shown.
    if (n == 5)
        NoteISupport(content);
    if (n >= 2 && n <= 5) {
        if (OnServerMsg)
            OnServerMsg(content);
        return;
    }
    if ((n >= 250 && n <= 253) || n == 255 || n == 265 || n == 266) {
        if (OnInfo)
            OnInfo(content);
        return;
    }
    // 254 (channel count) is shown as info and also handed to OnNumeric without nick or address.
    if (n == 254) {
        if (OnInfo)
            OnInfo(content);
        if (OnNumeric)
            OnNumeric(254, content, {}, {});
        return;
    }
    if (IsWhoisNumeric(n)) {
        if (OnWhoIS)
            OnWhoIS(content);
        return;
    }
    if (IsErrorNumeric(n)) {
        if (OnError)
            OnError(n, content);
        return;
    }
    if (IsIrcxNumeric(n) || IsIrcxErrorNumeric(n)) {
        char digits[16];
        // The decimal text of n, for example 801 gives "801"; 16 bytes are enough for any int.
        const auto result = std::to_chars(digits, digits + sizeof digits, n);
        const std::string_view rpl(digits, size_t(result.ptr - digits));
        if (IsIrcxNumeric(n)) {
            if (OnIRCX)
                OnIRCX(rpl, content);
        } else if (OnIRCXError) {
            OnIRCXError(rpl, content);
        }
        return;
    }
    TLineTokenizer params(content);
    switch (n) {
    case 317:
        IdleReply(content);
        return;
    case 321:
        if (OnListBegin)
            OnListBegin();
        return;
    case 322:
        if (OnList)
            OnList(content);
        return;
    case 323:
        if (OnListEnd)
            OnListEnd();
        return;
    case 324: {
        const std::string_view channel = params.NextToken();
        if (OnChanModeIs)
            OnChanModeIs(channel, ReadableParams(params.Rest()));
        return;
    }
    case 332: {
        const std::string_view channel = params.NextToken();
        if (OnTopic)
            OnTopic(channel, StripColon(params.Rest()));
        return;
    }
    case 333: {
        const std::string_view channel = params.NextToken();
        const std::string_view who = params.NextToken();
        long long seconds = 0;
        // For ":1600000000" the seconds parse and OnTopicInfo gets a date. A non-numeric or signed
        // field sends the reply unchanged to OnNumeric.
        if (ParseWhole(StripColon(params.Rest()), seconds)) {
            if (OnTopicInfo)
                OnTopicInfo(channel, who, UnixToDateTime(seconds));
        } else if (OnNumeric) {
            OnNumeric(333, content, nick, address); // no time to read: shown as it came
        }
        return;
    }
    case 352:
        if (OnWho)
            OnWho(content);
        return;
    case 353: {
        // The channel-visibility symbol is skipped, so the channel is the second word.
        params.NextToken(); // "=", "*" or "@"
        const std::string_view channel = params.NextToken();
        if (OnNames)
            OnNames(channel, StripColon(params.Rest()));
        return;
    }
    case 366: {
        const std::string_view channel = params.NextToken();
        if (OnNamesEnd)
            OnNamesEnd(channel, content);
        return;
    }
    case 372:
    case 375:
        if (OnMOTD)
            OnMOTD(content);
        return;
    case 376:
        if (OnMOTDEnd)
            OnMOTDEnd(content);
        return;
    case 431:
    case 432:
        if (OnServerMsg)
            OnServerMsg("* Please enter valid Nick Name !!!");
        return;
    case 433:
        NickInUse(content);
        return;
    // 999 is reported as an error with code -1 rather than with its own number.
    case 999:
        if (OnError)
            OnError(-1, content);
        return;
    default:
        // Every numeric not handled above arrives here with its sender's nick and address.
        if (OnNumeric)
            OnNumeric(n, content, nick, address);
        return;
    }
}

void TXiRC::NickInUse(std::string_view content)
{
    // Our own nick change after login fails with only the server's text. Before login, the
    // alternate nick is tried once; a second 433 reports that every nick is taken.
    if (ConnState == 2) {
        // A nick change after login: the server's own words say it.
        if (OnServerMsg)
            OnServerMsg(content);
    } else if (UserInfo.AltNick.empty()) {
        if (OnServerMsg)
            OnServerMsg("* Please enter valid Nick Name !!!");
    } else if (AltNickSent) {
        if (OnServerMsg)
            OnServerMsg("All NickNames in Use");
    } else {
        if (OnServerMsg)
            OnServerMsg("* " + UserInfo.Nick + " in use Sending Alternate( " + UserInfo.AltNick + " ) now......");
        // Marked first: a failed write reports a disconnection, which must leave it cleared.
        AltNickSent = true;
        SendLine("NICK " + UserInfo.AltNick, false);
    }
}

void TXiRC::IdleReply(std::string_view content)
{
    // Content is "<nick> <idle> <signon> :seconds idle, signon time". For "bob 42 1600000000
    // :...", the text is "bob has been idle 42 seconds, Signed on" followed by the local date.
    TLineTokenizer params(content);
    const std::string_view nick = params.NextToken();
    const std::string_view idle = params.NextToken();
    const std::string_view third = params.NextToken();
    std::string text;
    text.append(nick).append(" has been idle ").append(idle).append(" seconds");
    long long signOn = 0;
    // With no sign-on field, the third word is ":seconds". The word after it is skipped and the
    // remainder is appended after ", ".
    if (third == ":seconds") {
        params.NextToken();
        text.append(", ").append(params.Rest());
    } else if (ParseWhole(third, signOn) && signOn <= MaxUnixSeconds) {
        text.append(", Signed on ").append(SignOnText(signOn));
    }
    // Anything else in the sign-on field cannot be read as a time: the idle seconds alone.
    if (OnWhoIS)
        OnWhoIS(text);
}

// ---- capability negotiation ----------------------------------------------------------------

bool TXiRC::HasCap(std::string_view name) const
{
    // Exact, case-sensitive match against the list built from ACK, DEL and NEW handling.
    return std::find(CapEnabled.begin(), CapEnabled.end(), name) != CapEnabled.end();
}

void TXiRC::EndCapNegotiation()
{
    // SASL holds registration until it ends.
    if (!FCapOpen || FSaslState == TSaslState::Requested || FSaslState == TSaslState::Authenticating)
        return;
    // FCapOpen is cleared, so a later call sends nothing; CAP END goes out at most once per open
    // negotiation.
    FCapOpen = false;
    // A server that registered us already did not wait for it.
    if (ConnState != 2)
        SendLine("CAP END", false);
}

void TXiRC::RequestCaps(std::string_view offered)
{
    // Offered as "name" or "name=value" (302); a capability we already have is not asked again.
    std::string request;
    bool sasl = false;
    std::string_view saslValue;
    TLineTokenizer words(offered);
    // Each word is cut at '='. For "multi-prefix sasl=PLAIN away-notify", with both plain names in
    // CapWanted, the request is "multi-prefix away-notify" and saslValue is "PLAIN".
    for (std::string_view word = words.NextToken(); !word.empty(); word = words.NextToken()) {
        const std::string_view name = word.substr(0, word.find('='));
        if (name == "sasl") {
            // Asked for on a line of its own: a NAK of another capability must not take it along.
            sasl = SaslWanted();
            // "sasl" without '=' gives an empty value: substr at word.size() is empty.
            saslValue = word.substr(name.size() < word.size() ? name.size() + 1 : word.size());
            continue;
        }
        // Only capabilities listed in CapWanted and not yet enabled are asked for.
        if (std::find(CapWanted.begin(), CapWanted.end(), name) == CapWanted.end() || HasCap(name))
            continue;
        // Padding both sides with spaces matches whole names, so "away" is not taken as found
        // inside "away-notify".
        if ((" " + request + " ").find(" " + std::string(name) + " ") != std::string::npos)
            continue;
        if (!request.empty())
            request += ' ';
        request.append(name);
    }
    if (!request.empty()) {
        // Counts outstanding REQ lines; ACK and NAK each count one down when they end, and
        // negotiation closes at zero.
        ++FCapRequests;
        SendLine("CAP REQ :" + request, false);
    }
    if (sasl)
        SaslOffered(saslValue);
}

void TXiRC::HandleCap(std::string_view content)
{
    // "<target> <subcommand> [*] :<capabilities>"
    TLineTokenizer params(content);
    params.NextToken(); // our nick, or "*" before registration
    const std::string_view sub = params.NextToken();
    std::string_view rest = params.Rest();
    bool more = false;
    // "*" before the list marks a line with more lines to follow; whitespace after it is skipped.
    if (rest.size() >= 2 && rest[0] == '*' && rest[1] == ' ') {
        more = true;
        rest.remove_prefix(2);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    }
    const std::string_view caps = StripColon(rest);
    if (SameTextAscii(sub, "LS")) {
        // Bounded: a server cannot make the gathered list grow without end.
        if (FCapOffered.size() + caps.size() < 64 * 1024) {
            FCapOffered.append(caps);
            FCapOffered += ' ';
        }
        if (more)
            return;
        // Moved out and cleared, so a later LS, for instance after reconnecting, starts from an
        // empty list.
        const std::string offered = std::move(FCapOffered);
        FCapOffered.clear();
        RequestCaps(offered);
        if (SaslWanted())
            SaslFinish(false, "The server does not offer SASL");
        // With nothing requested, negotiation ends at once, but only on an established link.
        if (FLink == TLink::Established && FCapRequests == 0)
            EndCapNegotiation();
    } else if (SameTextAscii(sub, "ACK")) {
        TLineTokenizer words(caps);
        for (std::string_view word = words.NextToken(); !word.empty(); word = words.NextToken()) {
            // A '-' prefix in an ACK removes the capability; other names are added once.
            if (word.front() == '-') {
                word.remove_prefix(1);
                CapEnabled.erase(std::remove(CapEnabled.begin(), CapEnabled.end(), word), CapEnabled.end());
            } else if (!HasCap(word)) {
                CapEnabled.emplace_back(word);
            }
        }
        if (FSaslState == TSaslState::Requested && HasCap("sasl"))
            SaslBegin();
        // Only the last line of a multi-line ACK counts down a request.
        if (FLink == TLink::Established && !more && FCapRequests > 0 && --FCapRequests == 0)
            EndCapNegotiation();
    } else if (SameTextAscii(sub, "NAK")) {
        bool sasl = false;
        TLineTokenizer words(caps);
        for (std::string_view word = words.NextToken(); !word.empty(); word = words.NextToken())
            sasl = sasl || word == "sasl";
        // The count goes down even when SASL was refused, but then SASL's failure path runs
        // instead of ending negotiation here.
        const bool answered = !more && FCapRequests > 0 && --FCapRequests == 0;
        if (sasl && FSaslState == TSaslState::Requested)
            SaslFinish(false, "The server refused SASL (CAP NAK)");
        else if (answered)
            EndCapNegotiation();
    } else if (SameTextAscii(sub, "NEW")) {
        // NEW goes through the same request filter as LS.
        RequestCaps(caps);
    } else if (SameTextAscii(sub, "DEL")) {
        TLineTokenizer words(caps);
        for (std::string_view word = words.NextToken(); !word.empty(); word = words.NextToken())
            CapEnabled.erase(std::remove(CapEnabled.begin(), CapEnabled.end(), word), CapEnabled.end());
    }
}

// ---- echo-message ----------------------------------------------------------------------------

void TXiRC::AwaitEcho(std::string_view line)
{
    // Only PRIVMSG and NOTICE come back; the test is cheap for every other line.
    if (line.empty() || (line[0] != 'P' && line[0] != 'p' && line[0] != 'N' && line[0] != 'n') ||
        !HasCap("echo-message"))
        return;
    // Reached only for lines starting with P or N while echo-message is on; the command check is
    // case-insensitive.
    TLineTokenizer words(line);
    const std::string_view command = words.NextToken();
    if (!SameTextAscii(command, "PRIVMSG") && !SameTextAscii(command, "NOTICE"))
        return;
    const std::string_view target = words.NextToken();
    if (target.empty())
        return;
    // When full, the oldest unmatched line is dropped to make room.
    if (FAwaitingEcho.size() >= MaxAwaitedEchoes)
        FAwaitingEcho.pop_front();
    // The command is stored uppercased and the text without its ':', as TakeEcho compares them;
    // the send time drives expiry.
    FAwaitingEcho.push_back(
        TAwaitedEcho{UpperAscii(command), std::string(target), std::string(StripColon(words.Rest())),
                     QDateTime::currentMSecsSinceEpoch()});
}

bool TXiRC::TakeEcho(std::string_view command, std::string_view dest, std::string_view text)
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Lines older than EchoWaitMs are dropped first, so a refused message cannot match a much
    // later echo.
    while (!FAwaitingEcho.empty() && now - FAwaitingEcho.front().Written > EchoWaitMs)
        FAwaitingEcho.pop_front();
    // Echoes come in the order the lines were written; one that never comes (a message the
    // server refused) is passed over. A server may strip formatting codes (channel modes).
    const auto same = [&](const TAwaitedEcho& e, bool stripped) {
        if (!SameTextAscii(e.Command, command) || !SameTextAscii(e.Target, dest))
            return false;
        return stripped ? StripAttrs(e.Text) == StripAttrs(text) : e.Text == text;
    };
    // An exact pass over the whole queue comes first, so an attribute-stripped comparison takes an
    // entry only when no exact match exists anywhere.
    for (bool stripped : {false, true})
        for (auto it = FAwaitingEcho.begin(); it != FAwaitingEcho.end(); ++it)
            if (same(*it, stripped)) {
                FAwaitingEcho.erase(it);
                return true;
            }
    return false;
}

// ---- server features (005) -----------------------------------------------------------------

const std::string* TXiRC::ISupport(std::string_view name) const
{
    // Case-insensitive lookup; the pointer refers to the stored value, and nullptr means the token
    // was never advertised or was removed.
    for (const auto& [key, value] : FISupport)
        if (SameTextAscii(key, name))
            return &value;
    return nullptr;
}

void TXiRC::NoteISupport(std::string_view content)
{
    // "A=1 -B C :are supported by this server"; a server cannot make the list grow without end.
    constexpr size_t MaxEntries = 256;
    TLineTokenizer words(content);
    // Stops at the first word starting with ':', the trailing human-readable text.
    for (std::string_view word = words.NextToken(); !word.empty() && word.front() != ':'; word = words.NextToken()) {
        const bool removed = word.front() == '-';
        if (removed)
            word.remove_prefix(1);
        const size_t eq = word.find('=');
        // Names are stored uppercased, so the exact comparison below matches "chantypes" with
        // "CHANTYPES". A name without '=' gets an empty value.
        const std::string name = UpperAscii(word.substr(0, eq));
        const std::string value(eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1));
        auto it = std::find_if(FISupport.begin(), FISupport.end(), [&](const auto& e) { return e.first == name; });
        if (removed) {
            if (it != FISupport.end())
                FISupport.erase(it);
        } else if (it != FISupport.end()) {
            it->second = value;
        } else if (FISupport.size() < MaxEntries) {
            FISupport.emplace_back(name, value);
        }
    }
}
