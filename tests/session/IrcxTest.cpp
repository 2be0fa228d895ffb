/*
 * Checks IRCX support: the ISIRCX probe followed by a single IRCX per connection, where WHISPER,
 * KNOCK, PROP and IRCX replies are shown, PROP lines that set a channel's key and topic quietly,
 * the LISTX channel list and the property window. Each test drives a TSessionHarness with server
 * lines and reads back sent lines, shown text, the channel form and the list windows. CountSent
 * counts exact matches among the sent lines, which lets a test prove that IRCX went out only once.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ChannelList.h"
#include "session/ListWindows.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"

#include <gtest/gtest.h>

namespace {

size_t CountSent(const TSessionHarness& h, const std::string& line)
{
    return size_t(std::count(h.Sent.begin(), h.Sent.end(), line));
}

} // namespace

TEST(Ircx, EachConnectionSwitchesItsIrcxServerOnce)
{
    TSessionHarness one, two;
    for (TSessionHarness* h : {&one, &two}) {
        h->LogIn();
        EXPECT_TRUE(h->ExpectSent("ISIRCX"));
        // The 800 reply to ISIRCX turns IRCXMode on and makes the session send IRCX.
        h->Recv(":irc.test 800 me 1 0 ANON 512 *");
        EXPECT_TRUE(h->Server->IRCXMode);
        // The server answers IRCX with 800 again: no second IRCX.
        h->Recv(":irc.test 800 me 1 0 ANON 512 *");
        EXPECT_EQ(CountSent(*h, "IRCX"), 1u);
        EXPECT_TRUE(h->ExpectShown("", 16, clIRCX, "1 0 ANON 512 *"));
        // In IRCX mode, the list button requests LISTX.
        h->Server->ListButtonClick();
        EXPECT_TRUE(h->ExpectSent("LISTX"));
    }
    // A new connection of the same window switches again.
    one.Server->FSock->Disconnect();
    one.Sent.clear();
    one.LogIn();
    EXPECT_FALSE(one.Server->IRCXMode);
    one.Recv(":irc.test 800 me 1 0 ANON 512 *");
    EXPECT_EQ(CountSent(one, "IRCX"), 1u);
}

TEST(Ircx, CommandLinesAreShownWhereTheyBelong)
{
    // Each case gives the server line, then the expected window ("" is the server window), number,
    // colour and text. A line about #chan lands in its window; the same line for #none, which has
    // no window, goes to the server window with the channel named in the text.
    const std::vector<TSessionHarness::TShownCase> cases = {
        {":zed!jq@pc7 WHISPER #chan me :hi", "#chan", 0, clIRCX, "<zed [me]> hi"},
        {":zed!jq@pc7 WHISPER #none me :hi", "", 16, clIRCX, "WHISPER (zed) [#none] hi"},
        {":zed!jq@pc7 KNOCK #chan :let me in", "#chan", 16, clIRCX, "Knock from zed!jq@pc7 (let me in)"},
        {":zed!jq@pc7 KNOCK #none :let me in", "", 16, clIRCX, "Knock from zed!jq@pc7 for #none (let me in)"},
        {":zed!jq@pc7 PROP #chan ONJOIN :Welcome!", "#chan", 16, clIRCX, "PROP ONJOIN :Welcome!"},
        {":zed!jq@pc7 PROP #none ONJOIN :Welcome!", "", 16, clIRCX, "PROP #none ONJOIN :Welcome!"},
        {":irc.test 801 me #chan :Access entry added", "", 16, clIRCX, "#chan :Access entry added"},
        {":irc.test 913 me #chan :No access", "", 13, clError, "#chan No access"},
    };
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.ExpectEachShown(cases);
}

TEST(Ircx, PropertyLinesSetTheTopicAndKeyQuietly)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#chan"));
    ASSERT_NE(chan, nullptr);
    // Cleared so the final check proves the PROP lines showed nothing.
    h.ClearShown("#chan");
    h.Recv(":zed!jq@pc7 PROP #chan MEMBERKEY :sesame");
    EXPECT_EQ(chan->Key, "sesame");
    // The \x02 bold code is stripped from the stored topic.
    h.Recv(":zed!jq@pc7 PROP #chan TOPIC :\x02" "All about cats");
    EXPECT_EQ(chan->Topic, "All about cats");
    EXPECT_NE(chan->Caption().find(": All about cats"), std::string::npos);
    EXPECT_TRUE(h.ShownTexts("#chan").empty());
}

TEST(Ircx, ListxFillsTheChannelListWithoutFilter)
{
    // MemLow=100 would exclude both channels, which have 5 and 7 members, yet both rows appear, so
    // LISTX results bypass the member filter.
    TSessionHarness h("[Filters]\nMemLow=100\n");
    h.LogIn();
    // IRCXMode is set directly, so the list button sends LISTX without an 800 reply.
    h.Server->IRCXMode = true;
    h.Server->ListButtonClick();
    h.Recv(":irc.test 811 me :Start of ListX");
    h.Recv(":irc.test 812 me #a +nt 5 50 :hello");
    // The row named * is left out, which leaves two rows.
    h.Recv(":irc.test 812 me * +s 3 0 :secret");
    h.Recv(":irc.test 812 me #b +m 7 0 :\x03" "4red");
    // This text is appended to the previous row's modes, giving "+m 0 key"; #a had no such line,
    // so its modes end in a bare space.
    h.Recv(":irc.test 813 me :key");
    h.Recv(":irc.test 817 me :End of ListX");
    EXPECT_TRUE(h.ExpectShown("", 16, clIRCX, "End of ListX"));
    EXPECT_TRUE(h.Server->ListEnabled);
    const auto& rows = h.Server->ChannelList->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Channel, "#a");
    EXPECT_EQ(rows[0].Members, "5");
    EXPECT_EQ(rows[0].Modes, "+nt 50 ");
    EXPECT_EQ(rows[0].Topic, "hello");
    EXPECT_EQ(rows[1].Modes, "+m 0 key");
    // The \x03 colour code and its number are stripped from the topic.
    EXPECT_EQ(rows[1].Topic, "red");
}

TEST(Ircx, PropertyListFillsThePropertyWindow)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    // With the view attached, the property list fills the window and requests a modal display
    // once, when the list ends.
    PropertyWindow().SetViewAttached(true);
    int modal = 0;
    QObject::connect(&PropertyWindow(), &TListWindow::ModalRequested, h.Server, [&] { ++modal; });
    h.Recv(":irc.test 818 me #chan OWNERKEY :secret");
    h.Recv(":irc.test 818 me #chan ONJOIN :Welcome");
    h.Recv(":irc.test 819 me #chan :End of properties");
    EXPECT_EQ(modal, 1);
    EXPECT_EQ(PropertyWindow().Server(), h.Server);
    EXPECT_EQ(PropertyWindow().Channel(), "#chan");
    EXPECT_EQ(PropertyWindow().Rows(),
              (std::vector<std::vector<std::string>>{{"OWNERKEY", "secret"}, {"ONJOIN", "Welcome"}}));
    EXPECT_TRUE(h.ExpectShown("#chan", 16, clIRCX, "PROP :End of properties"));
    // The next list replaces the rows.
    h.Recv(":irc.test 818 me #chan TOPIC :cats");
    EXPECT_EQ(PropertyWindow().Rows(), (std::vector<std::vector<std::string>>{{"TOPIC", "cats"}}));
    PropertyWindow().SetViewAttached(false);
    // Without a window each property is shown as text.
    h.Recv(":irc.test 818 me #chan LAG :0");
    EXPECT_TRUE(h.ExpectShown("#chan", 16, clIRCX, "PROP #chan LAG 0"));
}
