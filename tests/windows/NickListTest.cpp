/*
 * Tests TNickList, the model behind a channel's member list, as IRC traffic reaches it. NAMES
 * words build up through AddNames while NamesInProgress holds, and EndNames with the own nick
 * sorts them and works out the own status. Joins, parts, renames and mode changes must each keep
 * the rows in CompareNickDisplay order and findable by nick. They must also report themselves as
 * row inserts, moves and removals while keeping the selection and current row on the same entries.
 * Paint colours are worked out through the IgnoreMatch and NotifyMatch callbacks at the time of
 * asking. Displays and ExpectConsistent are the shared checks, and a seeded random run applies
 * them after every change.
 */
#include "windows/NickList.h"

#include "text/Masks.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The display text of every row, top to bottom, including any status character.
std::vector<std::string> Displays(const TNickList& list)
{
    std::vector<std::string> out;
    for (int row = 0; row < list.Count(); ++row)
        out.push_back(list.Entry(row).Display);
    return out;
}

// The list is in order and every entry is found again by its nick.
void ExpectConsistent(const TNickList& list)
{
    // A stable sort of what is shown must change nothing if the list is in order.
    const std::vector<std::string> shown = Displays(list);
    std::vector<std::string> sorted = shown;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return CompareNickDisplay(a, b) < 0; });
    ASSERT_EQ(shown, sorted);
    for (int row = 0; row < list.Count(); ++row) {
        const TNickItem& item = list.Entry(row);
        // Every row must be found again by its nick, and the nick must be the display with its
        // status character taken off.
        ASSERT_EQ(list.RowOfNick(item.Nick), row) << item.Display;
        ASSERT_EQ(std::string(StripNick(item.Display)), item.Nick);
    }
}

void Names(TNickList& list, std::string_view text)
{
    // Every sequence ends with "me" as the own nick, so the own status is worked out from the
    // entry named "me".
    list.AddNames(text);
    list.EndNames("me");
}

} // namespace

TEST(NickList, NamesSortOrderAndCount)
{
    TNickList list;
    QSignalSpy counts(&list, &TNickList::CountChanged);
    // A NAMES reply may arrive in several lines; the list stays in progress until EndNames.
    list.AddNames(".own @op %half");
    list.AddNames("+voice _under zed Alpha");
    EXPECT_TRUE(list.NamesInProgress());
    list.EndNames("me");
    EXPECT_FALSE(list.NamesInProgress());
    // Statuses come first, owner "." before op "@" before half-op "%" before voice "+", and the
    // plain nicks follow.
    EXPECT_EQ(Displays(list),
              (std::vector<std::string>{".own", "@op", "%half", "+voice", "_under", "Alpha", "zed"}));
    EXPECT_EQ(list.CountText(), "7 members");
    TNickList one;
    one.AddNames("solo");
    one.EndNames("me");
    EXPECT_EQ(one.CountText(), "1 member");
    ASSERT_FALSE(counts.isEmpty());
    // The spy watches only the first list, so its last count is 7.
    EXPECT_EQ(counts.last().at(0).toInt(), 7);

    const std::vector<std::pair<std::string, uint8_t>> statuses = {
        {"own", 4}, {"op", 3}, {"half", 2}, {"voice", 1}, {"_under", 0}, {"Alpha", 0}};
    for (const auto& [nick, status] : statuses)
        EXPECT_EQ(list.FindNick(nick)->Status, status) << nick;
    EXPECT_EQ(list.FindNick("op")->ColourSlot(), clNickListOps);
    EXPECT_EQ(list.FindNick("own")->ColourSlot(), clNickListOwner);
    EXPECT_EQ(list.FindNick("half")->ColourSlot(), clNickListHalfOps);
    EXPECT_EQ(list.FindNick("voice")->ColourSlot(), clNickListVoice);
    // A voiced entry also records that it had voice.
    EXPECT_TRUE(list.FindNick("voice")->HadVoice);
    EXPECT_EQ(list.FindNick("zed")->ColourSlot(), clNickListFG);

    // Joins land in their place: the same order as sorting everything.
    list.AddJoined("Beta", "b@host");
    list.AddJoined("[x]", "x@host");
    list.AddJoined("aaron", "a@host");
    EXPECT_EQ(Displays(list), (std::vector<std::string>{".own", "@op", "%half", "+voice", "[x]", "_under", "aaron",
                                                        "Alpha", "Beta", "zed"}));
    EXPECT_EQ(list.FindNick("Beta")->Address, "b@host");
}

