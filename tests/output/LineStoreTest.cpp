// Adding lines: splitting, the transcript, logging, the buffer limit and Clear.
#include "OutputFixture.h"
#include "output/LineLimit.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFg = 0x000080;

TEST(LineStore, CrLfSplitsIntoCompleteAdds)
{
    TOutputFixture f;
    std::vector<std::string> logged;
    int changes = 0;
    f.Out.Logging = true;
    f.Out.OnLogging = [&](TTextScroller*, const std::string& text) { logged.push_back(text); };
    f.Out.OnChange = [&](TTextScroller* sender) {
        EXPECT_EQ(sender, &f.Out);
        ++changes;
    };

    f.Out.AddFg(kFg, "one\r\ntwo");
    EXPECT_EQ(f.Out.StoredCount(), 2u);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(logged, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(f.Out.Lines().ToVector(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(f.Out.LastLine(), "two");

    // Without a CR LF pair, lone breaks stay in the one line (shown as a space).
    f.Out.AddFg(kFg, "three\nfour");
    EXPECT_EQ(f.Out.StoredCount(), 3u);
    EXPECT_EQ(f.Out.Lines().Back(), "three\nfour");

    // With one, every kind of break splits, and a final break adds no empty line.
    f.Out.AddFg(kFg, "a\r\nb\nc\rd\r\n");
    EXPECT_EQ(f.Out.StoredCount(), 7u);
    EXPECT_EQ(f.Out.GetBufferText(), "one\r\ntwo\r\nthree four\r\na\r\nb\r\nc\r\nd");
}

TEST(LineStore, GlyphLinesAreLoggedWithAStar)
{
    TOutputFixture f;
    std::vector<std::string> logged;
    f.Out.OnLogging = [&](TTextScroller*, const std::string& text) { logged.push_back(text); };
    f.Out.AddFg(kFg, "not logged");
    f.Out.Logging = true;
    f.Out.AddBmp(2, kFg, "\x02joined\x02");
    f.Out.AddFg(kFg, "plain");
    f.Out.AddBmp(0, kFg, "no glyph");
    EXPECT_EQ(logged, (std::vector<std::string>{"* \x02joined\x02", "plain", "no glyph"}));
}

TEST(LineStore, EmptyTextIsABlankRow)
{
    TOutputFixture f;
    f.Out.AddFg(kFg, "");
    ASSERT_EQ(f.Out.RowCount(), 1u);
    EXPECT_EQ(f.Out.Items(0), "");
    EXPECT_EQ(f.Out.Row(0).Height, TOutputFixture::RowH);
}

TEST(LineStore, ClearKeepsTranscript)
{
    TOutputFixture f;
    f.Out.AddFg(kFg, "\x02" "bold\x02 text");
    f.Out.AddFg(kFg, "second");
    EXPECT_EQ(f.Out.GetBufferText(), "bold text\r\nsecond");
    int changes = 0;
    f.Out.OnChange = [&](TTextScroller*) { ++changes; };
    f.Out.Clear();
    EXPECT_EQ(f.Out.GetBufferText(), "");
    EXPECT_EQ(f.Out.RowCount(), 0u);
    EXPECT_EQ(f.Out.LastRow(), 0);
    EXPECT_EQ(f.Out.BottomRow(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f.Out.Lines().ToVector(), (std::vector<std::string>{"\x02" "bold\x02 text", "second"}));
    EXPECT_EQ(f.Out.LastLine(), "second");
    f.Out.AddFg(kFg, "after");
    EXPECT_EQ(f.Out.GetBufferText(), "after");
    EXPECT_EQ(f.Out.Items(0), "after");
}

// Lines of 20 characters on a 100-pixel row wrap into two rows each.
TEST(LineStore, MaxBufferDropsWholeLinesAtTheBottom)
{
    TOutputFixture f(100, 400);
    f.Out.MaxBuffer = 3;
    for (int i = 1; i <= 4; ++i)
        f.Out.AddFg(kFg, "line" + std::to_string(i) + " aaaaaaaaaaaaaa");
    EXPECT_EQ(f.Out.GetBufferText(), "line2 aaaaaaaaaaaaaa\r\nline3 aaaaaaaaaaaaaa\r\nline4 aaaaaaaaaaaaaa");
    ASSERT_EQ(f.Out.RowCount(), 6u);
    EXPECT_FALSE(f.Out.Row(0).IsContinued());
    EXPECT_EQ(f.Out.Items(0).substr(0, 5), "line2");
    EXPECT_EQ(f.Out.LastRow(), 5);
    EXPECT_EQ(f.Out.BottomRow(), 5);
}

TEST(LineStore, ScrolledBackKeepsEverythingUntilBackAtTheBottom)
{
    TOutputFixture f(100, 28); // two rows show
    f.Out.MaxBuffer = 3;
    for (int i = 1; i <= 3; ++i)
        f.Out.AddFg(kFg, "old" + std::to_string(i) + " aaaaaaaaaaaaaa");
    f.Out.ScrollUp(2);
    const int bottom = f.Out.BottomRow();
    QSignalSpy repaints(&f.Out, &TTextScroller::RepaintRequested);
    QSignalSpy scrolls(&f.Out, &TTextScroller::ScrollChanged);
    for (int i = 1; i <= 10; ++i)
        f.Out.AddFg(kFg, "new" + std::to_string(i) + " aaaaaaaaaaaaaa");
    EXPECT_EQ(f.Out.StoredCount(), 13u);
    EXPECT_EQ(f.Out.BottomRow(), bottom);
    EXPECT_EQ(f.Out.LastRow(), 25);
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_EQ(scrolls.count(), 10);

    f.Out.Scroll(TTextScroller::srBottom);
    f.Out.AddFg(kFg, "last");
    EXPECT_EQ(f.Out.StoredCount(), 3u);
    EXPECT_EQ(f.Out.GetBufferText(), "new9 aaaaaaaaaaaaaa\r\nnew10 aaaaaaaaaaaaaa\r\nlast");
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow());
    EXPECT_EQ(f.Out.LastRow(), int(f.Out.RowCount()) - 1);
    EXPECT_EQ(f.Out.Items(0).substr(0, 4), "new9");
}

// Scrolled back for a long time in a busy channel, the output still stops growing; the view
// keeps showing the line it showed.
TEST(LineStore, ScrolledBackGrowthIsBounded)
{
    TOutputFixture f(640, 100);
    f.Out.MaxBuffer = 0;
    for (int i = 0; i < 20; ++i)
        f.Out.AddFg(kFg, "old " + std::to_string(i));
    f.Out.MaxBuffer = 3;
    f.Out.ScrollUp(5);
    ASSERT_EQ(f.Out.Items(f.Out.BottomRow()), "old 14");
    const size_t limit = f.Out.ScrollBackLimit();
    for (size_t i = 0; i < limit - 20 + 5; ++i)
        f.Out.AddFg(kFg, "new " + std::to_string(i));
    EXPECT_EQ(f.Out.StoredCount(), limit);
    EXPECT_EQ(f.Out.Items(0), "old 5");
    EXPECT_EQ(f.Out.Items(f.Out.BottomRow()), "old 14");
    EXPECT_EQ(f.Out.LastRow(), int(limit) - 1);
}

TEST(LineStore, SelectingPausesTheLimitAndTheView)
{
    TOutputFixture f(200, 100);
    f.Out.MaxBuffer = 2;
    f.Out.AddFg(kFg, "a");
    f.Out.AddFg(kFg, "b");
    f.Out.MouseDown(10, 90, 0);
    f.Out.AddFg(kFg, "c");
    f.Out.AddFg(kFg, "d");
    EXPECT_EQ(f.Out.StoredCount(), 4u);
    EXPECT_EQ(f.Out.BottomRow(), 1);
    f.Out.MouseUp(10, 90);
    // Released: the view was at the bottom before the drag, so it returns there.
    EXPECT_EQ(f.Out.BottomRow(), 3);
    f.Out.AddFg(kFg, "e");
    EXPECT_EQ(f.Out.GetBufferText(), "d\r\ne");
}

TEST(LineStore, ZeroMaxBufferIsUnlimited)
{
    TOutputFixture f;
    f.Out.MaxBuffer = 0;
    for (int i = 0; i < 600; ++i)
        f.Out.AddFg(kFg, "x");
    EXPECT_EQ(f.Out.StoredCount(), 600u);
}

TEST(LineStore, DefaultsOfANewOutput)
{
    TTextScroller out;
    EXPECT_EQ(out.MaxBuffer, 500);
    EXPECT_EQ(out.Font().Name, "Arial");
    EXPECT_EQ(out.Font().Size, 9);
    EXPECT_EQ(out.FontOf(TTextScroller::frFixed).Name, "Courier New");
    EXPECT_EQ(out.TimestampFormat(), "[hh:nn]");
    EXPECT_EQ(out.TimestampColor(), RGBColour(0x80, 0x80, 0x80));
    EXPECT_TRUE(out.ShowGlyphs());
    EXPECT_FALSE(out.TimeStamps());
    EXPECT_EQ(out.Color(), clSysWindow);
    EXPECT_EQ(out.LastRow(), 0);
    EXPECT_EQ(out.BottomRow(), 0);
}

// The transcript keeps the newest lines within its bounds; "Save buffer" writes what it holds.
TEST(LineStore, TranscriptIsBounded)
{
    TOutputFixture f;
    f.Out.SetTranscriptLimits(5, 1 << 20);
    for (int i = 1; i <= 8; ++i)
        f.Out.AddFg(kFg, "line " + std::to_string(i));
    EXPECT_EQ(f.Out.Lines().ToVector(),
              (std::vector<std::string>{"line 4", "line 5", "line 6", "line 7", "line 8"}));
    EXPECT_EQ(f.Out.Lines().Dropped(), 3u);
    EXPECT_EQ(f.Out.Lines()[0], "line 4");

    f.Out.SetTranscriptLimits(100, 20);
    EXPECT_EQ(f.Out.Lines().ToVector(), (std::vector<std::string>{"line 6", "line 7", "line 8"}));
    // One line larger than the byte bound is still kept whole.
    f.Out.AddFg(kFg, std::string(50, 'x'));
    EXPECT_EQ(f.Out.Lines().Count(), 1u);
    EXPECT_EQ(f.Out.Lines()[0], std::string(50, 'x'));
}

TEST(LineStore, TranscriptAcrossManyChunks)
{
    TTranscript t;
    t.SetLimits(3000, 1 << 30);
    for (int i = 0; i < 5000; ++i)
        t.Append(std::string(size_t(i % 40), char('a' + i % 26)) + std::to_string(i));
    ASSERT_EQ(t.Count(), 3000u);
    for (size_t i = 0; i < t.Count(); i += 97) {
        const int n = int(i) + 2000;
        EXPECT_EQ(t[i], std::string(size_t(n % 40), char('a' + n % 26)) + std::to_string(n));
    }
}

// A handler of OnChange that adds a line of its own keeps rows in the order of the lines.
TEST(LineStore, NestedAddFromOnChange)
{
    TOutputFixture f;
    bool nested = false;
    f.Out.OnChange = [&](TTextScroller* out) {
        if (nested)
            return;
        nested = true;
        out->AddFg(kFg, "echo");
        nested = false;
    };
    f.Out.AddFg(kFg, "first");
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{"first", "echo"}));
    EXPECT_EQ(f.Out.LastRow(), 1);
    EXPECT_EQ(f.Out.BottomRow(), 1);
}

// A huge received line is stored, kept in the transcript and logged cut to a bounded length,
// never inside a UTF-8 character, with a mark saying how much is missing.
TEST(LineStore, HugeLinesAreCutAtACharacterBoundaryWithAVisibleMark)
{
    const std::string euro = "\xE2\x82\xAC";    // three bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // four bytes
    struct TCase
    {
        std::string Text;
        size_t Kept; // bytes of the text before the mark; all of it when it fits
    };
    const size_t max = MaxStoredLineBytes;
    const std::vector<TCase> cases = {
        {std::string(max, 'a'), max},
        {std::string(max + 1, 'a'), max},
        {std::string(1 << 20, 'b'), max},
        {std::string(max - 1, 'c') + euro + "tail", max - 1},
        {std::string(max - 2, 'c') + euro + "tail", max - 2},
        {std::string(max - 3, 'c') + euro + "tail", max},
        {std::string(max - 3, 'd') + smile + "tail", max - 3},
        {"\x02\x03" "4" + std::string(max, 'e'), max},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.size());
        TOutputFixture f;
        std::vector<std::string> logged;
        f.Out.Logging = true;
        f.Out.OnLogging = [&](TTextScroller*, const std::string& text) { logged.push_back(text); };
        f.Out.AddFg(kFg, c.Text);
        std::string expected = c.Text.substr(0, c.Kept);
        if (c.Kept < c.Text.size())
            expected += "\x0F [... " + std::to_string(c.Text.size() - c.Kept) + " more bytes not shown]";
        EXPECT_EQ(f.Out.Lines().Back(), expected);
        EXPECT_EQ(f.Out.LastLine(), expected);
        EXPECT_EQ(logged, (std::vector<std::string>{expected}));
        EXPECT_LT(f.Out.Stored(0).Size(), 2 * max);
        if (c.Kept < c.Text.size()) {
            const std::string_view shown = f.Out.Stored(0).Text();
            EXPECT_TRUE(shown.ends_with(" more bytes not shown]")) << shown.substr(shown.size() - 40);
        }
    }
}

} // namespace
