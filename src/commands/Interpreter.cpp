/*
 * Runs the lines typed in, or generated for, one server window. Execute cuts a line at " |",
 * evaluates identifiers and decides what the line is: a "/" line goes through Dispatch to a
 * built-in handler, then an alias, then the server; plain text becomes a message, a DCC chat line,
 * or an error in the status window. FDepth counts nested Execute calls. Guarded catches
 * ECommandError only at depth 0, so a nested failure abandons the whole outer line. FHeld and
 * FTypedIn are swapped in for the length of a run and put back by scope guards, also when a
 * command throws.
 */
#include "commands/Interpreter.h"

#include "commands/Aliases.h"
#include "commands/CommandLine.h"
#include "commands/CommandSeams.h"
#include "commands/CommandTimers.h"
#include "commands/ConnectionCommands.h"
#include "commands/HeldWords.h"
#include "commands/Identifiers.h"
#include "commands/LocalCommands.h"
#include "commands/OwnMessages.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "text/Masks.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <optional>
#include <utility>

namespace {

// NICK while no connection is there: the nick the next connection registers with, as the
// connection dialog would set it.
bool KeepNickForNextConnection(TServerForm* server, const std::string& arguments)
{
    // The first word is the nick. A leading ':' is dropped, so "NICK :name" and "NICK name" both
    // give "name".
    std::string nick, rest;
    SplitCommand(arguments, nick, rest);
    if (!nick.empty() && nick[0] == ':')
        nick.erase(0, 1);
    // Returning false lets Dispatch go on and send the NICK line to the connection as typed.
    if (nick.empty())
        return false;
    server->FSock->UserInfo.Nick = nick;
    server->Connection.Nick = nick;
    server->Output.AddBmp(12, ColourOf(clStatus), "Not connected: the next connection will use the nick " + nick);
    return true;
}


// A function-local static, so registrars added at start-up have a list to go into before any
// interpreter is built.
std::vector<TCommandRegistrar>& CommandRegistrars()
{
    static std::vector<TCommandRegistrar> registrars;
    return registrars;
}

// Aliases may call aliases; a body that calls itself must end in a message, not a crash.
constexpr int kMaxDepth = 64;

bool StartsWithChannelPrefix(const std::string& target)
{
    // Only these four first characters make a target a channel in MakeContext; any other target is
    // treated as a nick.
    return !target.empty() && (target[0] == '#' || target[0] == '%' || target[0] == '&' || target[0] == '+');
}

// The commands whose argument is a line they run, now or later, or script source: they get
// the argument with its held text still held, so that text is never evaluated, split or taken
// for a command word or code there either.
bool KeepsHeldText(std::string_view line)
{
    if (line.empty() || line[0] != '/')
        return false;
    // When there is no space, find gives npos, and npos - 1 as the count takes the rest of the
    // line: "/timer" gives "timer". "/ x" gives an empty word.
    const std::string_view word = line.substr(1, line.find(' ') - 1);
    return SameTextAscii(word, "timer") || SameTextAscii(word, "achan") || SameTextAscii(word, "aserv") ||
           SameTextAscii(word, "awin") || SameTextAscii(word, "script");
}

} // namespace

// --- command table ---

bool TProcList::Add(const std::string& name, TCommandHandler handler, std::string* error)
{
    // Names are stored upper-cased, so lookup ignores case; Find expects a name that is already
    // upper-cased.
    const std::string upper = UpperAscii(name);
    if (FHandlers.count(upper)) {
        if (error)
            *error = upper + " already defined";
        return false;
    }
    // FNames keeps registration order for Names(); FHandlers is the lookup map.
    FNames.push_back(upper);
    FHandlers.emplace(upper, std::move(handler));
    return true;
}

const TCommandHandler* TProcList::Find(const std::string& upperName) const
{
    auto it = FHandlers.find(upperName);
    return it == FHandlers.end() ? nullptr : &it->second;
}

// --- interpreter ---

TInterpreter::TInterpreter(TServerForm* owner) : FOwner(owner), FTimers(std::make_unique<TCommandTimers>(owner))
{
    // The table is filled at construction, so it is complete before the first line runs.
    RegisterBuiltIns();
}

TInterpreter::~TInterpreter() = default;