TEST(NickList, CaseFoldsLikeUpperCase)
{
    // "_" sorts after the letters once they are upper-cased.
    EXPECT_LT(CompareNickDisplay("aaB", "a_b"), 0);
    // Upper-cased, "abc" and "ABD" compare as "ABC" and "ABD", so "c" before "D" decides.
    EXPECT_LT(CompareNickDisplay("abc", "ABD"), 0);
    EXPECT_EQ(CompareNickDisplay("abc", "abc"), 0);
    // Names that differ only in case still do not compare equal.
    EXPECT_NE(CompareNickDisplay("abc", "ABC"), 0);
    EXPECT_LT(CompareNickDisplay("+z", "^a"), 0);
}

TEST(NickList, NamesWithOddWords)
{
    // Empty words, bare status characters, a word repeated in another case.
    TNickList list;
    // Bare status characters and empty words are dropped, and "@ b" yields a plain "b". Of "bob",
    // "Bob" and "@bob" only the first is kept, so "bob" stays plain. "~own" and "&adm" keep their
    // characters in the display but get status 0.
    Names(list, "  @  +a   @ b  +  bob Bob @bob . ~own &adm ");
    EXPECT_EQ(Displays(list), (std::vector<std::string>{"+a", "&adm", "~own", "b", "bob"}));
    EXPECT_EQ(list.FindNick("own")->Status, 0);
    EXPECT_EQ(list.FindNick("adm")->Display, "&adm");
    ExpectConsistent(list);

    TNickList empty;
    // An empty reply still ends the sequence and leaves an empty list.
    Names(empty, "");
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_FALSE(empty.NamesInProgress());
}

TEST(NickList, SecondNamesSequenceReplacesTheList)
{
    TNickList list;
    Names(list, "@me alice bob");
    list.AddJoined("carol", "c@h");
    // A NAMES reply after a finished one starts a new list: the joined "carol" and the absent
    // "bob" are dropped. The own nick comes back without "@", so the own op flag is cleared.
    list.AddNames("me dave");
    list.AddNames("alice");
    list.EndNames("me");
    EXPECT_EQ(Displays(list), (std::vector<std::string>{"alice", "dave", "me"}));
    EXPECT_FALSE(list.IsOnChannel("bob"));
    EXPECT_FALSE(list.IsOnChannel("carol"));
    EXPECT_FALSE(list.Own.IsOp);
}

TEST(NickList, JoinAndRemove)
{
    TNickList list;
    Names(list, "@op zed");
    // A join of a nick already listed in any case is refused, and so is an empty nick.
    EXPECT_FALSE(list.AddJoined("ZED", "z@h")); // listed, without regard to case
    EXPECT_FALSE(list.AddJoined("", "z@h"));
    EXPECT_TRUE(list.IsOnChannel("Op"));
    EXPECT_EQ(list.Count(), 2);

    EXPECT_FALSE(list.RemoveNick("nobody"));
    // Removal needs the exact case, unlike joins.
    EXPECT_FALSE(list.RemoveNick("Zed")); // letter case counts
    EXPECT_FALSE(list.RemoveNick(""));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.RemoveNick("op"));
    EXPECT_EQ(Displays(list), (std::vector<std::string>{"zed"}));
    EXPECT_FALSE(list.IsOnChannel("op"));
    // Once removed, the nick can no longer have its mode changed or be renamed.
    EXPECT_FALSE(list.SetNickMode("op", true, '@', "me"));
    EXPECT_FALSE(list.RenameNick("op", "op2"));

    // Changes while a NAMES sequence is still coming, before anything is sorted.
    TNickList busy;
    // Changes made before EndNames are kept and sorted together with the reply.
    busy.AddNames("zed @op bob");
    EXPECT_TRUE(busy.RemoveNick("op"));
    EXPECT_TRUE(busy.AddJoined("amy", "a@h"));
    EXPECT_TRUE(busy.SetNickMode("zed", true, '+', "me"));
    EXPECT_TRUE(busy.RenameNick("bob", "Bobby"));
    busy.EndNames("me");
    EXPECT_EQ(Displays(busy), (std::vector<std::string>{"+zed", "amy", "Bobby"}));
    ExpectConsistent(busy);
}

