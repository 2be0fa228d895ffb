/*
 * Holds the program-wide colour of each output slot and moves those colours to and from a
 * profile's "Colors" section. kSlots gives each slot its profile key, default and dialog label,
 * indexed by the slot's number. The single TColourScheme instance starts with the defaults, and
 * LoadFrom then overlays whatever the profile stores. SetColourSlot is the settings dialog's way
 * in: it maps the dialog's names through kDialogNames and also writes the value to the active
 * profile.
 */
#include "settings/ColourScheme.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

namespace {

// One row of the slot table.
struct TSlotInfo
{
    std::string_view Name;
    uint32_t Default;
    std::string_view Label; // what the settings dialog calls it
};

// In slot order. Names are the profile keys.
constexpr TSlotInfo kSlots[ColourSlotCount] = {
    {"clOutputBg", clSysWindow, "Text background"},
    {"clOutputFg", clSysWindowText, "Text"},
    {"clHyperLink", 0x008000, "Links"},
    {"clMyText", clSysWindowText, "Own messages"},
    {"clInputFG", clSysWindowText, "Input line text"},
    {"clInputBG", clSysWindow, "Input line background"},
    {"clAction", 0x808000, "Actions (/me)"},
    {"clJoin", 0x008000, "Joins"},
    {"clPart", 0x800000, "Parts"},
    {"clQuit", 0x800000, "Quits"},
    {"clPrivMsg", 0x808080, "Private messages in the active window"},
    {"clNotice", 0x000080, "Notices"},
    {"clTopic", 0x008000, "Topic changes"},
    {"clMode", 0x008000, "Mode changes"},
    {"clKick", 0x0000FF, "Kicks"},
    {"clCtcp", 0x000080, "CTCP requests and replies"},
    {"clDCC", 0x000080, "DCC"},
    {"clNick", 0xFF0000, "Nick changes"},
    {"clError", 0x000080, "Errors"},
    {"clStatus", 0x800000, "Status messages"},
    {"clOpnotice", 0x800080, "Notices to channel operators"},
    {"clBoldText", clSysWindowText, "Bold text"},
    {"clItalicText", clSysWindowText, "Italic text"},
    {"clIRCX", 0x008080, "IRCX messages"},
    {"clMedia", 0x800080, "Sounds and media"},
    {"clNotify", 0xFF0000, "Notify list messages"},
    {"clNickListOps", 0x000080, "Nick list: operators"},
    {"clNickListHalfOps", 0x4080FF, "Nick list: half-operators"},
    {"clNickListVoice", 0x008000, "Nick list: voiced users"},
    {"clNickListOwner", 0x800080, "Nick list: channel owners"},
    {"clNickListNotify", 0x808000, "Nick list: users on the notify list"},
    {"clNickListIgnored", 0x0000FF, "Nick list: ignored users"},
    {"clNickListFG", clSysWindowText, "Nick list text"},
    {"clNickListBG", clSysWindow, "Nick list background"},
    {"clTimestamp", 0x808080, "Time stamps"},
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

// Every slot starts at its default before any profile is read.
TColourScheme::TColourScheme()
{
    ResetDefaults();
}

TColourScheme& TColourScheme::Instance()
{
    // A function-local static, built on first use and shared by all callers.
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
    // An out-of-range slot gives an empty name instead of reading past the table; DefaultOf and
    // SlotLabel guard the same way.
    return slot >= 0 && slot < ColourSlotCount ? kSlots[slot].Name : std::string_view();
}

std::string_view TColourScheme::SlotLabel(TColourSlot slot)
{
    return slot >= 0 && slot < ColourSlotCount ? kSlots[slot].Label : std::string_view();
}

uint32_t TColourScheme::DefaultOf(TColourSlot slot)
{
    return slot >= 0 && slot < ColourSlotCount ? kSlots[slot].Default : 0;
}

TColourSlot TColourScheme::SlotByName(std::string_view name)
{
    // The profile keys are compared without regard to ASCII case; no match returns
    // ColourSlotCount, which the other lookups treat as out of range.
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
    // The file is opened for writing, every slot is written, then the change is committed in one
    // step.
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
    // An unknown name changes no slot, yet the profile entry is still written.
    for (const auto& [dialogName, slot] : kDialogNames)
        if (dialogName == name)
            TColourScheme::Instance().SetSlot(slot, colour);
    // The colour is stored as a signed decimal: 0x008000 is written as "32768", and a value with
    // the top bit set comes out negative.
    IniWrite(ActiveProfile(), "Colors", name, std::to_string(int32_t(colour)));
}