bool TInterpreter::RegisterCommand(const std::string& name, TCommandHandler handler)
{
    std::string error;
    if (!FCommands.Add(name, std::move(handler), &error)) {
        FOwner->ShowError(error);
        return false;
    }
    return true;
}

bool TInterpreter::RunBuiltIn(const std::string& word, const std::string& arguments, TVarInfo& context)
{
    // Only the lookup key is upper-cased; the handler still gets the word as passed in.
    const TCommandHandler* handler = FCommands.Find(UpperAscii(word));
    if (!handler)
        return false;
    (*handler)(context, word, arguments);
    return true;
}

std::string TInterpreter::EvaluateIdentifiers(const std::string& line, TVarInfo& context, bool& halted)
{
    return ::EvaluateIdentifiers(line, context, halted);
}

TNimbalForm* TInterpreter::WindowOf(const std::string& target) const
{
    // The window set by ExecuteInWindow wins over the lookup, so a DCC chat window is found by its
    // name ahead of a query window with the same name.
    if (FTypedIn && SameTextAscii(target, FTypedIn->WindowName))
        return FTypedIn.data();
    return FOwner->LookupWindow(target, "", false);
}

TVarInfo TInterpreter::MakeContext(const std::string& target)
{
    TVarInfo context;
    context.ServerWindow = FOwner;
    context.Connection = FOwner->FSock;
    context.Me = FOwner->MyNick();
    context.Server = FOwner->NetworkName;
    context.Window = WindowOf(target);
    if (StartsWithChannelPrefix(target)) {
        context.Audience = target;
        // The nick selected in the channel's nick list (without its status), else a space.
        context.Nick.assign(1, ' ');
        if (auto* channel = qobject_cast<TChildForm*>(context.Window); channel && channel->NickList) {
            const std::vector<std::string> selected = channel->NickList->SelectedNicks();
            if (!selected.empty())
                context.Nick = selected.front();
        }
    } else {
        // For a nick, or for the empty target of the server window, Nick and Audience are both the
        // target: "alice" gives Nick "alice" and Audience "alice".
        context.Nick = target;
        context.Audience = target;
    }
    return context;
}

void TInterpreter::ExecuteInActiveWindow(const std::string& line)
{
    TWindowHost* main = FOwner->MainForm();
    TNimbalForm* active = main ? main->ActiveWindow() : nullptr;
    // Only a DCC chat of this server window runs in that window itself: ExecuteLine looks targets
    // up by name through the server window, and that lookup does not reach the chat window.
    if (active && active->TabKind() == TNimbalForm::tkDCCChat && active->ServerWindow() == FOwner) {
        ExecuteInWindow(active, line, true);
        return;
    }
    // Any other active window is reached through its name.
    ExecuteLine(ActiveWindowName(main), line, true);
}

void TInterpreter::ExecuteInWindow(TNimbalForm* window, const std::string& line, bool evaluate)
{
    // Without a window, the line runs for the server window (empty target).
    if (!window) {
        ExecuteLine("", line, evaluate);
        return;
    }
    InWindow(window, [&] { ExecuteLine(window->WindowName, line, evaluate); });
}

void TInterpreter::InWindow(TNimbalForm* window, const std::function<void()>& run)
{
    struct TRestore
    {
        QPointer<TNimbalForm>& Typed;
        QPointer<TNimbalForm> Outer;
        ~TRestore() { Typed = Outer; }
    } restore{FTypedIn, std::exchange(FTypedIn, window)};
    run();
}

void TInterpreter::ReportError(const std::string& text)
{
    TWindowHost* main = FOwner->MainForm();
    // The error goes to the main window's report when the main window has an active server window;
    // otherwise this server window shows it.
    if (main && main->ActiveServerWindow())
        main->ReportError(text);
    else
        FOwner->ShowError(text);
}

template <class F> void TInterpreter::Guarded(F&& run)
{
    // A command may wait with the program running (a lookup, a prompt, a search): the windows
    // it and its callers use stay in memory until it is over, even when closed meanwhile.
    const TServerForm::TWaitHold hold(FOwner);
    // A depth above 0 means an Execute of an enclosing line is still on the stack. The exception
    // is left to travel up to it, which abandons that line's " |" list or alias body as well.
    if (FDepth > 0) {
        run(); // an enclosing line reports the error
        return;
    }
    try {
        run();
    } catch (const ECommandError& e) {
        FDepth = 0;
        ReportError(e.Message);
    }
}

