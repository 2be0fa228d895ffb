#pragma once

#include <cstdint>
#include <string>

// A font as the profile stores it under "Fonts": prefix + Name, CharSet, Color, Size, Style.
// Prefixes: "Status", "Channel", "Query", "DCC", "NickList", "Input".
struct TFontDesc
{
    enum TStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    std::string Name = "Arial";
    int CharSet = 0;
    uint32_t Color = 0x80000008; // window text
    int Size = 10;               // points
    int Style = 0;

    bool operator==(const TFontDesc&) const = default;
};

// Reads the five keys; the font's current values are the defaults.
void ReadFontSetting(TFontDesc& font, const std::string& profile, const std::string& prefix);
// Writes the five keys and saves the profile.
void WriteFontSetting(const TFontDesc& font, const std::string& profile, const std::string& prefix);
