#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSettings;

// Ban and ignore masks from a nick!user@host address, in the eight shapes the ban mode
// selects (0 the address itself ... 7 *!user@*); any other type gives the address unchanged.
std::string GetHostMask(std::string_view address, int type);

// The wildcard matcher of masks, events and scripts, without regard to case:
//   *  any run of characters          ?  any one character
//   %  any run inside one word        \  the next pattern character literally
//   ¬  (0xAC, or its UTF-8 form) ends the match when it ends the pattern or a space follows
// An empty pattern matches nothing. The work is bounded: hostile patterns such as *a*a*a*b
// against long texts take time proportional to pattern length times text length at most.
bool strmatch(std::string_view pattern, std::string_view text);
// The matcher with the given number of steps for its direct walk before it switches to the
// table evaluation (0: the table at once). Both give the same results; tests compare them.
bool strmatch(std::string_view pattern, std::string_view text, size_t stepBudget);

// Whether an entry of the list, as a pattern, matches the address (or nick).
bool IsIgnored(std::string_view address, const std::vector<std::string>& ignoreList);
bool IsIgnored(std::string_view address, const TSettings& settings);
// The same for "nick!address", made only when there is an ignore list (asked for every message).
bool IsIgnored(std::string_view nick, std::string_view address, const TSettings& settings);
bool IsNotify(std::string_view nick, const std::vector<std::string>& notifyList);

// Dotted IPv4 text to its 32-bit number; nullopt for anything but four parts 0-255 (parts after
// the fourth are ignored).
std::optional<uint32_t> ParseIPv4(std::string_view dotted);
// The number as decimal text, or "Invalid IP address.".
std::string EncodeIP(std::string_view dotted);
std::string DecodeIP(uint32_t ip);

// "(Germany)" for a host in .de, "(Numeric IP)" for an address, empty when unknown.
std::string CountryOfHost(std::string_view host);

// First character "#", "%", "&" or "+".
bool IsChannelName(std::string_view text);
// The nick without one leading status character (% & + . @ ~).
std::string_view StripNick(std::string_view text);
// Index of the first entry that, without its status character, begins with text (without
// regard to case), or -1.
int ListSearchL(const std::vector<std::string>& list, std::string_view text);
// Index of the first entry whose part before the first ":" equals text (without regard to
// case), or -1.
int ListSearchA(const std::vector<std::string>& list, std::string_view text);
