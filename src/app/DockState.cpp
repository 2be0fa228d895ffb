/*
 * Stores and restores a dock panel's place in its ini section, maps the stored "Dock Host" number
 * to a dock site, and turns bytes into hexadecimal text and back. LoadDockState and SaveDockState
 * share one key layout, so a saved state reads back the same, except that a floating panel comes
 * back with Dock Host 0 and Orientation 0.
 */
#include "app/DockState.h"

// The read defaults match the TDockState member defaults, so a missing section loads the same
// values as a fresh TDockState. SectionExists lets the caller tell "nothing stored" apart from
// "stored defaults".
TDockState LoadDockState(const TIniFile& ini, std::string_view section)
{
    TDockState s;
    s.SectionExists = ini.SectionExists(section);
    s.Top = ini.ReadInteger(section, "Top", 200);
    s.Left = ini.ReadInteger(section, "Left", 200);
    s.Height = ini.ReadInteger(section, "Height", 200);
    s.Width = ini.ReadInteger(section, "Width", 100);
    s.DockHost = ini.ReadInteger(section, "Dock Host", 1);
    s.Visible = ini.ReadBool(section, "Visible", true);
    s.Docked = ini.ReadBool(section, "Docked", true);
    s.Orientation = ini.ReadInteger(section, "Orientation", 0);
    return s;
}

void SaveDockState(TIniFile& ini, std::string_view section, const TDockState& state)
{
    ini.WriteBool(section, "Docked", state.Docked);
    // A floating panel stores 0 rather than its last site. On reload, DockSiteFor maps that 0 to
    // the left site.
    ini.WriteInteger(section, "Dock Host", state.Docked ? state.DockHost : 0);
    ini.WriteInteger(section, "Height", state.Height);
    ini.WriteInteger(section, "Width", state.Width);
    ini.WriteInteger(section, "Top", state.Top);
    ini.WriteInteger(section, "Left", state.Left);
    ini.WriteBool(section, "Visible", state.Visible);
    // The key is deleted while floating, so the next load falls back to Orientation 0 instead of a
    // stale value.
    if (state.Docked)
        ini.WriteInteger(section, "Orientation", state.Orientation);
    else
        ini.DeleteKey(section, "Orientation");
}

TDockSite DockSiteFor(std::string_view section, int dockHost)
{
    if (SameTextAscii(section, "ChannelMonitor"))
        return dsTop;
    // Only the ChannelMonitor section is sent to the top site. For any other section, 0 or 1 (or a
    // negative value) gives the left site and 2 or more the right.
    return dockHost <= 1 ? dsLeft : dsRight;
}

TDockSite DefaultDockSite(std::string_view section)
{
    return SameTextAscii(section, "ChannelMonitor") ? dsTop : dsLeft;
}

std::string_view DockSiteName(TDockSite site)
{
    switch (site) {
    case dsLeft:
        return "Left";
    case dsRight:
        return "Right";
    case dsTop:
        return "Top";
    }
    return {};
}

std::string HexEncode(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string HexDecode(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    // An odd length or any non-hex character gives an empty string, the same result as decoding
    // empty text. For example, "4a" decodes to one byte of value 74 and "4g" decodes to nothing.
    if (text.size() % 2)
        return {};
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        bytes += char(hi * 16 + lo);
    }
    return bytes;
}
