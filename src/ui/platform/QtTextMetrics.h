#pragma once

#include "output/TextMetrics.h"
#include "ui/platform/OutputFont.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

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
        // The face's own glyphs, for text drawn at its measured advances without shaping.
        QRawFont Raw;

        TFace(const TFontDesc& desc, int style);
        float Advance(char32_t c);
    };
    TFace& Face(const TFontDesc& font, int style);

    // The glyphs of text made only of characters that keep their own advance, placed at the
    // advances it was measured with (a baseline at y 0): painting draws most chat text so
    // without shaping it again every frame. False when a character needs shaping, is a control
    // or the face lacks it, or the face underlines or strikes out: that text is drawn as text.
    bool PlainGlyphs(TFace& face, const QString& text, QGlyphRun& run);

private:
    std::vector<std::unique_ptr<TFace>> FFaces;
    QList<quint32> FGlyphs;
    QList<QPointF> FPositions;
    TFace* FLast = nullptr;
};
