#pragma once

class TInterpreter;

// Registers the commands that talk to the server or to other users (messages, CTCP, channel
// operations, connection control, DCC offers), the command timers, the file player and
// ASERV/ACHAN/AWIN, in the order the command list shows them.
void RegisterConnectionCommands(TInterpreter& interpreter);

#include <string>

class TServerForm;

// BAN -u: lifts the ban after the seconds by running "/mode channel -b mask" for the nick,
// unless the server window has closed by then.
void StartTempBan(TServerForm* server, int seconds, const std::string& mask, const std::string& channel,
                  const std::string& nick);

// The ban mask of a nick: its address from the address list (or the server), shaped by the
// mask type word (default 2).
std::string BanMask(TServerForm* server, const std::string& nick, const std::string& typeWord);
