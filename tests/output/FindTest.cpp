// Finding in the stored lines: what a query matches, where the marks go (bytes of the visible
// text), which hit is current and that the view scrolls to it.
#include "output/TextFind.h"
#include "OutputFixture.h"

#include <gtest/gtest.h>

namespace {

// Builds a query; by default it is plain text, any case, anywhere in a word, from any speaker.
TFindQuery Query(std::string text, bool matchCase = false, bool wholeWord = false, bool regex = false, std::string nick = {})
{
    TFindQuery q;
    q.Text = std::move(text);
    q.MatchCase = matchCase;
    q.WholeWord = wholeWord;
    q.Regex = regex;
    q.Nick = std::move(nick);
    return q;
}

// Turns each hit into a pair: the line's place among the stored lines (LineSeq minus FirstSeq) and
// the bytes Begin..End of that line's text. All hit lines must still be stored when this is
// called.
std::vector<std::pair<uint32_t, std::string>> HitTexts(const TTextScroller& out)
{
    std::vector<std::pair<uint32_t, std::string>> hits;
    for (const TFindHit& h : out.FindHits())
        hits.emplace_back(h.LineSeq - out.FirstSeq(),
                          std::string(out.StoredBySeq(h.LineSeq)->Text().substr(h.Begin, h.End - h.Begin)));
    return hits;
}

} // namespace

