#pragma once

#include "windows/CommandRunner.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TCommandTimers;
class THeldWords;
class TNimbalForm;
class TServerForm;
class TXiRC;

// The context of one executed line.
struct TVarInfo
{
    std::string Me;       // our nick
    std::string Nick;     // the nick the line concerns
    std::string Server;   // the network (or the server's name for parameter lists)
    std::string Audience; // the target: channel, nick, or empty for the server window
    TServerForm* ServerWindow = nullptr;
    TNimbalForm* Window = nullptr; // the window of the target, if any
    TXiRC* Connection = nullptr;
};

// Raised by a command handler for an error that abandons the rest of the line (and of its
// " |" list, alias body or parameter list); the text is shown in the active server window.
// Without a text the line ends quietly (its window closed while the command waited).
struct ECommandError
{
    std::string Message;
};

// A built-in command: gets the context, the command word as typed (lower-cased, without the
// slash) and the argument text (everything after the first space, unchanged).
using TCommandHandler = std::function<void(TVarInfo& context, const std::string& word, const std::string& arguments)>;

// The command table: upper-case names in registration order, each with its handler.
class TProcList
{
public:
    // False (and the "%s already defined" message) when the name is taken.
    bool Add(const std::string& name, TCommandHandler handler, std::string* error = nullptr);
    const TCommandHandler* Find(const std::string& upperName) const;
    const std::vector<std::string>& Names() const { return FNames; }

private:
    std::vector<std::string> FNames;
    std::map<std::string, TCommandHandler> FHandlers;
};

// Runs typed and generated lines for one server window: plain text becomes a message to the
// window's target, "/" lines run a built-in command, else an alias, else go to the server.
class TInterpreter final : public TCommandRunner
{
public:
    explicit TInterpreter(TServerForm* owner);
    ~TInterpreter() override;

    void ExecuteLine(const std::string& target, const std::string& line, bool evaluate) override;
    // Runs a line in a window the server window does not list (a DCC chat): the window is the
    // target's window for this line and everything it calls (aliases, " |" lists), so its
    // commands act on it and plain text goes to it, not to a query of the same name.
    void ExecuteInWindow(TNimbalForm* window, const std::string& line, bool evaluate);
    // Runs run with window as the window of its name, as ExecuteInWindow does.
    void InWindow(TNimbalForm* window, const std::function<void()>& run);
    void ExecuteInActiveWindow(const std::string& line) override;
    void ExecuteWithParameters(const std::string& parameters, const std::string& target,
                               const std::string& text) override;
    // Runs a line as ExecuteLine does, with other users' words held out of evaluation: they
    // are put in after each command is evaluated, and a command whose word holds them is said
    // as plain text. Also for the aliases it calls. Evaluation takes the context of evaluateFor
    // when given (the line still runs for target). ran tells whether a command of the line
    // got past its evaluation. Returns false when an error ended the line (it has been
    // reported).
    bool ExecuteHolding(const std::string& target, const std::string& line, THeldWords& held, bool evaluate = true,
                        const std::string* evaluateFor = nullptr, bool* ran = nullptr);
    // Runs a line as ExecuteLine does, also inside another line, and hands an error that ends it
    // to report instead of ending the enclosing line: a script shows it where it writes and goes
    // on. False when an error ended the line.
    bool ExecuteReporting(const std::string& target, const std::string& line, bool evaluate,
                          const std::function<void(const std::string&)>& report);

    // Replaces identifiers in a line; sets halted when the line must not run.
    std::string EvaluateIdentifiers(const std::string& line, TVarInfo& context, bool& halted);

    bool RegisterCommand(const std::string& name, TCommandHandler handler);
    bool RunBuiltIn(const std::string& word, const std::string& arguments, TVarInfo& context);
    const TProcList& Commands() const { return FCommands; }

    // The context for a target by the channel and nick rules.
    TVarInfo MakeContext(const std::string& target);
    // Shows our own text in the target's channel or query window.
    void EchoOwnText(TVarInfo& context, const std::string& text);
    // The alias file of the profile.
    std::string AliasFile() const;

    // The named command timers of this server window.
    TCommandTimers& Timers() { return *FTimers; }
    // The text held as placeholders by the line running now (null when none): other users'
    // words, and for the commands that run a line of their own (ACHAN, ASERV, AWIN, SCRIPT,
    // TIMER) the values put into their argument.
    THeldWords* Held() const { return FHeld; }
    // Runs lines for a timer or another event-loop callback: an error ends there with its
    // message, even when the callback came while another line waits in a nested event loop.
    void RunOutermost(const std::function<void()>& run);

private:
    // The window of a target: the one ExecuteInWindow runs in when it has that name, else the
    // server window's channel or query.
    TNimbalForm* WindowOf(const std::string& target) const;
    void Execute(const std::string& target, std::string line, bool evaluate, const std::string* evaluateFor = nullptr);
    // Runs with held as the line's held text, restoring the one before.
    template <class F> void Holding(THeldWords* held, F&& run);
    void Dispatch(TVarInfo& context, const std::string& line, const std::string& unevaluated);
    bool RunAlias(TVarInfo& context, const std::string& name, const std::string& arguments);
    void ReportError(const std::string& text);
    // Runs a line; at the outermost level an ECommandError is caught and reported.
    template <class F> void Guarded(F&& run);
    void RegisterBuiltIns();

    TServerForm* FOwner;
    TProcList FCommands;
    int FDepth = 0; // nesting of ExecuteLine (aliases calling aliases, " |" lists)
    THeldWords* FHeld = nullptr; // while a line with held text runs
    QPointer<TNimbalForm> FTypedIn; // while a line of ExecuteInWindow runs
    uint64_t FCommandsRun = 0;   // commands past their evaluation, for ExecuteHolding's ran
    std::unique_ptr<TCommandTimers> FTimers;
};

// Gives every server window made from now on its interpreter.
void InstallInterpreter();
// Command sets that floors above the command language add to every interpreter made from then
// on (after the connection commands, before the local ones). Added once, at start.
using TCommandRegistrar = std::function<void(TInterpreter& interpreter, TServerForm* server)>;
void AddCommandRegistrar(TCommandRegistrar registrar);
