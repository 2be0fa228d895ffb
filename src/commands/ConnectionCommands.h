#pragma once

class TInterpreter;

// Registers the commands that talk to the server or to other users (messages, CTCP, channel
// operations, connection control, DCC offers), the command timers, the file player and
// ASERV/ACHAN/AWIN, in the order the command list shows them.
void RegisterConnectionCommands(TInterpreter& interpreter);

#include <string>

class TServerForm;
struct TVarInfo;

// BAN -u: lifts the ban after the seconds by sending "MODE channel -b mask", unless the
// server window has closed by then.
void StartTempBan(TServerForm* server, int seconds, const std::string& mask, const std::string& channel);

// The address (user@host) of a nick for a command: from the address list, else asked of the
// server while the program runs on. A server window closed during that wait ends the command
// quietly (its windows stay in memory until the command is over: TServerForm::TWaitHold).
std::string CommandAddress(const TVarInfo& context, const std::string& nick);

// The ban mask of a nick: its address (CommandAddress), shaped by the mask type word
// (default 2).
std::string BanMask(const TVarInfo& context, const std::string& nick, const std::string& typeWord);
