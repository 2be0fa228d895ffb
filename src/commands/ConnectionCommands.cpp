/*
 * Implements the connection-side slash commands: messaging and CTCP, channel operations, server
 * queries, DCC and file-server offers, timers and the file player. Each handler has the same
 * THandler signature, is listed by name in kCommands, and is registered with the interpreter by
 * RegisterConnectionCommands. A handler reads the server window, socket and current window from
 * the TVarInfo context, sends raw protocol lines through the socket, and echoes its result into an
 * output pane. Parts that may be absent are reached through CommandSeams(), whose empty slots make
 * the handler report that the feature is unavailable. Errors in typed arguments are raised as
 * ECommandError for the interpreter to show.
 */
#include "commands/ConnectionCommands.h"

#include "commands/CommandLine.h"
#include "commands/CommandSeams.h"
#include "commands/CommandTimers.h"
#include "commands/HeldWords.h"
#include "commands/Interpreter.h"
#include "commands/OwnMessages.h"
#include "commands/PlayFile.h"
#include "irc/MessageSplit.h"
#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "settings/ServerList.h"
#include "text/DateTimeFormat.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

using THandler = void (*)(TVarInfo& context, const std::string& word, const std::string& arguments);

TServerForm* Server(const TVarInfo& context)
{
    return context.ServerWindow;
}

TXiRC* Sock(const TVarInfo& context)
{
    return context.Connection;
}

TChildForm* ChildWindow(const TVarInfo& context)
{
    // qobject_cast yields null when the current window is not a TChildForm (the server window
    // itself, a DCC chat), so every caller must check before using the result.
    return qobject_cast<TChildForm*>(context.Window);
}

void AddError(TNimbalForm* window, const std::string& text)
{
    window->Output.AddBmp(13, ColourOf(clError), text);
}

// A seam whose part of the program is not there: the user learns why nothing happened.
void Unavailable(const TVarInfo& context, const std::string& what)
{
    AddError(Server(context), what + " is not available in this build");
}

// Our own text in a window, as the input line echoes it (no highlighting, no link marking).
void ShowOwnLine(const TVarInfo& context, TNimbalForm* window, const std::string& text)
{
    // With HideOwnNick set the line starts with "> "; otherwise it is prefixed by the own nick in
    // angle brackets, as typed lines are.
    if (Server(context)->Settings.HideOwnNick)
        window->Output.AddFg(ColourOf(clMyText), "> " + text);
    else
        window->Output.AddFg(ColourOf(clMyText), "<" + context.Me + "> " + text);
}

// --- messages and CTCP ---

void Msg(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string target = args.Word(0);
    const std::string text = args.Rest(1);
    if (target.empty())
        return;
    // Audience is set to the target before sending, so later steps of the same command line see
    // this target.
    context.Audience = target;
    TServerForm* server = Server(context);
    TNimbalForm* own = server->LookupWindow(target, "", false);
    // SendOwnMessage hands each piece it sends to the lambda, which picks where to echo it: the
    // target's own window if one exists; else the server window when there is no current window;
    // else the current window in "*target*" form for a nick; else, for a channel without a window,
    // the current window as an own line.
    SendOwnMessage(server, TMessageKind::PrivMsg, target, text, [&](const std::string& piece) {
        const std::string star = "*" + target + "* " + piece;
        if (own)
            ShowOwnLine(context, own, piece);
        else if (!context.Window)
            server->Output.AddFg(ColourOf(clPrivMsg), star);
        else if (!IsChannelName(target))
            context.Window->Output.AddFg(ColourOf(clPrivMsg), star);
        else
            ShowOwnLine(context, context.Window, piece);
    });
}

void Query(TVarInfo& context, const std::string&, const std::string& arguments)
{
    std::string text = arguments;
    // Leading spaces are removed before parsing, so "  bob hi" still finds "bob" as the nick.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    TCommandArgs args(text);
    const std::string nick = args.Word(0);
    if (nick.empty())
        return;
    const std::string message = args.Rest(1);
    TServerForm* server = Server(context);
    // Unlike Msg, the lookup passes true; a null result still ends the command before anything is
    // sent.
    TNimbalForm* window = server->LookupWindow(nick, "", true);
    if (!window)
        return;
    window->ShowWindow();
    // A bare "/query nick" only shows the window; nothing goes to the server.
    if (message.empty())
        return;
    SendOwnMessage(server, TMessageKind::PrivMsg, nick, message, [&](const std::string& piece) {
        window->Output.AddFg(ColourOf(clMyText), "<" + context.Me + "> " + piece);
    });
}

