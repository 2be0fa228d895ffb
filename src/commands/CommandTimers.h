#pragma once

#include "commands/HeldWords.h"

#include <map>
#include <memory>
#include <string>

class QTimer;
class TServerForm;

// The named command timers of one server window (TIMER): each runs its command in the active
// window every interval, a given number of times or until it is killed; they die with their
// window.
class TCommandTimers
{
public:
    struct TTimerStruct
    {
        std::string Command;
        THeldWords Held;    // another user's words the command holds as placeholders
        int Interval = 0;   // ms, as created
        int Iterations = 0; // as created
        int Remaining = 0;
        QTimer* Timer = nullptr; // owned
    };

    explicit TCommandTimers(TServerForm* owner);
    ~TCommandTimers();
    TCommandTimers(const TCommandTimers&) = delete;
    TCommandTimers& operator=(const TCommandTimers&) = delete;

    // The TIMER command with its argument text. A number that does not parse throws
    // ECommandError before anything is made. held: the words of another user that the
    // command holds as placeholders (an event's action), filled in as plain text at each run.
    void Command(const std::string& arguments, const THeldWords* held = nullptr);

    const TTimerStruct* Find(const std::string& name) const;
    size_t Count() const { return FTimers.size(); }

    // The stored form of a timer name: upper case, "_" before a leading digit.
    static std::string TimerName(const std::string& name);

private:
    void ShowStatus(const std::string& name, const TTimerStruct& timer);
    void NotFound(const std::string& name);
    void Tick(const std::string& name);
    void Destroy(std::map<std::string, TTimerStruct>::iterator it);

    TServerForm* FOwner;
    std::map<std::string, TTimerStruct> FTimers;
};
