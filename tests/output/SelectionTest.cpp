// Words under the mouse, links, and the mouse selection with its copied text.
#include "OutputFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFg = 0x000080;

// A wrapped link on a 100-pixel row, three rows from the bottom of a 100-pixel view:
//   row 0 (58..72): "see " "http://ex"
//   row 1 (72..86): "ample.com/lon"
//   row 2 (86..100): "g/path " "ok"
struct TWrappedLink : TOutputFixture
{
    TWrappedLink() : TOutputFixture(100, 100) { Out.AddFg(kFg, "see http://example.com/long/path ok"); }
};

TEST(WordAt, RejoinsAWrappedLinkFromEveryRow)
{
    TWrappedLink f;
    ASSERT_EQ(f.RowTexts(), (std::vector<std::string>{"see http://ex", "ample.com/lon", "g/path ok"}));
    const std::string link = "http://example.com/long/path ";
    EXPECT_EQ(f.Out.WordAt(40, 65), link);
    EXPECT_EQ(f.Out.WordAt(20, 79), link);
    EXPECT_EQ(f.Out.WordAt(10, 93), link);
    // At x 60 on the bottom row, (60 - 2) / 7 gives character 8, the "k" of "ok", which is a word
    // of its own.
    EXPECT_EQ(f.Out.WordAt(60, 93), "ok");
    EXPECT_EQ(f.Out.WordAt(10, 65), "see ");
    // Outside the client area, on a row boundary, past the text, above the rows.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 65}, {101, 65}, {40, 0}, {40, 101}, {40, 72}, {99, 93}, {40, 30}})
        EXPECT_EQ(f.Out.WordAt(x, y), "") << x << "," << y;
}

// A run closed by a code at the end of a row continues on the next row; the words after it
// are separate words, not part of it.
TEST(WordAt, StopsAtTheEndOfTheWrappedWord)
{
    TOutputFixture f(100, 100);
    f.Out.AddFg(kFg, "aaaaaaaaaaaa\x02" "bbbbbbbbbbb ccccccccccc ");
    ASSERT_EQ(f.RowTexts(), (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbb ", "ccccccccccc "}));
    // The first row ends inside a run closed by a code, with no space. Pointing at either of the
    // first two rows therefore gives the same joined word, while the third row's word stays
    // separate.
    EXPECT_EQ(f.Out.WordAt(10, 65), "aaaaaaaaaaaabbbbbbbbbbb ");
    EXPECT_EQ(f.Out.WordAt(10, 79), "aaaaaaaaaaaabbbbbbbbbbb ");
    EXPECT_EQ(f.Out.WordAt(10, 93), "ccccccccccc ");
}

TEST(WordAt, CountsTheGlyphAndTheTimeStamp)
{
    TOutputFixture f(400, 100);
    f.Out.SetTimeStamps(true);
    f.Out.AddBmp(12, kFg, "word next");
    // Text starts at 58 (stamp) + 41 (badge) = 99.
    EXPECT_EQ(f.Out.WordAt(98, 93), "");
    EXPECT_EQ(f.Out.WordAt(100, 93), "word ");
    // At x 135, (135 - 99) / 7 gives character 5, the "n" of "next".
    EXPECT_EQ(f.Out.WordAt(135, 93), "next");
}

TEST(Links, Detection)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://x ", true}, {"HTTP://X", true},   {"www.example.org", true}, {"WwW.a", true},
        {"ftp.host", true},  {"ftp://h", true},    {"news:alt", true},        {"mailto:a@b", true},
        {"#chan ", true},    {"irc://s/c", true},  {"dcc://x", true},         {"<nick> ", true},
        {"<nick>", false},   {"<", false},         {"hello ", false},         {"", false},
        {"http:/x", false},  {"a#chan", false},
    };
    for (const auto& [word, link] : cases)
        EXPECT_EQ(TTextScroller::IsLink(word), link) << word;
}

