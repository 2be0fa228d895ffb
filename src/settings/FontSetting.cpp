/*
 * Reads and writes the fonts kept in a profile's "Fonts" section: each window font as five keys
 * under a prefix, and the application font as one comma-separated text. Reads go through the INI
 * cache, and writes go through IniOpen and IniCommit, which save the whole file.
 */
#include "settings/FontSetting.h"

#include "settings/Ini.h"

void ReadFontSetting(TFontDesc& font, const std::string& profile, const std::string& prefix)
{
    auto ini = IniCached(profile);
    font.Name = ini->ReadString("Fonts", prefix + "Name", font.Name);
    // The masks keep the character set within one byte and the style within the four TStyle bits.
    font.CharSet = ini->ReadInteger("Fonts", prefix + "CharSet", font.CharSet) & 0xFF;
    // ReadColour accepts both the signed decimal that WriteColour stores and hexadecimal text.
    font.Color = ini->ReadColour("Fonts", prefix + "Color", font.Color);
    font.Size = ini->ReadInteger("Fonts", prefix + "Size", font.Size);
    font.Style = ini->ReadInteger("Fonts", prefix + "Style", font.Style) & 0x0F;
}

std::optional<TApplicationFont> ReadApplicationFont(const std::string& profile)
{
    auto ini = IniCached(profile);
    if (!ini->ValueExists("Fonts", "Application"))
        return std::nullopt;
    const std::string text = ini->ReadString("Fonts", "Application", "");
    const size_t c1 = text.find(',');
    // "Arial,10,255" gives face "Arial", size 10 and colour 255; "Arial" alone keeps size 8 and
    // colour 0.
    const size_t c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
    TApplicationFont font;
    font.Face = text.substr(0, c1);
    int64_t size = font.Size, colour = font.Colour;
    if (c1 != std::string::npos)
        TIniFile::ParseInteger(text.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1), size);
    if (c2 != std::string::npos)
        TIniFile::ParseInteger(text.substr(c2 + 1), colour);
    font.Size = int(size);
    font.Colour = uint32_t(colour);
    return font;
}

std::string ApplicationFontText(const TApplicationFont& font)
{
    return font.Face + "," + std::to_string(font.Size) + "," + std::to_string(font.Colour);
}

void WriteFontSetting(const TFontDesc& font, const std::string& profile, const std::string& prefix)
{
    TIniFile ini = IniOpen(profile);
    ini.WriteString("Fonts", prefix + "Name", font.Name);
    ini.WriteInteger("Fonts", prefix + "CharSet", font.CharSet);
    ini.WriteColour("Fonts", prefix + "Color", font.Color);
    ini.WriteInteger("Fonts", prefix + "Size", font.Size);
    ini.WriteInteger("Fonts", prefix + "Style", font.Style);
    IniCommit(ini);
}
