/*
 * Reads and writes toolbar.irc in the program folder. A "toolbar" section holds default, toolcount
 * and the captions tool1 to toolN, and each caption has its own section with hint, command and
 * icon. Reads use the cached file, while AddUserButton and ResetToolbarToDefault open it, rewrite
 * the toolbar section and commit.
 */
#include "app/ToolbarFile.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

const std::array<const char*, 11> ToolbarImageNames = {
    "BMP_LOGIN", "BMP_OPTIONS", "BMP_ALIASES", "BMP_POPUPS", "BMP_EVENTS", "BMP_DCCSEND",
    "BMP_MEDIA", "BMP_LINKS",   "BMP_NOTIFY",  "BMP_HELP",   "BMP_EXIT"};

namespace {

std::vector<std::string> ToolKeys(const TIniFile& ini)
{
    std::vector<std::string> captions;
    const int count = ini.ReadInteger("toolbar", "toolcount", 0);
    // At most 10000 tools are read, whatever toolcount says; a missing or zero count gives none.
    for (int i = 1; i <= count && i <= 10000; ++i)
        captions.push_back(ini.ReadString("toolbar", "tool" + std::to_string(i), ""));
    return captions;
}

} // namespace

std::string ToolbarFile()
{
    return AppPath() + "toolbar.irc";
}

bool ToolbarUsesDefault()
{
    return IniCached(ToolbarFile())->ReadString("toolbar", "default", "1") == "1";
}

int ToolbarImageIndex(std::string_view icon)
{
    // Names match without regard to ASCII case, so "bmp_media" gives 6.
    for (size_t i = 0; i < ToolbarImageNames.size(); ++i)
        if (SameTextAscii(icon, ToolbarImageNames[i]))
            return int(i);
    int64_t n = -1;
    // Otherwise only plain decimal digits below 100000 count, e.g. "42" gives 42, while "-1",
    // "none" or "" give -1.
    if (!icon.empty() && icon.find_first_not_of("0123456789") == std::string_view::npos &&
        TIniFile::ParseInteger(icon, n) && n < 100000)
        return int(n);
    return -1;
}

std::string ToolbarImageText(int image)
{
    if (image >= 0 && image < int(ToolbarImageNames.size()))
        return ToolbarImageNames[size_t(image)];
    // Indexes past the names are written as numbers, e.g. 12 as "12", which ToolbarImageIndex
    // reads back.
    return std::to_string(image);
}

std::vector<TUserButton> ReadUserButtons()
{
    auto ini = IniCached(ToolbarFile());
    std::vector<TUserButton> buttons;
    int i = 0;
    for (const std::string& caption : ToolKeys(*ini)) {
        ++i;
        TUserButton b;
        b.Caption = caption;
        b.Hint = ini->ReadString(caption, "hint", "");
        b.Command = ini->ReadString(caption, "command", "");
        // Without an "icon" key the button takes the image of its position.
        b.Image = ini->ValueExists(caption, "icon") ? ToolbarImageIndex(ini->ReadString(caption, "icon", ""))
                                                    : i - 1;
        buttons.push_back(std::move(b));
    }
    return buttons;
}

void AddUserButton(const TUserButton& button)
{
    TIniFile ini = IniOpen(ToolbarFile());
    std::vector<std::string> captions = ToolKeys(ini);
    // The whole section is rewritten from the old captions plus the new one, which also drops the
    // old default key; it is written again as "0" below.
    ini.EraseSection("toolbar");
    captions.push_back(button.Caption);
    ini.WriteInteger("toolbar", "toolcount", int(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i)
        ini.WriteString("toolbar", "tool" + std::to_string(i + 1), captions[i]);
    if (button.Image >= 0)
        ini.WriteString(button.Caption, "icon", ToolbarImageText(button.Image));
    else
        ini.WriteString(button.Caption, "icon", "none");
    ini.WriteString(button.Caption, "command", button.Command);
    ini.WriteString(button.Caption, "hint", button.Hint);
    ini.WriteString("toolbar", "default", "0");
    IniCommit(ini);
}

void ResetToolbarToDefault()
{
    TIniFile ini = IniOpen(ToolbarFile());
    // The captions' own sections stay in the file; only the list of tools goes.
    ini.EraseSection("toolbar");
    ini.WriteString("toolbar", "default", "1");
    IniCommit(ini);
}