TEST(Links, HoverShowsHandAndClickReportsTheTrimmedWord)
{
    TWrappedLink f;
    std::vector<std::string> clicked;
    int clicks = 0;
    int moves = 0;
    f.Out.OnLinkClick = [&](TTextScroller*, const std::string& word) { clicked.push_back(word); };
    f.Out.OnClick = [&](TTextScroller*) { ++clicks; };
    f.Out.OnMouseMove = [&](TTextScroller*, int, int x, int y) {
        EXPECT_EQ(x, 20);
        EXPECT_EQ(y, 79);
        ++moves;
    };
    QSignalSpy copies(&f.Out, &TTextScroller::SelectionCopied);

    // Hovering reports the position to OnMouseMove and marks the link, whose word comes back
    // trimmed of its trailing space.
    f.Out.MouseMove(20, 79, false, 0);
    EXPECT_TRUE(f.Out.OverLink());
    EXPECT_EQ(f.Out.LinkWord(), "http://example.com/long/path");
    EXPECT_EQ(moves, 1);
    f.Out.MouseDown(20, 79, TTextScroller::ssLeft);
    // A press and release on a link goes to OnLinkClick only: OnClick does not fire and nothing is
    // copied.
    f.Out.MouseUp(20, 79);
    EXPECT_EQ(clicked, (std::vector<std::string>{"http://example.com/long/path"}));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(copies.count(), 0);

    // With no move handler set, moving still updates the hover state.
    f.Out.OnMouseMove = nullptr;
    f.Out.MouseMove(60, 93, false, 0);
    EXPECT_FALSE(f.Out.OverLink());
    EXPECT_EQ(f.Out.LinkWord(), "");
    f.Out.MouseDown(60, 93, TTextScroller::ssLeft);
    f.Out.MouseUp(60, 93);
    EXPECT_EQ(clicks, 1);

    // Dragging from a link selects text and does not open the link.
    f.Out.MouseMove(20, 79, false, 0);
    f.Out.MouseDown(20, 79, TTextScroller::ssLeft);
    // A drag from the link to "ok" copies once and fires OnClick, while OnLinkClick is not called
    // again.
    f.Out.MouseMove(60, 93, true, TTextScroller::ssLeft);
    f.Out.MouseUp(60, 93);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(copies.count(), 1);

    // A press that travelled is a drag even where it selected nothing: the link stays shut.
    f.Out.MouseMove(20, 79, false, 0);
    f.Out.MouseDown(20, 79, TTextScroller::ssLeft);
    // Five pixels down stays inside row 1 (72..86), so nothing is selected, yet the travel alone
    // keeps the link from opening.
    f.Out.MouseMove(20, 84, true, TTextScroller::ssLeft);
    EXPECT_EQ(f.Out.SelectedText(false), "");
    f.Out.MouseUp(20, 84);
    EXPECT_EQ(clicked.size(), 1u);
}

// Two lines in a 200 x 100 view: row 0 spans 72..86, row 1 86..100.
//   "one " 2..30, "two" 30..51 (bold), " " 51..58, "three" 58..93
//   "four" 2..30 (red), " " 30..37, "five " 37..72, "six" 72..93
struct TTwoLines : TOutputFixture
{
    TTwoLines() : TOutputFixture(200, 100)
    {
        Out.AddFg(kFg, "one \x02two\x02 three");
        Out.AddFg(kFg, "\x03" "4four\x03 five six");
    }

    // Drags from one point to another and returns what was copied (plain, formatted).
    std::pair<std::string, std::string> Drag(int x0, int y0, int x1, int y1)
    {
        // The spy is made for each drag so it sees only this drag's copy. No copy means an empty
        // pair.
        QSignalSpy copies(&Out, &TTextScroller::SelectionCopied);
        Out.MouseDown(x0, y0, TTextScroller::ssLeft);
        Out.MouseMove(x1, y1, true, TTextScroller::ssLeft);
        Out.MouseUp(x1, y1);
        if (copies.isEmpty())
            return {};
        return {copies[0][0].value<std::string>(), copies[0][1].value<std::string>()};
    }
};

