/*
 * Checks the nick, user name word and real name of the registration lines against fixed byte
 * limits and the bytes that would break a line, returning an empty string when the value can be
 * sent and a short reason when it cannot.
 */
#include "irc/IdentityCheck.h"

namespace {

bool IsControl(char c)
{
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count as control; bytes from 0x80 up pass, so UTF-8 text is
    // allowed.
    return b < 0x20 || b == 0x7F;
}

std::string TooLong(std::string_view text, size_t limit)
{
    // Example: limit 64 and a 70-byte nick give "longer than 64 bytes (70)".
    return "longer than " + std::to_string(limit) + " bytes (" + std::to_string(text.size()) + ")";
}

// One word of a registration line: not empty, not too long, no space or control byte.
std::string WordProblem(std::string_view word, size_t limit)
{
    // Checked in this order, so only the first reason found is reported.
    if (word.empty())
        return "empty";
    if (word.size() > limit)
        return TooLong(word, limit);
    for (char c : word) {
        if (IsControl(c))
            return "holds a control character";
        if (c == ' ')
            return "holds a space";
    }
    return {};
}

} // namespace

std::string UserWordProblem(std::string_view word)
{
    return WordProblem(word, MaxUserWordBytes);
}

std::string NickProblem(std::string_view nick)
{
    if (std::string problem = WordProblem(nick, MaxNickBytes); !problem.empty())
        return problem;
    // The first of these characters in the nick is the one named.
    if (const size_t at = nick.find_first_of(",*?!@"); at != std::string_view::npos)
        return std::string("holds \"") + nick[at] + "\"";
    // front() is safe: WordProblem has already refused an empty nick.
    const char first = nick.front();
    // Example: "-nick" gives "begins with \"-\"" and "9lives" gives "begins with \"9\"".
    if (std::string_view("#&:-").find(first) != std::string_view::npos || (first >= '0' && first <= '9'))
        return std::string("begins with \"") + first + "\"";
    return {};
}

std::string RealNameProblem(std::string_view name)
{
    // Unlike the nick and the user word, an empty real name passes.
    if (name.size() > MaxRealNameBytes)
        return TooLong(name, MaxRealNameBytes);
    // The view is built with length 3 so the NUL is among the characters searched.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "holds a line break";
    return {};
}

std::string ShortForMessage(std::string_view text, size_t keep)
{
    if (text.size() <= keep)
        return std::string(text);
    // The cut counts bytes: keep 40 on a 50-byte text gives 40 bytes plus "...".
    return std::string(text.substr(0, keep)) + "...";
}
