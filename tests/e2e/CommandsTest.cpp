/*
 * Drives typed commands against a local ngircd server. The first test has two clients exchange a
 * message, a notice, an action, a query, a CTCP ping, a topic, a temporary ban, a kick and a
 * repeating timer. The second test checks that answers to commands typed in a channel window show
 * in that window. A raw IRC peer, carl, is used where the exact line on the wire must be read or
 * an answer must be sent by hand.
 */
#include "HeadlessClient.h"
#include "RawIrcPeer.h"
#include "support/NgircdServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string LaunchFile(const TNgircdServer& server)
{
    // Builds the launch file both clients open; for port 6667 it gives SERVER=<host>, PORT=6667
    // and CHANNEL=#cmds on three lines.
    return "SERVER=" + server.Host() + "\nPORT=" + std::to_string(server.Port()) + "\nCHANNEL=#cmds\n";
}

size_t CountLines(const THeadlessClient& client, const std::string& text)
{
    const auto& lines = client.Output();
    // Counts every matching line in the whole output, not just the first, so the timer check can
    // demand an exact number of repeats.
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

} // namespace

TEST(HeadlessCommands, MessagesChannelCommandsTemporaryBanAndTimerBetweenTwoClients)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteFile("go.nil", LaunchFile(server));
    bob.WriteFile("go.nil", LaunchFile(server));
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("#cmds", "#cmds")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("bob", "#cmds")) << ann.Transcript();

    ann.Type("#cmds\t/msg bob hello bob");
    EXPECT_TRUE(bob.WaitFor("<ann> hello bob")) << bob.Transcript();
    EXPECT_TRUE(ann.WaitFor("*bob* hello bob", "#cmds")) << ann.Transcript();

    ann.Type("#cmds\t/notice bob read this");
    EXPECT_TRUE(bob.WaitFor("read this")) << bob.Transcript();

    ann.Type("#cmds\t/me waves");
    EXPECT_TRUE(bob.WaitFor("ann waves", "#cmds")) << bob.Transcript();

    ann.Type("#cmds\t/query bob just us");
    EXPECT_TRUE(bob.WaitFor("<ann> just us")) << bob.Transcript();
    EXPECT_TRUE(ann.WaitFor("<ann> just us", "bob")) << ann.Transcript();

    // The other side of a CTCP PING: the exact line and the time it carries.
    TRawIrcPeer carl;
    ASSERT_TRUE(carl.Register(server.Host(), server.Port(), "carl", "Watcher"));
    // Taken before the command is typed, so the time carried by the request can be no earlier than
    // this.
    const long long before = QDateTime::currentSecsSinceEpoch();
    ann.Type("#cmds\t/ctcp carl ping");
    ASSERT_TRUE(carl.WaitFor("PRIVMSG carl :\x01PING ")) << ::testing::PrintToString(carl.Lines());
    for (const std::string& line : carl.Lines())
        if (const size_t at = line.find(":\x01PING "); at != std::string::npos) {
            // The request must come from ann: the line starts with her prefix.
            EXPECT_EQ(line.rfind(":ann!", 0), 0u) << line;
            // The text ":\x01PING " is seven characters long, so the number starts right after it.
            // stoll stops at the closing \x01, so ":\x01PING 12345\x01" gives 12345.
            const long long stamp = std::stoll(line.substr(at + 7));
            EXPECT_GE(stamp, before);
            // The extra second allows for the clock ticking over between the ping and this check.
            EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch() + 1);
        }

    ann.Type("#cmds\t/topic #cmds set by a command");
    EXPECT_TRUE(bob.WaitFor("ann changed the topic to: set by a command", "#cmds")) << bob.Transcript();

    // The -u2 option makes the ban temporary: bob must see the +b and, later, the -b without
    // anyone typing it.
    ann.Type("#cmds\t/ban -u2 #cmds bob");
    EXPECT_TRUE(bob.WaitFor("ann sets mode +b", "#cmds")) << bob.Transcript();
    EXPECT_TRUE(bob.WaitFor("ann sets mode -b", "#cmds")) << bob.Transcript();

    ann.Type("#cmds\t/kick #cmds bob");
    // No reason was typed, so the kick carries the client's default reason.
    EXPECT_TRUE(bob.WaitFor("ann kicked you out of #cmds (Kung Fu Kick)")) << bob.Transcript();

    // $+ joins "tick" and "!" into one word, giving "tick!"; the 3 matches the three lines bob is
    // expected to get.
    ann.Type("/timer tick 3 1 /msg bob tick $+ !");
    EXPECT_TRUE(ann.WaitFor("Timer TICK has expired")) << ann.Transcript();
    EXPECT_TRUE(QTest::qWaitFor([&] { return CountLines(bob, "<ann> tick!") == 3; }, 30000)) << bob.Transcript();

    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
}

TEST(HeadlessCommands, AnswersToTypedCommandsShowWhereTheyWereTyped)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient ann;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    ann.WriteFile("go.nil", LaunchFile(server));
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("#cmds", "#cmds")) << ann.Transcript();
    TRawIrcPeer carl;
    ASSERT_TRUE(carl.Register(server.Host(), server.Port(), "carl", "Watcher"));

    // The request carries exactly the word (no space another client would not know), the
    // answer comes back where the request was typed.
    ann.Type("#cmds\t/ctcp carl version");
    ASSERT_TRUE(carl.WaitFor(" PRIVMSG carl :\x01VERSION")) << ::testing::PrintToString(carl.Lines());
    const std::string request = *carl.Find(" PRIVMSG carl :\x01VERSION");
    // Everything after " :" must be exactly the word between the two \x01 bytes, with no trailing
    // space.
    EXPECT_EQ(request.substr(request.find(" :") + 2), "\x01VERSION\x01") << request;
    EXPECT_TRUE(ann.WaitFor("-> [carl] VERSION", "#cmds")) << ann.Transcript();
    carl.Send("NOTICE ann :\x01VERSION watcher 0.1\x01\r\n");
    EXPECT_TRUE(ann.WaitFor("[carl VERSION Reply]:  watcher 0.1", "#cmds")) << ann.Transcript();

    ann.Type("#cmds\t/names #cmds");
    EXPECT_TRUE(ann.WaitFor("Operators (1): @ann", "#cmds")) << ann.Transcript();
    ann.Type("#cmds\t/help");
    EXPECT_TRUE(ann.WaitFor("Commands (/help COMMAND", "#cmds")) << ann.Transcript();
    ann.Type("#cmds\t/help join");
    EXPECT_TRUE(ann.WaitFor("/join #channel", "#cmds")) << ann.Transcript();
    ann.Type("#cmds\t/frobnicate now");
    EXPECT_TRUE(ann.WaitFor("Unknown command", "#cmds")) << ann.Transcript();
    ann.Type("#cmds\t/msg nobody_here hi");
    // The error must show in #cmds, where the command was typed; the count below expects a second
    // copy in the server window.
    EXPECT_TRUE(ann.WaitFor("nobody_here No such nick", "#cmds")) << ann.Transcript();
    // The server window keeps its copy.
    EXPECT_EQ(ann.Count("nobody_here No such nick"), 2u) << ann.Transcript();

    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
}
