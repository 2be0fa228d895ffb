#pragma once

#include "irc/LineTokenizer.h"

#include <string_view>

// Reading the parameters of a server reply word by word.

// The first space-separated word; text keeps what follows it.
inline std::string_view NextWord(std::string_view& text)
{
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}
