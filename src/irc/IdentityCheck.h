#pragma once

#include <string>
#include <string_view>

// Whether a stored identity can go into the registration lines: empty when it can, else why
// not, in words. Only what no server takes, or what would break the line, is refused; what a
// particular server thinks of a nick it says itself (432, 433).

// A nick: not empty, at most MaxNickBytes, no spaces, control bytes or the characters of
// masks and prefixes (",*?!@"), and not starting like a channel, a numeric or a trailing
// parameter ("#&:-" or a digit).
std::string NickProblem(std::string_view nick);
// The user name word of the USER line: not empty, at most MaxUserWordBytes, no spaces or
// control bytes.
std::string UserWordProblem(std::string_view word);
// The real name (the USER line's last parameter): at most MaxRealNameBytes, no line breaks or
// NUL.
std::string RealNameProblem(std::string_view name);

constexpr size_t MaxNickBytes = 64;
constexpr size_t MaxUserWordBytes = 128;
constexpr size_t MaxRealNameBytes = 200;

// The first bytes of a text that may be of any length, for a message.
std::string ShortForMessage(std::string_view text, size_t keep = 40);