void TInterpreter::RunOutermost(const std::function<void()>& run)
{
    // A callback that arrives while a line waits in a nested event loop would otherwise see that
    // line's depth and let its error escape into the waiting line. The depth is zeroed for this
    // run and the old depth is put back afterwards.
    const int depth = std::exchange(FDepth, 0);
    Guarded(run);
    FDepth = depth;
}

void TInterpreter::ExecuteLine(const std::string& target, const std::string& line, bool evaluate)
{
    Guarded([&] { Execute(target, line, evaluate); });
}

bool TInterpreter::ExecuteReporting(const std::string& target, const std::string& line, bool evaluate,
                                    const std::function<void(const std::string&)>& report)
{
    // There is no depth check here. The error is caught at any depth and handed to report, so the
    // enclosing line goes on.
    const TServerForm::TWaitHold hold(FOwner);
    try {
        Execute(target, line, evaluate);
    } catch (const ECommandError& e) {
        if (!e.Message.empty()) // without a text the window went while the command waited
            report(e.Message);
        return false;
    }
    return true;
}

template <class F> void TInterpreter::Holding(THeldWords* held, F&& run)
{
    struct TRestore
    {
        THeldWords*& Held;
        THeldWords* Outer;
        ~TRestore() { Held = Outer; }
    } restore{FHeld, std::exchange(FHeld, held)};
    run();
}

bool TInterpreter::ExecuteHolding(const std::string& target, const std::string& line, THeldWords& held, bool evaluate,
                                  const std::string* evaluateFor, bool* ran)
{
    // FCommandsRun counts across nested aliases. Comparing it before and after tells whether any
    // command of the line got past its evaluation.
    const uint64_t before = FCommandsRun;
    bool ok = true;
    const TServerForm::TWaitHold hold(FOwner);
    Holding(&held, [&] {
        if (FDepth > 0) {
            Execute(target, line, evaluate, evaluateFor); // an enclosing line reports the error
            return;
        }
        try {
            Execute(target, line, evaluate, evaluateFor);
        } catch (const ECommandError& e) {
            FDepth = 0;
            ReportError(e.Message);
            ok = false;
        }
    });
    if (ran)
        *ran = FCommandsRun != before;
    return ok;
}

