// The formatting codes: how a text with codes becomes runs with colours, styles and fonts.
#include "OutputFixture.h"
#include "output/LineLimit.h"

#include "output/DisplayText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every expectation that names no colour uses this as its foreground, because each case adds its
// line with AddFg(kLine, …). A part only shows another colour when a code changed it.
constexpr uint32_t kLine = 0x00123456; // the line's default colour
// This is the expected background of any part without a background code. The table test never
// calls SetColor, so this is the control's Color in every case.
constexpr uint32_t kBg = clSysWindow;  // the control's Color
// The bold, italic and link colours are distinct made-up values, set on each output before a case
// is added. A wrong part then shows which of these colours the parser picked.
constexpr uint32_t kBoldColour = 0x00AA0001;
constexpr uint32_t kItalicColour = 0x00AA0002;
constexpr uint32_t kLinkColour = 0x00AA0003;

// These are palette entries as the cases expect them under the default palette: code 0 is White, 1
// is black, 2 Navy, 3 Green, 4 Red, 5 maroon, 7 Orange and 12 Blue. Codes above 15 wrap, so 99 mod
// 16 = 3 gives Green.
constexpr uint32_t White = RGBColour(0xFF, 0xFF, 0xFF);
constexpr uint32_t Red = RGBColour(0xFF, 0, 0);
constexpr uint32_t Navy = RGBColour(0, 0, 0x80);
constexpr uint32_t Blue = RGBColour(0, 0, 0xFF);
constexpr uint32_t Green = RGBColour(0, 0x80, 0);
constexpr uint32_t Orange = RGBColour(0xFF, 0x80, 0);

// Single style bits. A part's expected Style is these bits combined.
constexpr uint8_t B = TFontDesc::fsBold;
constexpr uint8_t I = TFontDesc::fsItalic;
constexpr uint8_t U = TFontDesc::fsUnderline;
constexpr uint8_t S = TFontDesc::fsStrikeOut;

// One expected run of a parsed line. The defaults describe plain text in the line colour on the
// control's background.
struct TExpect
{
    std::string Text;
    uint32_t Fg = kLine;
    uint32_t Bg = kBg;
    uint8_t Style = 0;
    uint8_t Font = TTextScroller::frFont;
    // This is a sentinel meaning "don't check". An empty string is a real expectation, meaning the
    // run carries no code text.
    std::string Codes = "\x7f"; // not checked unless given
};

// One table row: the name shown by SCOPED_TRACE, the raw input with codes, and the parts expected
// in order.
struct TCase
{
    const char* Name;
    std::string Input;
    std::vector<TExpect> Parts;
};

