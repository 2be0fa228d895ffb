#pragma once

#include <string_view>

// Reading the parameters of a server reply word by word.

// Without one leading ":".
inline std::string_view MinusColon(std::string_view text)
{
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    return text;
}

// The first space-separated word; text keeps what follows it.
inline std::string_view NextWord(std::string_view& text)
{
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return word;
}
