#include "ui/platform/QtTextMetrics.h"

#include "output/DisplayText.h"

#include <algorithm>
#include <cmath>

namespace {

// Characters whose advance does not depend on their neighbours.
bool IsSimple(char32_t c)
{
    if (c < 0x0300)
        return true;
    return (c >= 0x0370 && c <= 0x0482) || (c >= 0x048A && c <= 0x052F) || (c >= 0x1E00 && c <= 0x1FFF) ||
           (c >= 0x2010 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0x3030 && c <= 0x3098) || (c >= 0x309B && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF000 && c <= 0xF0FF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A simple character that still must not be drawn as a glyph of its own at its advance:
// controls, tabs, soft hyphens, invisible and direction marks.
bool IsPlainGlyph(char16_t c)
{
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xAD && !(c >= 0x2028 && c <= 0x202E) &&
           !(c >= 0x2060 && c <= 0x206F) && IsSimple(c);
}

char32_t DecodeUtf8(std::string_view s, size_t pos, size_t len)
{
    const auto b = [&](size_t i) { return char32_t(static_cast<unsigned char>(s[pos + i])); };
    switch (len) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// Beyond this many characters, text that needs shaping is measured per character anyway:
// exact prefix widths would cost the square of its length.
constexpr size_t kShapedPrefixLimit = 2000;

} // namespace

TQtTextMetrics::TFace::TFace(const TFontDesc& desc, int style)
    : Desc(desc), Style(style), Font(OutputQFont(desc, style)), Metrics(Font), Encoding(EncodingOf(desc)),
      Raw(QRawFont::fromFont(Font))
{
    Ascii.fill(-1.0f);
    // Text sits on a baseline the rounded-up ascent below the row's top; the row keeps the whole
    // descent under that baseline, or underscores and descenders of the bottom row are cut.
    Ascent = int(std::ceil(Metrics.ascent()));
    Height = Ascent + int(std::ceil(Metrics.descent()));
}

float TQtTextMetrics::TFace::Advance(char32_t c)
{
    if (c < 128) {
        float& a = Ascii[c];
        if (a < 0)
            a = float(Metrics.horizontalAdvance(QChar(char16_t(c))));
        return a;
    }
    auto it = Others.constFind(c);
    if (it != Others.constEnd())
        return *it;
    const float a = float(c > 0xFFFF ? Metrics.horizontalAdvance(QString::fromUcs4(&c, 1))
                                     : Metrics.horizontalAdvance(QChar(char16_t(c))));
    Others.insert(c, a);
    return a;
}

TQtTextMetrics::TFace& TQtTextMetrics::Face(const TFontDesc& font, int style)
{
    if (FLast && FLast->Style == style && FLast->Desc == font)
        return *FLast;
    for (auto& f : FFaces)
        if (f->Style == style && f->Desc == font)
            return *(FLast = f.get());
    FFaces.push_back(std::make_unique<TFace>(font, style));
    return *(FLast = FFaces.back().get());
}

bool TQtTextMetrics::PlainGlyphs(TFace& face, const QString& text, QGlyphRun& run)
{
    // Qt draws a glyph run's underline and strike-out lines off their place on a widget that
    // is not at its window's corner: such text is drawn as text.
    if (!face.Raw.isValid() || text.isEmpty() || face.Font.underline() || face.Font.strikeOut())
        return false;
    for (QChar c : text)
        if (!IsPlainGlyph(c.unicode()))
            return false;
    int count = int(text.size());
    FGlyphs.resize(count);
    if (!face.Raw.glyphIndexesForChars(text.constData(), count, FGlyphs.data(), &count) || count != text.size())
        return false;
    FPositions.resize(count);
    float x = 0;
    for (int i = 0; i < count; ++i) {
        // Glyph 0 is the face's "missing" box: Qt would draw that character from another face.
        if (FGlyphs[i] == 0)
            return false;
        FPositions[i] = QPointF(x, 0);
        x += face.Advance(text.at(i).unicode());
    }
    run.setRawFont(face.Raw);
    run.setGlyphIndexes(FGlyphs);
    run.setPositions(FPositions);
    return true;
}

int TQtTextMetrics::TextHeight(const TFontDesc& font)
{
    return Face(font, font.Style).Height;
}

int TQtTextMetrics::TextWidth(const TFontDesc& font, int style, std::string_view text)
{
    TFace& face = Face(font, style);
    if (face.Encoding == TFontEncoding::Text) {
        bool ascii = true;
        double sum = 0;
        for (char ch : text) {
            const auto b = static_cast<unsigned char>(ch);
            if (b >= 0x80) {
                ascii = false;
                break;
            }
            sum += face.Advance(b);
        }
        if (ascii)
            return int(std::lround(sum));
    }
    const QString shown = OutputText(face.Encoding, text);
    double sum = 0;
    for (char32_t c : shown.toUcs4()) {
        if (!IsSimple(c))
            return int(std::lround(face.Metrics.horizontalAdvance(shown)));
        sum += face.Advance(c);
    }
    return int(std::lround(sum));
}

void TQtTextMetrics::CharStops(const TFontDesc& font, int style, std::string_view text, std::vector<TCharStop>& stops)
{
    stops.clear();
    TFace& face = Face(font, style);
    const bool utf8 = face.Encoding == TFontEncoding::Text && IsValidUtf8(text);
    double sum = 0;
    bool shaped = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = CharLength(text, pos, utf8);
        char32_t c;
        if (utf8)
            c = DecodeUtf8(text, pos, len);
        else
            c = OutputText(face.Encoding, text.substr(pos, 1)).at(0).unicode();
        pos += len;
        if (!IsSimple(c) && text.size() <= kShapedPrefixLimit)
            shaped = true;
        if (shaped) {
            stops.push_back({uint32_t(pos), TextWidth(font, style, text.substr(0, pos))});
        } else {
            sum += face.Advance(c);
            stops.push_back({uint32_t(pos), int(std::lround(sum))});
        }
    }
    // A prefix of a joining script can be wider than a longer one; the stops must only grow
    // and end at the width of the whole text.
    if (shaped)
        for (size_t i = stops.size() - 1; i-- > 0;)
            stops[i].Width = std::min(stops[i].Width, stops[i + 1].Width);
}
