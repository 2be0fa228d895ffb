/*
 * Wraps a TTextScroller in fixed metrics, so layouts can be predicted to the pixel: 7 pixels per
 * character and 14 per row, in a 640 by 400 client area unless told otherwise. The metric is
 * installed before the client size is set. PartsOf forces a layout and then walks a stored line's
 * parts, cutting its text and its codes into the pieces each part covers. RowTexts collects what
 * each shown row holds, so tests can compare wrapping as plain strings.
 */
#pragma once

#include "output/TextScroller.h"

#include <string>
#include <vector>

// A text output measured with the fixed metric: every character 7 pixels, rows 14 high.
struct TOutputFixture
{
    static constexpr int CharW = 7;
    static constexpr int RowH = 14;

    explicit TOutputFixture(int width = 640, int height = 400)
    {
        Out.SetMetrics(std::make_shared<TFixedTextMetrics>(CharW, RowH));
        Out.SetClientSize(width, height);
    }

    // The parts of stored line i with their text (laid out, so measured).
    struct TShownPart
    {
        std::string Text;
        TPart Part;
        std::string Codes;
    };
    std::vector<TShownPart> PartsOf(size_t i) const
    {
        std::vector<TShownPart> parts;
        (void)Out.RowCount();
        const TRawLine& line = Out.Stored(i);
        // Two running offsets are kept, because each part's TextLen and CodesLen index two
        // different strings.
        size_t text = 0;
        size_t codes = 0;
        for (uint32_t k = 0; k < line.PartCount(); ++k) {
            const TPart& p = line.Part(k);
            parts.push_back({std::string(line.Text().substr(text, p.TextLen)), p,
                             std::string(line.Codes().substr(codes, p.CodesLen))});
            text += p.TextLen;
            codes += p.CodesLen;
        }
        return parts;
    }

    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> rows;
        for (size_t i = 0; i < Out.RowCount(); ++i)
            rows.push_back(Out.Items(int(i)));
        return rows;
    }

    TTextScroller Out;
};
