/*
 * Tests that the notify list is watched with the server's MONITOR feature when the 005 line
 * announces it, and falls back to ISON polling when the feature is absent, limited or full.
 * LogInWith connects the harness socket to a loopback that records every line the client sends,
 * then feeds 001, 005 and 376 so the session reaches the end of the MOTD. Each test then feeds
 * MONITOR numerics 730 (online), 731 (offline), 732 and 734 (list full), or 303 ISON replies. It
 * checks what is shown, what is sent and the notify state. One test runs against a locally started
 * IRC server.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"
#include "support/NgircdServer.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Enables the notify list with two entries. The MONITOR and ISON lines are expected to list them
// in this order.
const char* const kProfile = "[Notify]\nEnabled=1\nCount=2\n1=zed\n2=ann\n";

// Logs in on a server announcing the given 005 features, up to the end of the MOTD.
void LogInWith(TSessionHarness& h, const std::string& features)
{
    // Every line the client writes lands in h.Sent, which WaitSent, ExpectNotSent and CountSent
    // then search.
    h.Server->FSock->ConnectLoopback([&h](std::string_view line) { h.Sent.emplace_back(line); });
    h.Recv(":irc.test 001 me :Welcome");
    h.Recv(":irc.test 005 me " + features + " :are supported by this server");
    h.Recv(":irc.test 376 me :End of MOTD command");
}

size_t CountSent(const TSessionHarness& h, const std::string& prefix)
{
    // rfind(prefix, 0) can only match at position 0, so this counts the lines that start with
    // prefix.
    return size_t(std::count_if(h.Sent.begin(), h.Sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

size_t CountShown(const TSessionHarness& h, const std::string& text)
{
    const auto texts = h.ShownTexts();
    return size_t(std::count(texts.begin(), texts.end(), text));
}

} // namespace

TEST(Monitor, LinesStayWithinTheLineLimit)
{
    std::vector<std::string> nicks;
    // 120 nicks of 8 characters joined with 119 commas make 1079 characters, too many for one
    // line, so MonitorLines must split them.
    for (int i = 0; i < 120; ++i)
        nicks.push_back("nick" + std::to_string(1000 + i)); // 8 characters each
    const auto lines = TNotifyList::MonitorLines('+', nicks);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
        // 510 is the IRC line limit without CR LF. "MONITOR + " is 10 characters, so substr(10)
        // leaves only nicks. The rejoined pieces must equal the whole list in order, which proves
        // no nick is lost, split or repeated.
        EXPECT_LE(line.size(), 510u);
        ASSERT_EQ(line.rfind("MONITOR + ", 0), 0u);
        joined += (joined.empty() ? "" : ",") + line.substr(10);
    }
    std::string expected;
    for (const std::string& n : nicks)
        expected += (expected.empty() ? "" : ",") + n;
    EXPECT_EQ(joined, expected);
    // An empty list gives no line at all, not a bare "MONITOR +".
    EXPECT_EQ(TNotifyList::MonitorLines('-', {"a", "b"}), (std::vector<std::string>{"MONITOR - a,b"}));
    EXPECT_TRUE(TNotifyList::MonitorLines('+', {}).empty());
}

TEST(Monitor, TheServerWatchesTheListAndItsReportsAreTheNotifyMessages)
{
    TSessionHarness h(kProfile);
    std::vector<std::string> fired;
    h.Server->EventHook = [&](const std::string& event, const std::string&, const std::string&, const std::string&,
                              const std::string& nick) {
        if (event.rfind("ON NOTIFY", 0) == 0)
            fired.push_back(event + " " + nick);
        return true;
    };
    // MONITOR=100 admits both nicks, so one MONITOR line covers the list and ISON is never needed.
    LogInWith(h, "CHANTYPES=# MONITOR=100 NICKLEN=30");
    ASSERT_TRUE(h.WaitSent("MONITOR + zed,ann"));
    EXPECT_TRUE(h.ExpectNotSent("ISON"));

    // The first answers: nobody there, said once.
    h.Recv(":irc.test 731 me :zed,ann");
    // A 731 naming every listed nick before anyone was seen online gives the nobody-online
    // message, shown exactly once.
    EXPECT_EQ(CountShown(h, "No one on your notify list is on IRC"), 1u);
    // The reply's casing is shown. The second 730 differs only in case, matches the same entry and
    // reports nothing more; only one ON NOTIFY fires.
    h.Recv(":irc.test 730 me :Zed!jq@pc7");
    h.Recv(":irc.test 730 me :zed!jq@pc7");
    EXPECT_EQ(CountShown(h, "Zed is on IRC"), 1u);
    EXPECT_TRUE(h.Server->NotifyList[0].Online);
    h.Recv(":irc.test 731 me :zed");
    // A 731 for a nick marked online is a departure: it is shown in colour 14 as clNotify, clears
    // Online and fires ON NOTIFYOFF.
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "zed has left IRC"));
    EXPECT_FALSE(h.Server->NotifyList[0].Online);
    EXPECT_EQ(fired, (std::vector<std::string>{"ON NOTIFY Zed", "ON NOTIFYOFF zed"}));
    // Replies about nicks not on the list are shown as they came.
    h.Recv(":irc.test 730 me :stranger!s@h");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "730 stranger!s@h"));
    h.Recv(":irc.test 732 me :zed,ann");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "732 zed,ann"));

    // Switched off, the server's reports are kept without a word.
    h.Server->Notify->SetPolling(false);
    h.Recv(":irc.test 730 me :ann!a@h");
    EXPECT_EQ(CountShown(h, "ann is on IRC"), 0u);
    // Online() still tracks the nick while reports are silent, so the 731 after re-enabling is
    // reported as a departure.
    EXPECT_EQ(h.Server->Notify->Online(), (std::vector<std::string>{"ann"}));
    h.Server->Notify->SetPolling(true);
    h.Recv(":irc.test 731 me :ann");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "ann has left IRC"));

    // Polling asks nothing more; edits of the list are told to the server.
    h.Server->Notify->Restart();
    // Restart sends no second MONITOR + line; the count stays at the one sent at login.
    EXPECT_EQ(CountSent(h, "MONITOR + "), 1u);
    EXPECT_TRUE(h.ExpectNotSent("ISON"));
    // Adding a nick sends only that nick with MONITOR +, and removing one sends MONITOR -, so the
    // server's list follows each edit.
    h.Server->TypeLine("/notify amy");
    EXPECT_TRUE(h.WaitSent("MONITOR + amy"));
    h.Server->TypeLine("/notify -d ann");
    EXPECT_TRUE(h.WaitSent("MONITOR - ann"));
    EXPECT_TRUE(h.ExpectNotSent("ISON"));

    // A new connection has an empty list on the server: it is told again.
    h.Server->FSock->Disconnect();
    h.Sent.clear();
    LogInWith(h, "MONITOR=100");
    // The list sent again reflects the edits made earlier: one entry removed and one added, still
    // in list order.
    EXPECT_TRUE(h.WaitSent("MONITOR + zed,amy"));
}

TEST(Monitor, NicksBeyondTheServersLimitAreStillAskedAboutWithIson)
{
    TSessionHarness h(kProfile);
    // MONITOR=1 lets the server watch only the first nick; the rest of the list is polled with
    // ISON.
    LogInWith(h, "MONITOR=1");
    ASSERT_TRUE(h.WaitSent("MONITOR + zed"));
    ASSERT_TRUE(h.WaitSent("ISON ann"));
    h.Recv(":irc.test 730 me :zed!jq@pc7");
    h.Recv(":irc.test 303 me :ann");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "zed is on IRC"));
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "ann is on IRC"));
    // An ISON answer without zed says nothing about zed, whom the server watches.
    h.Recv(":irc.test 303 me :");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "ann has left IRC"));
    EXPECT_EQ(CountShown(h, "zed has left IRC"), 0u);
    // The ISON reply can only clear nicks that ISON asked about.
    EXPECT_EQ(h.Server->Notify->Online(), (std::vector<std::string>{"zed"}));
}

TEST(Monitor, AFullMonitorListFallsBackToIson)
{
    TSessionHarness h(kProfile);
    // MONITOR with no value gives no limit, so both nicks are sent. Then 734 reports the limit 1
    // and the rejected nick, which moves from Monitored to ISON polling.
    LogInWith(h, "MONITOR");
    ASSERT_TRUE(h.WaitSent("MONITOR + zed,ann"));
    h.Recv(":irc.test 734 me 1 ann :Monitor list is full.");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify,
                              "The server watches at most 1 nicks for the notify list; asking about ann at intervals "
                              "instead"));
    EXPECT_TRUE(h.WaitSent("ISON ann"));
    EXPECT_EQ(h.Server->Notify->Monitored(), (std::vector<std::string>{"zed"}));
    h.Recv(":irc.test 731 me :zed");
    h.Recv(":irc.test 303 me :");
    // With the monitored nick reported offline and the polled one missing from the ISON reply, the
    // nobody-online message appears exactly once.
    EXPECT_EQ(CountShown(h, "No one on your notify list is on IRC"), 1u);
    // Not asked again until the list changes.
    h.Server->Notify->SetPolling(false);
    h.Server->Notify->SetPolling(true);
    // Toggling polling does not send MONITOR + again.
    EXPECT_EQ(CountSent(h, "MONITOR + "), 1u);
}

TEST(Monitor, WithoutMonitorTheListIsPolled)
{
    TSessionHarness h(kProfile);
    // No MONITOR token in 005: the list goes out as one space-separated ISON line, and
    // MonitorLimit() is -1.
    LogInWith(h, "CHANTYPES=#&");
    EXPECT_TRUE(h.WaitSent("ISON zed ann"));
    EXPECT_TRUE(h.ExpectNotSent("MONITOR"));
    EXPECT_EQ(h.Server->Notify->MonitorLimit(), -1);
}

TEST(Monitor, ARealServerWithoutMonitorIsPolledWithIson)
{
    // The server in the test fixtures announces its features but no MONITOR.
    TNgircdServer ircd;
    ASSERT_TRUE(ircd.Start()) << ircd.Error();
    TSessionHarness h(kProfile);
    TServerSetup setup = h.Server->Connection;
    setup.Host = ircd.Host();
    setup.Port = ircd.Port();
    h.Server->Configure(setup);
    h.Server->ConnectButtonClick();
    // Polling() turns true once login has finished; the long wait allows for a real server
    // process.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->Notify->Polling(); }, 60000));
    // CHANTYPES being present proves the 005 line was read, so the missing MONITOR comes from the
    // server and not from unparsed features.
    ASSERT_NE(h.Server->FSock->ISupport("CHANTYPES"), nullptr);
    EXPECT_EQ(h.Server->Notify->MonitorLimit(), -1);
    EXPECT_TRUE(h.Server->Notify->Monitored().empty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bool(h.ExpectShown("", 14, clNotify, "No one on your notify list is on IRC")); }, 30000));
}
