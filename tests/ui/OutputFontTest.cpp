// Fonts and measuring of the output: missing faces fall back, symbol text is mapped, and what
// the metrics measure is what the painter draws.
#include "output/DisplayText.h"
#include "ui/platform/OutputFont.h"
#include "ui/platform/QtTextMetrics.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Only the name and the size of 9 are set; every other field keeps its default.
TFontDesc Face(const char* name)
{
    TFontDesc d;
    d.Name = name;
    d.Size = 9;
    return d;
}

TEST(OutputFont, MissingFacesFallBackToInstalledOnes)
{
    // "Courier New" has to resolve to some fixed-pitch face, whatever family the system supplies,
    // and the family is printed if it fails.
    const QFontInfo fixed(OutputQFont(Face("Courier New"), 0));
    EXPECT_TRUE(fixed.fixedPitch()) << fixed.family().toStdString();
    // Every name, including an unknown one and the empty string, must resolve to a named family
    // that keeps the bold and underline styles and draws "abc" with a positive width.
    for (const char* name : {"Arial", "Symbol", "Wingdings", "Webdings", "No Such Face 123", ""}) {
        const QFont font = OutputQFont(Face(name), TFontDesc::fsBold | TFontDesc::fsUnderline);
        const QFontInfo info(font);
        EXPECT_FALSE(info.family().isEmpty()) << name;
        EXPECT_TRUE(info.bold()) << name;
        EXPECT_TRUE(font.underline()) << name;
        EXPECT_GT(QFontMetricsF(font).horizontalAdvance(QStringLiteral("abc")), 0) << name;
    }
}

TEST(OutputFont, SymbolTextIsShownAsWhatItStandsFor)
{
    EXPECT_EQ(EncodingOf(Face("Symbol")), TFontEncoding::Symbol);
    EXPECT_EQ(OutputText(TFontEncoding::Symbol, "abgdp 1+2\xA5\xB9"), QString::fromUtf8("αβγδπ 1+2∞≠"));
    EXPECT_EQ(EncodingOf(Face("Arial")), TFontEncoding::Text);
    EXPECT_EQ(OutputText(TFontEncoding::Text, "caf\xC3\xA9"), QString::fromUtf8("café"));
    // Text that is not valid UTF-8 is decoded byte by byte instead, as the expected string shows.
    EXPECT_EQ(OutputText(TFontEncoding::Text, "caf\xE9 \x80"), QString::fromUtf8("café €"));
}

// The painter draws the whole decoded run; the output wraps by the metrics' widths. They must
// agree, or text would overlap or leave gaps.
TEST(QtTextMetrics, WidthsAgreeWithWhatIsDrawn)
{
    TQtTextMetrics metrics;
    const std::vector<std::string> texts = {
        "hello ",
        "Wavy fiTTle AV",
        "h\xC3\xA9llo w\xC3\xB6rld",
        "caf\xE9 \x80 legacy",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",       // CJK
        "e\xCC\x81" "a\xCC\x88",                                 // combining marks
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",              // Arabic
    };
    // Every text is checked in plain, bold and italic.
    for (int style : {0, int(TFontDesc::fsBold), int(TFontDesc::fsItalic)}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " style " + std::to_string(style));
            const TFontDesc desc = Face("Arial");
            const QFont font = OutputQFont(desc, style);
            const double drawn = QFontMetricsF(font).horizontalAdvance(OutputText(TFontEncoding::Text, text));
            const int measured = metrics.TextWidth(desc, style, text);
            // TextWidth returns an int while the drawn advance is a double, so up to 1 pixel of
            // difference is allowed.
            EXPECT_LE(std::abs(measured - drawn), 1.0);

            std::vector<TCharStop> stops;
            metrics.CharStops(desc, style, text, stops);
            ASSERT_FALSE(stops.empty());
            // The last stop must end at the byte length, and its width must match the whole-text
            // measure within 1 pixel.
            EXPECT_EQ(stops.back().End, text.size());
            EXPECT_LE(std::abs(stops.back().Width - measured), 1);
            const bool utf8 = IsValidUtf8(text);
            for (size_t i = 0; i < stops.size(); ++i) {
                if (i) {
                    // Widths never shrink from one stop to the next.
                    EXPECT_GE(stops[i].Width, stops[i - 1].Width);
                }
                if (utf8) {
                    // For valid UTF-8, each stop ends on a character boundary, so no prefix splits
                    // a multi-byte sequence.
                    EXPECT_TRUE(IsValidUtf8(std::string_view(text).substr(0, stops[i].End)));
                }
            }
        }
    }
    EXPECT_GT(metrics.TextHeight(Face("Arial")), 8);
    // An empty string measures 0.
    EXPECT_EQ(metrics.TextWidth(Face("Arial"), 0, ""), 0);
}

// Most text is painted as glyphs at the advances it was measured with, not shaped again every
// frame; it must look exactly as the shaped text does. Text that needs shaping, controls,
// characters the face lacks and lines under or through the text are left to the shaper.
TEST(QtTextMetrics, PlainGlyphsLookLikeTheShapedText)
{
    TQtTextMetrics metrics;
    const TFontDesc desc = Face("Arial");
    // Each picture is drawn on a fresh white image in the same pen colour, so two images are equal
    // only if the same pixels were drawn.
    const auto paint = [](const std::function<void(QPainter&)>& draw) {
        QImage image(420, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QColor(20, 40, 200));
        draw(p);
        return image;
    };
    for (int style : {0, int(TFontDesc::fsBold), int(TFontDesc::fsItalic), int(TFontDesc::fsBold | TFontDesc::fsItalic)}) {
        TQtTextMetrics::TFace& face = metrics.Face(desc, style);
        for (const char* bytes : {"<bob> hello, world! 12:34 [#chan] ~{|}^_`", "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC 100",
                                  "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Wavy AV To"}) {
            SCOPED_TRACE(std::string(bytes) + " style " + std::to_string(style));
            const QString text = OutputText(TFontEncoding::Text, bytes);
            QGlyphRun run;
            ASSERT_TRUE(metrics.PlainGlyphs(face, text, run));
            // drawText and drawGlyphRun both take a baseline point, so the origin is 4 pixels in
            // and 4 pixels plus the ascent down.
            const QPointF origin(4, 4 + face.Ascent);
            const QImage shaped = paint([&](QPainter& p) {
                p.setFont(face.Font);
                p.drawText(origin, text);
            });
            const QImage plain = paint([&](QPainter& p) { p.drawGlyphRun(origin, run); });
            // The images must match pixel for pixel, not just roughly.
            EXPECT_TRUE(shaped == plain);
        }
    }
    QGlyphRun run;
    for (int style : {int(TFontDesc::fsUnderline), int(TFontDesc::fsStrikeOut)})
        EXPECT_FALSE(metrics.PlainGlyphs(metrics.Face(desc, style), QStringLiteral("plain words"), run)) << style;
    TQtTextMetrics::TFace& face = metrics.Face(desc, 0);
    for (const char* bytes : {"tab\there", "e\xCC\x81", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
                              "soft\xC2\xADhyphen", "\xE2\x80\xAEreversed", "\xF0\x9F\x98\x80 emoji", ""})
        EXPECT_FALSE(metrics.PlainGlyphs(face, OutputText(TFontEncoding::Text, bytes), run)) << bytes;
}

} // namespace
