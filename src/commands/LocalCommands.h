#pragma once

#include <functional>
#include <string>

class TChildForm;
class TInterpreter;
class TNimbalForm;
class TServerForm;

// Registers the commands that act on the client itself: windows, files and programs, the
// ignore and notify lists, event levels, user variables, plug-in libraries and SET.
void RegisterLocalCommands(TInterpreter& interpreter, TServerForm* server);

// Where those commands reach parts built on their own. An unset hook makes its command say so
// in the server window.
struct TLocalCommandSeams
{
    // SEAM(events): ENABLE/DISABLE level (quiet: no message), ADDUSER/REMUSER level mask.
    std::function<void(TServerForm* server, const std::string& level, bool enable, bool quiet)> EnableLevel;
    std::function<void(TServerForm* server, const std::string& level, const std::string& mask, bool add)> LevelUser;
    // PLAYMEDIA file, and PLAYMEDIA -s (empty file); failures are shown in the server window.
    std::function<void(TServerForm* server, const std::string& file)> PlayMedia;
    // The SET options of the windows' looks (CMDBAR, HEADERS, CHANLIST, STATUSBAR, TABS,
    // TOOLBAR, TAG, OPPANEL, NICKLIST, DEFPOS), set by the main window; window: the one the
    // command ran in (may be null); value upper-cased. Returns whether the option was applied.
    std::function<bool(TServerForm* server, TNimbalForm* window, const std::string& option, const std::string& value)>
        ViewOption;
    // SEAM(frame): MAX and DETACH act on the window's frame in the main window.
    enum TWindowRequest { wrMaximize, wrDetach, wrAttach };
    std::function<void(TNimbalForm* window, TWindowRequest request)> WindowRequest;
    // SEAM(dialogs): CHANMODE's modal "Channel Settings" dialog for a channel window, and
    // SETUP's modal settings dialog of a server window opened at a page (empty: the first).
    std::function<void(TChildForm* channel)> ChannelSettings;
    std::function<void(TServerForm* server, const std::string& page)> Setup;
};
TLocalCommandSeams& LocalCommandSeams();

// The commands on windows and the program itself that need more than a line: MIN, MAX, DETACH,
// CHANMODE, SETUP, DEBUG, ?, LOGIN, SAVEVERSIONINFO and WHEREIS.
void RegisterWindowCommands(TInterpreter& interpreter, TServerForm* server);

// A window of the program's own (NEWWINDOW, DEBUG) in the server window, made when missing;
// nobody is asked who the name is.
TNimbalForm* OpenLocalWindow(TServerForm* server, const std::string& name);

// A file name given to a command, resolved in its folder: a relative name stays inside the
// folder (a name that climbs out of it is refused: empty result); an absolute path is kept.
std::string FileInFolder(const std::string& folder, const std::string& name);
