/*
 * Drives TXiRC through whole connections against a local TFakeIrcServer: registration, the PASS
 * and USER lines, failed attempts and retries, paced sending of queued lines, disconnection
 * reports, splitting received bytes into lines, size limits, and TLS failures. Each test builds a
 * TClient, which points the component at the server and records every event as a string through
 * TXiRCRecorder. The test then pumps the Qt event loop with QTest::qWaitFor until an expected
 * event or received line shows up. Assertions compare the recorded event trace, and the lines the
 * server received, in order, so the order of events is part of what is checked.
 */
#include "irc/IrcTransport.h"
#include "irc/SslIntercept.h"
#include "irc/XiRC.h"
#include "support/FakeIrcServer.h"
#include "support/XiRCRecorder.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Trace = std::vector<std::string>;
// Default wait in milliseconds for qWaitFor: long enough for slow machines, while a hanging case
// still ends as a failure rather than blocking the run.
constexpr int Wait = 30000;

// Rec is declared after Irc and takes it in its initializer, so members are built in that order
// and the recorder binds to an already constructed component. Swapping the two declarations would
// hand the recorder an unconstructed TXiRC.
struct TClient
{
    TXiRC Irc;
    TXiRCRecorder Rec{Irc};

    // Host and port come from the fake server, so every Connect in these tests reaches that server
    // unless a test overrides them.
    explicit TClient(const TFakeIrcServer& server)
    {
        Irc.Host = server.Host();
        Irc.Port = server.Port();
        Irc.UserInfo.Nick = "me";
        Irc.UserInfo.AltNick = "me_";
        Irc.UserInfo.UserName = "Ann Example";
        Irc.UserInfo.Email = "user.mail";
        // These cases count the lines of the connection itself; negotiation is tested apart.
        Irc.CapNegotiation = false;
    }

    // Pumps events until the recorder has the given event or the timeout passes. It returns false
    // on timeout, so callers ASSERT on it before reading events that might not exist.
    bool WaitFor(const std::string& event, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return Rec.Has(event); }, timeoutMs);
    }
    // Waits until at least n recorded events match the prefix. For example, three OnServerError
    // for three failed attempts.
    bool WaitForCount(std::string_view prefix, size_t n, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return Rec.Count(prefix) >= n; }, timeoutMs);
    }
};

// Listening on port 0 makes the OS pick a free port; the number is read and the QTcpServer is
// destroyed on return. Nothing listens there afterwards, so a connection to it is refused.
quint16 UnusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

} // namespace

// Turns CAP negotiation back on to check that a server ignoring CAP LS does not hold up
// registration.
TEST(Connection, RegistersWithoutPasswordAndLogsIn)
{
    TFakeIrcServer server;
    server.AnswerRegistration("hub.test");
    TClient c(server);
    c.Irc.CapNegotiation = true;
    c.Irc.Connect();
    // ASSERT rather than EXPECT: the checks below index the first five events, which only exist
    // once login has happened.
    ASSERT_TRUE(c.WaitFor("OnLoggedIn(hub.test|me)"));
    // A server that does not answer CAP registers us without waiting for it.
    EXPECT_EQ(server.Received(), (Trace{"CAP LS 302", "NICK me", "USER me user.mail LOCALHOST :Ann Example"}));
    const Trace head(c.Rec.Events.begin(), c.Rec.Events.begin() + 5);
    EXPECT_EQ(head, (Trace{"OnPreConnection()", "OnConnect()", "OnSend(CAP LS 302)", "OnSend(NICK me)",
                           "OnSend(USER me user.mail LOCALHOST :Ann Example)"}));
    // 2 is the logged-in state that the 001 reply sets; Disconnect below brings it to 0.
    EXPECT_EQ(c.Irc.ConnState, 2);
    EXPECT_EQ(c.Irc.ServerName, "hub.test");
    EXPECT_TRUE(c.WaitFor("OnMOTDEnd(:End of MOTD command)"));

    c.Irc.Disconnect();
    EXPECT_EQ(c.Irc.ConnState, 0);
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    EXPECT_TRUE(server.WaitForClientClosed());
    // A second Disconnect with no live connection must add no further OnDisConnect: one report per
    // connection.
    c.Irc.Disconnect();
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    // Kept for the window to label things after the connection is gone.
    EXPECT_EQ(c.Irc.CurrentNick, "me");
}

