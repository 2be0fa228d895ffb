/*
 * Tests channel listing. TChannelList keeps the rows from LIST replies and handles filtering,
 * sorting, batching to views and a row limit. TChannelListFilter is the window's search view over
 * those rows. TServerForm drives the listing and adds save, load and menu actions. The session
 * harness feeds raw server lines through Recv and records the lines the client sends.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ChannelList.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TRows = std::vector<std::vector<std::string>>;

TRows RowsOf(const TChannelList& list)
{
    TRows rows;
    for (const TChannelList::TRow& r : list.Rows())
        rows.push_back({r.Channel, r.Members, r.Modes, r.Topic});
    return rows;
}

std::vector<std::string> Channels(const TChannelList& list)
{
    std::vector<std::string> names;
    for (const TChannelList::TRow& r : list.Rows())
        names.push_back(r.Channel);
    return names;
}

} // namespace

TEST(ChannelList, ListingFillsRowsThroughTheFilterAndSortsAtItsEnd)
{
    // The profile's filter keeps channels with at least 3 members whose names match "#*".
    TSessionHarness h("[Filters]\nMemLow=3\nChannel=#*\n");
    h.LogIn();
    QSignalSpy progress(h.Main.get(), &TMainForm::ProgressChanged);
    // The channel count from 254 (7) becomes the progress maximum once the listing starts.
    h.Recv(":irc.test 254 me 7 :channels formed");
    h.Server->ListButtonClick();
    EXPECT_TRUE(h.ExpectSent("LIST"));
    EXPECT_FALSE(h.Server->ListEnabled);
    h.Recv(":irc.test 321 me Channel :Users Name");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Listing channels"));
    ASSERT_FALSE(progress.isEmpty());
    // Progress is reported as a (position, maximum) pair.
    EXPECT_EQ(progress.last(), (QList<QVariant>{0, 7}));
    // The filter is the one of the listing's start.
    h.Server->ChannelFilter.MemLow = 100;
    // #b has exactly 3 members and passes, because the lower bound is inclusive.
    h.Recv(":irc.test 322 me #b 3 :hello");
    // A leading "[+nt]" becomes the modes. Bold and colour codes, including the colour number, are
    // stripped, which leaves the topic "Welcome all".
    h.Recv(":irc.test 322 me #a 12 :[+nt] \x02Welcome\x02 \x03" "4all");
    // Dropped: #few is below 3 members, &local fails "#*", "*" fails the mask, and #bad has no
    // member count.
    h.Recv(":irc.test 322 me #few 2 :left out");
    h.Recv(":irc.test 322 me &local 40 :not a # channel");
    h.Recv(":irc.test 322 me * 4 :");
    h.Recv(":irc.test 322 me #bad many :no number");
    // A topic that is only modes leaves an empty topic.
    h.Recv(":irc.test 322 me #modes 5 :[+s]");
    EXPECT_FALSE(h.Server->ListIdle);
    h.Recv(":irc.test 323 me :End of LIST");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "3 channels listed"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "End of list"));
    EXPECT_TRUE(h.Server->ListIdle);
    EXPECT_TRUE(h.Server->ListEnabled);
    EXPECT_EQ(progress.last(), (QList<QVariant>{0, 0}));
    // At the end of the listing the rows are sorted by channel name, so #a comes before #b.
    EXPECT_EQ(RowsOf(*h.Server->ChannelList), (TRows{{"#a", "12", "[+nt]", "Welcome all"},
                                                      {"#b", "3", "", "hello"},
                                                      {"#modes", "5", "[+s]", ""}}));
    // The view has every row once the listing has ended.
    EXPECT_EQ(h.Server->ChannelList->rowCount(), 3);
}

TEST(ChannelList, AListingBrokenOffByAnErrorOrADisconnectionLeavesNothingBusy)
{
    // Both an error reply and a lost connection must end the listing.
    for (const char* end : {":irc.test 481 me :Permission Denied", "disconnect"}) {
        TSessionHarness h;
        h.LogIn();
        QSignalSpy progress(h.Main.get(), &TMainForm::ProgressChanged);
        QSignalSpy busy(h.Server, &TServerForm::ListingChanged);
        h.Server->ListButtonClick();
        h.Recv(":irc.test 321 me Channel :Users Name");
        h.Recv(":irc.test 322 me #b 3 :hello");
        ASSERT_FALSE(h.Server->ListIdle);
        if (std::string(end) == "disconnect")
            h.Server->FSockDisConnect();
        else
            h.Recv(end);
        EXPECT_TRUE(h.Server->ListIdle) << end;
        EXPECT_TRUE(h.Server->ListEnabled) << end;
        EXPECT_EQ(progress.last(), (QList<QVariant>{0, 0})) << end;
        // The last ListingChanged signal reports false, so nothing waits on a listing that will
        // never finish.
        EXPECT_EQ(busy.last(), (QList<QVariant>{false})) << end;
    }
}

TEST(ChannelList, FilterRules)
{
    struct TCase
    {
        TChannelFilter Filter;
        const char* Channel;
        const char* Topic;
        int Members;
        bool Passes;
    } cases[] = {
        {{"", "", 10, 0}, "#a", "", 9, false},
        {{"", "", 10, 0}, "#a", "", 10, true},
        {{"", "", 0, 10}, "#a", "", 11, false},
        {{"**", "", 0, 0}, "#a", "", 1, true},
        {{"#lin*", "", 0, 0}, "#Linux", "", 1, true},
        {{"#lin*", "", 0, 0}, "#chat", "", 1, false},
        {{"", "*music*", 0, 0}, "#a", "All MUSIC here", 1, true},
        {{"", "*music*", 0, 0}, "#a", "talk", 1, false},
        {{"", "**", 0, 0}, "#a", "", 1, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Filter.Passes(c.Channel, c.Topic, c.Members), c.Passes)
            << c.Filter.Channel << " " << c.Filter.Topic << " " << c.Channel;
}

TEST(ChannelList, SearchRulesOfTheWindow)
{
    TChannelList list;
    const std::tuple<const char*, int, const char*> rows[] = {
        {"#Linux", 120, "Help with the kernel"},
        {"#linux-de", 8, "Hilfe auf Deutsch"},
        {"#music", 40, "All LINUX sound servers"},
        {"#caf\xC3\xA9", 3, "Caf\xC3\xA9 cr\xC3\xA8me talk"},
        {"#legacy", 5, "caf\xE9 in a legacy code page"},
        {"#quiet", 0, ""},
    };
    for (const auto& [channel, members, topic] : rows)
        list.AddRow({channel, std::to_string(members), "", topic, members});
    // Flush hands the rows to views at once instead of waiting for the next batch.
    list.Flush();
    TChannelListFilter shown(&list);
    struct TCase
    {
        TChannelListSearch Search;
        std::vector<std::string> Channels;
    } cases[] = {
        {{}, {"#Linux", "#linux-de", "#music", "#caf\xC3\xA9", "#legacy", "#quiet"}},
        // Part of a name or a topic, without regard to case.
        {{"LINUX", true, true}, {"#Linux", "#linux-de", "#music"}},
        {{"linux", true, false}, {"#Linux", "#linux-de"}},
        {{"linux", false, true}, {"#music"}},
        // Nowhere to look: the text does not narrow anything.
        {{"linux", false, false}, {"#Linux", "#linux-de", "#music", "#caf\xC3\xA9", "#legacy", "#quiet"}},
        // A mask matches the whole text.
        {{"#lin*", true, true}, {"#Linux", "#linux-de"}},
        {{"*x", true, false}, {"#Linux"}},
        {{"h?lfe*", false, true}, {"#linux-de"}},
        // Beyond ASCII, as shown: UTF-8 and a legacy code page alike, case folded.
        {{"CAF\xC3\x89", true, true}, {"#caf\xC3\xA9", "#legacy"}},
        {{"cr\xC3\xA8me", false, true}, {"#caf\xC3\xA9"}},
        // Member range, each bound only above 0, inclusive.
        {{"", true, true, 8, 0}, {"#Linux", "#linux-de", "#music"}},
        {{"", true, true, 0, 8}, {"#linux-de", "#caf\xC3\xA9", "#legacy", "#quiet"}},
        {{"", true, true, 5, 40}, {"#linux-de", "#music", "#legacy"}},
        {{"linux", true, true, 10, 100}, {"#music"}},
    };
    // Each SetSearch replaces the previous search, and results keep the list's order.
    for (const TCase& c : cases) {
        shown.SetSearch(c.Search);
        std::vector<std::string> channels;
        for (int row = 0; row < shown.rowCount(); ++row)
            channels.push_back(list.Rows()[size_t(shown.ListRow(row))].Channel);
        EXPECT_EQ(channels, c.Channels) << c.Search.Text << " " << c.Search.MinMembers << "-" << c.Search.MaxMembers;
    }
}

TEST(ChannelList, TheSearchFollowsNewRowsSortingAndClearing)
{
    TChannelList list;
    TChannelListFilter shown(&list);
    // Text "chat" with at least 10 members keeps #chat10 through #chat39, 30 rows. #other has 99
    // members but does not contain "chat".
    shown.SetSearch({"chat", true, true, 10, 0});
    for (int i = 0; i < 40; ++i)
        list.AddListReply("#chat" + std::to_string(i) + " " + std::to_string(i) + " :t", {});
    list.AddListReply("#other 99 :t", {});
    // Rows arrive in batches; the shown ones follow.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.rowCount() == 30; }, 10000));
    // Sorting by members in descending order puts #chat39 first and #chat10 last, as the checks
    // below expect.
    list.Sort(TChannelList::colMembers, true);
    ASSERT_EQ(shown.rowCount(), 30);
    EXPECT_EQ(list.Rows()[size_t(shown.ListRow(0))].Channel, "#chat39");
    EXPECT_EQ(shown.index(29, 0).data().toString(), "#chat10");
    // A view row past the end maps to -1.
    EXPECT_EQ(shown.ListRow(30), -1);
    // The window's search never changes what the listing keeps.
    EXPECT_EQ(list.Rows().size(), 41u);
    list.Clear();
    EXPECT_EQ(shown.rowCount(), 0);
}

TEST(ChannelList, ListRepliesWithoutAStartUseTheFilterOfTheMoment)
{
    TSessionHarness h;
    h.LogIn();
    // No 321 came first, so each 322 is filtered with ChannelFilter as it is at that moment, and
    // MemHigh 5 drops #big.
    h.Server->ChannelFilter.MemHigh = 5;
    h.Recv(":irc.test 322 me #big 50 :x");
    h.Recv(":irc.test 322 me #small 2 :y");
    h.Recv(":irc.test 323 me :End of LIST");
    EXPECT_EQ(Channels(*h.Server->ChannelList), std::vector<std::string>{"#small"});
}

TEST(ChannelList, SortingRules)
{
    TChannelList list;
    for (auto [channel, members, modes] : {std::tuple{"#b", "10", "[+nt]"}, std::tuple{"#A", "9", "[+S]"},
                                           std::tuple{"#c", "100", "[+m]"}})
        list.AddRow({channel, members, modes, "", std::stoi(members)});
    // The first click on a column sorts ascending, a second click on it flips to descending, and a
    // click on another column sorts ascending again. Members compare as numbers: 9 < 10 < 100.
    list.HeaderClick(TChannelList::colMembers);
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#A", "#b", "#c"}));
    list.HeaderClick(TChannelList::colMembers);
    EXPECT_TRUE(list.Descending());
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#c", "#b", "#A"}));
    list.HeaderClick(TChannelList::colMode);
    EXPECT_FALSE(list.Descending());
    // Mode text compares without regard to case; a plain byte order would put [+S] first.
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#c", "#b", "#A"})); // [+m] [+nt] [+S]
    list.HeaderClick(TChannelList::colChannel);
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#A", "#b", "#c"}));
}

TEST(ChannelList, SortingKeepsTheSelectedChannel)
{
    TChannelList list;
    for (int i = 0; i < 5; ++i)
        list.AddRow({"#c" + std::to_string(i), std::to_string(10 - i), "", "", 10 - i});
    list.Flush();
    // The persistent index follows #c1 through the sort. In ascending order the counts 6 to 10
    // give #c4, #c3, #c2, #c1, #c0, so #c1 moves from row 1 to row 3.
    const QPersistentModelIndex selected = list.index(1, 0);
    list.Sort(TChannelList::colMembers, false);
    EXPECT_EQ(selected.row(), 3);
    EXPECT_EQ(selected.data().toString(), "#c1");
}

TEST(ChannelList, RowsReachViewsInBatchesAndTheListIsBounded)
{
    TChannelList list;
    // Replies beyond MaxRows are counted in Dropped, not kept.
    list.MaxRows = 1000;
    for (int i = 0; i < 1500; ++i)
        list.AddListReply("#c" + std::to_string(i) + " 1 :t", {});
    EXPECT_EQ(list.Rows().size(), 1000u);
    EXPECT_EQ(list.Dropped(), 500u);
    EXPECT_EQ(list.rowCount(), 0); // not yet told
    // New rows reach views in a batch delivered by the event loop, so rowCount catches up only
    // during the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.rowCount() == 1000; }, 10000));
    list.Clear();
    EXPECT_EQ(list.rowCount(), 0);
    // Clear resets both the rows and the dropped count.
    EXPECT_EQ(list.Dropped(), 0u);
}

TEST(ChannelList, SavingAndLoadingReproduceTheRows)
{
    TSessionHarness h;
    h.LogIn();
    TScriptedDialogs dialogs;
    TChannelList& list = *h.Server->ChannelList;
    list.AddRow({"#a", "12", "[+nt]", "Welcome\tall", 12});
    list.AddRow({"#b", "3", "", "hello", 3});
    const std::string file = h.Home.File("saved-List.txt");
    // Scripted file names are used one per save or load, in queue order.
    dialogs.FileNames.push_back(file);
    h.Server->SaveChannelList();
    const TRows saved = RowsOf(list);
    list.Clear();
    dialogs.FileNames.push_back(file);
    h.Server->LoadChannelList();
    // The row with a TAB inside its topic comes back equal, and the member count is restored as
    // the number 12.
    EXPECT_EQ(RowsOf(list), saved);
    EXPECT_EQ(list.Rows()[0].Count, 12);

    // A line without a TAB is a channel alone; a file that cannot be read says so.
    h.Home.Write("short.txt", "#only\r\n\r\n#two\t5\r\n");
    dialogs.FileNames.push_back(h.Home.File("short.txt"));
    h.Server->LoadChannelList();
    // The empty line is skipped, and "#two\t5" gives members "5" with no modes or topic.
    EXPECT_EQ(RowsOf(list), (TRows{{"#only", "", "", ""}, {"#two", "5", "", ""}}));
    dialogs.FileNames.push_back(h.Home.File("missing.txt"));
    h.Server->LoadChannelList();
    // A failed load keeps the rows loaded earlier.
    EXPECT_EQ(list.Rows().size(), 2u);
    EXPECT_FALSE(h.ShownTexts().empty());
    EXPECT_EQ(h.ShownTexts()[h.ShownTexts().size() - 2].rfind("Could not load the channel list", 0), 0u);
}

TEST(ChannelList, MenuActionsActOnTheRow)
{
    TSessionHarness h;
    h.LogIn();
    TScriptedPlatform platform;
    TChannelList& list = *h.Server->ChannelList;
    list.AddRow({"#a", "12", "", "see https://a.example/one and www.b.example/two", 12});
    h.Sent.clear();
    h.Server->ChannelListAction(0, TServerForm::claUsers);
    h.Server->ChannelListAction(0, TServerForm::claMode);
    h.Server->ChannelListAction(0, TServerForm::claTopic);
    // Users, modes and topic send their commands directly.
    EXPECT_EQ(h.Sent, (std::vector<std::string>{"WHO #a", "MODE #a", "TOPIC #a"}));
    h.Server->ChannelListAction(0, TServerForm::claJoin);
    // The join is sent later, hence the wait instead of an immediate check.
    EXPECT_TRUE(h.WaitSent("join #a"));
    h.Server->ChannelListAction(0, TServerForm::claShowLink);
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "www.b.example/two"));
    h.Server->ChannelListAction(0, TServerForm::claVisitLink);
    // Visiting passes that same link to the platform to open.
    EXPECT_EQ(platform.Opened, std::vector<std::string>{"www.b.example/two"});
    // No row: nothing happens.
    h.Sent.clear();
    h.Server->ChannelListAction(5, TServerForm::claJoin);
    // Row 5 does not exist, and -1 is no row, so neither sends anything.
    h.Server->ChannelListAction(-1, TServerForm::claUsers);
    EXPECT_TRUE(h.Sent.empty());

    // Reload asks with LIST also in IRCX mode, where the button asks with LISTX.
    h.Server->IRCXMode = true;
    h.Server->ListButtonClick();
    EXPECT_TRUE(h.ExpectSent("LISTX"));
    h.Server->ChannelListAction(-1, TServerForm::claReload);
    EXPECT_TRUE(h.ExpectSent("LIST"));
    // Reload clears the kept rows before asking again.
    EXPECT_TRUE(list.Rows().empty());
}
