// Wrapping stored lines into display rows, scrolling, and finding rows by position.
#include "OutputFixture.h"

#include "output/DisplayText.h"
#include "text/DateTimeFormat.h"

#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFg = 0x000080;

struct TBreakCase
{
    const char* Name;
    int Width;
    std::string Text;
    std::vector<std::string> Rows;
};

// 7 pixels a character, text starts at x = 2.
TEST(Layout, BreakRules)
{
    const std::vector<TBreakCase> cases = {
        // "aaaa " ends at 37; 37 is under 4/5 of 100, so the long word fills the row: each
        // character must end strictly inside the width (37 + 8*7 = 93 fits, 100 does not).
        {"split on a row under four-fifths full", 100, "aaaa bbbbbbbbbbbbbbbbbbbb", {"aaaa bbbbbbbb", "bbbbbbbbbbbb"}},
        // At 86 of 100 the row is four-fifths full: the whole word moves.
        {"whole word moves from a full row", 100, "aaaaaaaaaaa bbb", {"aaaaaaaaaaa ", "bbb"}},
        // A part that ends exactly at the edge still fits (<=).
        {"a part may end on the edge", 100, "aaaaaaaaaaa bb", {"aaaaaaaaaaa bb"}},
        // 44 of 55 is exactly four-fifths: moves; of 56 it is less: splits.
        {"exactly four-fifths moves", 55, "aaaaa bbb", {"aaaaa ", "bbb"}},
        {"just under four-fifths splits", 56, "aaaaa bbb", {"aaaaa b", "bb"}},
        {"continuation rows wrap again", 60, "aaaaaaaaaaaaaaaaaaaaaaaaa", {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "a"}},
        {"wrapped word then more words", 60, "aaaaaaaaaa b c", {"aaaaaaaa", "aa b c"}},
    };
    for (const TBreakCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOutputFixture f(c.Width);
        f.Out.AddFg(kFg, c.Text);
        EXPECT_EQ(f.RowTexts(), c.Rows);
        for (size_t i = 0; i < f.Out.RowCount(); ++i)
            EXPECT_EQ(f.Out.Row(i).IsContinued(), i > 0);
    }
}

TEST(Layout, NarrowerThanACharacterStillLaysOut)
{
    TOutputFixture f(5);
    f.Out.AddFg(kFg, "abc");
    // The first character does not fit next to the margin: an empty piece stays on the first
    // row, then every character gets a row of its own.
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{"", "a", "b", "c"}));
}

TEST(Layout, SplittingNeverCutsAUtf8Sequence)
{
    TOutputFixture f(60);
    std::string word;
    for (int i = 0; i < 30; ++i)
        word += i % 3 ? "\xC3\xA9" : "\xE2\x82\xAC"; // é and €
    f.Out.AddFg(kFg, word);
    std::string joined;
    const std::vector<std::string> rows = f.RowTexts();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(IsValidUtf8(rows[i]));
        // Eight characters of 7 pixels end strictly inside 60 when starting at 2.
        EXPECT_EQ(DisplayCharCount(rows[i]), i < 3 ? 8u : 6u);
        joined += rows[i];
    }
    EXPECT_EQ(joined, word);
}

TEST(Layout, LegacyBytesAreSingleCharacters)
{
    TOutputFixture f(60);
    f.Out.AddFg(kFg, std::string(20, '\xE9')); // é in Windows-1252: not UTF-8
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{std::string(8, '\xE9'), std::string(8, '\xE9'),
                                                     std::string(4, '\xE9')}));
}

