#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

// Stored texts are bytes as they came from the network. A run is shown as UTF-8 when it is
// valid UTF-8, otherwise as Windows-1252, which is what users of legacy networks send.

bool IsValidUtf8(std::string_view text);

// Byte length of the character at pos: a whole UTF-8 sequence when utf8 is set, else one byte.
inline size_t CharLength(std::string_view text, size_t pos, bool utf8)
{
    if (!utf8)
        return 1;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return pos + n <= text.size() ? n : text.size() - pos;
}

// Number of characters as they are shown.
size_t DisplayCharCount(std::string_view text);

// The Unicode character of one Windows-1252 byte (undefined bytes map to themselves).
char16_t Cp1252ToUnicode(unsigned char c);

QString DecodeDisplayText(std::string_view text);