void Notice(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string target = args.Word(0);
    if (target.empty())
        return;
    const std::string text = args.Rest(1);
    context.Audience = target;
    TServerForm* server = Server(context);
    SendOwnMessage(server, TMessageKind::Notice, target, text, [&](const std::string& piece) {
        const std::string shown = "[" + target + "]: " + piece;
        TNimbalForm* shownIn = server;
        // With ActiveNotice the echo goes to the active window, and shownIn records that window so
        // the step below does not print the same line twice there.
        if (server->Settings.ActiveNotice) {
            server->ShowInActiveWindow(ColourOf(clNotice), shown);
            shownIn = server->MainForm() ? server->MainForm()->ActiveWindow() : nullptr;
        } else {
            server->Output.AddFg(ColourOf(clNotice), shown);
        }
        // Also where it was typed, where the user looks for it.
        if (context.Window && context.Window != shownIn)
            context.Window->Output.AddFg(ColourOf(clNotice), shown);
    });
}

void Me(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TNimbalForm* window = context.Window;
    if (!window)
        return;
    // An action in a DCC chat belongs to that conversation, not to the server.
    if (window->TabKind() == TNimbalForm::tkDCCChat) {
        if (!CommandSeams().SendChatAction)
            return Unavailable(context, "DCC chat");
        CommandSeams().SendChatAction(window, arguments);
        return;
    }
    TServerForm* server = Server(context);
    // The action is addressed to the current window's name and echoed there with links marked
    // according to the LinkHandler setting.
    SendOwnMessage(server, TMessageKind::Action, window->WindowName, arguments, [&](const std::string& piece) {
        window->Output.AddBmp(1, ColourOf(clAction),
                              FormatText(TMessageFormat::ChannelAction, context.Me, MarkLinks(piece, server->Settings.LinkHandler)));
    });
}

void Ctcp(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string target = args.Word(0), type = args.Word(1);
    std::string text = args.Rest(2);
    if (target.empty() || type.empty())
        return;
    // The request is shown where it was typed (the answer comes where the user is).
    TNimbalForm* window = context.Window ? context.Window : Server(context);
    // The echo is written before the PING time is filled in, so it shows the request as typed.
    window->Output.AddFg(ColourOf(clCtcp), "-> [" + target + "] " + UpperAscii(type) + (text.empty() ? "" : " " + text));
    // A PING with no text carries the current Unix time, so the answer can be compared with it;
    // the type match ignores case.
    if (text.empty() && SameTextAscii(type, "PING"))
        text = std::to_string(UnixTime());
    Sock(context)->SendCTCP(target, type, text);
}

void CtcpReply(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string nick = args.Word(0), type = args.Word(1), text = args.Rest(2);
    Server(context)->Output.AddFg(ColourOf(clCtcp), "[" + type + " " + nick + "]: " + text);
    Sock(context)->SendCTCPReply(nick, type, text);
}

void Sound(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string target = args.Word(0);
    context.Audience = target;
    std::string rest = args.Rest(1);
    std::string file, text;
    // A quoted file name may hold spaces: for "\"my song.wav\" hi" the file is "my song.wav" and
    // the text "hi"; with no closing quote the whole rest after the opening quote is the file and
    // the text is empty.
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        file = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
        text = rest.empty() ? rest : rest.substr(rest[0] == ' ' ? 1 : 0);
    } else {
        TCommandArgs more(rest);
        file = more.Word(0);
        text = more.Rest(1);
    }
    if (file.empty())
        return;
    // Only the bare file name goes out in the CTCP; the local play request below gets the full
    // path as typed.
    const std::string name = QFileInfo(QString::fromStdString(file)).fileName().toStdString();
    TServerForm* server = Server(context);
    Sock(context)->SendCTCP(target, "SOUND", name + " " + text);
    server->PlaySoundRequest(context.Me, text, file, target, server->LocalIP);
}

// The operators and owners of the current window but us, joined by ",".
std::string ChannelOperators(const TVarInfo& context)
{
    std::string recipients;
    TChildForm* child = ChildWindow(context);
    if (!child || !child->NickList)
        return recipients;
    for (int row = 0; row < child->NickList->Count(); ++row) {
        const TNickItem& item = child->NickList->Entry(row);
        // Statuses 3 and 4 are the ones collected here; our own nick is skipped by a
        // case-insensitive compare, so we never message ourselves.
        if ((item.Status == 3 || item.Status == 4) && !SameTextAscii(item.Nick, context.Me))
            recipients += (recipients.empty() ? "" : ",") + item.Nick;
    }
    return recipients;
}