// Runs two rounds because the quoting must not be written back into UserInfo.Email. Otherwise the
// second round would send the quotes twice.
TEST(Connection, SendsPasswordAndQuotesAnEmailWithAColonOnEveryConnection)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.UserInfo.Password = "secret";
    c.Irc.UserInfo.Email = "ann:mail";
    for (int round = 1; round <= 2; ++round) {
        server.ClearReceived();
        c.Irc.Connect();
        // Three lines are expected, PASS, NICK and USER, since TClient turned CAP negotiation off.
        // The colon in "ann:mail" makes the USER field quoted.
        ASSERT_TRUE(server.WaitForLines(3));
        EXPECT_EQ(server.Received(), (Trace{"PASS :secret", "NICK me", "USER me \"ann:mail\" LOCALHOST :Ann Example"}))
            << round;
        c.Irc.Disconnect();
        EXPECT_EQ(c.Irc.UserInfo.Email, "ann:mail");
    }
}

// One processEvents pass lets anything queued by Connect surface; the only event must be the
// message about the missing host, with no OnPreConnection.
TEST(Connection, EmptyHostStartsNothing)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Host.clear();
    c.Irc.Connect();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.Rec.Events, Trace{"OnServerMsg(* No HOST specified)"});
}

// With ConnectAttempts at 0, Connect still reports OnPreConnection but opens no socket, so the
// server never sees a client.
TEST(Connection, ZeroAttemptsMakeNoAttempt)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.ConnectAttempts = 0;
    c.Irc.Connect();
    QTest::qWait(200); // nothing is supposed to happen: give it the chance
    EXPECT_EQ(c.Rec.Events, Trace{"OnPreConnection()"});
    EXPECT_EQ(server.ClientCount(), 0);
}

// Each failed attempt is reported as OnDisConnect followed by its OnServerError. The first block
// relies on the default attempt count, which gives three pairs; the second block sets two.
TEST(Connection, EachFailedAttemptIsADisconnectionFollowedByItsError)
{
    {
        TFakeIrcServer server;
        TClient c(server);
        // The .invalid top-level domain never resolves, so every attempt fails at name lookup.
        c.Irc.Host = "no-such-host.invalid";
        c.Irc.Connect();
        ASSERT_TRUE(c.WaitForCount("OnServerError", 3, 60000));
        // Gives any further retry time to appear, so the exact trace below proves the attempts
        // stopped.
        QTest::qWait(300); // and then nothing more
        // The number the users know, and the host and port that were tried.
        const std::string error = "OnServerError(Socket error 11001: Host not found (try a different server): "
                                  "no-such-host.invalid:" + std::to_string(c.Irc.Port) + ")";
        EXPECT_EQ(c.Rec.Events, (Trace{"OnPreConnection()", "OnDisConnect()", error, "OnDisConnect()", error,
                                       "OnDisConnect()", error}));
        EXPECT_EQ(c.Irc.ConnState, 0);
        // After three attempts the counter stands at 4, one more than the attempts made.
        EXPECT_EQ(c.Irc.AttemptCounter, 4);
    }
    {
        TFakeIrcServer server;
        TClient c(server);
        c.Irc.Port = UnusedPort();
        c.Irc.ConnectAttempts = 2;
        c.Irc.Connect();
        ASSERT_TRUE(c.WaitForCount("OnServerError", 2));
        QTest::qWait(300);
        // Five events: OnPreConnection, then one OnDisConnect and error pair for each of the two
        // attempts.
        ASSERT_EQ(c.Rec.Events.size(), 5u);
        EXPECT_EQ(c.Rec.Events[1], "OnDisConnect()");
        const std::string refused = "OnServerError(Connection refused (" + c.Irc.Host + ":" + std::to_string(c.Irc.Port) + "))";
        EXPECT_EQ(c.Rec.Events[2], refused);
        EXPECT_EQ(c.Rec.Events[3], "OnDisConnect()");
        EXPECT_EQ(c.Rec.Events[4], refused);
    }
}