const std::vector<TCase>& Cases()
{
    // An empty Text part appears where a code ends the current run before any text follows. For
    // example, "\x03 4\x04 FF80text" gives an empty red part, then a short hex code resets the
    // colours and its digits stay as text. Cases that pass 0 for Font mean the regular font.
    static const std::vector<TCase> cases = {
        {"empty text is one empty part", "", {{""}}},
        {"words close at spaces", "ab cd", {{"ab "}, {"cd"}}},
        {"other control bytes are not shown, a tab is a space", "a\x05\x7f" "b\tc\x1c", {{"ab "}, {"c"}}},
        // Colour code parameters.
        {"fg and bg", "\x03" "4,2Hi", {{"Hi", Red, Navy, 0, 0, "\x03" "4,2"}}},
        {"two digit fg", "\x03" "12Hi", {{"Hi", Blue}}},
        {"third digit is text", "\x03" "123", {{"3", Blue, kBg, 0, 0, "\x03" "12"}}},
        {"numbers wrap mod 16", "\x03" "16x \x03" "17y \x03" "99z", {{"x ", White}, {"y ", 0}, {"z", Green}}},
        {"comma without bg digits stays text", "\x03" "4,x", {{",x", Red, kBg, 0, 0, "\x03" "4"}}},
        {"bg only", "\x03" ",5x", {{"x", kLine, RGBColour(0x80, 0, 0)}}},
        {"a further comma is text", "\x03" "4,2,x", {{",x", Red, Navy}}},
        {"bare code resets both", "\x03" "4,2a \x03 word", {{"a ", Red, Navy}, {" "}, {"word"}}},
        {"pending colour waits across codes", "\x03\x02" "4x", {{"x", Red, kBg, B, 0, "\x03\x02" "4"}}},
        {"digits after text are text", "a\x03" "4b", {{"a"}, {"b", Red}}},
        // Hex colour parameters.
        {"hex fg", "\x04" "FF8000text", {{"text", Orange, kBg, 0, 0, ""}}},
        {"hex short resets and shows", "\x03" "4\x04" "FF80text", {{"", Red}, {"FF80text"}}},
        {"hex seventh digit is text", "\x04" "ff80001", {{"1", Orange}}},
        {"hex fg and bg", "\x04" "FF8000,0000FFx", {{"x", Orange, Blue}}},
        {"hex partial bg resets bg", "\x03" "4,2\x04" "FF8000,00x", {{"", Red, Navy}, {",00x", Orange, kBg}}},
        {"hex short with comma changes nothing", "\x03" "4,2\x04" "FF80,x", {{"", Red, Navy}, {"FF80,x", Red, Navy}}},
        // ANSI sequences.
        {"ansi bright", "\x1b[1;31mred", {{"", Red}, {"red", Red}}},
        {"ansi normal", "\x1b[0;31mred", {{"", RGBColour(0xCC, 0, 0)}, {"red", RGBColour(0xCC, 0, 0)}}},
        {"ansi no intensity is bright", "\x1b[31mred", {{"", Red}, {"red", Red}}},
        {"ansi background", "\x1b[0;44mx", {{"", kLine, RGBColour(0, 0, 0xCC)}, {"x", kLine, RGBColour(0, 0, 0xCC)}}},
        {"ansi reset keeps the last part's style",
         "\x02\x03" "4b\x11\x1b[0mx",
         {{"b", Red, kBg, B}, {"", kLine, kBg, B, 0}, {"x", kLine, kBg, B, 0}}},
        {"ansi unknown intensity does nothing", "\x03" "4\x1b[5;32mx", {{"", Red}, {"", Red}, {"x", Red}}},
        {"ansi b not a number resets", "\x03" "4\x1b[1;31;40mx", {{"", Red}, {"", kLine}, {"x", kLine}}},
        {"ansi closed by a space swallows it", "\x03" "4\x1b[31 x", {{"", Red}, {"", kLine}, {"x", kLine}}},
        {"m without escape is text", "mmm", {{"mmm"}}},
        // Bold, italic, underline, plain, link.
        {"bold colour and back to the line colour, not the previous one",
         "\x03" "4r \x02" "b\x02 a",
         {{"r ", Red}, {"b", kBoldColour, kBg, B}, {" ", kLine}, {"a"}}},
        {"italic colour", "\x16i\x16n", {{"i", kItalicColour, kBg, I}, {"n"}}},
        {"italic as other clients send it", "\x1di\x1dn", {{"i", kItalicColour, kBg, I, 0, "\x1d"}, {"n"}}},
        {"strike-through toggles", "\x1es\x1en", {{"s", kLine, kBg, S, 0, "\x1e"}, {"n", kLine, kBg, 0, 0, "\x1e"}}},
        {"underline keeps colour", "\x03" "4\x1fu", {{"", Red}, {"u", Red, kBg, U, 0, "\x1f"}}},
        {"plain resets all", "\x02\x03" "4,2b\x11\x0fp", {{"b", Red, Navy, B}, {"p", kLine, kBg, 0, 0, "\x11\x0f"}}},
        {"link toggles link colour", "\x01www.x\x01 y", {{"www.x", kLinkColour}, {" "}, {"y"}}},
        // Font switches.
        {"fixed font toggles", "\x11" "f\x11n", {{"f", kLine, kBg, 0, TTextScroller::frFixed}, {"n", kLine, kBg, 0, 0}}},
        {"symbol, wingdings, webdings", "\x12s\x13w\x19x",
         {{"s", kLine, kBg, 0, TTextScroller::frSymbol},
          {"w", kLine, kBg, 0, TTextScroller::frWingding},
          {"x", kLine, kBg, 0, TTextScroller::frWebdings}}},
        // Code text kept for a formatted copy.
        {"codes of a run", "a \x02\x03" "4,5b", {{"a ", kLine, kBg, 0, 0, ""}, {"b", Red, RGBColour(0x80, 0, 0), B, 0, "\x02\x03" "4,5"}}},
        {"codes of the last run are kept", "a \x02" "b", {{"a "}, {"b", kBoldColour, kBg, B, 0, "\x02"}}},
    };
    return cases;
}