void OpMsg(TVarInfo& context, const std::string&, const std::string& arguments)
{
    if (!context.Window)
        return;
    TServerForm* server = Server(context);
    TChildForm* child = ChildWindow(context);
    // Op, halfop or owner status on the current channel window is required; any other window,
    // including one that is not a TChildForm, gets the error.
    if (!child || !(child->IsOp || child->IsHalfop || child->IsOwner)) {
        // ActiveErrors decides where the refusal appears: the current window, or the server window
        // followed by a separator.
        if (server->Settings.ActiveErrors) {
            AddError(context.Window, "You're not an op");
        } else {
            AddError(server, "You're not an op");
            server->ShowSeparator();
        }
        return;
    }
    TCommandArgs args(arguments);
    const std::string text = args.Rest(1);
    const std::string recipients = ChannelOperators(context);
    if (!recipients.empty())
        Sock(context)->SendLine("PRIVMSG " + recipients + " :-CHANOPS- " + args.Word(0) + ":" + text, false);
    context.Window->Output.AddBmp(12, ColourOf(clMedia), "-CHANOPS- " + text);
}

void OpNotice(TVarInfo& context, const std::string&, const std::string& arguments)
{
    if (!context.Window)
        return;
    TCommandArgs args(arguments);
    const std::string text = args.Rest(1);
    const std::string recipients = ChannelOperators(context);
    if (!recipients.empty())
        Sock(context)->SendLine("NOTICE " + recipients + " :-CHANOPS- " + args.Word(0) + ":" + text, true);
    context.Window->Output.AddBmp(5, ColourOf(clMedia), "(" + context.Me + ") -CHANOPS- " + text);
}

void DccMsg(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string nick = args.Word(0), text = args.Rest(1);
    if (nick.empty() || text.empty())
        return;
    TServerForm* server = Server(context);
    TWindowHost* main = server->MainForm();
    // Without a main window no chat can be found, and the error below is shown.
    TNimbalForm* chat = main ? main->FindDCCChat(nick) : nullptr;
    if (!chat) {
        AddError(server, "DCCMSG: No DCC established with " + nick);
        return;
    }
    // The window found for the nick must really be a DCC chat; a different kind of window gets its
    // own error text.
    if (chat->TabKind() != TNimbalForm::tkDCCChat) {
        AddError(server, "DCCMSG (2): No DCC established with " + nick);
        return;
    }
    if (!CommandSeams().SendChatLine)
        return Unavailable(context, "DCC chat");
    CommandSeams().SendChatLine(chat, text);
}

void Away(TVarInfo& context, const std::string&, const std::string& arguments)
{
    Server(context)->SetAway(arguments);
}

void Quote(TVarInfo& context, const std::string&, const std::string& arguments)
{
    Sock(context)->SendLine(arguments, false);
}

// --- channel operations ---

void Kick(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    std::string reason = args.Rest(2);
    // An empty reason is replaced by a fixed default, so KICK always carries a trailing reason.
    if (reason.empty())
        reason = "Kung Fu Kick";
    Sock(context)->SendLine("KICK " + args.Word(0) + " " + args.Word(1) + " :" + reason, false);
}

// The mask type of /ban and /unban: as typed, else the one the settings name ("Ban mask
// type"), so the command and the nick list's Kick/Ban button ban alike.
std::string BanType(const TVarInfo& context, const std::string& typed)
{
    return typed.empty() ? std::to_string(Server(context)->Settings.BanMode) : typed;
}

void Ban(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs all(arguments);
    std::string text = arguments;
    std::optional<long long> seconds;
    // "-u" starts a timed ban: "-u30" gives 30 seconds, and a suffix that does not parse gives 60;
    // the rest after that word holds channel, nick and mask type.
    if (StartsTextNoCase(all.Word(0), "-u")) {
        seconds = ParseInteger(all.Word(0).substr(2)).value_or(60);
        text = all.Rest(1);
    }
    TCommandArgs args(text);
    const std::string channel = args.Word(0), nick = args.Word(1);
    context.Audience = channel;
    context.Nick = nick;
    // BanMask may throw ECommandError if the server window closes during the address lookup, so
    // nothing is sent or scheduled in that case.
    const std::string mask = BanMask(context, nick, BanType(context, args.Word(2)));
    TServerForm* server = Server(context);
    if (seconds)
        StartTempBan(server, int(std::clamp<long long>(*seconds, 0, INT_MAX / 1000)), mask, channel);
    Sock(context)->SendLine("MODE " + channel + " +b " + mask, false);
}