// The window moves on to the next port from the disconnection report of a failed attempt.
TEST(Connection, ConnectFromTheFailureReportTakesOver)
{
    TFakeIrcServer server;
    TClient c(server);
    const quint16 goodPort = server.Port();
    c.Irc.Port = UnusedPort();
    bool moved = false;
    // Replacing OnDisConnect removes the recorder's own handler for it, so the lambda records the
    // event itself. It then calls Connect from inside the failure report; the moved flag keeps
    // this to one switch, so a second failure cannot loop.
    c.Irc.OnDisConnect = [&] {
        c.Rec.Events.push_back("OnDisConnect()");
        if (!moved) {
            moved = true;
            c.Irc.Port = goodPort;
            c.Irc.Connect();
        }
    };
    c.Irc.Connect();
    ASSERT_TRUE(c.WaitFor("OnConnect()"));
    // The failed attempt's error still comes right after its report, before the new connection.
    EXPECT_EQ(c.Rec.Events[0], "OnPreConnection()");
    EXPECT_EQ(c.Rec.Events[1], "OnDisConnect()");
    EXPECT_EQ(c.Rec.Events[2], "OnPreConnection()");
    // rfind with position 0 returns 0 only when the event starts with the prefix: a prefix check,
    // since the text after it varies.
    EXPECT_EQ(c.Rec.Events[3].rfind("OnServerError(Connection refused (", 0), 0u) << c.Rec.Events[3];
    EXPECT_EQ(c.Rec.Events[4], "OnConnect()");
    // Two lines, NICK and USER, show that the new connection registered; a single client shows
    // that the refused attempt left no second one.
    EXPECT_TRUE(server.WaitForLines(2));
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST(Connection, QueuedLinesLeaveOnePerIntervalWhileAPongOvertakesThem)
{
    TFakeIrcServer server;
    TClient c(server);
    // 500 ms is the default pacing. The test shortens it to 100 so ten queued lines take about a
    // second.
    EXPECT_EQ(c.Irc.SendInterval(), 500);
    const int interval = 100;
    c.Irc.SetSendInterval(interval);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    server.ClearReceived();
    for (int i = 1; i <= 10; ++i)
        c.Irc.SendLine("PRIVMSG #chan :line " + std::to_string(i), true);
    // ProcessLine feeds the PING as if it had been received. Its PONG is written at once, ahead of
    // the ten queued lines, so it is the first line the server gets.
    c.Irc.ProcessLine("PING :now");
    ASSERT_TRUE(server.WaitForLines(11));
    Trace expected{"PONG :now"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back("PRIVMSG #chan :line " + std::to_string(i));
    EXPECT_EQ(server.Received(), expected);
    // Paced, not bursted: nine gaps of one interval each (timers may fire late, never much early).
    const auto& lines = server.Lines();
    // lines[0] is the PONG and lines[1] the first queued line, so nine gaps separate lines[1] from
    // the last. At 100 ms that is 900 ms; 8/10 of it, 720 ms, leaves room for timers firing
    // slightly early.
    EXPECT_GE(lines.back().AtMs - lines[1].AtMs, 9 * interval * 8 / 10);
    EXPECT_TRUE(c.Irc.SendQueue().empty());
}

TEST(Connection, QuitGoesOutBeforeQueuedLinesWhichAreThenDroppedWithOneReport)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.SetSendInterval(50);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    c.Irc.SendLine("PRIVMSG #a :one", true);
    c.Irc.SendLine("PRIVMSG #a :two", true);
    // Quit writes QUIT at once and reports the disconnection before it returns, as the count on
    // the next line shows.
    c.Irc.Quit("bye");
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    ASSERT_TRUE(server.WaitForLine("QUIT :bye"));
    EXPECT_TRUE(server.WaitForClientClosed());
    // The two queued lines then find no connection. They are dropped with a single "Not connected"
    // error, not one error per line.
    ASSERT_TRUE(c.WaitFor("OnServerError(Not connected)"));
    // The extra wait lets any further error or report appear, so the counts below prove there were
    // none.
    QTest::qWait(200);
    EXPECT_EQ(c.Rec.Count("OnServerError"), 1u);
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    EXPECT_TRUE(c.Irc.SendQueue().empty());
    EXPECT_EQ(server.Received().back(), "QUIT :bye");
}

TEST(Connection, WritingWhileNotConnectedReportsOnce)
{
    TFakeIrcServer server;
    TClient c(server);
    // SendLine returns false and reports once when there is no connection; nothing is queued for
    // later.
    EXPECT_FALSE(c.Irc.SendLine("PRIVMSG #a :x", false));
    EXPECT_EQ(c.Rec.Events, Trace{"OnServerError(Not connected)"});
    // Join queued, part at once: the part is written first.
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // JoinChannel goes through the paced queue while PartChannel writes at once. So the part
    // reaches the server before the join, and both keep the lower-case command names they send.
    c.Irc.JoinChannel("#a");
    c.Irc.PartChannel("#b", "later");
    ASSERT_TRUE(server.WaitForLines(4));
    EXPECT_EQ(server.Received()[2], "part #b :later");
    EXPECT_EQ(server.Received()[3], "join #a");
}

TEST(Connection, LinesBeforeThePeerClosesAreProcessedThenOneDisconnection)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // The last line has no line end; it still counts.
    server.Send(":a!b@c PRIVMSG me :one\r\n:a!b@c PRIVMSG me :two\n:a!b@c PRIVMSG me :three");
    server.CloseClient();
    ASSERT_TRUE(c.WaitFor("OnDisConnect()"));
    EXPECT_EQ(c.Rec.Only("OnPrivMsg"), (Trace{"OnPrivMsg(a|b@c|me|one)", "OnPrivMsg(a|b@c|me|two)",
                                             "OnPrivMsg(a|b@c|me|three)"}));
    EXPECT_EQ(c.Rec.Events.back(), "OnDisConnect()");
    EXPECT_EQ(c.Irc.ConnState, 0);
    // Writing after the peer closed reports "Not connected" without a second disconnection report.
    c.Irc.SendLine("PRIVMSG x :y", false);
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    EXPECT_EQ(c.Rec.Events.back(), "OnServerError(Not connected)");
}

