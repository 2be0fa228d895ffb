#pragma once

#include <string>

class TMainForm;

// One program with windows per program folder: a second start hands what it was asked to open
// (a launch file or an irc:// link) to the copy already running on the same folder over the
// session bus, and ends.

// Opens a server window of the form for a launch file or an irc:// / ircs:// link; false when
// it names no server. (Defined beside the form's first showing, which uses it too.)
bool OpenLaunch(TMainForm& form, const std::string& launch);

// The launch argument as the running copy must see it: a file given relative to this start's
// working folder (or as a file:// URL) becomes an absolute path; links are kept as they are.
std::string AbsoluteLaunch(const std::string& launch);

// True when a running copy on this program folder took the launch (empty: just show yourself).
// False without a session bus, without such a copy, or when it did not answer in time.
bool HandToRunningCopy(const std::string& launch);