TEST(NickList, StatusChanges)
{
    struct TStep
    {
        bool Set;
        char Char;
        std::string Display;
        uint8_t Status;
        TColourSlot Slot;
    };
    struct TCase
    {
        const char* Name;
        // Each case starts from "bob" with the given prefix plus five others covering every
        // status, so moves past them are tested.
        const char* Names; // the entry under test is "bob"
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> cases = {
        {"voice then op, op taken: + in the plain colour", "bob",
         {{true, '+', "+bob", 1, clNickListVoice}, {true, '@', "@bob", 3, clNickListOps},
          {false, '@', "+bob", 0, clNickListFG}, {false, '+', "bob", 0, clNickListFG}}},
        {"voice then op, voice taken: keeps @", "+bob",
         {{true, '@', "@bob", 3, clNickListOps}, {false, '+', "@bob", 3, clNickListOps},
          {false, '@', "bob", 0, clNickListFG}}},
        {"op without voice", "@bob", {{false, '@', "bob", 0, clNickListFG}}},
        {"op given voice stays op", "@bob",
         {{true, '+', "@bob", 3, clNickListOps}, {false, '@', "+bob", 0, clNickListFG},
          {true, '+', "+bob", 1, clNickListVoice}}},
        {"half-op of an op taken", "bob",
         {{true, '@', "@bob", 3, clNickListOps}, {true, '%', "@bob", 3, clNickListOps},
          {false, '%', "@bob", 3, clNickListOps}, {false, '@', "bob", 0, clNickListFG}}},
        {"owner", "bob", {{true, '.', ".bob", 4, clNickListOwner}, {false, '.', "bob", 0, clNickListFG}}},
        {"half-op", "bob", {{true, '%', "%bob", 2, clNickListHalfOps}}},
        {"other letters", "~bob",
         {{true, 'x', "~bob", 0, clNickListFG}, {false, 'a', "bob", 0, clNickListFG}}},
        {"other letter taken from a voiced user", "+bob", {{false, 'a', "+bob", 0, clNickListFG}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNickList list;
    Names(list, std::string(c.Names) + " @amy +carl zoe _x .dan");
        for (const TStep& step : c.Steps) {
            SCOPED_TRACE(std::string(1, step.Set ? '+' : '-') + step.Char);
            // Every step reports success and must keep the list sorted and findable.
            EXPECT_TRUE(list.SetNickMode("bob", step.Set, step.Char, "me"));
            const TNickItem* bob = list.FindNick("bob");
            ASSERT_NE(bob, nullptr);
            EXPECT_EQ(bob->Display, step.Display);
            EXPECT_EQ(bob->Status, step.Status);
            EXPECT_EQ(bob->ColourSlot(), step.Slot);
            ExpectConsistent(list);
        }
    }
}

TEST(NickList, OwnStatus)
{
    TNickList list;
    QSignalSpy own(&list, &TNickList::OwnStatusChanged);
    list.AddNames("%me bob");
    list.EndNames("me");
    // "%me" makes the own status half-op, which enables the operator buttons, and the signal is
    // raised once.
    EXPECT_TRUE(list.Own.IsHalfop);
    EXPECT_TRUE(list.Own.OperatorButtons());
    EXPECT_EQ(own.count(), 1);

    EXPECT_TRUE(list.SetNickMode("me", true, '+', "me"));
    EXPECT_TRUE(list.Own.IsVoice);
    EXPECT_EQ(own.count(), 2);
    // Losing half-op while voiced leaves "+me" and turns the operator buttons off.
    EXPECT_TRUE(list.SetNickMode("me", false, '%', "me"));
    EXPECT_FALSE(list.Own.IsHalfop);
    EXPECT_FALSE(list.Own.OperatorButtons());
    EXPECT_EQ(list.FindNick("me")->Display, "+me");
    EXPECT_TRUE(list.SetNickMode("bob", true, '@', "me"));
    // A mode on another member does not raise the own signal, so the count stays at 3.
    EXPECT_EQ(own.count(), 3); // someone else's mode leaves ours alone
    // "Me" is not found, because lookups match the exact case.
    EXPECT_FALSE(list.SetNickMode("Me", true, '@', "me"));
    EXPECT_FALSE(list.Own.IsOp);

    list.SetNickMode("me", true, '.', "me");
    list.UpdateOwnStatus("me");
    // After an owner mode and a recomputation, only the fourth field of the own status is set.
    EXPECT_EQ(list.Own, (TOwnStatus{false, false, false, true}));
}

TEST(NickList, Rename)
{
    TNickList a;
    Names(a, "@zed amy");
    TNickList b;
    Names(b, "zed amy");
    for (TNickList* list : {&a, &b})
        EXPECT_TRUE(list->RenameNick("zed", "Abe"));
    EXPECT_EQ(Displays(a), (std::vector<std::string>{"@Abe", "amy"}));
    EXPECT_EQ(a.FindNick("Abe")->Status, 3);
    EXPECT_EQ(Displays(b), (std::vector<std::string>{"Abe", "amy"}));
    EXPECT_FALSE(a.IsOnChannel("zed"));

    // A change of case only.
    EXPECT_TRUE(b.RenameNick("amy", "AMY"));
    EXPECT_EQ(Displays(b), (std::vector<std::string>{"Abe", "AMY"}));
    // After a case-only rename, the old spelling is not found.
    EXPECT_EQ(b.FindNick("amy"), nullptr);
    EXPECT_TRUE(b.RemoveNick("AMY"));
    EXPECT_EQ(b.Count(), 1);

    // The server gives a nick that a stale entry still holds in another case.
    TNickList c;
    Names(c, "+Bob alice carl");
    // Renaming "alice" to "bob" replaces the stale "+Bob", and the entry keeps alice's status 0.
    EXPECT_TRUE(c.RenameNick("alice", "bob"));
    EXPECT_EQ(Displays(c), (std::vector<std::string>{"bob", "carl"}));
    EXPECT_EQ(c.FindNick("bob")->Status, 0);
    EXPECT_TRUE(c.RemoveNick("bob"));
    EXPECT_FALSE(c.IsOnChannel("bob"));
    // An empty new nick is refused.
    EXPECT_FALSE(c.RenameNick("carl", ""));
    ExpectConsistent(c);

    // "+" shown after losing op, in the plain colour; the new nick takes the voice status.
    TNickList d;
    Names(d, "+ann");
    d.SetNickMode("ann", true, '@', "me");
    d.SetNickMode("ann", false, '@', "me");
    EXPECT_EQ(d.FindNick("ann")->Status, 0);
    // The renamed entry regains the voice it remembered, "+anna" with status 1.
    d.RenameNick("ann", "anna");
    EXPECT_EQ(d.FindNick("anna")->Display, "+anna");
    EXPECT_EQ(d.FindNick("anna")->Status, 1);
}

TEST(NickList, LookupsForCommands)
{
    TNickList list;
    Names(list, "@zed +amy bob Bobby");
    // Rows are @zed, +amy, bob and Bobby. RowOfDisplay needs the exact display with its status
    // character.
    EXPECT_EQ(list.RowOfDisplay("+amy"), 1);
    EXPECT_EQ(list.RowOfDisplay("amy"), -1);
    EXPECT_EQ(list.RowOfDisplay("@amy"), -1);
    // SearchNick returns the first row whose nick starts with the text, ignoring case, so "BO"
    // finds "bob" before "Bobby".
    EXPECT_EQ(list.SearchNick("BO"), 2);
    EXPECT_EQ(list.SearchNick("am"), 1);
    EXPECT_EQ(list.SearchNick("x"), -1);
}

TEST(NickList, ColoursAreDecidedWhenPainting)
{
    std::vector<std::string> ignores = {"troll!*@*"};
    std::vector<std::string> notifies;
    TNickList list;
    list.IgnoreMatch = [&](std::string_view address) { return IsIgnored(address, ignores); };
    list.NotifyMatch = [&](std::string_view nick) { return IsNotify(nick, notifies); };
    list.AddNames("@pal");
    list.EndNames("me");
    // The ignore mark is set when the member joins, from its nick and address.
    list.AddJoined("troll", "t@bad.example");
    list.AddJoined("friend", "f@good.example");
    const TNickItem& troll = *list.FindNick("troll");
    const TNickItem& pal = *list.FindNick("pal");
    EXPECT_TRUE(troll.Ignored);
    EXPECT_FALSE(list.FindNick("friend")->Ignored);
    EXPECT_EQ(list.PaintColour(troll), ColourOf(clNickListIgnored));
    EXPECT_EQ(list.PaintColour(pal), ColourOf(clNickListOps));

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    ignores.clear();
    notifies = {"troll", "pal"};
    // One refresh raises a single dataChanged for all rows.
    list.RefreshColours();
    EXPECT_EQ(changed.count(), 1);
    // Paint colours ask the callbacks again, so a notify match now outranks the ignore that was
    // marked at join.
    EXPECT_EQ(list.PaintColour(troll), ColourOf(clNickListNotify)); // the marks made at join do not count
    EXPECT_EQ(list.PaintColour(pal), ColourOf(clNickListNotify));
    ignores = {"*!*@good.example"};
    // The paint colour role also asks the current callbacks, so the new ignore mask shows without
    // a refresh.
    EXPECT_EQ(list.data(list.index(list.RowOfNick("friend")), TNickList::PaintColourRole).toUInt(),
              ColourOf(clNickListIgnored));

    // With colouring off, every entry paints in the plain colour whatever its status or matches.
    list.Coloured = false;
    EXPECT_EQ(list.PaintColour(pal), ColourOf(clNickListFG));
    EXPECT_EQ(list.PaintColour(troll), ColourOf(clNickListFG));
}

TEST(NickList, ChangesAreRowSignalsNotResets)
{
    TNickList list;
    Names(list, "@op amy bob");
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&list, &QAbstractItemModel::layoutChanged);

    list.AddJoined("carl", "c@h");
    ASSERT_EQ(inserted.count(), 1);
    // The first row of the insert is 3: "carl" goes after "amy" and "bob".
    EXPECT_EQ(inserted.last().at(1).toInt(), 3);
    list.SetNickMode("bob", true, '@', "me"); // row 2 -> row 0
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 2);
    // A move reports its source row and its destination row; "@bob" goes from row 2 to row 0.
    EXPECT_EQ(moved.last().at(4).toInt(), 0);
    list.RenameNick("amy", "zoe"); // row 2 -> row 3
    EXPECT_EQ(moved.count(), 2);
    list.RemoveNick("op");
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // No change may fall back to a reset or a layout change, which would lose the view's selection
    // and scroll position.
    EXPECT_EQ(Displays(list), (std::vector<std::string>{"@bob", "carl", "zoe"}));
}

TEST(NickList, SelectionAndFocusFollowTheEntries)
{
    TNickList list;
    Names(list, "@op amy bob carl dave");
    QItemSelectionModel* selection = list.SelectionModel();
    selection->select(list.index(list.RowOfNick("bob")), QItemSelectionModel::Select);
    selection->select(list.index(list.RowOfNick("amy")), QItemSelectionModel::Select);
    selection->setCurrentIndex(list.index(list.RowOfNick("dave")), QItemSelectionModel::Select);
    // The text lists the selected nicks in row order, including the current row.
    EXPECT_EQ(list.SelectedNickText(), "amy bob dave");

    list.AddJoined("alan", "a@h");
    list.AddJoined("zack", "z@h");
    list.SetNickMode("dave", true, '+', "me"); // moves above the others
    list.RenameNick("amy", "xena");            // moves to the end
    list.RemoveNick("carl");
    EXPECT_EQ(Displays(list), (std::vector<std::string>{"@op", "+dave", "alan", "bob", "xena", "zack"}));
    // After the moves the same entries stay selected, listed in their new row order; the removed
    // "carl" is not among them.
    EXPECT_EQ(list.SelectedNickText(), "dave bob xena");
    EXPECT_EQ(list.Entry(list.CurrentRow()).Nick, "dave");

    // A NAMES sequence sorted at its end keeps them too.
    TNickList names;
    names.AddNames("zed bob @op");
    names.SelectionModel()->setCurrentIndex(names.index(0), QItemSelectionModel::Select); // zed
    names.SelectionModel()->select(names.index(1), QItemSelectionModel::Select);          // bob
    // Selections made on unsorted rows follow the entries when EndNames sorts them.
    names.EndNames("me");
    EXPECT_EQ(Displays(names), (std::vector<std::string>{"@op", "bob", "zed"}));
    EXPECT_EQ(names.SelectedNickText(), "bob zed");
    EXPECT_EQ(names.Entry(names.CurrentRow()).Nick, "zed");

    // SelectNick replaces the selection with one entry, needs the exact case, and on failure
    // leaves the selection as it was.
    EXPECT_TRUE(list.SelectNick("alan"));
    EXPECT_EQ(list.SelectedNicks(), (std::vector<std::string>{"alan"}));
    EXPECT_FALSE(list.SelectNick("Alan"));
    EXPECT_EQ(list.SelectedNickText(), "alan");
    list.RemoveNick("alan");
    // Removing the only selected entry leaves nothing selected.
    EXPECT_EQ(list.SelectedNickText(), "");
}

// Random joins, parts, renames and modes keep the order and the lookups right.
TEST(NickList, RandomTrafficKeepsOrder)
{
    // A fixed seed makes every run apply the same 3000 changes.
    std::mt19937 rng(7);
    const char* const starts = "abcXYZ_[^`{0";
    auto randomNick = [&] {
        // Nicks start with one of the 12 characters of starts, then carry 1 to 3 letters from a to
        // d in either case, so collisions and case-only differences happen often.
        std::string nick(1, starts[rng() % 12]);
        for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i)
            nick += char((rng() % 2 ? 'a' : 'A') + rng() % 4);
        return nick;
    };
    TNickList list;
    list.AddNames("@x1 +x2 %x3 .x4 y5 _y6");
    list.EndNames("me");
    for (int step = 0; step < 3000; ++step) {
        // Half of the time, when the list is not empty, an existing nick is used, so removals,
        // renames and modes hit real entries.
        const std::string nick = list.Count() && rng() % 2 ? list.Entry(int(rng() % list.Count())).Nick : randomNick();
        switch (rng() % 5) {
        case 0: list.AddJoined(nick, "u@h"); break;
        case 1: list.RemoveNick(nick); break;
        case 2: list.RenameNick(nick, randomNick()); break;
        // Remainders 3 and 4 both set or take away one of the mode characters, so modes make up
        // two fifths of the steps.
        default: list.SetNickMode(nick, rng() % 2, "+%@.v"[rng() % 5], "me"); break;
        }
        // The step number is printed so a failure can be replayed.
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(list)) << "step " << step;
    }
}
