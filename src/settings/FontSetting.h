#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A font as the profile stores it under "Fonts": prefix + Name, CharSet, Color, Size, Style.
// Prefixes: "Status", "Channel", "Query", "DCC", "NickList", "Input".
struct TFontDesc
{
    enum TStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    // A new profile's fonts are the desktop's: no name stands for the desktop's font, a size
    // of 0 for its size.
    std::string Name;
    int CharSet = 0;
    uint32_t Color = 0x80000008; // window text
    int Size = 0;                // points
    int Style = 0;

    bool operator==(const TFontDesc&) const = default;
};

// Reads the five keys; the font's current values are the defaults.
void ReadFontSetting(TFontDesc& font, const std::string& profile, const std::string& prefix);
// Writes the five keys and saves the profile.
void WriteFontSetting(const TFontDesc& font, const std::string& profile, const std::string& prefix);

// The program's own font (menus, lists, dialogs), stored as one text "face,size,colour" under
// "Fonts"/"Application".
struct TApplicationFont
{
    std::string Face;
    int Size = 8;
    uint32_t Colour = 0;
};
// The stored font; nothing when the profile names none, so the desktop's font stays.
std::optional<TApplicationFont> ReadApplicationFont(const std::string& profile);
// The text the profile stores for a font.
std::string ApplicationFontText(const TApplicationFont& font);
