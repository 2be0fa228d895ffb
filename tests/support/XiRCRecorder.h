#pragma once

#include "irc/XiRC.h"

#include <string>
#include <string_view>
#include <vector>

// Assigns every event of a connection component and writes each raised event down as one text,
// "OnPrivMsg(a|b@c|#chan|hi)": the event name, then its arguments separated by "|". Date-times
// are written as days with six decimals. Lines written to the server appear as OnSend(...).
class TXiRCRecorder
{
public:
    explicit TXiRCRecorder(TXiRC& irc);

    std::vector<std::string> Events;
    // Set by a test to make OnCallBack halt.
    bool HaltCallBack = false;

    void Clear() { Events.clear(); }
    // Events recorded with the given name prefix (e.g. "OnSend(").
    std::vector<std::string> Only(std::string_view prefix) const;
    bool Has(std::string_view event) const;
    size_t Count(std::string_view prefix) const;
};