TEST(Selection, CopiedTextWithAndWithoutCodes)
{
    struct TCase
    {
        const char* Name;
        int X0, Y0, X1, Y1;
        std::string Plain;
        std::string Formatted;
    };
    const std::vector<TCase> cases = {
        {"middle of one line to middle of the next", 33, 79, 40, 93, "two three\r\nfour f",
         "two\x02 three\r\nfour\x03 f"},
        {"within one row", 33, 79, 60, 79, "two t", "two\x02 t"},
        {"below the bottom edge takes the bottom row to its end", 33, 79, 10, 150, "two three\r\nfour five six",
         "two\x02 three\r\nfour\x03 five six"},
        {"from above the oldest row", 10, 20, 10, 150, "one two three\r\nfour five six",
         "one \x02two\x02 three\r\nfour\x03 five six"},
        {"upwards selects nothing", 40, 93, 33, 79, "", ""},
        {"leftwards on one row selects nothing", 60, 93, 40, 93, "", ""},
        {"a click selects nothing", 40, 93, 40, 93, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTwoLines f;
        const auto [plain, formatted] = f.Drag(c.X0, c.Y0, c.X1, c.Y1);
        EXPECT_EQ(plain, c.Plain);
        EXPECT_EQ(formatted, c.Formatted);
    }
}

TEST(Selection, RowsShowWhatIsSelected)
{
    TTwoLines f;
    f.Out.MouseDown(33, 79, TTextScroller::ssLeft);
    f.Out.MouseMove(40, 93, true, TTextScroller::ssLeft);
    const auto first = f.Out.SelectionOf(0);
    const auto last = f.Out.SelectionOf(1);
    EXPECT_TRUE(first.Valid);
    // From and To are in pixels, taken from the press and the drag point.
    EXPECT_EQ(first.From, 33);
    EXPECT_TRUE(last.Valid);
    EXPECT_EQ(last.To, 40);
    std::vector<TTextScroller::TRowItem> items;
    f.Out.RowItems(0, items);
    size_t b;
    size_t e;
    // The first item, "one " at x 2, lies before the selection. "two", starting at 30, is selected
    // whole because the press at 33 falls on its first character.
    EXPECT_FALSE(f.Out.ItemSelection(items[0], 2, first, b, e));
    EXPECT_TRUE(f.Out.ItemSelection(items[1], 30, first, b, e));
    EXPECT_EQ(items[1].Text.substr(b, e - b), "two");
    // Releasing copies the selection and then clears it from the rows.
    f.Out.MouseUp(40, 93);
    EXPECT_FALSE(f.Out.SelectionOf(0).Valid);
}

// Continuation rows follow their row directly; a cut word keeps its codes on its first piece.
TEST(Selection, WrappedRowsJoinWithoutBreaks)
{
    TOutputFixture f(100, 100);
    f.Out.AddFg(kFg, "x \x03" "4longlonglonglonglong");
    f.Out.AddFg(kFg, "next");
    ASSERT_EQ(f.RowTexts(), (std::vector<std::string>{"x longlonglon", "glonglong", "next"}));
    QSignalSpy copies(&f.Out, &TTextScroller::SelectionCopied);
    // Pressing at x 3 of row 0 (58..72) and dragging far below the rows selects both lines to the
    // end. The continuation row is joined with no line break, and the code before the cut word
    // stays on its first piece.
    f.Out.MouseDown(3, 60, TTextScroller::ssLeft);
    f.Out.MouseMove(20, 200, true, TTextScroller::ssLeft);
    f.Out.MouseUp(20, 200);
    ASSERT_EQ(copies.count(), 1);
    EXPECT_EQ(copies[0][0].value<std::string>(), "x longlonglonglonglong\r\nnext");
    EXPECT_EQ(copies[0][1].value<std::string>(), "x \x03" "4longlonglonglonglong\r\nnext");
}

TEST(Selection, LinesArrivingDuringADragDoNotMoveTheView)
{
    TTwoLines f;
    QSignalSpy repaints(&f.Out, &TTextScroller::RepaintRequested);
    f.Out.MouseDown(33, 79, TTextScroller::ssLeft);
    f.Out.MouseMove(40, 93, true, TTextScroller::ssLeft);
    repaints.clear();
    // While the drag lasts, new lines raise LastRow but leave the view and the selected rows in
    // place, with no repaint requested.
    f.Out.AddFg(kFg, "arrives");
    f.Out.AddFg(kFg, "during");
    EXPECT_EQ(f.Out.BottomRow(), 1);
    EXPECT_EQ(f.Out.LastRow(), 3);
    EXPECT_EQ(repaints.count(), 0);
    // The selection still holds what was under the mouse.
    EXPECT_EQ(f.Out.SelectedText(false), "two three\r\nfour f");
    f.Out.MouseUp(40, 93);
    // The view was at the bottom when the drag began, so on release it jumps to the new bottom.
    EXPECT_EQ(f.Out.BottomRow(), 3);

    // A drag that started scrolled back stays where it is.
    for (int i = 0; i < 10; ++i)
        f.Out.AddFg(kFg, "filler");
    f.Out.ScrollUp(2);
    const int back = f.Out.BottomRow();
    f.Out.MouseDown(10, 90, TTextScroller::ssLeft);
    f.Out.AddFg(kFg, "more");
    f.Out.MouseUp(10, 90);
    EXPECT_EQ(f.Out.BottomRow(), back);
    // "back" was two rows above the old last row, and "more" added one row, so it is now three
    // rows above.
    EXPECT_EQ(back, f.Out.LastRow() - 3);
}

TEST(Selection, ButtonReleasedOutsideEndsTheSelection)
{
    TTwoLines f;
    f.Out.MouseDown(33, 79, TTextScroller::ssLeft);
    f.Out.AddFg(kFg, "x");
    // A move reported with no button held means the release happened elsewhere. That ends the
    // selection, resets DownX to -1 and returns the view to the bottom, past the line added
    // meanwhile.
    f.Out.MouseMove(40, 93, false, 0);
    EXPECT_FALSE(f.Out.Selecting());
    EXPECT_EQ(f.Out.DownX(), -1);
    EXPECT_EQ(f.Out.BottomRow(), f.Out.LastRow());
}

TEST(Selection, OtherMouseEvents)
{
    TTwoLines f;
    int clicks = 0;
    int doubles = 0;
    std::vector<int> downs;
    f.Out.OnClick = [&](TTextScroller*) { ++clicks; };
    f.Out.OnDblClick = [&](TTextScroller*) { ++doubles; };
    f.Out.OnMouseDown = [&](TTextScroller*, int shift, int x, int y) { downs = {shift, x, y}; };
    // After a right press, a double click and a shifted left press, OnClick has fired once and
    // OnDblClick once. OnMouseDown receives the shift state and position exactly as passed, and
    // the left press starts a selection.
    f.Out.RightButtonDown(5, 5);
    f.Out.DoubleClick();
    f.Out.MouseDown(7, 8, TTextScroller::ssLeft | TTextScroller::ssShift);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(downs, (std::vector<int>{TTextScroller::ssLeft | TTextScroller::ssShift, 7, 8}));
    EXPECT_TRUE(f.Out.Selecting());
}

} // namespace