void Unban(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string channel = args.Word(0), nick = args.Word(1);
    context.Audience = channel;
    context.Nick = nick;
    // The mask is built the same way as in Ban, so an unban with the same type removes the mask
    // Ban set.
    const std::string mask = BanMask(context, nick, BanType(context, args.Word(2)));
    Sock(context)->SendLine("MODE " + channel + " -b " + mask, false);
}

void Mode(TVarInfo& context, const std::string&, const std::string& arguments)
{
    Sock(context)->SendLine("MODE " + arguments, false);
}

// MASSMODE channel +o nick nick ...: one mode for many nicks, in as few MODE lines as the
// server's MODES limit allows. A channel typed before the nicks ("/op #other a b") wins over
// the window's.
void MassMode(TVarInfo& context, const std::string&, const std::string& arguments)
{
    std::vector<std::string> words = ParameterWords(arguments);
    if (words.size() < 2)
        throw ECommandError{"Usage: /massmode #channel +o nick [nick ...]"};
    std::string channel = words[0];
    const std::string mode = words[1];
    std::vector<std::string> targets(words.begin() + 2, words.end());
    // A channel as the first target overrides the first word: "/massmode #a +o #b x y" sets +o on
    // x and y in #b.
    if (!targets.empty() && IsChannelName(targets.front())) {
        channel = targets.front();
        targets.erase(targets.begin());
    }
    if (!IsChannelName(channel))
        throw ECommandError{"Not in a channel window: give the channel before the nicks"};
    // The mode must be exactly a sign and one letter, such as "+o" or "-v"; "+ov" or "o" is
    // refused.
    if (mode.size() != 2 || (mode[0] != '+' && mode[0] != '-') || !isalpha(static_cast<unsigned char>(mode[1])))
        throw ECommandError{"Not a mode: " + mode + " (one letter after + or -)"};
    if (targets.empty())
        throw ECommandError{"No nick given for " + mode};
    // The server's advertised MODES value decides how many nicks each MODE line carries, and
    // MassModeLines groups the targets into lines of that size.
    for (const std::string& line : MassModeLines(channel, mode, targets, ModesPerLine(Sock(context)->ISupport("MODES"))))
        Sock(context)->SendLine(line, false);
}

void Gag(TVarInfo& context, const std::string&, const std::string& arguments)
{
    Sock(context)->SendLine("MODE " + TCommandArgs(arguments).Word(0) + " +z", false);
}

void ToggleOps(TVarInfo& context, const std::string&, const std::string&)
{
    TChildForm* child = ChildWindow(context);
    // Acts only in a channel window with a nick list and at least one selected nick; the current
    // row is then the nick toggled.
    if (!child || child->Kind() != TChildForm::ckChannel || !child->NickList || child->NickList->SelectedNicks().empty())
        return;
    const int row = child->NickList->CurrentRow();
    if (row < 0 || row >= child->NickList->Count())
        return;
    const TNickItem& item = child->NickList->Entry(row);
    context.Nick = item.Display;
    // A display name starting with "@" counts as opped and is deopped; any other display name is
    // opped.
    const bool op = !item.Display.empty() && item.Display[0] == '@';
    Sock(context)->SendLine("MODE " + child->WindowName + " " + (op ? "-" : "+") + "o " + item.Nick, false);
}

void Topic(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    std::string channel = args.Word(0);
    // With no channel typed the current Audience is used; with no text the topic is requested
    // instead of set.
    if (channel.empty())
        channel = context.Audience;
    const std::string text = args.Rest(1);
    if (!text.empty())
        Sock(context)->SendLine("TOPIC " + channel + " :" + text, false);
    else
        Sock(context)->RequestTopic(channel);
}

void Part(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // Arguments name the channel and an optional part message; without them the current Audience
    // is parted with no message, and an empty Audience does nothing.
    if (!arguments.empty()) {
        TCommandArgs args(arguments);
        Sock(context)->PartChannel(args.Word(0), args.Rest(1));
    } else if (!context.Audience.empty()) {
        Sock(context)->PartChannel(context.Audience, "");
    }
}

