#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TServerForm;

// What a server window needs of the floors above it (the events file, the script host and DCC).
// Those floors set the hooks once at start; a hook that is unset leaves the default handling
// on, as if no event line or script were there.
struct TSessionHooks
{
    // The user events of the events file; false when a line ending in ":-" stopped the default
    // handling.
    std::function<bool(TServerForm& server, const std::string& event, const std::string& text,
                       const std::string& target, const std::string& address, const std::string& nick)>
        FireUserEvent;
    // Whether any line of the events file could run for the event (unset: ask FireUserEvent).
    std::function<bool(TServerForm& server, std::string_view event)> EventListened;
    // Whether a line ending in ":-" could run for this event and person: only then must the
    // event run before the received line is shown; otherwise the line is shown first and the
    // answers of its event lines follow it.
    std::function<bool(TServerForm& server, std::initializer_list<std::string_view> events, std::string_view text,
                       std::string_view address, std::string_view nick)>
        EventMaySuppress;
    // A CTCP request the events file answers itself; false stops the default answer.
    std::function<bool(TServerForm& server, const std::string& word, const std::string& nick,
                       const std::string& address, const std::string& text)>
        FireCustomCTCP;
    // Received lines a script registered for (CALLBACK): the script functions named run with it.
    std::function<void(TServerForm& server, const std::vector<std::string>& names, const std::string& line)>
        ServeCallbacks;
    // A DCC offer or resume request (words[0] is CHAT, SEND, TSEND, RESUME or ACCEPT) that the
    // ignore list and the flood guard let through; unset, it is refused as not supported.
    std::function<void(TServerForm& server, const std::string& nick, const std::string& address,
                       std::vector<std::string> words)>
        DCCRequest;
};

TSessionHooks& SessionHooks();