// Each case gets a fresh fixture, so colours set by one case cannot carry over to the next.
TEST(CodeParser, Table)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TOutputFixture f;
        f.Out.SetBoldColor(kBoldColour);
        f.Out.SetItalicColor(kItalicColour);
        f.Out.SetLinkColor(kLinkColour);
        // The whole input becomes one stored line, whatever spaces or codes it holds; the next
        // assertion checks this.
        f.Out.AddFg(kLine, c.Input);
        ASSERT_EQ(f.Out.StoredCount(), 1u);
        const auto parts = f.PartsOf(0);
        ASSERT_EQ(parts.size(), c.Parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE("part " + std::to_string(i));
            const TExpect& e = c.Parts[i];
            EXPECT_EQ(parts[i].Text, e.Text);
            EXPECT_EQ(parts[i].Part.Fg, e.Fg);
            EXPECT_EQ(parts[i].Part.Bg, e.Bg);
            EXPECT_EQ(parts[i].Part.Style, e.Style);
            EXPECT_EQ(parts[i].Part.FontRef, e.Font);
            // Code text is compared only when the case gave it; otherwise the sentinel default
            // skips the check.
            if (e.Codes != "\x7f") {
                EXPECT_EQ(parts[i].Codes, e.Codes);
            }
            // Each part is as wide as its shown characters at the fixture's fixed character width.
            // For example, "ab " is 3 × CharW, and an empty part is 0 wide.
            EXPECT_EQ(parts[i].Part.Width, int(DisplayCharCount(parts[i].Text)) * TOutputFixture::CharW);
        }
    }
}

// When the bold colour equals the font colour, a bold code after a colour code keeps that colour
// (Red here) and only adds the bold bit. In the table, by contrast, kBoldColour replaces the
// colour.
TEST(CodeParser, BoldColourEqualToFontColourOnlyChangesStyle)
{
    TOutputFixture f;
    f.Out.SetBoldColor(f.Out.Font().Color);
    f.Out.AddFg(kLine, "\x03" "4a\x02" "b");
    const auto parts = f.PartsOf(0);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].Text, "b");
    EXPECT_EQ(parts[1].Part.Fg, Red);
    EXPECT_EQ(parts[1].Part.Style, B);
}

// A line added with a glyph gets an extra empty first part in the line colour, ahead of its text
// parts.
TEST(CodeParser, GlyphPartComesFirst)
{
    TOutputFixture f;
    f.Out.AddBmp(2, kLine, "hi");
    const TRawLine& line = f.Out.Stored(0);
    EXPECT_EQ(line.Glyph(), 2);
    const auto parts = f.PartsOf(0);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Text, "");
    EXPECT_EQ(parts[0].Part.Fg, kLine);
    EXPECT_EQ(parts[1].Text, "hi");
}

// The palette is one table for the process: switching it on one output changes code 0x03 7
// in every output from then on; stored lines keep their colours.
TEST(CodeParser, PaletteSwitchIsProcessWide)
{
    TOutputFixture a;
    TOutputFixture b;
    // Under the default palette, code 7 is Orange.
    a.Out.AddFg(kLine, "\x03" "7x");
    EXPECT_EQ(a.PartsOf(0)[0].Part.Fg, Orange);
    a.Out.SetFourBitColorTheme(TOLVAColor);
    b.Out.AddFg(kLine, "\x03" "7x");
    // A line added to b after a switched the palette already uses the new table.
    EXPECT_EQ(b.PartsOf(0)[0].Part.Fg, RGBColour(0x80, 0x80, 0));
    // a's line was parsed before the switch and keeps the colour it got.
    EXPECT_EQ(a.PartsOf(0)[0].Part.Fg, Orange);
    // b's own value is still mIRC: setting it to mIRC loads that palette again for everyone.
    b.Out.SetFourBitColorTheme(TOLVAColor);
    b.Out.SetFourBitColorTheme(mIRCColor);
    a.Out.AddFg(kLine, "\x03" "7x");
    EXPECT_EQ(a.PartsOf(1)[0].Part.Fg, Orange);
}

