#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// IRC's line limit: 512 bytes with the CR LF. The server puts ":nick!user@host " in front of
// what it relays, so a message that fits on the way out can still be too long on the way to
// the other side (and a server may drop the client for a line it finds too long).
constexpr size_t kIrcLineLimit = 512;

// Our prefix as others will see it, when only the nick is known for sure: a user name of at
// most 10 characters (plus the "~" of a missing ident) and a host name of at most 63.
size_t WorstPrefixLength(std::string_view nick);

// How many bytes of text fit into "COMMAND target :" + wrapper + text + wrapper when the
// server relays it behind a prefix of prefixLength bytes (":nick!user@host " included).
// wrapperLength counts the bytes around the text (CTCP ACTION adds "\x01ACTION " and "\x01").
// At least 1, so a split always progresses.
size_t MessageRoom(std::string_view command, std::string_view target, size_t prefixLength,
                   size_t wrapperLength = 0);

// Cuts text into pieces of at most room bytes. A cut never falls inside a UTF-8 sequence and
// prefers the position after the last space of the piece when that keeps the piece at least
// half full; nothing of the text is dropped. A text that fits comes back as one piece (an
// empty text as one empty piece).
std::vector<std::string> SplitMessage(std::string_view text, size_t room);

// "MODE channel +ooo a b c" lines giving one mode (sign and letter, "+o") to every target,
// at most perLine targets a line (the server's MODES; 0 when it names no limit) and each line
// within IRC's line limit.
std::vector<std::string> MassModeLines(std::string_view channel, std::string_view signAndLetter,
                                       const std::vector<std::string>& targets, size_t perLine);

// The MODES limit a server announced: its number, 0 for "no limit" (announced without a
// value), and 3 when the server said nothing (the classic limit).
size_t ModesPerLine(const std::string* announced);