void Hop(TVarInfo& context, const std::string&, const std::string&)
{
    if (!context.Window)
        return;
    // Rejoining is set before the part goes out so the channel window can treat the coming part
    // and join as a rejoin.
    if (TChildForm* child = ChildWindow(context))
        child->Rejoining = true;
    Sock(context)->PartChannel(context.Audience, "");
    Sock(context)->JoinChannel(context.Audience);
}

void Invite(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    Sock(context)->SendLine("INVITE " + args.Word(0) + " :" + args.Word(1), true);
}

void Names(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // In a channel window, a bare /names means that channel (not every channel of the network).
    std::string channel = TCommandArgs(arguments).Word(0);
    // Outside a channel window an empty channel is kept, and "NAMES " is sent without one.
    if (channel.empty() && context.Window && IsChannelName(context.Window->WindowName))
        channel = context.Window->WindowName;
    context.Audience = channel;
    TServerForm* server = Server(context);
    if (IsChannelName(channel)) {
        // The upper-cased channel is queued in PendingNames before the request, and the listing is
        // pointed at the current window, or the server window if there is none.
        server->PendingNames.push_back(UpperAscii(channel));
        server->ListNamesIn(channel, context.Window ? context.Window : server);
    }
    Sock(context)->SendLine("NAMES " + channel, false);
}

// --- connection and server queries ---

void ServerCommand(TVarInfo& context, const std::string&, const std::string& arguments)
{
    std::string text = arguments;
    bool tls = false;
    // "-s " anywhere turns on TLS and drops everything up to and including it: "-s host:6697"
    // becomes host "host", ports "6697".
    const size_t s = LowerAscii(text).find("-s ");
    if (s != std::string::npos) {
        text.erase(0, s + 3);
        tls = true;
    }
    size_t cut = text.find(':');
    // The host ends at ":" if there is one, else at the first space; with neither, the whole text
    // is the host and the port list is empty.
    if (cut == std::string::npos)
        cut = text.find(' ');
    const std::string host = text.substr(0, cut);
    const std::string ports = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    Server(context)->ConnectTo(host, FirstPort(ports), ports, tls);
}

void Quit(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // Arguments of only spaces count as blank, so the profile's quit message is used instead.
    const bool blank = arguments.find_first_not_of(' ') == std::string::npos;
    Sock(context)->Quit(blank ? Server(context)->Settings.QuitMsg : arguments);
}

void Motd(TVarInfo& context, const std::string&, const std::string&)
{
    Server(context)->RequestMotd();
}

void List(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    // A second LIST is refused while the channel list from the previous one is still arriving.
    if (!server->ListIdle) {
        AddError(server, "Channel list in progress...");
        return;
    }
    if (CommandSeams().ClearChannelList)
        CommandSeams().ClearChannelList(server);
    Sock(context)->SendLine("LIST " + arguments, false);
}

void Links(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    const TCommandSeams& seams = CommandSeams();
    // When the links window is already open, the command does nothing.
    if (seams.LinksWindowOpen && seams.LinksWindowOpen(server))
        return;
    TCommandArgs args(arguments);
    // With "-s" the rest of the line is passed on and the links are requested as text; otherwise
    // only the first word goes out and StartLinks is told to use its window.
    const bool asText = SameTextAscii(args.Word(0), "-s");
    const std::string text = asText ? args.Rest(1) : args.Word(0);
    if (seams.StartLinks)
        seams.StartLinks(server, !asText);
    server->ShowStatus("Loading links...");
    Sock(context)->SendLine("LINKS " + text, false);
}

void Ison(TVarInfo& context, const std::string&, const std::string& arguments)
{
    if (CommandSeams().CountManualIson)
        CommandSeams().CountManualIson(Server(context));
    Sock(context)->SendLine("ISON " + arguments, false);
}

void Userhost(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // The server window is told to expect a USERHOST reply before the request is sent.
    Server(context)->AwaitUserhost("");
    Sock(context)->SendLine("USERHOST " + arguments, false);
}

void Dns(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    // Words are read by index; an empty word ends the loop only when nothing follows it, so gaps
    // between words are skipped.
    for (size_t i = 0;; ++i) {
        const std::string word = args.Word(i);
        if (word.empty()) {
            if (args.Rest(i + 1).empty())
                break;
            continue;
        }
        // A word with a dot is taken as a host name and looked up directly.
        if (word.find('.') != std::string::npos) {
            server->LookupHost(word, "");
            continue;
        }
        const std::string address = CommandAddress(context, word);
        const size_t at = address.find('@');
        // A nick with no known address is reported with the nick itself as the result; otherwise
        // the host part after "@" is looked up for that nick.
        if (at == std::string::npos)
            server->HostLookedUp(word, word, "");
        else
            server->LookupHost(address.substr(at + 1), word);
    }
}