// Lines are parsed when first read or shown. Whatever changes in between, a line comes out as
// it would have when it was added: each change below is made between adding a line and reading
// it, and the parts must equal those of the same line read at once.
TEST(CodeParser, ALineReadLaterIsParsedWithTheValuesOfWhenItWasAdded)
{
    // The text uses bold, italic, link, a colour pair and the fixed font. Each setting that one of
    // the changes below touches therefore shows up in some part.
    const std::string text = "\x02" "bold\x02 \x16" "it\x16 \x01" "http://x.example\x01 \x03" "7,2c\x03 \x11" "fixed";
    struct TChange
    {
        const char* Name;
        std::function<void(TTextScroller&)> Apply;
    };
    // Each change alters a value the parser reads. The last one switches the process palette
    // through a short-lived output that a and b never see.
    const std::vector<TChange> changes = {
        {"bold colour", [](TTextScroller& o) { o.SetBoldColor(0x00010203); }},
        {"italic colour", [](TTextScroller& o) { o.SetItalicColor(0x00010204); }},
        {"link colour", [](TTextScroller& o) { o.SetLinkColor(0x00010205); }},
        {"background", [](TTextScroller& o) { o.SetColor(0x00010206); }},
        {"font", [](TTextScroller& o) {
             TFontDesc font = o.Font();
             font.Style = TFontDesc::fsItalic;
             o.SetFont(font);
         }},
        {"fixed font", [](TTextScroller& o) { o.SetFontOf(TTextScroller::frFixed, o.Font()); }},
        {"palette of another output", [](TTextScroller&) {
             // This output goes away at the end of the lambda, but the palette switch it made
             // stays in effect for the whole process.
             TTextScroller other;
             other.SetFourBitColorTheme(TOLVAColor);
         }},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Name);
        TOutputFixture now;
        TOutputFixture later;
        // Both outputs get the same colours, so the applied change is the only difference between
        // them.
        for (TOutputFixture* f : {&now, &later}) {
            f->Out.SetBoldColor(kBoldColour);
            f->Out.SetItalicColor(kItalicColour);
            f->Out.SetLinkColor(kLinkColour);
        }
        // A glyph line is used so that the leading glyph part and the stored glyph are compared as
        // well.
        now.Out.AddBmp(3, kLine, text);
        const auto expected = now.PartsOf(0);
        later.Out.AddBmp(3, kLine, text);
        // This proves the line is still unparsed when the change is made; otherwise the comparison
        // would show nothing.
        EXPECT_EQ(later.Out.LinesParsed(), 0u);
        change.Apply(later.Out);
        const auto parts = later.PartsOf(0);
        ASSERT_EQ(parts.size(), expected.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].Text, expected[i].Text) << i;
            EXPECT_EQ(parts[i].Codes, expected[i].Codes) << i;
            EXPECT_EQ(parts[i].Part.Fg, expected[i].Part.Fg) << i;
            // A change of background repaints old lines too, as it always did.
            EXPECT_EQ(parts[i].Part.Bg, expected[i].Part.Bg == kBg && std::string(change.Name) == "background"
                                            ? 0x00010206u
                                            : expected[i].Part.Bg)
                << i;
            EXPECT_EQ(parts[i].Part.Style, expected[i].Part.Style) << i;
            EXPECT_EQ(parts[i].Part.FontRef, expected[i].Part.FontRef) << i;
        }
        EXPECT_EQ(later.Out.Stored(0).Glyph(), 3);
        // Puts the process palette back after each change. Otherwise the palette change would leak
        // into the next iteration and into later tests.
        LoadFourBitPalette(mIRCColor);
    }
}

TEST(CodeParser, HugeRunsAreCutWithoutBreakingCharacters)
{
    TOutputFixture f;
    std::string word;
    // The word is more than 70000 bytes of two-byte letters, far longer than MaxStoredLineBytes.
    while (word.size() < 70000)
        word += "\xC3\xA9"; // é
    f.Out.AddFg(kLine, word);
    const auto parts = f.PartsOf(0);
    // The single long word must be cut into more than one run.
    ASSERT_GE(parts.size(), 2u);
    std::string joined;
    for (const auto& p : parts) {
        EXPECT_TRUE(IsValidUtf8(p.Text));
        joined += p.Text;
    }
    // The line itself is cut to the stored length, between two characters.
    const std::string shown = word.substr(0, MaxStoredLineBytes) + " [... " +
                              std::to_string(word.size() - MaxStoredLineBytes) + " more bytes not shown]";
    // Joining the runs gives back the stored text exactly: splitting into runs loses and adds no
    // bytes.
    EXPECT_EQ(joined, shown);
    EXPECT_EQ(f.Out.Stored(0).Text(), shown);
}

} // namespace