TEST(Connection, BytesOneAtATimeMakeTheSameLines)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // SendSlowly delivers one byte at a time, so every line is rebuilt from many reads. The 0xFF
    // 0xFE bytes must pass through OnRaw unchanged. The PONG proves the third, LF-ended line was
    // handled.
    server.SendSlowly(":hub 001 me :Welcome\r\n:a!b@c PRIVMSG #x :slow \xff\xfe text\r\nPING :p\n");
    ASSERT_TRUE(server.WaitForLine("PONG :p"));
    EXPECT_EQ(c.Rec.Only("OnRaw"), (Trace{"OnRaw(:hub 001 me :Welcome)", "OnRaw(:a!b@c PRIVMSG #x :slow \xff\xfe text)",
                                          "OnRaw(PING :p)"}));
}

TEST(Connection, HugeLinesNulBytesAndLongBurstsArriveWhole)
{
    TFakeIrcServer server;
    TClient c(server);
    std::vector<std::string> texts;
    // The handler keeps each text as a std::string, so the later comparisons do not depend on the
    // view passed to it.
    c.Irc.OnPrivMsg = [&](std::string_view, std::string_view, std::string_view, std::string_view text) {
        texts.emplace_back(text);
    };
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));

    // A 1 MiB line with a NUL, 0xFF and 0x01 at fixed offsets must reach OnPrivMsg whole: no cut
    // at the NUL and no change to the other bytes.
    std::string big(1024 * 1024, 'x');
    big[10] = '\0';
    big[20] = '\xff';
    big[30] = '\x01';
    server.SendLine(":a!b@c PRIVMSG #x :" + big);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 1; }, Wait));
    EXPECT_EQ(texts[0], big);

    texts.clear();
    const int burst = 100000;
    std::string bytes;
    for (int i = 0; i < burst; ++i)
        bytes += ":a!b@c PRIVMSG #x :" + std::to_string(i) + "\r\n";
    // The PING is a marker: lines are processed in order, so once its PONG arrives every one of
    // the 100000 lines before it has been dispatched.
    bytes += "PING :burst-done\r\n";
    server.Send(bytes);
    ASSERT_TRUE(server.WaitForLine("PONG :burst-done", 120000));
    ASSERT_EQ(texts.size(), size_t(burst));
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ(texts[size_t(i)], std::to_string(i));
}