TEST(Find, QueriesMatchTheVisibleTextOfStoredLines)
{
    TOutputFixture f;
    f.Out.AddFg(0, "<zed> Nimbal builds fine");
    f.Out.AddFg(0, "<amy> \x02nimbal\x02 rocks, nimbalish too");
    // A line with a glyph is searched like any other line.
    f.Out.AddBmp(1, 0, "* zed waves at nimbal");
    f.Out.AddFg(0, "<bo> caf\xC3\xA9 nimbal");   // UTF-8: the hit starts after a two-byte letter
    f.Out.AddFg(0, "<bo> caf\xE9 nimbal");       // Windows-1252: one byte per letter
    // Hits are listed oldest line first, and left to right within a line. All cases share one
    // fixture, and each Find replaces the previous hits. "nimbalish" counts for a plain query but
    // not for whole words. A nick filter with empty text marks the whole line of each matching
    // speaker.
    struct TCase
    {
        const char* Name;
        TFindQuery Query;
        std::vector<std::pair<uint32_t, std::string>> Hits;
    } cases[] = {
        {"any case", Query("nimbal"),
         {{0, "Nimbal"}, {1, "nimbal"}, {1, "nimbal"}, {2, "nimbal"}, {3, "nimbal"}, {4, "nimbal"}}},
        {"match case", Query("Nimbal", true), {{0, "Nimbal"}}},
        {"whole word", Query("nimbal", false, true),
         {{0, "Nimbal"}, {1, "nimbal"}, {2, "nimbal"}, {3, "nimbal"}, {4, "nimbal"}}},
        {"regular expression", Query("n\\w+ (rocks|builds)", false, false, true), {{0, "Nimbal builds"}, {1, "nimbal rocks"}}},
        {"plain text is not an expression", Query("fine|rocks"), {}},
        {"only from a nick, case aside", Query("nimbal", false, false, false, "ZED"), {{0, "Nimbal"}, {2, "nimbal"}}},
        {"every line of a nick", Query("", false, false, false, "bo"),
         {{3, "<bo> caf\xC3\xA9 nimbal"}, {4, "<bo> caf\xE9 nimbal"}}},
        {"letters beyond ASCII, in either encoding", Query("CAF\xC3\x89 "), {{3, "caf\xC3\xA9 "}, {4, "caf\xE9 "}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Find returns how many hits it marked.
        EXPECT_EQ(f.Out.Find(c.Query), int(c.Hits.size()));
        EXPECT_EQ(HitTexts(f.Out), c.Hits);
    }
}

TEST(Find, BadQueriesSayWhyAndMarkNothing)
{
    TOutputFixture f;
    f.Out.AddFg(0, "<zed> hello (world");
    // There are hits already, so the empty hit list after the bad expression shows that a failed
    // query clears them.
    ASSERT_EQ(f.Out.Find(Query("hello")), 1);
    std::string error;
    EXPECT_EQ(f.Out.Find(Query("(world", false, false, true), &error), -1);
    EXPECT_NE(error.find("regular expression"), std::string::npos) << error;
    EXPECT_TRUE(f.Out.FindHits().empty());
    // An empty text with no nick is refused, although empty text with a nick matches every line of
    // that speaker.
    EXPECT_EQ(f.Out.Find(Query(""), &error), -1);
    // An expression that matches empty text marks nothing rather than every position.
    EXPECT_EQ(f.Out.Find(Query("x*", false, false, true)), 0);
}

TEST(Find, StepsWrapRoundAndScrollTheCurrentHitIntoView)
{
    TOutputFixture f(640, 14 * 10);
    f.Out.MaxBuffer = 5000;
    for (int i = 0; i < 2000; ++i)
        f.Out.AddFg(0, i % 500 == 7 ? "<zed> needle " + std::to_string(i) : "<amy> hay " + std::to_string(i));
    ASSERT_EQ(f.Out.Find(Query("needle")), 4);
    // The newest hit is current; the view follows the bottom, so it is in view already.
    EXPECT_EQ(f.Out.FindIndex(), 3);
    // Returns the stored text of each row currently in the view.
    auto shownLines = [&] {
        std::vector<std::string> shown;
        for (const auto& row : f.Out.ViewRows())
            shown.emplace_back(f.Out.LineOf(f.Out.Row(size_t(row.Index))).Text());
        return shown;
    };
    auto inView = [&](const std::string& text) {
        const auto shown = shownLines();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_TRUE(inView("<zed> needle 1507"));
    // Stepping back makes the older hit current and scrolls it into view, which moves the view off
    // the bottom.
    f.Out.FindStep(true);
    EXPECT_EQ(f.Out.FindIndex(), 2);
    EXPECT_TRUE(inView("<zed> needle 1007"));
    EXPECT_FALSE(f.Out.AtBottom());
    f.Out.FindStep(true);
    f.Out.FindStep(true);
    EXPECT_TRUE(inView("<zed> needle 7"));
    f.Out.FindStep(true); // past the oldest: back to the newest
    EXPECT_EQ(f.Out.FindIndex(), 3);
    f.Out.FindStep(false); // newer from the newest: round to the oldest
    EXPECT_EQ(f.Out.FindIndex(), 0);
    // Ending the search clears all hits and leaves no current hit.
    f.Out.EndFind();
    EXPECT_TRUE(f.Out.FindHits().empty());
    EXPECT_EQ(f.Out.FindIndex(), -1);
}

// With MaxBuffer 3, the ten filler lines push both hit lines out of the buffer. Stepping then
// finds no hit line still stored, so no hit is current.
TEST(Find, HitsOfDroppedLinesArePassedOver)
{
    TOutputFixture f;
    f.Out.MaxBuffer = 3;
    f.Out.AddFg(0, "one needle");
    f.Out.AddFg(0, "two needle");
    ASSERT_EQ(f.Out.Find(Query("needle")), 2);
    for (int i = 0; i < 10; ++i)
        f.Out.AddFg(0, "filler");
    ASSERT_EQ(f.Out.StoredBySeq(f.Out.FindHits()[0].LineSeq), nullptr);
    f.Out.FindStep(true);
    EXPECT_EQ(f.Out.FindIndex(), -1);
}

TEST(Find, SpeakerOfAChatLine)
{
    // A speaker is taken from "<nick>", "* nick …" or "-nick-". Join messages, empty brackets, a
    // space inside the brackets and "*nick*" all give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"<zed> hi", "zed"}, {"* zed waves", "zed"}, {"-zed- notice", "zed"}, {"zed has joined", ""},
        {"<> empty", ""},    {"< a b> x", ""},       {"*zed* x", ""},
    };
    for (const auto& [line, nick] : cases)
        EXPECT_EQ(SpeakerOf(line), nick) << line;
}
