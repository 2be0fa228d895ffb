/*
 * Stores and restores a window's rectangle and show state in an ini section, and fits a rectangle
 * into a screen area. Saving and restoring both take their section from PlacementSection, so they
 * always use the same keys. An empty section makes either call do nothing.
 */
#include "settings/WindowPlacement.h"

#include "settings/Ini.h"

#include <algorithm>

std::string PlacementSection(const TWindowPlacement& window)
{
    switch (window.Kind) {
    case TWindowPlacement::wkMain:
        return "MainForm";
    case TWindowPlacement::wkServer:
        return "ServerForm";
    case TWindowPlacement::wkPopupEditor:
        return "PopupForm";
    case TWindowPlacement::wkOther:
        break;
    }
    // A caption "#chat - topic" gives the section "#chat". A caption without a space gives the
    // whole caption, and an empty caption gives no section.
    return window.Caption.substr(0, window.Caption.find(' '));
}

void SaveWindowPlacement(const TWindowPlacement& window, const std::string& iniPath, bool storeState)
{
    const std::string section = PlacementSection(window);
    if (section.empty())
        return;
    TIniFile ini = IniOpen(iniPath);
    if (storeState)
        ini.WriteInteger(section, "WS", window.State);
    if (window.State == TWindowPlacement::wsNormal) {
        ini.WriteInteger(section, "X", window.X);
        ini.WriteInteger(section, "Y", window.Y);
        ini.WriteInteger(section, "W", window.W);
        ini.WriteInteger(section, "H", window.H);
    }
    IniCommit(ini);
}

void RestoreWindowPlacement(TWindowPlacement& window, const std::string& iniPath, bool activeChildMaximized)
{
    if (activeChildMaximized)
        return;
    const std::string section = PlacementSection(window);
    if (section.empty())
        return;
    auto ini = IniCached(iniPath);
    window.X = ini->ReadInteger(section, "X", window.X);
    window.Y = ini->ReadInteger(section, "Y", window.Y);
    window.W = ini->ReadInteger(section, "W", window.W);
    window.H = ini->ReadInteger(section, "H", window.H);
    // The default 2 keeps a missing key from matching. Only a stored -1 is written back as 2 and
    // shows the window normal, skipping the read below.
    if (ini->ReadInteger(section, "WS", 2) == -1) {
        IniWrite(iniPath, section, "WS", "2");
        window.State = TWindowPlacement::wsNormal;
        return;
    }
    int state = ini->ReadInteger(section, "WS", window.State);
    // A stored state outside 0 to 2 leaves the caller's state as it was.
    if (state >= TWindowPlacement::wsNormal && state <= TWindowPlacement::wsMaximized)
        window.State = state;
}

void KeepInside(TWindowPlacement& window, int areaX, int areaY, int areaW, int areaH)
{
    if (areaW <= 0 || areaH <= 0)
        return;
    window.W = std::clamp(window.W, 1, areaW);
    window.H = std::clamp(window.H, 1, areaH);
    // W is already at most areaW, so the upper bound never falls below areaX. For an area from 0
    // to 1000 with W 400, an X of 900 becomes 600.
    window.X = std::clamp(window.X, areaX, areaX + areaW - window.W);
    window.Y = std::clamp(window.Y, areaY, areaY + areaH - window.H);
}
