#pragma once

#include "settings/IniFile.h"

#include <string>
#include <string_view>

// Where a dockable panel was, as stored in its section of nimbal.ini ("WindowList",
// "NotifyList", "ChannelMonitor"), and the dock sites' extra keys in "DockSites".

enum TDockSite { dsLeft = 1, dsRight = 2, dsTop = 3 };

struct TDockState
{
    bool SectionExists = false;
    bool Docked = true;
    int DockHost = 1; // the site's tag, 0 when floating
    int Height = 200;
    int Width = 100;
    int Top = 200;
    int Left = 200;
    bool Visible = true;
    int Orientation = 0; // written only while docked
};

TDockState LoadDockState(const TIniFile& ini, std::string_view section);
void SaveDockState(TIniFile& ini, std::string_view section, const TDockState& state);

// The site a panel goes to by its stored "Dock Host": the window list and the notify list
// know the left site then the right one (1 or less the left, 2 or more the right); the
// channel monitor knows only the top site.
TDockSite DockSiteFor(std::string_view section, int dockHost);
// Where a panel docks when nothing usable is stored.
TDockSite DefaultDockSite(std::string_view section);
std::string_view DockSiteName(TDockSite site);

// Bytes as upper-case hexadecimal, two digits each, and back; text that is not valid
// hexadecimal gives nothing.
std::string HexEncode(std::string_view bytes);
std::string HexDecode(std::string_view text);
