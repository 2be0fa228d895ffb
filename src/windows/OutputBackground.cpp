/*
 * Maps a window's stored background picture and style onto its text scroller and back. Load reads
 * the "Layout" keys once at creation. The menu actions change the scroller at once, and all except
 * UseWallpaper also write the profile. Style turns the scroller's state back into the 0/1/2 menu
 * number.
 */
#include "windows/OutputBackground.h"

#include "output/TextScroller.h"
#include "platform/Dialogs.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include <QFileInfo>

namespace {

TTextScroller::TBackgroundStyle StyleOf(int style)
{
    switch (style) {
    // Stored numbers map 1 to stretched and 2 to tiled; 0 and any other value mean no picture, so
    // a damaged 7 shows nothing.
    case 1: return TTextScroller::bsStretched;
    case 2: return TTextScroller::bsTiled;
    default: return TTextScroller::bsNoBitmap;
    }
}

bool IsFile(const std::string& file)
{
    return !file.empty() && QFileInfo(QString::fromStdString(file)).isFile();
}

// A picture named without a folder lies in the program folder.
std::string Resolved(const std::string& file)
{
    // A relative "bg.bmp" becomes AppPath() followed by "bg.bmp"; absolute paths and the empty
    // string pass through unchanged.
    if (!file.empty() && QFileInfo(QString::fromStdString(file)).isRelative())
        return AppPath() + file;
    return file;
}

} // namespace

TOutputBackground::TOutputBackground(TTextScroller& output, const std::string& profile, const std::string& prefix)
    : FOutput(output), FProfile(profile), FImageKey(prefix + "BGImage"), FStyleKey(prefix + "BGStyle")
{
}

void TOutputBackground::Load()
{
    auto ini = IniCached(FProfile);
    const std::string file = Resolved(ini->ReadString("Layout", FImageKey, ""));
    // A picture that is gone is ignored.
    if (!IsFile(file))
        return;
    const int style = ini->ReadInteger("Layout", FStyleKey, 0);
    // With style 0 the picture is not loaded, and only the no-picture style is set.
    if (style > 0)
        FOutput.SetBackground(file);
    FOutput.SetBackgroundStyle(StyleOf(style));
}

bool TOutputBackground::SelectImage()
{
    TFileQuery query;
    query.Title = "Select image...";
    query.Filter = "Bitmap images (*.bmp);;Pictures (*.bmp *.png *.jpg *.jpeg *.gif);;All files (*)";
    query.Folder = AppPath();
    const std::optional<std::string> file = Dialogs().OpenFileName(query);
    // Cancelling, or picking something that is not a regular file, changes nothing and returns
    // false.
    if (!file || !IsFile(*file))
        return false;
    FOutput.SetBackground(*file);
    FOutput.SetBackgroundStyle(TTextScroller::bsStretched);
    TIniFile ini = IniOpen(FProfile);
    ini.WriteString("Layout", FImageKey, *file);
    // The style is stored as "1" to match the stretched style just set on the scroller.
    ini.WriteString("Layout", FStyleKey, "1");
    IniCommit(ini);
    return true;
}

void TOutputBackground::SetStyle(int style)
{
    FOutput.SetBackgroundStyle(StyleOf(style));
    // Only the style key is written; the picture already in the scroller and in the profile is
    // kept.
    IniWrite(FProfile, "Layout", FStyleKey, std::to_string(style));
}

void TOutputBackground::None()
{
    FOutput.SetBackground("");
    FOutput.SetBackgroundStyle(TTextScroller::bsNoBitmap);
    // Only the picture key is cleared; the stored style remains, and Load then returns early
    // because an empty name is not a file.
    IniWrite(FProfile, "Layout", FImageKey, "");
}

void TOutputBackground::UseWallpaper(const std::string& wallpaper)
{
    const std::string file = Resolved(wallpaper);
    const bool exists = IsFile(file);
    // A missing wallpaper clears the picture instead of keeping the previous one.
    FOutput.SetBackground(exists ? file : std::string());
    FOutput.SetBackgroundStyle(exists ? TTextScroller::bsTiled : TTextScroller::bsNoBitmap);
}

int TOutputBackground::Style() const
{
    // With no picture loaded the menu shows "none", whatever style the scroller holds.
    if (FOutput.Background().empty())
        return 0;
    return FOutput.BackgroundStyle() == TTextScroller::bsTiled ? 2 : FOutput.BackgroundStyle() == TTextScroller::bsStretched ? 1 : 0;
}