// A handler that spins an event loop does not let the next line overtake it.
TEST(Connection, NestedEventLoopDoesNotReorderLines)
{
    TFakeIrcServer server;
    TClient c(server);
    Trace seen;
    bool nestedSawSecond = false;
    c.Irc.OnPrivMsg = [&](std::string_view, std::string_view, std::string_view, std::string_view text) {
        // Each handler run records a begin and an end mark. Processing "second" inside the nested
        // wait would put "second begin" before "first end".
        seen.emplace_back(std::string(text) + " begin");
        if (text == "first") {
            server.SendLine(":a!b@c PRIVMSG #x :second");
            // Like a modal dialog: wait inside the handler until the next line has arrived.
            nestedSawSecond = QTest::qWaitFor([&] { return c.Irc.HasBufferedInput(); }, Wait);
        }
        seen.emplace_back(std::string(text) + " end");
    };
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    server.SendLine(":a!b@c PRIVMSG #x :first");
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4; }, Wait));
    EXPECT_TRUE(nestedSawSecond);
    EXPECT_EQ(seen, (Trace{"first begin", "first end", "second begin", "second end"}));
}

TEST(Connection, AFailingHandlerCostsOnlyItsLine)
{
    TFakeIrcServer server;
    TClient c(server);
    Trace texts;
    c.Irc.OnPrivMsg = [&](std::string_view, std::string_view, std::string_view, std::string_view text) {
        if (text == "boom")
            throw std::runtime_error("handler failed");
        texts.emplace_back(text);
    };
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    server.Send(":a!b@c PRIVMSG #x :boom\r\n:a!b@c PRIVMSG #x :after\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 1; }, Wait));
    EXPECT_EQ(texts[0], "after");
    EXPECT_TRUE(c.Rec.Has("OnServerError(Error while processing a received line: handler failed)"));
    // State 1 shows the connection stayed up; it is not 2 because no 001 was ever received.
    EXPECT_EQ(c.Irc.ConnState, 1);
}

TEST(Connection, LineBreaksInsideAnOutgoingLineCannotSmuggleCommands)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // The explicit length 30 keeps the embedded NUL and the x after it. CR, LF and NUL each become
    // a space, so "hi\r\nQUIT" arrives as "hi  QUIT" and "\0x" as " x": one line, no second
    // command.
    c.Irc.SendLine(std::string("PRIVMSG #x :hi\r\nQUIT :gotcha\0x", 30), false);
    ASSERT_TRUE(server.WaitForLines(3));
    EXPECT_EQ(server.Received()[2], "PRIVMSG #x :hi  QUIT :gotcha x");
}