TEST(Layout, TimeStampsIndentEveryRowByTheFormatWidth)
{
    TOutputFixture f(130);
    f.Out.SetTimeStamps(true);
    // "[hh:nn] " is 8 characters: text starts at 2 + 56 = 58, leaving 10 characters a row.
    EXPECT_EQ(f.Out.TextIndent(), 58);
    f.Out.AddFg(kFg, std::string(25, 'x'));
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}));
    const std::string stamp =
        FormatDateTime("[hh:nn]", QDateTime::fromMSecsSinceEpoch(f.Out.Stored(0).Stamp())) + " ";
    for (size_t i = 0; i < f.Out.RowCount(); ++i)
        EXPECT_EQ(f.Out.StampText(f.Out.Row(i)), stamp);
    // A separator line carries no time.
    f.Out.AddFg(kFg, "-");
    EXPECT_EQ(f.Out.StampText(f.Out.Row(f.Out.RowCount() - 1)), "");
    f.Out.Clear();
    f.Out.AddFg(kFg, std::string(25, 'x'));

    // A longer pattern reserves more; the rows follow at once.
    f.Out.SetTimestampFormat("[hh:nn:ss]");
    EXPECT_EQ(f.Out.TextIndent(), 2 + 11 * 7);
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{std::string(7, 'x'), std::string(7, 'x'), std::string(7, 'x'),
                                                     std::string(4, 'x')}));
    // A pattern whose times come out wider than itself reserves room for the widest time.
    f.Out.SetTimestampFormat("h:n");
    EXPECT_EQ(f.Out.TextIndent(), 2 + 6 * 7);
    f.Out.SetTimestampFormat("[hh:nn:ss]");
    f.Out.SetTimeStamps(false);
    EXPECT_EQ(f.Out.TextIndent(), 2);
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{std::string(18, 'x'), std::string(7, 'x')}));
}

TEST(Layout, GlyphTakesItsWidthAndASpace)
{
    TOutputFixture f(100);
    f.Out.AddBmp(2, kFg, "abcdefghij");
    // Text starts at 2 + 34 + 7 = 43: 8 characters fit strictly inside 100.
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{"abcdefgh", "ij"}));
    EXPECT_EQ(f.Out.GlyphAdvance(), 41);
    std::vector<TTextScroller::TRowItem> items;
    f.Out.RowItems(0, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Glyph, 2);
    EXPECT_EQ(items[1].Glyph, 0);

    f.Out.SetShowGlyphs(false);
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{"abcdefghij"}));
    f.Out.RowItems(0, items);
    EXPECT_EQ(items[0].Glyph, 0);
}

TEST(Layout, ResizeKeepsTheBottomLine)
{
    TOutputFixture f(200, 100);
    for (int i = 0; i < 20; ++i)
        f.Out.AddFg(kFg, "line " + std::to_string(i) + " with several words in it");
    f.Out.SetClientSize(100, 100);
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow());
    EXPECT_EQ(f.Out.LastRow(), int(f.Out.RowCount()) - 1);

    // Scrolled back, the same stored line stays at the bottom of the view.
    f.Out.ScrollUp(10);
    const uint32_t seq = f.Out.Row(size_t(f.Out.BottomRow())).LineSeq;
    f.Out.SetClientSize(300, 100);
    EXPECT_NE(f.Out.BottomRow(), f.Out.LastRow());
    EXPECT_EQ(f.Out.Row(size_t(f.Out.BottomRow())).LineSeq, seq);
    const int rows = int(f.Out.RowCount());
    f.Out.SetClientSize(300, 50); // height only: nothing to wrap again
    EXPECT_EQ(int(f.Out.RowCount()), rows);
}

TEST(Layout, ColourChangeRecoloursDefaultBackgroundsOnly)
{
    TOutputFixture f;
    const uint32_t white = RGBColour(255, 255, 255);
    f.Out.SetColor(white);
    f.Out.AddFg(kFg, "plain \x03" "4,2boxed\x03 back");
    f.Out.SetColor(0);
    const auto parts = f.PartsOf(0);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].Part.Bg, 0u);
    EXPECT_EQ(parts[1].Part.Bg, RGBColour(0, 0, 0x80));
    EXPECT_EQ(parts[3].Part.Bg, 0u);
    // New lines take the new colour too.
    f.Out.AddFg(kFg, "x");
    EXPECT_EQ(f.PartsOf(1)[0].Part.Bg, 0u);
}