void Flush(TVarInfo& context, const std::string&, const std::string&)
{
    // With an Interval below 1 the send queue is left alone and nothing is shown.
    if (Server(context)->Settings.Interval < 1)
        return;
    Sock(context)->ClearSendQueue();
    Server(context)->Output.AddBmp(5, ColourOf(clNotice), "Output flood buffer has been cleared");
    Server(context)->ShowSeparator();
}

// Runs the argument line of ASERV, ACHAN or AWIN for a target of a server window, without
// evaluation; the text the line holds (another user's words, inserted values) stays text there.
void RunArgumentLine(TVarInfo& context, TServerForm* server, const std::string& target, const std::string& line)
{
    // The held words come from the calling server's interpreter, while the line runs in the target
    // server's interpreter, so another user's words stay plain text in every server the line
    // reaches.
    if (THeldWords* held = Server(context)->Interpreter->Held())
        server->Interpreter->ExecuteHolding(target, line, *held, false);
    else
        server->Interpreter->ExecuteLine(target, line, false);
}

void Aserv(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TWindowHost* main = Server(context)->MainForm();
    // Without a main window only the current server window runs the line.
    if (!main) {
        RunArgumentLine(context, Server(context), "", arguments);
        return;
    }
    for (TServerForm* server : main->ServerWindows())
        RunArgumentLine(context, server, "", arguments);
}

// The names of this server window's conversations: channels only, or queries too (never
// custom output or debug windows, which have nobody to talk to).
std::vector<std::string> WindowNames(TServerForm* server, bool channelsOnly)
{
    std::vector<std::string> names;
    // Channels come first, then queries, so ACHAN and AWIN reach channels in the same order.
    for (TChildForm* channel : server->ChannelWindows())
        names.push_back(channel->WindowName);
    if (channelsOnly)
        return names;
    for (const auto& [key, window] : server->WindowList)
        if (auto* child = qobject_cast<TChildForm*>(window);
            child && child->Kind() == TChildForm::ckQuery && !child->IsDebugWindow)
            names.push_back(window->WindowName);
    return names;
}

void Achan(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    for (const std::string& name : WindowNames(server, true))
        RunArgumentLine(context, server, name, arguments);
}

void Awin(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    for (const std::string& name : WindowNames(server, false))
        RunArgumentLine(context, server, name, arguments);
    // The DCC chats of this server window: the line runs in each chat, not in a query of its
    // partner's nick.
    std::vector<QPointer<TNimbalForm>> chats;
    if (TWindowHost* main = server->MainForm())
        for (const auto& [key, chat] : main->DCCChats())
            if (chat->ServerWindow() == server)
                chats.emplace_back(chat);
    for (const QPointer<TNimbalForm>& chat : chats)
        if (chat)
            server->Interpreter->InWindow(chat, [&] { RunArgumentLine(context, server, chat->WindowName, arguments); });
}

// --- DCC, bio and file server ---

// An offer of one file: it is looked for as given, then in the upload folder.
void OfferFile(TVarInfo& context, const std::string& nick, const std::string& file, bool turbo)
{
    TServerForm* server = Server(context);
    std::string path = file;
    // A name that is not an existing file is tried again under the upload folder; only when both
    // miss is the error shown.
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        path = SendPath() + file;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        server->ShowError("File not found \"" + file + "\"");
        return;
    }
    if (!CommandSeams().StartSend)
        return Unavailable(context, "DCC SEND");
    // The turbo flag goes to the seam as 1 or 0; an empty result means the offer was not started
    // and no request is sent.
    const std::optional<TCommandSeams::TSendOffer> offer = CommandSeams().StartSend(server, nick, path, turbo ? 1 : 0);
    if (!offer)
        return;
    // The name travels without its folders; a name with spaces is quoted, or the other side
    // would read its first word as the whole name.
    std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    if (name.find(' ') != std::string::npos)
        name = "\"" + name + "\"";
    // The CTCP carries the local address as a number, the port from the seam and the file size,
    // between \x01 bytes; TSEND or SEND follows the turbo flag.
    Sock(context)->SendLine("PRIVMSG " + nick + " :\x01" "DCC " + (turbo ? "TSEND " : "SEND ") + name + " " +
                                std::to_string(Sock(context)->LocalIPNumber()) + " " + std::to_string(offer->Port) + " " +
                                std::to_string(offer->Size) + "\x01",
                            false);
    // Only with SendHandler 0 is the DCC manager shown after an offer.
    if (server->Settings.SendHandler == 0 && CommandSeams().ShowDCCManager)
        CommandSeams().ShowDCCManager();
}