// A peer that never ends its line would otherwise take all memory.
TEST(Connection, EndlessLineClosesTheConnectionWithAClearError)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // The complete line before the flood must still be dispatched, as the OnPrivMsg count of 1
    // checks.
    server.Send(":a!b@c PRIVMSG #x :fine\r\n");
    // 33 MiB with no line end exceeds the 32 MB limit. The component closes the connection with an
    // error instead of buffering more.
    server.Send(std::string(33 * 1024 * 1024, 'x'));
    ASSERT_TRUE(c.WaitFor("OnDisConnect()", 120000));
    EXPECT_EQ(c.Rec.Count("OnPrivMsg"), 1u);
    const Trace tail(c.Rec.Events.end() - 2, c.Rec.Events.end());
    // The error comes directly before the disconnection report, so the window can show why the
    // connection ended.
    EXPECT_EQ(tail, (Trace{"OnServerError(The server sent a line longer than 32 MB; connection closed)",
                           "OnDisConnect()"}));
    EXPECT_TRUE(server.WaitForClientClosed());
}

TEST(Connection, ServerThatNeverAnswersTlsTimesOutWithAClearError)
{
    TFakeIrcServer server; // plain TCP: accepts, never speaks TLS
    TClient c(server);
    TSslIntercept tls;
    bool handshakeStarted = false;
    tls.OnStartHandshake = [&] { handshakeStarted = true; };
    c.Irc.Intercept = &tls;
    c.Irc.InterceptEnabled = true;
    // One second for the handshake keeps the test short. The fake server accepts TCP but never
    // answers TLS, so only this timeout can end the attempt.
    c.Irc.ConnectTimeout = 1000;
    c.Irc.Connect();
    ASSERT_TRUE(c.WaitForCount("OnServerError", 1));
    QTest::qWait(300);
    EXPECT_TRUE(handshakeStarted);
    const std::string error =
        "OnServerError(TLS handshake with 127.0.0.1:" + std::to_string(server.Port()) + " timed out)";
    // Reported as one failed attempt; a handshake that failed is not retried.
    EXPECT_EQ(c.Rec.Events, (Trace{"OnPreConnection()", "OnDisConnect()", error}));
    // One client on the server confirms that the timed-out handshake was not retried.
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST(Connection, PlainTextWhereTlsWasExpectedFailsOnceWithAClearError)
{
    TFakeIrcServer server;
    // The greeting is plain text arriving where the TLS handshake expects a server hello, so the
    // handshake fails quickly.
    server.Greeting = {"NOTICE * :*** This is a plain-text port"};
    TClient c(server);
    TSslIntercept tls;
    int verified = 0;
    tls.OnVerifyPeer = [&](const TPeerCertificate&) { ++verified; };
    c.Irc.Intercept = &tls;
    c.Irc.InterceptEnabled = true;
    c.Irc.Connect();
    ASSERT_TRUE(c.WaitForCount("OnServerError", 1));
    QTest::qWait(300);
    const auto& ev = c.Rec.Events;
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1], "OnDisConnect()");
    // Only the prefix is compared, because the failure detail after "failed: " is not fixed by
    // this test.
    const std::string prefix = "OnServerError(TLS handshake with 127.0.0.1:" + std::to_string(server.Port()) + " failed: ";
    EXPECT_EQ(ev[2].substr(0, prefix.size()), prefix) << ev[2];
    // The handshake fails before any certificate exists, so peer verification never runs.
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST(Connection, DisconnectWhileConnectingEndsTheAttemptsWithOneReport)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Host = "no-such-host.invalid";
    c.Irc.Connect();
    // Disconnect comes while the name lookup of the first attempt is still running. The trace must
    // end at one OnDisConnect, with no error and no retry later.
    c.Irc.Disconnect();
    QTest::qWait(300);
    EXPECT_EQ(c.Rec.Events, (Trace{"OnPreConnection()", "OnDisConnect()"}));
}

