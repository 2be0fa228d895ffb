/*
 * Measures where characters end and how wide the text is up to each. The base class asks TextWidth
 * for every prefix, so n characters cost n measurements of growing length. The fixed metrics add
 * CharWidth per character instead. Both step with CharLength according to the text's UTF-8
 * validity.
 */
#include "output/TextMetrics.h"

#include "output/DisplayText.h"

void TTextMetrics::CharStops(const TFontDesc& font, int style, std::string_view text, std::vector<TCharStop>& stops)
{
    stops.clear();
    const bool utf8 = IsValidUtf8(text);
    for (size_t pos = 0; pos < text.size();) {
        pos += CharLength(text, pos, utf8);
        stops.push_back({uint32_t(pos), TextWidth(font, style, text.substr(0, pos))});
    }
}

int TFixedTextMetrics::TextWidth(const TFontDesc&, int, std::string_view text)
{
    return int(DisplayCharCount(text)) * CharWidth;
}

int TFixedTextMetrics::TextHeight(const TFontDesc&)
{
    return Height;
}

void TFixedTextMetrics::CharStops(const TFontDesc&, int, std::string_view text, std::vector<TCharStop>& stops)
{
    stops.clear();
    const bool utf8 = IsValidUtf8(text);
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        pos += CharLength(text, pos, utf8);
        width += CharWidth;
        stops.push_back({uint32_t(pos), width});
    }
}
