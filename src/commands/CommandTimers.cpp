/*
 * Runs the /timer command for one server window: named timers that run a command a set number of
 * times at a fixed interval. FTimers maps upper-cased names to TTimerStruct entries, each owning a
 * heap QTimer whose timeout calls Tick with the name. Command lists, shows, switches, changes,
 * creates or kills timers. Tick runs the command through the owner's interpreter, counts Remaining
 * down and removes the timer after its last run. Destroy removes timers with deleteLater; the
 * destructor deletes the rest directly.
 */
#include "commands/CommandTimers.h"

#include "commands/CommandLine.h"
#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

int ClampInt(long long value)
{
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool ValidName(const std::string& name)
{
    // Only letters, digits and underscore are allowed; the check is made on the name as typed,
    // before TimerName changes it.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

TCommandTimers::TCommandTimers(TServerForm* owner) : FOwner(owner) {}

TCommandTimers::~TCommandTimers()
{
    for (auto& [name, timer] : FTimers)
        delete timer.Timer;
}

std::string TCommandTimers::TimerName(const std::string& name)
{
    std::string upper = UpperAscii(name);
    // A name starting with a digit gets an underscore in front: "5min" becomes "_5MIN".
    if (!upper.empty() && upper[0] >= '0' && upper[0] <= '9')
        upper.insert(0, "_");
    return upper;
}

const TCommandTimers::TTimerStruct* TCommandTimers::Find(const std::string& name) const
{
    auto it = FTimers.find(name);
    return it == FTimers.end() ? nullptr : &it->second;
}

void TCommandTimers::ShowStatus(const std::string& name, const TTimerStruct& timer)
{
    FOwner->ShowStatus("Timer " + name + " is " + (timer.Timer->isActive() ? "on" : "off") +
                       " : Interval=" + std::to_string(timer.Interval) + " : Iterations=" +
                       std::to_string(timer.Iterations) + " : Remaining=" + std::to_string(timer.Remaining));
}

void TCommandTimers::NotFound(const std::string& name)
{
    FOwner->ShowError("Timer " + name + " not found");
}

void TCommandTimers::Destroy(std::map<std::string, TTimerStruct>::iterator it)
{
    // The timer may be the one whose tick is running.
    it->second.Timer->stop();
    // deleteLater because the timer may be inside its own timeout; the entry is erased at once, so
    // Tick's lookup no longer finds it.
    it->second.Timer->deleteLater();
    FTimers.erase(it);
}

void TCommandTimers::Command(const std::string& arguments, const THeldWords* held)
{
    // Blank arguments list every timer in name order, because the map is sorted.
    if (arguments.find_first_not_of(' ') == std::string::npos) {
        FOwner->ShowStatus("Status of timers:");
        for (const auto& [name, timer] : FTimers)
            ShowStatus(name, timer);
        FOwner->ShowSeparator();
        return;
    }
    const TCommandArgs args(arguments);
    const std::string first = args.Word(0);
    const std::string second = args.Word(1);
    // A single word with no space only shows that timer's status. With a trailing space, "/timer x
    // " goes on to the create path and fails at the count check.
    if (second.empty() && arguments.find(' ') == std::string::npos) {
        const std::string name = UpperAscii(first);
        if (const TTimerStruct* timer = Find(name))
            ShowStatus(name, *timer);
        else
            NotFound(name);
        return;
    }
    const std::string name = TimerName(first);
    if (!ValidName(first))
        throw ECommandError{"'" + first + "' is not a valid timer name"};
    const std::string switchWord = UpperAscii(second);
    // ON, OFF and DIE count only when nothing follows them; "/timer t on x" takes the create path
    // and is rejected because "on" is not a number.
    if (args.Word(2).empty() && (switchWord == "ON" || switchWord == "OFF" || switchWord == "DIE")) {
        auto it = FTimers.find(name);
        if (it == FTimers.end()) {
            NotFound(name);
            return;
        }
        if (switchWord == "ON") {
            // start restarts the full interval; Remaining keeps its current value.
            it->second.Timer->start();
        } else if (switchWord == "OFF") {
            it->second.Timer->stop();
        } else {
            Destroy(it);
            FOwner->ShowStatus("Timer " + name + " has been killed");
        }
        return;
    }

    // Every argument is checked before anything is made, so a mistake leaves nothing behind and
    // is named: a count below 1 used to run for ever, an interval of 0 to fire every 10 ms.
    const std::string usage = " (/timer NAME COUNT SECONDS COMMAND)";
    const std::string secondsWord = args.Word(2);
    const std::string command = args.Rest(3);
    const std::optional<long long> iterations = ParseInteger(second);
    if (!iterations)
        throw ECommandError{"Timer " + name + ": the count '" + second + "' is not a number" + usage};
    if (*iterations < 1)
        throw ECommandError{"Timer " + name + ": the count must be 1 or more, not " + second + usage};
    const std::optional<long long> seconds = ParseInteger(secondsWord);
    if (!seconds)
        throw ECommandError{"Timer " + name + ": the interval '" + secondsWord + "' is not a number of seconds" +
                            usage};
    if (*seconds < 1)
        throw ECommandError{"Timer " + name + ": the interval must be 1 second or more, not " + secondsWord + usage};
    if (command.find_first_not_of(' ') == std::string::npos)
        throw ECommandError{"Timer " + name + ": no command to run" + usage};
    // Clamped before multiplying: a huge number of seconds must not overflow.
    const int interval = int(std::clamp<long long>(*seconds, 1, INT_MAX / 1000) * 1000);

    auto it = FTimers.find(name);
    if (it != FTimers.end()) {
        TTimerStruct& timer = it->second;
        // The timer is stopped before the change and started again afterwards, so the new interval
        // counts from now.
        timer.Timer->stop();
        timer.Timer->setInterval(interval);
        timer.Command = command;
        timer.Held = held ? *held : THeldWords();
        timer.Remaining = ClampInt(*iterations);
        FOwner->ShowStatus("Timer " + name + " has been modified");
        timer.Timer->start();
        return;
    }
    TTimerStruct timer;
    timer.Command = command;
    timer.Held = held ? *held : THeldWords();
    timer.Interval = interval;
    timer.Iterations = ClampInt(*iterations);
    timer.Remaining = timer.Iterations;
    // Created without a parent and owned through the map entry. Because FOwner is the connection's
    // context, the lambda is dropped along with the owner.
    timer.Timer = new QTimer;
    timer.Timer->setObjectName(QString::fromStdString(name));
    timer.Timer->setInterval(interval);
    // The name is captured by value and looked up again in Tick, so a tick for a timer that is
    // already gone does nothing.
    QObject::connect(timer.Timer, &QTimer::timeout, FOwner, [this, name] { Tick(name); });
    FTimers.emplace(name, timer).first->second.Timer->start();
    FOwner->ShowStatus("Timer " + name + " is active");
}

void TCommandTimers::Tick(const std::string& name)
{
    auto it = FTimers.find(name);
    if (it == FTimers.end())
        return;
    // Copies are taken because the command may change or erase this entry, which would invalidate
    // references into the map.
    const std::string command = it->second.Command;
    THeldWords held = it->second.Held;
    TInterpreter& interpreter = *FOwner->Interpreter;
    interpreter.RunOutermost([&] {
        if (held.Empty())
            interpreter.ExecuteInActiveWindow(command);
        else
            interpreter.ExecuteHolding(ActiveWindowName(FOwner->MainForm()), command, held);
    });
    // The command may have changed or killed this very timer.
    it = FTimers.find(name);
    if (it == FTimers.end())
        return;
    // Remaining counts the runs left, including this one. A count of 3 runs three times: 3 becomes
    // 2, then 1, and on the third tick the value 1 makes the timer expire.
    if (it->second.Remaining == 1) {
        FOwner->ShowStatus("Timer " + name + " has expired");
        Destroy(it);
        return;
    }
    --it->second.Remaining;
}
