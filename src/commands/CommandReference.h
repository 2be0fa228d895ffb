#pragma once

#include <string>
#include <vector>

// One entry of the command reference, the user guide's chapter on commands.
struct TCommandHelp
{
    std::string Name;   // lower case, as the entry's anchor
    std::string Syntax; // "/join #channel[,#other] [key]"
    std::string Text;   // one line of explanation
};

// The entries of the command reference compiled into the program, in the chapter's order
// (read once).
const std::vector<TCommandHelp>& CommandReference();
// The entry of a command (without regard to case, with or without the slash); null when the
// reference has none.
const TCommandHelp* FindCommandHelp(const std::string& name);
// The entries of a reference page's text (exposed for tests of the parser).
std::vector<TCommandHelp> ParseCommandReference(const std::string& html);
