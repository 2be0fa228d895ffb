#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class TServerForm;

// The user events of a server window: the event lines of the active levels of the events file
// whose user masks match the person involved run their commands. Both return false when a line
// ending in ":-" ran its command, so the firing site skips its default handling.
bool FireUserEvent(TServerForm& server, const std::string& name, const std::string& text, const std::string& target,
                   const std::string& address, const std::string& nick);
// Whether a line ending in ":-" could run for the event and person (its text mask matching).
bool EventMaySuppress(TServerForm& server, std::initializer_list<std::string_view> events, std::string_view text,
                      std::string_view address, std::string_view nick);
// A CTCP request the events file answers itself: lines that begin with the CTCP word.
bool FireCustomCTCP(TServerForm& server, const std::string& word, const std::string& nick, const std::string& address,
                    const std::string& text);

// The position of an event name in the table of events, or -1 (exact case).
int EventIndex(std::string_view name);

// What keeps an event line from ever running (a misspelt event name, a missing ":" or field),
// in words; empty for a line that can run, an empty line and a ";" comment.
std::string EventLineProblem(const std::string& line);

// Lets every server window fire its user events and custom CTCP answers through this engine.
void InstallEventEngine();