TEST(Layout, FontChangeMeasuresAgain)
{
    TOutputFixture f(100);
    f.Out.AddFg(kFg, "abcdefghij");
    EXPECT_EQ(f.Out.RowCount(), 1u);
    auto wide = std::make_shared<TFixedTextMetrics>(14, 20);
    f.Out.SetMetrics(wide);
    EXPECT_EQ(f.PartsOf(0)[0].Part.Width, 140);
    EXPECT_EQ(f.RowTexts(), (std::vector<std::string>{"abcdef", "ghij"}));
    EXPECT_EQ(f.Out.Row(0).Height, 20);
}

// The scroll-bar requests of the table, clamped to the range where the view stays full
// (FirstBottomRow .. LastRow), refused while selecting.
TEST(Scrolling, RequestTable)
{
    TOutputFixture f(640, 140); // ten rows of 14 fit
    for (int i = 0; i < 50; ++i)
        f.Out.AddFg(kFg, "line " + std::to_string(i));
    f.Out.BeginPaint();
    EXPECT_EQ(f.Out.VisibleRows(), 10);
    struct TStep
    {
        TTextScroller::TScrollRequest Request;
        int Thumb;
        int Bottom;
    };
    using S = TTextScroller;
    const std::vector<TStep> steps = {
        {S::srLineUp, 0, 48},   {S::srLineDown, 0, 49}, {S::srLineDown, 0, 49}, {S::srPageUp, 0, 39},
        {S::srPageUp, 0, 29},   {S::srPageDown, 0, 39}, {S::srTop, 0, 9},       {S::srLineUp, 0, 9},
        {S::srThumb, 17, 17},   {S::srEndScroll, 0, 17}, {S::srThumb, 999, 49}, {S::srThumb, -5, 9},
        {S::srBottom, 0, 49},
    };
    for (const TStep& s : steps) {
        f.Out.Scroll(s.Request, s.Thumb);
        EXPECT_EQ(f.Out.BottomRow(), s.Bottom) << "request " << int(s.Request);
    }
    f.Out.Wheel(120, 3);
    EXPECT_EQ(f.Out.BottomRow(), 46);
    f.Out.Wheel(-120, 3);
    EXPECT_EQ(f.Out.BottomRow(), 49);
    f.Out.ScrollUp(5);
    EXPECT_EQ(f.Out.BottomRow(), 44);
    f.Out.ScrollDown(2);
    EXPECT_EQ(f.Out.BottomRow(), 46);

    QSignalSpy repaints(&f.Out, &TTextScroller::RepaintRequested);
    f.Out.MouseDown(20, 70, 0);
    f.Out.Scroll(S::srPageUp);
    f.Out.ScrollUp(3);
    f.Out.Wheel(120, 3);
    EXPECT_EQ(f.Out.BottomRow(), 46);
    f.Out.MouseUp(20, 70);
    f.Out.Scroll(S::srPageUp);
    EXPECT_EQ(f.Out.BottomRow(), 36);
    EXPECT_GE(repaints.count(), 1);
}

// At the top of the range the oldest row sits at the top edge and the page below is full: no
// blank page with one line at its bottom.
TEST(Scrolling, TopOfTheRangeShowsAFullPage)
{
    TOutputFixture f(640, 100); // seven whole rows and part of an eighth
    for (int i = 0; i < 30; ++i)
        f.Out.AddFg(kFg, "line " + std::to_string(i));
    EXPECT_EQ(f.Out.FirstBottomRow(), 7);
    f.Out.Scroll(TTextScroller::srTop);
    const auto view = f.Out.BeginPaint();
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(view.back().Index, 0);
    EXPECT_LE(view.back().Top, 0);
    EXPECT_EQ(f.Out.PageRows(), 7);
    f.Out.ScrollUp(5);
    EXPECT_EQ(f.Out.BottomRow(), 7);

    // Growing the view at the top keeps it full; a view taller than everything has no range.
    f.Out.SetClientSize(640, 200);
    EXPECT_EQ(f.Out.BottomRow(), 14);
    f.Out.SetClientSize(640, 1000);
    EXPECT_EQ(f.Out.FirstBottomRow(), f.Out.LastRow());
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow());
}