void TInterpreter::Execute(const std::string& target, std::string line, bool evaluate, const std::string* evaluateFor)
{
    if (line.empty())
        return;
    // The check comes before the increment, so 64 nested Execute calls run and the 65th throws. An
    // alias that calls itself stops there with this message.
    if (FDepth >= kMaxDepth)
        throw ECommandError{"Commands nested too deeply (an alias that calls itself?)"};
    struct TDepth
    {
        int& Depth;
        explicit TDepth(int& d) : Depth(d) { ++Depth; }
        ~TDepth() { --Depth; }
    } depth(FDepth);

    // A leading "//" forces evaluation and removes up to three characters: "// /join #a" becomes
    // "/join #a". A line of just "//" becomes empty and returns below.
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/') {
        line.erase(0, std::min<size_t>(3, line.size()));
        evaluate = true;
    }
    // Cut where the author wrote " |": held text and the values evaluation puts in are not in
    // the line yet, so no " |" of theirs cuts it.
    if (evaluate) {
        size_t bar;
        // Each piece before " |" runs as its own line, in order, before the remainder is looked
        // at. "/a x |/b" runs "/a x" and then goes on with "/b".
        while ((bar = line.find(" |")) != std::string::npos) {
            Execute(target, line.substr(0, bar), true, evaluateFor);
            line.erase(0, bar + 2);
        }
        // Leading spaces and bars left after the cut are dropped. A remainder made only of them
        // empties the line.
        size_t start = line.find_first_not_of(" |");
        line.erase(0, start == std::string::npos ? line.size() : start);
    }
    if (line.empty())
        return;

    TVarInfo context = MakeContext(target);
    // Kept before evaluation so that Dispatch can give an alias its name and argument text as the
    // author wrote them.
    const std::string unevaluated = line;
    const bool keepHeld = KeepsHeldText(line);
    THeldWords* held = FHeld;
    // A line for such a command keeps the values put into it, typed or not.
    std::optional<THeldWords> own;
    // When the caller supplied no THeldWords, one of the commands that run a line later gets a
    // local set here. It lives until Execute returns, which covers the Dispatch below.
    if (keepHeld && evaluate && !held)
        held = &own.emplace();
    bool insertedFirst = false;
    if (evaluate) {
        TEvaluation how;
        how.Held = held;
        how.HoldAll = keepHeld;
        bool halted = false;
        // Made for each command: one before it may have closed a window of the other target.
        std::optional<TVarInfo> other;
        // Evaluation uses evaluateFor's context when that differs from target; the line still runs
        // for target.
        if (evaluateFor && *evaluateFor != target)
            other = MakeContext(*evaluateFor);
        line = ::EvaluateIdentifiers(line, other ? *other : context, halted, &how);
        // A halted line returns before the counter below, so ExecuteHolding's ran stays false for
        // it.
        if (halted)
            return;
        insertedFirst = how.InsertedFirst;
    } else if (held) {
        // Without evaluation, the held set itself tells whether the first word carries held text.
        insertedFirst = held->InFirstWord(line);
    }
    ++FCommandsRun;
    // Another user's word or an inserted value in the command word: the line is said as text.
    const bool command = !insertedFirst && !line.empty() && line[0] == '/';
    if (held) {
        // Such a command is dispatched with its placeholders still unfilled and the held set
        // installed, so the line it runs later keeps them held.
        if (command && KeepsHeldText(line)) {
            Holding(held, [&] { Dispatch(context, line, unevaluated); });
            return;
        }
        // In every other case the placeholders are replaced by their text before the line is
        // dispatched or sent.
        line = held->Fill(line);
    }
    if (command) {
        Dispatch(context, line, unevaluated);
        return;
    }
    // In a DCC chat, plain text goes to the chat through the seam when one is installed; without
    // the seam it is dropped.
    if (context.Window && context.Window->TabKind() == TNimbalForm::tkDCCChat) {
        if (CommandSeams().SendChatLine)
            CommandSeams().SendChatLine(context.Window, line);
        return;
    }
    // With a target, the text is sent as a message and each piece sent is echoed in the target's
    // window.
    if (!target.empty()) {
        SendOwnMessage(FOwner, TMessageKind::PrivMsg, target, line,
                       [&](const std::string& piece) { EchoOwnText(context, piece); });
        return;
    }
    FOwner->Output.AddBmp(13, ColourOf(clError), "Cannot talk in a status window!");
}

void TInterpreter::Dispatch(TVarInfo& context, const std::string& line, const std::string& unevaluated)
{
    std::string word, arguments;
    SplitCommand(line, word, arguments);
    // A command word that starts with '[' is dropped without any effect.
    if (!word.empty() && word[0] == '[')
        return;
    // Order of lookup: built-ins, then aliases, then the offline NICK case, then the server. A
    // built-in therefore hides an alias of the same name.
    if (RunBuiltIn(word, arguments, context))
        return;
    std::string aliasName, aliasArguments;
    // The alias lookup uses the unevaluated line, so the alias gets its arguments unevaluated;
    // RunAlias substitutes them into its body.
    SplitCommand(unevaluated, aliasName, aliasArguments);
    if (RunAlias(context, aliasName, aliasArguments))
        return;
    // A NICK at connection state 0 is kept for the next connection instead of being sent.
    if (FOwner->FSock->ConnState == 0 && SameTextAscii(word, "NICK") && KeepNickForNextConnection(FOwner, arguments))
        return;
    // Anything left goes to the server as "WORD arguments"; a word with no arguments still gets
    // the trailing space.
    FOwner->FSock->SendLine(word + " " + arguments, false);
}

std::string TInterpreter::AliasFile() const
{
    return AliasFileOf(FOwner->Profile);
}

