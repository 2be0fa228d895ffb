/*
 * Provides two helpers for a window's output. ConfigureOutput applies the font, colours and
 * display settings from the profile and the settings record when the window is made. It takes each
 * colour from the profile's "Colors" section, falling back to the current scheme colour of that
 * slot. SaveOutputBuffer writes the output's lines to a file the user chooses.
 */
#include "windows/OutputSetup.h"

#include "output/TextScroller.h"
#include "platform/Dialogs.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "text/MessageFormats.h"
#include "windows/WindowHost.h"

#include <QFile>
#include <QFileInfo>

void ConfigureOutput(TTextScroller& output, const std::string& profile, const TSettings& settings,
                     const std::string& fontPrefix, const TWindowHost* mainForm)
{
    TFontDesc font; // what the profile does not say is the desktop's
    ReadFontSetting(font, profile, fontPrefix);
    output.SetFont(font);

    auto ini = IniCached(profile);
    auto colour = [&](TColourSlot slot) {
        // Each slot is looked up under its scheme name, defaulting to the slot's current colour.
        return ini->ReadColour("Colors", TColourScheme::SlotName(slot), ColourOf(slot));
    };
    output.SetLinkColor(colour(clHyperLink));
    output.SetBoldColor(colour(clBoldText));
    output.SetItalicColor(colour(clItalicText));
    output.SetColor(colour(clOutputBg));
    // Channel windows show a selection in the inverse of their text; the others keep the
    // desktop's highlight.
    if (fontPrefix == "Channel") {
        // The selection swaps the two colours: it is painted in the text colour, with the
        // background colour as its font colour.
        output.SetSelColor(colour(clOutputFg));
        output.SetSelFontColor(colour(clOutputBg));
    }

    // A format file without the pattern keeps the built-in one.
    if (const std::string& pattern = MessageFormat(TMessageFormat::Timestamps); !pattern.empty())
        output.SetTimestampFormat(pattern);
    // The timestamp colour comes from the current scheme only, never from the profile.
    output.SetTimestampColor(ColourOf(clTimestamp));
    output.SetTimeStamps(settings.Timestamps);
    output.MaxBuffer = settings.Buffer;
    output.WordWrap = settings.WordWrap;
    output.SetShowGlyphs(settings.UseGlyphs);
    output.UseHyperLinks = settings.UseHyperLinks;
    output.NickColours = settings.NickColors;
    if (mainForm)
        output.SetBorderStyle(mainForm->Layout.Style == 1 ? TTextScroller::bsSingle : TTextScroller::bsNone);
}

std::string SaveOutputBuffer(const TTextScroller& output, const std::string& logFile)
{
    TFileQuery query;
    query.Title = "Save buffer...";
    query.Filter = "Log Files (*.log);;All Files (*)";
    query.DefaultExt = "log";
    query.Folder = LogPath();
    if (!logFile.empty())
        query.FileName = QFileInfo(QString::fromStdString(logFile)).fileName().toStdString();
    const std::optional<std::string> file = Dialogs().SaveFileName(query);
    if (!file)
        return {};
    std::string text;
    output.Lines().ForEach([&](std::string_view line) {
        text.append(line);
        // A CR LF follows every line, so the file ends with one too; an empty output writes an
        // empty file.
        text += "\r\n";
    });
    QFile out(QString::fromStdString(*file));
    // A failed open or a short write returns a message with the file name and Qt's error text; a
    // cancelled dialog returns empty, like a successful save.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return "Could not save the buffer to " + *file + ": " + out.errorString().toStdString();
    return {};
}