// Following a flood, a line is laid out (and its text measured) when it is painted: lines the
// buffer limit drops before the paint cost no layout. Scrolled back, new lines get their rows
// at once.
TEST(Layout, LinesDroppedBeforeThePaintAreNeverLaidOut)
{
    struct TCountingMetrics : TFixedTextMetrics
    {
        using TFixedTextMetrics::TFixedTextMetrics;
        int TextWidth(const TFontDesc& font, int style, std::string_view text) override
        {
            ++Measured;
            return TFixedTextMetrics::TextWidth(font, style, text);
        }
        int Measured = 0;
    };
    TOutputFixture f(300, 140);
    auto metrics = std::make_shared<TCountingMetrics>(TOutputFixture::CharW, TOutputFixture::RowH);
    f.Out.SetMetrics(metrics);
    f.Out.MaxBuffer = 20;
    metrics->Measured = 0;
    for (int i = 0; i < 5000; ++i)
        f.Out.AddFg(kFg, "line " + std::to_string(i) + " with enough words in it to wrap onto a second row");
    EXPECT_EQ(f.Out.LinesLaidOut(), 0u);
    EXPECT_EQ(f.Out.LinesParsed(), 0u);
    EXPECT_EQ(metrics->Measured, 0);
    const auto view = f.Out.BeginPaint();
    EXPECT_EQ(f.Out.LinesLaidOut(), 20u);
    EXPECT_EQ(f.Out.LinesParsed(), 20u);
    int kept = 0; // runs of the lines kept
    for (size_t i = 0; i < f.Out.StoredCount(); ++i)
        kept += int(f.Out.Stored(i).PartCount());
    EXPECT_EQ(metrics->Measured, kept);
    EXPECT_EQ(f.Out.StoredCount(), 20u);
    EXPECT_EQ(f.Out.LastRow(), int(f.Out.RowCount()) - 1);
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow());
    EXPECT_EQ(view.front().Index, f.Out.LastRow());
    std::string last;
    for (size_t i = 0; i < f.Out.RowCount(); ++i)
        if (f.Out.Row(i).LineSeq == f.Out.Row(size_t(f.Out.LastRow())).LineSeq)
            last += f.Out.Items(int(i));
    EXPECT_EQ(last, "line 4999 with enough words in it to wrap onto a second row");

    f.Out.ScrollUp(2);
    const size_t rows = f.Out.RowCount();
    f.Out.AddFg(kFg, "while reading");
    EXPECT_EQ(f.Out.LinesLaidOut(), 21u);
    EXPECT_EQ(f.Out.RowCount(), rows + 1);
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow() - 3);
}

