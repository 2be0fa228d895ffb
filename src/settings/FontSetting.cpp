#include "settings/FontSetting.h"

#include "settings/Ini.h"

void ReadFontSetting(TFontDesc& font, const std::string& profile, const std::string& prefix)
{
    auto ini = IniCached(profile);
    font.Name = ini->ReadString("Fonts", prefix + "Name", font.Name);
    font.CharSet = ini->ReadInteger("Fonts", prefix + "CharSet", font.CharSet) & 0xFF;
    font.Color = ini->ReadColour("Fonts", prefix + "Color", font.Color);
    font.Size = ini->ReadInteger("Fonts", prefix + "Size", font.Size);
    font.Style = ini->ReadInteger("Fonts", prefix + "Style", font.Style) & 0x0F;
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
