#pragma once

#include "settings/FontSetting.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One character boundary of a measured text: the byte just past the character and the width
// of the text from its start up to and including it.
struct TCharStop
{
    uint32_t End;
    int Width;
};

// How the output measures text. The GUI measures with the real fonts; headless runs and tests
// use a fixed width per character. Styles are TFontDesc::TStyle bits.
class TTextMetrics
{
public:
    virtual ~TTextMetrics() = default;

    virtual int TextWidth(const TFontDesc& font, int style, std::string_view text) = 0;
    // Height of a row of text in the font (the height of "|I").
    virtual int TextHeight(const TFontDesc& font) = 0;
    // The characters of text with the width up to each; characters never cut a UTF-8 sequence.
    // The default measures every prefix; implementations with per-character advances do better.
    virtual void CharStops(const TFontDesc& font, int style, std::string_view text, std::vector<TCharStop>& stops);
};

// Every character is CharWidth pixels wide and every row Height pixels high, whatever the font.
class TFixedTextMetrics : public TTextMetrics
{
public:
    explicit TFixedTextMetrics(int charWidth = 7, int height = 14) : CharWidth(charWidth), Height(height) {}

    int TextWidth(const TFontDesc& font, int style, std::string_view text) override;
    int TextHeight(const TFontDesc& font) override;
    void CharStops(const TFontDesc& font, int style, std::string_view text, std::vector<TCharStop>& stops) override;

    int CharWidth;
    int Height;
};
