#pragma once

#include "output/TextMetrics.h"
#include "ui/platform/OutputFont.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <memory>
#include <vector>

// Measures output text with the real fonts. Widths of simple scripts are sums of cached
// per-character advances (the fonts draw without kerning, so the sum is what is painted);
// text that needs shaping (combining marks, joining scripts, emoji sequences) is measured
// whole. The painting widget takes its fonts from here so both agree.
class TQtTextMetrics : public TTextMetrics
{
public:
    int TextWidth(const TFontDesc& font, int style, std::string_view text) override;
    int TextHeight(const TFontDesc& font) override;
    void CharStops(const TFontDesc& font, int style, std::string_view text, std::vector<TCharStop>& stops) override;

    struct TFace
    {
        TFontDesc Desc;
        int Style;
        QFont Font;
        QFontMetricsF Metrics;
        TFontEncoding Encoding;
        std::array<float, 128> Ascii; // advance of each ASCII character, < 0 until measured
        QHash<char32_t, float> Others;
        int Height;
        int Ascent;

        TFace(const TFontDesc& desc, int style);
        float Advance(char32_t c);
    };
    TFace& Face(const TFontDesc& font, int style);

private:
    std::vector<std::unique_ptr<TFace>> FFaces;
    TFace* FLast = nullptr;
};