bool TInterpreter::RunAlias(TVarInfo& context, const std::string& name, const std::string& arguments)
{
    if (name.empty())
        return false;
    // The shared_ptr keeps this table alive for the whole run, even if the cache replaces it
    // meanwhile.
    const std::shared_ptr<const TAliasTable> aliases = AliasesCached(AliasFile());
    const TAliasEntry* entry = aliases ? aliases->Find(name) : nullptr;
    if (!entry)
        return false;

    const std::string target = context.Audience;
    // A body without a 0xFF byte runs whole as one evaluated line, and the arguments are not
    // substituted into it.
    if (entry->Body.find(char(0xFF)) == std::string::npos) {
        Execute(target, entry->Body, true);
        return true;
    }
    bool first = true;
    for (std::string_view piece : AliasBodyLines(entry->Body)) {
        // Every piece after the first loses its leading spaces.
        if (!first)
            piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
        first = false;
        bool missing = false;
        std::string command = SubstituteParams(piece, arguments, "", missing);
        // A piece that lacks a required parameter ends the body there; the pieces before it have
        // already run.
        if (missing)
            break;
        Execute(target, command, true);
    }
    return true;
}

void TInterpreter::ExecuteWithParameters(const std::string& parameters, const std::string& target,
                                         const std::string& text)
{
    const std::vector<std::string> words = ParameterWords(parameters);
    Guarded([&] {
        // Each piece gets its own context and held set, so nothing held by one piece leaks into
        // the next.
        for (const std::string& piece : SplitAtBars(text)) {
            TVarInfo context;
            context.ServerWindow = FOwner;
            context.Connection = FOwner->FSock;
            // Unlike MakeContext, Me is the socket's CurrentNick and Server is the server's name,
            // and Nick is the whole parameter text.
            context.Me = FOwner->FSock->CurrentNick;
            context.Nick = parameters;
            context.Server = FOwner->FSock->ServerName;
            context.Audience = target;
            context.Window = WindowOf(target);
            // The parameters (nicks, a channel name) and every value put in stay held, so the
            // command runs on them as text.
            THeldWords held;
            std::vector<std::string> marks;
            marks.reserve(words.size());
            // Each parameter word is held and replaced by its mark, so a nick or channel name is
            // never evaluated as code.
            for (const std::string& word : words)
                marks.push_back(held.Hold(word));
            TEvaluation how;
            how.Held = &held;
            how.HoldAll = true;
            bool halted = false;
            std::string command = ::EvaluateIdentifiers(SubstituteParameterWords(piece, marks), context, halted, &how);
            // Evaluation already happened above, so Execute runs the command with evaluate false;
            // the held set is installed so Execute fills the placeholders.
            if (!halted)
                Holding(&held, [&] { Execute(target, command, false); });
        }
    });
}

void TInterpreter::EchoOwnText(TVarInfo& context, const std::string& text)
{
    TNimbalForm* window = context.Window;
    // Without a target window, nothing is echoed.
    if (!window)
        return;
    const TSettings& settings = FOwner->Settings;
    std::string shown = text;
    // Highlighting applies only when both settings are on; links are marked in every case.
    if (settings.HighlightEnabled && settings.HighlightOwn)
        shown = HighlightText(shown, true, true, settings);
    shown = MarkLinks(shown, settings.LinkHandler);
    if (settings.HideOwnNick)
        window->Output.AddFg(ColourOf(clMyText), "> " + shown);
    else
        window->Output.AddFg(ColourOf(clMyText), "<" + context.Me + "> " + shown);
}

// --- built-in commands of this window's connection ---

void TInterpreter::RegisterBuiltIns()
{
    // The order of registration decides which command gets a name: the first one registered keeps
    // it, and RegisterCommand refuses a later duplicate and shows an error.
    RegisterConnectionCommands(*this);
    // The command sets of the floors above (the script commands), in their place in the list.
    for (const TCommandRegistrar& registrar : CommandRegistrars())
        registrar(*this, FOwner);
    RegisterLocalCommands(*this, FOwner);
    RegisterCommand("EXIT", [this](TVarInfo&, const std::string&, const std::string&) {
        if (TWindowHost* main = FOwner->MainForm())
            main->RequestExit();
    });
}

void AddCommandRegistrar(TCommandRegistrar registrar)
{
    // Only interpreters built after this call get the registrar, since they run the list in
    // RegisterBuiltIns.
    CommandRegistrars().push_back(std::move(registrar));
}

void InstallInterpreter()
{
    InstallSessionCommandSeams();
    TServerLink::SetInterpreterFactory([](TServerLink& server) {
        // The link owns the interpreter through Runner and keeps a plain pointer to the same
        // object in Interpreter.
        auto interpreter = std::make_unique<TInterpreter>(server.Form());
        server.Interpreter = interpreter.get();
        server.Runner = std::move(interpreter);
    });
}
