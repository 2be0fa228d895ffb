#include "settings/ColourScheme.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

namespace {

struct TSlotInfo
{
    std::string_view Name;
    uint32_t Default;
};

// In slot order. Names are the profile keys.
constexpr TSlotInfo kSlots[ColourSlotCount] = {
    {"clOutputBg", clSysWindow},
    {"clOutputFg", clSysWindowText},
    {"clHyperLink", 0x008000},
    {"clMyText", clSysWindowText},
    {"clInputFG", clSysWindowText},
    {"clInputBG", clSysWindow},
    {"clAction", 0x808000},
    {"clJoin", 0x008000},
    {"clPart", 0x800000},
    {"clQuit", 0x800000},
    {"clPrivMsg", 0x808080},
    {"clNotice", 0x000080},
    {"clTopic", 0x008000},
    {"clMode", 0x008000},
    {"clKick", 0x0000FF},
    {"clCtcp", 0x000080},
    {"clDCC", 0x000080},
    {"clNick", 0xFF0000},
    {"clError", 0x000080},
    {"clStatus", 0x800000},
    {"clOpnotice", 0x800080},
    {"clBoldText", clSysWindowText},
    {"clItalicText", clSysWindowText},
    {"clIRCX", 0x008080},
    {"clMedia", 0x800080},
    {"clNotify", 0xFF0000},
    {"clNickListOps", 0x000080},
    {"clNickListHalfOps", 0x4080FF},
    {"clNickListVoice", 0x008000},
    {"clNickListOwner", 0x800080},
    {"clNickListNotify", 0x808000},
    {"clNickListIgnored", 0x0000FF},
    {"clNickListFG", clSysWindowText},
    {"clNickListBG", clSysWindow},
    {"clTimestamp", 0x808080},
};

// The names the settings dialog passes; compared exactly.
constexpr std::pair<std::string_view, TColourSlot> kDialogNames[] = {
    {"clOutputBG", clOutputBg},
    {"clOutputFG", clOutputFg},
    {"clInputFG", clInputFG},
    {"clInputBG", clInputBG},
    {"clNickListFG", clNickListFG},
    {"clNickListBG", clNickListBG},
    {"clHyperLink", clHyperLink},
    {"clMyText", clMyText},
    {"clAction", clAction},
    {"clJoin", clJoin},
    {"clPart", clPart},
    {"clQuit", clQuit},
    {"clPrivMsg", clPrivMsg},
    {"clNotice", clNotice},
    {"clTopic", clTopic},
    {"clMode", clMode},
    {"clKick", clKick},
    {"clCtcp", clCtcp},
    {"clDCC", clDCC},
    {"clNick", clNick},
    {"clError", clError},
    {"clStatus", clStatus},
    {"clIRCX", clIRCX},
    {"clMedia", clMedia},
    {"clNotify", clNotify},
    {"clOpnotice", clOpnotice},
    {"clBoldText", clBoldText},
    {"clItalicText", clItalicText},
    {"clTimestamp", clTimestamp},
    {"clNickListOps", clNickListOps},
    {"clNickListHalfOps", clNickListHalfOps},
    {"clNickListVoice", clNickListVoice},
    {"clNickListOwner", clNickListOwner},
    {"clNickListNotify", clNickListNotify},
    {"clNickListIgnored", clNickListIgnored},
};

} // namespace

TColourScheme::TColourScheme()
{
    ResetDefaults();
}

TColourScheme& TColourScheme::Instance()
{
    static TColourScheme scheme;
    return scheme;
}

void TColourScheme::ResetDefaults()
{
    for (int i = 0; i < ColourSlotCount; ++i)
        FSlots[size_t(i)] = kSlots[i].Default;
}

std::string_view TColourScheme::SlotName(TColourSlot slot)
{
    return slot >= 0 && slot < ColourSlotCount ? kSlots[slot].Name : std::string_view();
}

uint32_t TColourScheme::DefaultOf(TColourSlot slot)
{
    return slot >= 0 && slot < ColourSlotCount ? kSlots[slot].Default : 0;
}

TColourSlot TColourScheme::SlotByName(std::string_view name)
{
    for (int i = 0; i < ColourSlotCount; ++i)
        if (SameTextAscii(kSlots[i].Name, name))
            return TColourSlot(i);
    return ColourSlotCount;
}

void TColourScheme::LoadFrom(const std::string& profile)
{
    auto ini = IniCached(profile);
    for (int i = 0; i < ColourSlotCount; ++i)
        FSlots[size_t(i)] = ini->ReadColour("Colors", kSlots[i].Name, FSlots[size_t(i)]);
}

void TColourScheme::SaveTo(const std::string& profile) const
{
    TIniFile ini = IniOpen(profile);
    for (int i = 0; i < ColourSlotCount; ++i)
        ini.WriteColour("Colors", kSlots[i].Name, FSlots[size_t(i)]);
    IniCommit(ini);
}

void LoadColourScheme()
{
    TColourScheme::Instance().LoadFrom(ActiveProfile());
}

void SetColourSlot(std::string_view name, uint32_t colour)
{
    for (const auto& [dialogName, slot] : kDialogNames)
        if (dialogName == name)
            TColourScheme::Instance().SetSlot(slot, colour);
    IniWrite(ActiveProfile(), "Colors", name, std::to_string(int32_t(colour)));
}
