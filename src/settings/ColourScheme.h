#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The colour slots every window writes and paints with, shared by all server windows.
// Values are 0x00BBGGRR, or 0x800000nn for system colour nn (resolved by the GUI when painting).
enum TColourSlot : int {
    clOutputBg,
    clOutputFg,
    clHyperLink,
    clMyText,
    clInputFG,
    clInputBG,
    clAction,
    clJoin,
    clPart,
    clQuit,
    clPrivMsg,
    clNotice,
    clTopic,
    clMode,
    clKick,
    clCtcp,
    clDCC,
    clNick,
    clError,
    clStatus,
    clOpnotice,
    clBoldText,
    clItalicText,
    clIRCX,
    clMedia,
    clNotify,
    clNickListOps,
    clNickListHalfOps,
    clNickListVoice,
    clNickListOwner,
    clNickListNotify,
    clNickListIgnored,
    clNickListFG,
    clNickListBG,
    clTimestamp,
    ColourSlotCount
};

constexpr uint32_t SystemColourFlag = 0x80000000u;
constexpr uint32_t clSysWindow = SystemColourFlag | 5;     // window background
constexpr uint32_t clSysWindowText = SystemColourFlag | 8; // window text

constexpr bool IsSystemColour(uint32_t colour)
{
    return (colour & 0xFF000000u) == SystemColourFlag;
}

class TColourScheme
{
public:
    static TColourScheme& Instance();

    uint32_t Slot(TColourSlot slot) const { return FSlots[size_t(slot)]; }
    void SetSlot(TColourSlot slot, uint32_t colour) { FSlots[size_t(slot)] = colour; }

    // Reads every slot from the "Colors" section of a profile; missing keys keep the current value.
    void LoadFrom(const std::string& profile);
    // Writes every slot to the profile and saves it.
    void SaveTo(const std::string& profile) const;
    void ResetDefaults();

    static std::string_view SlotName(TColourSlot slot);
    // What a person reads for the slot ("Text background" for clOutputBg).
    static std::string_view SlotLabel(TColourSlot slot);
    static uint32_t DefaultOf(TColourSlot slot);
    // The slot a key names (case-insensitive, as the profile compares keys), or ColourSlotCount.
    static TColourSlot SlotByName(std::string_view name);

private:
    TColourScheme();
    std::array<uint32_t, ColourSlotCount> FSlots{};
};

// The current colour of a slot: readers take it when they write or paint, nothing is cached.
inline uint32_t ColourOf(TColourSlot slot)
{
    return TColourScheme::Instance().Slot(slot);
}

// Start-up: reads the scheme from the active profile.
void LoadColourScheme();
// The settings dialog changed one slot: set it (exact name match) and write it to the active
// profile at once. A name that matches no slot is still written.
void SetColourSlot(std::string_view name, uint32_t colour);
