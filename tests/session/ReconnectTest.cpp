/*
 * Tests the automatic reconnect of a server window: the wait formula in TReconnect::WaitMs, which
 * kinds of loss start a wait, and how the session behaves across a drop. PointAt aims a harness at
 * a local fake server or a started ngircd and shortens the waits so a test finishes in seconds.
 * The fake-server tests move step by step: wait for a client, see it log in by the ISIRCX line it
 * sends, close the client, then wait for ConnState or the Reconnect state to change. Every wait
 * uses QTest::qWaitFor so that sockets and timers keep running while the test polls.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "session/Reconnect.h"
#include "session/ServerForm.h"
#include "support/FakeIrcServer.h"
#include "support/NgircdServer.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A server window pointed at a local server, reconnecting after short waits.
void PointAt(TSessionHarness& h, const std::string& host, quint16 port)
{
    // The current setup is copied so that only host and port change before Configure applies it.
    TServerSetup setup = h.Server->Connection;
    setup.Host = host;
    setup.Port = port;
    h.Server->Configure(setup);
    // Short first and maximum waits, in milliseconds, keep retries inside the tests' timeouts.
    h.Server->Reconnect->FirstWaitMs = 50;
    h.Server->Reconnect->MaxWaitMs = 400;
}

bool ShownStartingWith(const TSessionHarness& h, const std::string& window, const std::string& prefix)
{
    const auto texts = h.ShownTexts(window);
    // rfind starting at position 0 can only match at the start, which makes this a prefix test.
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

} // namespace

TEST(Reconnect, WaitsDoubleFromTwoSecondsToFiveMinutesAndJitterOnlyShortensThem)
{
    // The wait is 2000 doubled for each attempt after the first, capped at 300000. Attempt 8 gives
    // 2000*128 = 256000, and attempt 9 would give 512000, so it is capped. Jitter only shortens
    // the wait: 1.0 takes off a quarter (2000 to 1500, 300000 to 225000) and 0.5 takes off an
    // eighth (8000 to 7000). Attempts below 1 count as 1, and a jitter of 7.0 gives the same 1500
    // as 1.0.
    struct TCase
    {
        int Attempt;
        double Jitter;
        int Expected;
    } cases[] = {
        {1, 0.0, 2000},   {2, 0.0, 4000},      {3, 0.0, 8000},       {8, 0.0, 256000},
        {9, 0.0, 300000}, {1000, 0.0, 300000}, {1, 1.0, 1500},  {9, 1.0, 225000},
        {0, 0.0, 2000},   {3, 0.5, 7000},      {-5, 7.0, 1500},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TReconnect::WaitMs(c.Attempt, c.Jitter), c.Expected) << c.Attempt << " " << c.Jitter;
}

TEST(Reconnect, OnlyALossNotChosenByTheUserIsTriedAgain)
{
    struct TCase
    {
        const char* Name;
        const char* Profile;
        // End ends the logged-in connection in one of five ways; Retried says whether a wait must
        // follow.
        std::function<void(TSessionHarness&)> End;
        bool Retried;
    } cases[] = {
        {"closed by the server", "", [](TSessionHarness& h) { h.Server->FSock->LoopbackClose(); }, true},
        {"closing link", "", [](TSessionHarness& h) { h.Recv("ERROR :Closing Link: me (Ping timeout)"); }, true},
        {"/quit", "", [](TSessionHarness& h) { h.Server->Interpreter->ExecuteLine("", "/quit bye", false); }, false},
        {"Disconnect", "", [](TSessionHarness& h) { h.Server->DisconnectButtonClick(); }, false},
        {"switched off", "[Main]\nReconnect=0\n", [](TSessionHarness& h) { h.Server->FSock->LoopbackClose(); },
         false},
    };
    for (const TCase& c : cases) {
        TSessionHarness h(c.Profile);
        h.Server->Reconnect->FirstWaitMs = 60000; // the wait itself is not part of this case
        h.LogIn();
        c.End(h);
        ASSERT_EQ(h.Server->ConnState(), 0) << c.Name;
        // The result is not checked here; cases that must not retry wait only 200 ms, and the
        // assertion below decides.
        QTest::qWaitFor([&] { return h.Server->Reconnect->Waiting(); }, c.Retried ? 20000 : 200);
        EXPECT_EQ(h.Server->Reconnect->Waiting(), c.Retried) << c.Name;
        EXPECT_EQ(ShownStartingWith(h, "", "Connection lost: trying again in "), c.Retried) << c.Name;
        if (c.Retried) {
            EXPECT_TRUE(h.Server->DisconnectEnabled) << c.Name; // the wait can be cancelled
            // Disconnect during the wait cancels it, reports the cancellation and disables the
            // button again.
            h.Server->DisconnectButtonClick();
            EXPECT_FALSE(h.Server->Reconnect->Waiting()) << c.Name;
            EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Reconnection cancelled")) << c.Name;
            EXPECT_FALSE(h.Server->DisconnectEnabled) << c.Name;
        }
    }
}

TEST(Reconnect, AConnectionFailedBeforeAnyLoginIsNotTriedAgain)
{
    TFakeIrcServer server;
    TSessionHarness h;
    PointAt(h, server.Host(), server.Port());
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(server.WaitForClient());
    // The client is closed before any registration reply, so no login ever happened and no retry
    // may follow.
    server.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnectEnabled && !h.Server->DisconnectEnabled; }, 30000));
    // A retry gets 300 ms to appear, and the server must still have seen just the one client.
    QTest::qWaitFor([&] { return h.Server->Reconnect->Waiting(); }, 300);
    EXPECT_FALSE(h.Server->Reconnect->Waiting());
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST(Reconnect, ALostSessionComesBackJoinsItsOpenChannelsWithKeysAndShowsNoStaleMembers)
{
    TFakeIrcServer server;
    // AnswerRegistration makes the fake server finish each login under this server name.
    server.AnswerRegistration("fake.server");
    TSessionHarness h;
    PointAt(h, server.Host(), server.Port());
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 30000));
    // Sets up a keyed channel where we are op with two other members, an open channel, and a
    // channel we join and then leave.
    for (const char* line : {":me!u@h JOIN #keyed", ":fake.server 324 me #keyed +k sekrit",
                             ":fake.server 353 me = #keyed :@me zed amy", ":fake.server 366 me #keyed :End",
                             ":me!u@h JOIN #open", ":me!u@h JOIN #left", ":me!u@h PART #left :bye"})
        server.SendLine(line);
    TChildForm* keyed = nullptr;
    // Waits until the whole burst is applied: key recorded, three members with us as op, and #left
    // joined (its MODE query was sent) and then gone after the PART.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            keyed = qobject_cast<TChildForm*>(h.Window("#keyed"));
            return keyed && h.Window("#open") && server.HasLine("MODE #left") && !h.Window("#left") &&
                   keyed->NickList->Count() == 3 && keyed->Key == "sekrit" && keyed->IsOp;
        },
        30000));

    server.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 0; }, 30000));
    // At the loss the member list and op flag are cleared at once, so the window shows no stale
    // members while disconnected.
    EXPECT_EQ(keyed->NickList->Count(), 0);
    EXPECT_FALSE(keyed->IsOp);
    EXPECT_TRUE(h.ExpectShown("#keyed", 12, clStatus, "*** Disconnected ***"));

    // The second client is the reconnect, started without any action by the user.
    ASSERT_TRUE(server.WaitForClient(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 30000));
    EXPECT_TRUE(ShownStartingWith(h, "", "Connection lost: trying again in "));
    // The rejoin carries the key that the 324 reported.
    EXPECT_TRUE(server.WaitForLine("JOIN #keyed sekrit"));
    EXPECT_TRUE(server.WaitForLine("JOIN #open"));
    for (const auto& line : server.Lines())
        EXPECT_NE(line.Text, "JOIN #left"); // a channel we left stays left
}

TEST(Reconnect, AServerDroppingEveryLoginIsTriedLessOftenAndOnceAtATime)
{
    TFakeIrcServer server;
    server.AnswerRegistration("fake.server");
    TSessionHarness h;
    PointAt(h, server.Host(), server.Port());
    // Long enough for the wait to be seen between two looks on a busy machine.
    h.Server->Reconnect->FirstWaitMs = 300;
    h.Server->Reconnect->MaxWaitMs = 2400;
    h.Server->ConnectButtonClick();
    // Each round lets the client log in, then drops it and waits for the next reconnect wait.
    for (int client = 1; client <= 4; ++client) {
        ASSERT_TRUE(server.WaitForClient(client));
        ASSERT_TRUE(server.WaitForLine("ISIRCX")) << client; // logged in
        server.ClearReceived();
        server.CloseClient();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->Reconnect->Waiting(); }, 30000)) << client;
        EXPECT_EQ(h.Server->Reconnect->Attempt(), client); // the waits keep growing
    }
    EXPECT_TRUE(ShownStartingWith(h, "", "Connection lost: trying again in "));
    // The last server window line reports the fourth attempt.
    EXPECT_TRUE(h.ShownTexts().back().find("(attempt 4)") != std::string::npos);
    h.Server->DisconnectButtonClick();
    EXPECT_EQ(server.ClientCount(), 4); // one connection per wait, nothing piled up
}

TEST(Reconnect, ARealServerRestartedIsJoinedAgain)
{
    // TNgircdServer runs a real ircd locally; Start and Restart report failures through Error.
    TNgircdServer ircd;
    ASSERT_TRUE(ircd.Start()) << ircd.Error();
    TSessionHarness h;
    PointAt(h, ircd.Host(), ircd.Port());
    // Caps the wait so retries during the restart stay close together.
    h.Server->Reconnect->MaxWaitMs = 2000;
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 60000));
    h.Server->Interpreter->ExecuteLine("", "/join #back", false);
    // Returns the member count of #back, or -1 while there is no window or no nick list.
    auto members = [&] {
        auto* w = qobject_cast<TChildForm*>(h.Window("#back"));
        return w && w->NickList ? w->NickList->Count() : -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return members() == 1; }, 60000));

    ASSERT_TRUE(ircd.Restart()) << ircd.Error();
    // First waits for the loss, then for a new login with #back rejoined and only ourselves in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() != 2; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2 && members() == 1; }, 120000));
    EXPECT_TRUE(ShownStartingWith(h, "", "Connection lost: trying again in "));
}

TEST(Reconnect, EachLossIsOneLineInTheChannelAndQueryAndTheAttemptsStayInTheServerWindow)
{
    TFakeIrcServer server;
    server.AnswerRegistration("fake.server");
    // The port is kept so ListenAgain can reopen the same address the client reconnects to.
    const quint16 port = server.Port();
    TSessionHarness h;
    PointAt(h, server.Host(), port);
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 30000));
    server.SendLine(":me!u@h JOIN #chan");
    server.SendLine(":zed!z@h PRIVMSG me :hi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Window("#chan") && h.Window("zed"); }, 30000));

    int clients = 1;
    for (int loss = 1; loss <= 3; ++loss) {
        ASSERT_TRUE(server.WaitForLine("ISIRCX")) << loss; // logged in
        server.ClearReceived();
        server.CloseClient();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() != 2; }, 30000)) << loss;
        // On the second loss the server stops listening until at least two more attempts have
        // failed.
        if (loss == 2) {
            // The server is away for a while: attempts fail before it is back.
            server.StopListening();
            const int before = h.Server->Reconnect->Attempt();
            ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->Reconnect->Attempt() >= before + 2; }, 30000));
            ASSERT_TRUE(server.ListenAgain(port));
        }
        // Counts connections: loss k is followed by client k+1.
        ASSERT_TRUE(server.WaitForClient(++clients)) << loss;
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 30000)) << loss;
    }
    for (const char* window : {"#chan", "zed"}) {
        const auto texts = h.ShownTexts(window);
        // Each of the three losses gives exactly one Disconnected line and one Connected again
        // line in both the channel and the query window, and no "-" line.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "*** Disconnected ***"), 3) << window;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "*** Connected again ***"), 3) << window;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 0) << window;
    }
    // The server window tells of every attempt.
    const auto status = h.ShownTexts();
    // The server window has more than the three losses, because failed attempts while the server
    // was away are reported there too.
    EXPECT_GE(std::count(status.begin(), status.end(), "*** Disconnected ***"), 4);
    h.Server->DisconnectButtonClick();
}
