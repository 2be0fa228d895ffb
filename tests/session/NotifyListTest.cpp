/*
 * Tests the notify list when it is polled with ISON. IsonLines splits the list into lines. A
 * TSessionHarness logged in with a two-nick profile is fed 303 replies, and each test checks the
 * text shown, the ON NOTIFY and ON NOTIFYOFF events, the Online flags in NotifyList and the main
 * window's notify tree. Further tests cover a poll split over two lines, a typed /ison, a halted
 * numeric, a disconnect, the UseActiveWin option and an empty list. TEvents collects events
 * through the server window's EventHook.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const char* const kProfile = "[Notify]\nEnabled=1\nCount=2\n1=zed\n2=ann\n";

// Records the notify events a server window fires.
struct TEvents
{
    std::vector<std::string> Fired;
    void Attach(TServerForm* server)
    {
        // The hook returns true, so no event is halted. It records only events starting with "ON
        // NOTIFY", with the nick appended.
        server->EventHook = [this](const std::string& event, const std::string&, const std::string&,
                                   const std::string&, const std::string& nick) {
            if (event.rfind("ON NOTIFY", 0) == 0)
                Fired.push_back(event + " " + nick);
            return true;
        };
    }
};

// Counts exact matches among the lines shown in window. The empty name is the same window the
// ExpectShown calls with "" check.
size_t CountShown(const TSessionHarness& h, const std::string& text, const std::string& window = "")
{
    size_t n = 0;
    for (const std::string& s : h.ShownTexts(window))
        n += s == text;
    return n;
}

} // namespace

TEST(NotifyList, LongListsAreAskedInLinesOfAtMost500Characters)
{
    // 501 characters joined: two lines, the first ending with a space.
    std::vector<std::string> nicks(50, std::string(9, 'n'));
    nicks.back() = std::string(11, 'x');
    std::string joined;
    for (const auto& n : nicks)
        joined += (joined.empty() ? "" : " ") + n;
    ASSERT_EQ(joined.size(), 501u);
    const std::vector<std::string> lines = TNotifyList::IsonLines(nicks);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].back(), ' ');
    // substr(5) strips "ISON ". The first line keeps its trailing space, so the pieces join back
    // to the original text.
    EXPECT_EQ(lines[0].substr(5) + lines[1].substr(5), joined);

    // A single nick too long for a line still ends.
    const std::vector<std::string> huge = TNotifyList::IsonLines({std::string(1200, 'z')});
    ASSERT_EQ(huge.size(), 3u);
    for (const std::string& line : huge)
        EXPECT_LE(line.size(), 505u);
    EXPECT_TRUE(TNotifyList::IsonLines({}).empty());
}

TEST(NotifyList, ArrivalsAndDeparturesAreReportedOnce)
{
    TSessionHarness h(kProfile);
    TEvents events;
    events.Attach(h.Server);
    h.LogIn();
    // After login both nicks go out in one ISON line and polling is on.
    ASSERT_TRUE(h.WaitSent("ISON zed ann"));
    EXPECT_TRUE(h.Server->Notify->Polling());

    // The first poll with nobody online says so, once.
    h.Recv(":irc.test 303 me :");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "No one on your notify list is on IRC"));
    h.Recv(":irc.test 303 me :");
    EXPECT_EQ(CountShown(h, "No one on your notify list is on IRC"), 1u);

    // Reply casing wins; nicks nobody asked about are not reported.
    h.Recv(":irc.test 303 me :Zed stranger");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "Zed is on IRC"));
    EXPECT_EQ(CountShown(h, "stranger is on IRC"), 0u);
    // A lowercase repeat of a nick already online fires nothing more.
    h.Recv(":irc.test 303 me :zed");
    EXPECT_EQ(events.Fired, std::vector<std::string>{"ON NOTIFY Zed"});
    EXPECT_TRUE(h.Server->NotifyList[0].Online);
    EXPECT_FALSE(h.Server->NotifyList[1].Online);
    // The main window's notify tree shows who is online.
    TTreeNode* server = h.Main->NotifyTree().Children.back().get();
    ASSERT_NE(server->FindChild("Online"), nullptr);
    ASSERT_EQ(server->FindChild("Online")->Children.size(), 1u);
    EXPECT_EQ(server->FindChild("Online")->Children[0]->Text, "zed");

    h.Recv(":irc.test 303 me :");
    // The departure uses the casing from the arrival. The nobody-online message is not repeated,
    // because it was already shown once.
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "Zed has left IRC"));
    EXPECT_EQ(events.Fired, (std::vector<std::string>{"ON NOTIFY Zed", "ON NOTIFYOFF Zed"}));
    EXPECT_EQ(CountShown(h, "No one on your notify list is on IRC"), 1u);
}

TEST(NotifyList, APollOfTwoLinesComparesOnlyWhenBothRepliesAreIn)
{
    // 60 nicks of 11 or 12 characters plus spaces come to 770 characters, so the poll needs two
    // ISON lines.
    std::string profile = "[Notify]\nEnabled=1\nCount=60\n";
    for (int i = 1; i <= 60; ++i)
        profile += std::to_string(i) + "=nick" + std::string(6, char('a' + i % 26)) + std::to_string(i) + "\n";
    TSessionHarness h(profile);
    h.LogIn();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::count_if(h.Sent.begin(), h.Sent.end(), [](const std::string& s) { return s.rfind("ISON ", 0) == 0; }) == 2;
    }, 15000));
    const std::string first = h.Server->NotifyList.front().Nick;
    const std::string last = h.Server->NotifyList.back().Nick;
    h.Recv(":irc.test 303 me :" + first);
    // After the first line's reply nothing is reported. Once the second reply arrives, the
    // comparison reports the nicks from both.
    EXPECT_EQ(CountShown(h, first + " is on IRC"), 0u);
    h.Recv(":irc.test 303 me :" + last);
    EXPECT_EQ(CountShown(h, first + " is on IRC"), 1u);
    EXPECT_EQ(CountShown(h, last + " is on IRC"), 1u);
}

TEST(NotifyList, ManualIsonIsAnsweredWithoutChangingWhoIsOnline)
{
    TSessionHarness h(kProfile);
    h.LogIn();
    h.Recv(":irc.test 303 me :");
    h.Server->TypeLine("/ison zed");
    // A typed /ison is answered outside the poll: its reply is shown, Online() stays empty, and
    // PendingManual drops back to 0 once the reply is taken. The trailing space in the reply is
    // tolerated.
    EXPECT_TRUE(h.ExpectSent("ISON zed"));
    h.Recv(":irc.test 303 me :zed ");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "zed is on IRC"));
    EXPECT_TRUE(h.Server->Notify->Online().empty());
    EXPECT_EQ(h.Server->Notify->PendingManual, 0);
    // The next poll reports zed as arriving, as it was never seen by a poll.
    h.Server->Notify->Restart();
    h.Recv(":irc.test 303 me :zed");
    EXPECT_EQ(CountShown(h, "zed is on IRC"), 2u);
}

TEST(NotifyList, HaltedNumericKeepsTheReplyFromTheNotifyList)
{
    TSessionHarness h(kProfile);
    // Returning false for ON NUMERIC halts the 303 before it reaches the notify list.
    h.Server->EventHook = [](const std::string& event, const std::string&, const std::string&, const std::string&,
                             const std::string&) { return event != "ON NUMERIC"; };
    h.LogIn();
    h.Recv(":irc.test 303 me :zed");
    EXPECT_TRUE(h.Server->Notify->Online().empty());
}

TEST(NotifyList, ADisconnectionForgetsWhoWasOnline)
{
    TSessionHarness h(kProfile);
    h.LogIn();
    h.Recv(":irc.test 303 me :zed");
    ASSERT_EQ(CountShown(h, "zed is on IRC"), 1u);
    // Disconnect stops polling, clears Online() and resets each entry's Online flag.
    h.Server->FSock->Disconnect();
    EXPECT_FALSE(h.Server->Notify->Polling());
    EXPECT_TRUE(h.Server->Notify->Online().empty());
    EXPECT_FALSE(h.Server->NotifyList[0].Online);
    // A late reply of the lost poll compares nothing.
    h.Recv(":irc.test 303 me :zed");
    h.Sent.clear();
    h.LogIn();
    ASSERT_TRUE(h.WaitSent("ISON zed ann"));
    h.Recv(":irc.test 303 me :zed");
    // After logging in again, the nick is reported as arriving a second time, since the disconnect
    // forgot it.
    EXPECT_EQ(CountShown(h, "zed is on IRC"), 2u);
}

TEST(NotifyList, WithUseActiveWinMessagesGoToTheActiveChannel)
{
    // kProfile ends in the Notify section, so UseActiveWin=1 lands there and sends notify messages
    // to the active channel window.
    TSessionHarness h(std::string(kProfile) + "UseActiveWin=1\n");
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Main->ActivateWindow(h.Window("#chan"), true);
    h.Recv(":irc.test 303 me :ann");
    EXPECT_TRUE(h.ExpectShown("#chan", 14, clNotify, "ann is on IRC"));
}

TEST(NotifyList, NotifyCommandAsksAtOnceAndAnEmptyListSendsNothing)
{
    TSessionHarness h;
    h.LogIn();
    // Restart with an empty list sends nothing, while /notify adds a nick and asks about it at
    // once.
    h.Server->Notify->Restart();
    EXPECT_TRUE(h.ExpectNotSent("ISON"));
    h.Server->TypeLine("/notify bob");
    EXPECT_TRUE(h.WaitSent("ISON bob"));
    h.Recv(":irc.test 303 me :bob");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "bob is on IRC"));
    // Not connected: polling stops by itself.
    h.Server->FSock->Disconnect();
    // Asking to poll while disconnected leaves Polling() false.
    h.Server->Notify->SetPolling(true);
    EXPECT_FALSE(h.Server->Notify->Polling());
}