void Dcc(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    // The type is upper-cased, so "dcc chat" and "DCC CHAT" act alike.
    const std::string type = UpperAscii(args.Word(0));
    const std::string nick = args.Word(1);
    TServerForm* server = Server(context);
    if (type == "CHAT") {
        if (nick.empty())
            return;
        if (!CommandSeams().StartDCCChat)
            return Unavailable(context, "DCC CHAT");
        // A chat offer is sent only when the seam returns a listening port.
        if (const std::optional<int> port = CommandSeams().StartDCCChat(server, nick))
            Sock(context)->OfferDCCChat(nick, *port);
        return;
    }
    if (type == "SEND" || type == "TSEND") {
        if (nick.empty())
            return;
        const bool turbo = type == "TSEND";
        const std::string file = args.Rest(2);
        // A file after the nick is offered directly; without one the user chooses files, and each
        // chosen file is offered with the turbo choice from that dialog.
        if (!file.empty())
            return OfferFile(context, nick, file, turbo);
        if (!CommandSeams().ChooseSendFiles)
            return Unavailable(context, "DCC " + type);
        if (const std::optional<TCommandSeams::TSendChoice> choice = CommandSeams().ChooseSendFiles(server, turbo))
            for (const std::string& chosen : choice->Files)
                OfferFile(context, nick, chosen, choice->Turbo);
        return;
    }
    AddError(server, "DCC \"" + type + "\" is not implemented or is invalid");
    Platform().Beep();
}

void Bio(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string what = UpperAscii(args.Word(0));
    const std::string nick = args.Word(1);
    if (what == "SEND") {
        if (!CommandSeams().SendBio)
            return Unavailable(context, "BIO SEND");
        CommandSeams().SendBio(Server(context), nick);
    } else if (what == "VIEW") {
        if (!CommandSeams().ViewBio)
            return Unavailable(context, "BIO VIEW");
        // The nick names a file inside the bio folder, never a path.
        CommandSeams().ViewBio(AppPath() + "Bios/" + SafeFileName(nick) + ".bio");
    }
}

void FAccess(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string nick = args.Word(0);
    if (nick.empty())
        return;
    TServerForm* server = Server(context);
    std::string rest = args.Rest(1);
    std::string folder = server->Settings.FServPath;
    int gets = server->Settings.FServMaxGets;
    // A trailing number is the get limit and the text before it the folder: "/share 3" gives
    // folder "/share" and 3 gets, while "7" alone gives 7 gets and the upload folder.
    const size_t digits = rest.find_last_not_of("0123456789");
    const size_t numberStart = digits == std::string::npos ? 0 : digits + 1;
    if (numberStart < rest.size()) {
        gets = int(ParseInteger(rest.substr(numberStart)).value_or(5));
        folder = rest.substr(0, numberStart);
        folder.erase(0, std::min(folder.find_first_not_of(' '), folder.size()));
        folder.erase(folder.find_last_not_of(' ') + 1);
        if (folder.empty())
            folder = SendPath();
    } else if (rest.find_first_not_of(' ') != std::string::npos) {
        // Text that does not end in a number is the folder; the get limit stays the profile's.
        folder = rest;
        folder.erase(0, std::min(folder.find_first_not_of(' '), folder.size()));
        folder.erase(folder.find_last_not_of(' ') + 1);
    }
    // An empty folder would become "/" below and share the whole disk.
    if (folder.find_first_not_of(' ') == std::string::npos)
        folder = SendPath();
    if (!CommandSeams().GrantFileServerAccess)
        return Unavailable(context, "The file server");
    // The folder is passed with a trailing separator added, so the seam always gets a folder path
    // ending in one.
    CommandSeams().GrantFileServerAccess(server, nick, WithTrailingSeparator(folder), gets);
}

// --- timers and the file player ---