// While a line is being processed (here a handler waiting like a modal dialog) a flood is not
// read into memory: a bounded read-ahead, the rest waits in the kernel; every line still comes,
// in order.
TEST(Connection, AFloodIsReadAheadOnlySoFarAndArrivesWholeInOrder)
{
    TFakeIrcServer server;
    TClient c(server);
    size_t most = 0;
    bool paused = false;
    std::vector<int> numbers;
    c.Irc.OnPrivMsg = [&](std::string_view, std::string_view, std::string_view, std::string_view text) {
        // most records the largest buffered input seen, both when a line is dispatched and again
        // after the pause.
        most = std::max(most, c.Irc.BufferedInputBytes());
        numbers.push_back(std::stoi(std::string(text)));
        if (numbers.size() == 1) {
            // The handler waits on the first line until reading is paused and the server still has
            // unsent bytes. Together these show the flood is held back in the kernel rather than
            // read into the component.
            paused = QTest::qWaitFor([&] { return c.Irc.ReadingPaused() && server.Unsent() > 0; }, Wait);
            most = std::max(most, c.Irc.BufferedInputBytes());
        }
    };
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // 200000 lines of about 68 bytes each make a flood of roughly 13 MB, far beyond the read-ahead
    // bound checked below.
    const int lines = 200000;
    std::string flood;
    for (int i = 0; i < lines; ++i)
        flood += ":a!b@c PRIVMSG #x :" + std::to_string(i) + " " + std::string(40, 'x') + "\r\n";
    flood += "PING :flood-done\r\n";
    server.Send(flood);
    ASSERT_TRUE(server.WaitForLine("PONG :flood-done", 300000));
    EXPECT_TRUE(paused);
    // The bound is the read-ahead limit plus two transport read buffers, allowing for reads that
    // were already in progress when the limit was reached.
    EXPECT_LE(most, TXiRC::ReadAheadBytes + 2 * TIrcTransport::ReadBufferBytes);
    ASSERT_EQ(numbers.size(), size_t(lines));
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(numbers[size_t(i)], i);
}

// A server that keeps sending PINGs but reads nothing: the answers are not kept without end.
TEST(Connection, AServerThatStopsReadingIsLeftWithAClearError)
{
    TFakeIrcServer server;
    TClient c(server);
    c.Irc.Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    // The fake server stops reading, so the PONG answers pile up in the kernel buffers and then in
    // the component's outgoing data.
    server.StopReading();
    std::string pings;
    for (int i = 0; i < 1000; ++i)
        pings += "PING :" + std::string(400, char('a' + i % 26)) + "\r\n";
    // Enough answers to fill every buffer on the way several times over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each PING is about 407 bytes and a batch of 1000 about 407 KB. The server adds
            // another batch whenever less than one is still unsent, which keeps pressure on until
            // the client gives up.
            if (server.Unsent() < qint64(pings.size()))
                server.Send(pings);
            return c.Rec.Has("OnDisConnect()");
        },
        300000));
    const auto error = std::find(c.Rec.Events.begin(), c.Rec.Events.end(),
                                 "OnServerError(The server stopped reading what was sent (more than 1 MB waiting); "
                                 "connection closed)");
    ASSERT_NE(error, c.Rec.Events.end());
    // Guards the error[1] read below: the error must be followed by exactly the disconnection
    // report.
    ASSERT_NE(error + 1, c.Rec.Events.end());
    EXPECT_EQ(error[1], "OnDisConnect()");
    EXPECT_EQ(c.Rec.Count("OnDisConnect"), 1u);
    EXPECT_EQ(c.Irc.ConnState, 0);
    EXPECT_TRUE(server.WaitForClientClosed());
}
