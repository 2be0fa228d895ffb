#pragma once

#include <cstdint>

// The colour tables of the formatting codes. Colours are 0x00BBGGRR.

enum T4bitColor { mIRCColor, TOLVAColor };

constexpr uint32_t RGBColour(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// Colour index of code 0x03 in the palette in force for the whole process (index taken mod 16).
uint32_t FourBitColour(int index);
// The palette in force.
T4bitColor FourBitPalette();
// Loads one of the two 16-colour palettes for every output of the process.
void LoadFourBitPalette(T4bitColor theme);
// The 16 colours of a palette, independent of the one in force.
uint32_t FourBitPaletteColour(T4bitColor theme, int index);

// ANSI colour 0..7 (30-37 / 40-47) at normal or bright intensity.
uint32_t AnsiColour(bool bright, int index);