void Timer(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TInterpreter* interpreter = Server(context)->Interpreter;
    // The interpreter's held words are passed so a timer created by an event action keeps the
    // other user's words as placeholders.
    interpreter->Timers().Command(arguments, interpreter->Held());
}

void Playfile(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // The first argument word is dropped; only the text after it goes to the player.
    TPlayFile::Play(context, TCommandArgs(arguments).Rest(1));
}

void PlayPause(TVarInfo&, const std::string&, const std::string&)
{
    TPlayFile::Pause();
}

void PlayResume(TVarInfo&, const std::string&, const std::string&)
{
    TPlayFile::Resume();
}

void PlayStop(TVarInfo&, const std::string&, const std::string&)
{
    TPlayFile::Stop();
}

// Pairs a command word with its handler for registration.
struct TEntry
{
    const char* Name;
    THandler Handler;
};

// In the order of the command list.
constexpr TEntry kCommands[] = {
    {"ACHAN", Achan},
    {"ASERV", Aserv},
    {"AWAY", Away},
    {"AWIN", Awin},
    {"BAN", Ban},
    {"BIO", Bio},
    {"CTCP", Ctcp},
    {"CTCPREPLY", CtcpReply},
    {"DCC", Dcc},
    {"DCCMSG", DccMsg},
    {"DESCRIBE", Me},
    {"DNS", Dns},
    {"FACCESS", FAccess},
    {"FLUSH", Flush},
    {"GAG", Gag},
    {"HOP", Hop},
    {"INVITE", Invite},
    {"ISON", Ison},
    {"KICK", Kick},
    {"LINKS", Links},
    {"LIST", List},
    {"MASSMODE", MassMode},
    {"ME", Me},
    {"MODE", Mode},
    {"MOTD", Motd},
    {"MSG", Msg},
    {"NAMES", Names},
    {"NOTICE", Notice},
    {"OPMSG", OpMsg},
    {"OPSNOTICE", OpNotice},
    {"OPNOTICE", OpNotice},
    {"PART", Part},
    {"PLAYFILE", Playfile},
    {"PLAYPAUSE", PlayPause},
    {"PLAYRESUME", PlayResume},
    {"PLAYSTOP", PlayStop},
    {"QUERY", Query},
    {"QUIT", Quit},
    {"QUOTE", Quote},
    {"SERVER", ServerCommand},
    {"SOUND", Sound},
    {"TIMER", Timer},
    {"TOGGLEOPS", ToggleOps},
    {"TOPIC", Topic},
    {"UNBAN", Unban},
    {"USERHOST", Userhost},
    {"VERBOSE", Quote},
    {"WALLOPS", OpNotice},
};

} // namespace

// Without a known address only the nick is banned: a mask made from "nick!"
// alone would come out as a mask that matches everybody.
std::string CommandAddress(const TVarInfo& context, const std::string& nick)
{
    // FindAddress runs before the Closed check; if the window has closed meanwhile, an
    // ECommandError with no text ends the whole command.
    TServerForm* server = context.ServerWindow;
    std::string address = server->FindAddress(nick);
    if (server->Closed())
        throw ECommandError{};
    return address;
}

std::string BanMask(const TVarInfo& context, const std::string& nick, const std::string& typeWord)
{
    // A mask type that is not a number falls back to type 2.
    const int type = int(ParseInteger(typeWord).value_or(2));
    const std::string address = CommandAddress(context, nick);
    // For "bob" with no address the mask is "bob!*@*"; with an address, "bob!" plus the address is
    // turned into a mask of the chosen type.
    if (address.empty())
        return nick + "!*@*";
    return GetHostMask(nick + "!" + address, type);
}


void StartTempBan(TServerForm* server, int seconds, const std::string& mask, const std::string& channel)
{
    // Bound to the server window: a window that closes first takes the ban's lifting with it.
    // The mask goes out as it was banned, in one line: a nick may hold "|" or "$", and the
    // lifting must neither be cut into commands nor evaluated.
    QTimer::singleShot(seconds * 1000, server, [server, mask, channel] {
        // The socket is taken from the server window when the timer fires, not when the ban was
        // set.
        server->FSock->SendLine("MODE " + channel + " -b " + mask, false);
    });
}

void RegisterConnectionCommands(TInterpreter& interpreter)
{
    // Each entry is registered in table order; several names share one handler, such as DESCRIBE
    // and ME, or VERBOSE and QUOTE.
    for (const TEntry& entry : kCommands)
        interpreter.RegisterCommand(entry.Name, entry.Handler);
}
