#include "windows/OutputSetup.h"

#include "app/MainForm.h"
#include "output/TextScroller.h"
#include "settings/ColourScheme.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/MessageFormats.h"
#include "settings/Settings.h"

void ConfigureOutput(TTextScroller& output, const std::string& profile, const TSettings& settings,
                     const std::string& fontPrefix, const TMainForm* mainForm)
{
    TFontDesc font = output.Font();
    ReadFontSetting(font, profile, fontPrefix);
    output.SetFont(font);

    auto ini = IniCached(profile);
    auto colour = [&](TColourSlot slot) {
        return ini->ReadColour("Colors", TColourScheme::SlotName(slot), ColourOf(slot));
    };
    output.SetLinkColor(colour(clHyperLink));
    output.SetBoldColor(colour(clBoldText));
    output.SetItalicColor(colour(clItalicText));
    output.SetColor(colour(clOutputBg));

    // A format file without the pattern keeps the built-in one.
    if (const std::string& pattern = MessageFormat(TMessageFormat::Timestamps); !pattern.empty())
        output.SetTimestampFormat(pattern);
    output.SetTimestampColor(ColourOf(clTimestamp));
    output.SetTimeStamps(settings.Timestamps);
    output.MaxBuffer = settings.Buffer;
    output.WordWrap = settings.WordWrap;
    output.SetShowGlyphs(settings.UseGlyphs);
    output.UseHyperLinks = settings.UseHyperLinks;
    if (mainForm)
        output.SetBorderStyle(mainForm->Layout.Style == 1 ? TTextScroller::bsSingle : TTextScroller::bsNone);
}