// A painted view following a flood lays out only the lines that fill it. Scrolling, the thumb,
// selecting and finding first give the older lines their rows, and end where they would have.
TEST(Scrolling, AFloodLaysOutOnlyTheViewUntilSomeoneLooksBack)
{
    const auto flood = [](TOutputFixture& f, int from, int to) {
        for (int i = from; i < to; ++i)
            f.Out.AddFg(kFg, "line " + std::to_string(i) +
                                 (i % 3 ? "" : " with enough words in it to wrap onto a second row"));
    };
    const auto viewTexts = [](TOutputFixture& f) {
        std::vector<std::string> texts;
        for (const auto& row : f.Out.BeginPaint())
            texts.push_back(f.Out.Items(row.Index));
        return texts;
    };
    TOutputFixture lazy(300, 140); // ten rows
    TOutputFixture eager(300, 140);
    lazy.Out.LazyRows = true;
    for (TOutputFixture* f : {&lazy, &eager}) {
        f->Out.MaxBuffer = 500;
        flood(*f, 0, 400);
    }
    EXPECT_EQ(viewTexts(lazy), viewTexts(eager));
    EXPECT_TRUE(lazy.Out.LayoutIncomplete());
    EXPECT_LE(lazy.Out.LinesLaidOut(), 12u);
    EXPECT_LE(lazy.Out.LinesParsed(), 12u);

    lazy.Out.ScrollUp(5);
    eager.Out.ScrollUp(5);
    EXPECT_FALSE(lazy.Out.LayoutIncomplete());
    EXPECT_EQ(lazy.RowTexts(), eager.RowTexts());
    EXPECT_EQ(lazy.Out.LastRow(), eager.Out.LastRow());
    EXPECT_EQ(lazy.Out.BottomRow(), eager.Out.BottomRow());
    EXPECT_EQ(viewTexts(lazy), viewTexts(eager));

    // Back at the bottom, another flood; the thumb is placed on the rows the bar knew of.
    for (TOutputFixture* f : {&lazy, &eager}) {
        f->Out.Scroll(TTextScroller::srBottom);
        flood(*f, 400, 700);
    }
    viewTexts(lazy);
    ASSERT_TRUE(lazy.Out.LayoutIncomplete());
    lazy.Out.Scroll(TTextScroller::srThumb, lazy.Out.LastRow() - 3);
    eager.Out.Scroll(TTextScroller::srThumb, eager.Out.LastRow() - 3);
    EXPECT_EQ(lazy.Out.BottomRow(), eager.Out.BottomRow());
    EXPECT_EQ(viewTexts(lazy), viewTexts(eager));

    // Selecting and finding see every row too.
    for (TOutputFixture* f : {&lazy, &eager}) {
        f->Out.Scroll(TTextScroller::srBottom);
        flood(*f, 700, 900);
    }
    viewTexts(lazy);
    ASSERT_TRUE(lazy.Out.LayoutIncomplete());
    lazy.Out.MouseDown(10, 20, 0);
    EXPECT_FALSE(lazy.Out.LayoutIncomplete());
    EXPECT_EQ(lazy.RowTexts(), eager.RowTexts());
    lazy.Out.MouseUp(10, 20);
    flood(lazy, 900, 1100);
    flood(eager, 900, 1100);
    viewTexts(lazy);
    ASSERT_TRUE(lazy.Out.LayoutIncomplete());
    TFindQuery query;
    query.Text = "line 6";
    EXPECT_EQ(lazy.Out.Find(query), eager.Out.Find(query));
    EXPECT_EQ(lazy.Out.BottomRow(), eager.Out.BottomRow());
    EXPECT_EQ(viewTexts(lazy), viewTexts(eager));
}

TEST(Scrolling, FindLineAtPos)
{
    TOutputFixture f(640, 100);
    EXPECT_EQ(f.Out.FindLineAtPos(50), -1);
    for (int i = 0; i < 3; ++i)
        f.Out.AddFg(kFg, "line");
    // Rows from the bottom: 2 spans 86..100, 1 spans 72..86, 0 spans 58..72.
    const std::vector<std::pair<int, int>> cases = {
        {99, 2}, {87, 2}, {86, -1}, {85, 1}, {73, 1}, {72, -1}, {60, 0}, {58, -1}, {30, -1}, {101, -1}, {-1, -1},
    };
    for (const auto& [y, row] : cases)
        EXPECT_EQ(f.Out.FindLineAtPos(y), row) << "y " << y;
    // Everything fits: there is nothing to scroll.
    f.Out.ScrollUp(1);
    EXPECT_EQ(f.Out.FindLineAtPos(99), 2);
    for (int i = 0; i < 10; ++i)
        f.Out.AddFg(kFg, "more");
    f.Out.ScrollUp(1);
    EXPECT_EQ(f.Out.FindLineAtPos(99), 11);
}

} // namespace
