/*
 * Maps colour indexes of the formatting codes to packed colours. There is a 16-entry palette for
 * code 0x03, with an alternative that changes one entry, and normal and bright eight-entry ANSI
 * tables. The palette in force is one process-wide atomic, so any thread can read or switch it.
 * Relaxed ordering is enough because only that single value is shared.
 */
#include "output/ColourCodes.h"

#include <array>
#include <atomic>

namespace {

constexpr std::array<uint32_t, 16> kMircPalette = {
    RGBColour(0xFF, 0xFF, 0xFF), RGBColour(0x00, 0x00, 0x00), RGBColour(0x00, 0x00, 0x80),
    RGBColour(0x00, 0x80, 0x00), RGBColour(0xFF, 0x00, 0x00), RGBColour(0x80, 0x00, 0x00),
    RGBColour(0x80, 0x00, 0x80), RGBColour(0xFF, 0x80, 0x00), RGBColour(0xFF, 0xFF, 0x00),
    RGBColour(0x00, 0xFF, 0x00), RGBColour(0x00, 0x80, 0x80), RGBColour(0x00, 0xFF, 0xFF),
    RGBColour(0x00, 0x00, 0xFF), RGBColour(0xFF, 0x00, 0xFF), RGBColour(0x80, 0x80, 0x80),
    RGBColour(0xC0, 0xC0, 0xC0),
};

// The second palette differs only at 7: olive instead of orange.
constexpr uint32_t kTolvaSeven = RGBColour(0x80, 0x80, 0x00);

constexpr std::array<uint32_t, 8> kAnsiNormal = {
    RGBColour(0x00, 0x00, 0x00), RGBColour(0xCC, 0x00, 0x00), RGBColour(0x00, 0xCC, 0x00),
    RGBColour(0xCC, 0xCC, 0x00), RGBColour(0x00, 0x00, 0xCC), RGBColour(0xCC, 0x00, 0xCC),
    RGBColour(0x00, 0xCC, 0xCC), RGBColour(0xFA, 0xEB, 0xD7),
};

constexpr std::array<uint32_t, 8> kAnsiBright = {
    RGBColour(0x33, 0x33, 0x33), RGBColour(0xFF, 0x00, 0x00), RGBColour(0x00, 0xFF, 0x00),
    RGBColour(0xFF, 0xFF, 0x00), RGBColour(0x00, 0x00, 0xFF), RGBColour(0xFF, 0x00, 0xFF),
    RGBColour(0x00, 0xFF, 0xFF), RGBColour(0xFF, 0xFF, 0xFF),
};

// The first palette is in force until LoadFourBitPalette is called.
std::atomic<T4bitColor> gTheme{mIRCColor};

} // namespace

uint32_t FourBitPaletteColour(T4bitColor theme, int index)
{
    // Indexes wrap rather than fail: 19 becomes 3 and -1 becomes 15.
    index &= 15;
    if (index == 7 && theme == TOLVAColor)
        return kTolvaSeven;
    return kMircPalette[size_t(index)];
}

uint32_t FourBitColour(int index)
{
    return FourBitPaletteColour(gTheme.load(std::memory_order_relaxed), index);
}

T4bitColor FourBitPalette()
{
    return gTheme.load(std::memory_order_relaxed);
}

void LoadFourBitPalette(T4bitColor theme)
{
    gTheme.store(theme, std::memory_order_relaxed);
}

uint32_t AnsiColour(bool bright, int index)
{
    // Only the low three bits count, so 9 gives entry 1.
    return (bright ? kAnsiBright : kAnsiNormal)[size_t(index & 7)];
}
