// The send pacer's two queues, IRC's line limit on everything written, and the registration
// time-out.
#include "irc/IdentityCheck.h"
#include "irc/SendPacer.h"
#include "irc/XiRC.h"
#include "support/FakeIrcServer.h"
#include "support/XiRCRecorder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using TAuto = TSendPacer::TAutoResult;

// A loopback client with a send interval of 1. Both the line record and the event recorder are
// cleared after connecting, so only the test's own traffic remains.
struct TLoop
{
    TXiRC Irc;
    TXiRCRecorder Rec{Irc};
    Lines Written;
    TLoop()
    {
        Irc.UserInfo.Nick = "me";
        Irc.SetSendInterval(1);
        Irc.ConnectLoopback([this](std::string_view line) { Written.emplace_back(line); });
        Written.clear();
        Rec.Clear();
    }
};

} // namespace

TEST(SendPacer, OwnLinesGoBeforeAutomaticOnesWhichAreBoundedWithOneDropReported)
{
    TSendPacer pacer;
    // An interval of 0 lets TakeNext hand out automatic lines back to back, so only queue order
    // and the bound are under test.
    pacer.AutoIntervalMs = 0;
    std::vector<TAuto> results;
    for (size_t i = 0; i < TSendPacer::MaxAutoLines + 5; ++i)
        results.push_back(pacer.QueueAutomatic("NOTICE n" + std::to_string(i) + " :\x01VERSION x\x01"));
    pacer.Queue().push_back("PRIVMSG #chan :typed during the flood");
    pacer.Queue().push_back("MODE #chan +m");
    EXPECT_EQ(pacer.AutoQueue().size(), TSendPacer::MaxAutoLines);
    EXPECT_EQ(std::count(results.begin(), results.end(), TAuto::Queued), long(TSendPacer::MaxAutoLines));
    EXPECT_EQ(std::count(results.begin(), results.end(), TAuto::DroppedFirst), 1);
    // The first MaxAutoLines lines are queued, the next one is reported as DroppedFirst, and the
    // four after it are plain Dropped.
    EXPECT_EQ(results[TSendPacer::MaxAutoLines], TAuto::DroppedFirst);

    std::string line;
    // TakeNext empties the own-line queue before touching the automatic one, even though the
    // automatic lines were queued first.
    ASSERT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "PRIVMSG #chan :typed during the flood");
    ASSERT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "MODE #chan +m");
    ASSERT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "NOTICE n0 :\x01VERSION x\x01");
    // A line typed now still overtakes every automatic one waiting.
    pacer.Queue().push_back("PRIVMSG #chan :later");
    ASSERT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "PRIVMSG #chan :later");
    // Still full: no second report. Once drained, the next overflow is reported again.
    EXPECT_EQ(pacer.QueueAutomatic("x"), TAuto::Queued);
    EXPECT_EQ(pacer.QueueAutomatic("y"), TAuto::Dropped);
    while (pacer.TakeNext(line)) {
    }
    EXPECT_TRUE(pacer.Empty());
    for (size_t i = 0; i < TSendPacer::MaxAutoLines; ++i)
        pacer.QueueAutomatic("z");
    EXPECT_EQ(pacer.QueueAutomatic("z"), TAuto::DroppedFirst);
}

TEST(SendPacer, AutomaticLinesKeepTheirOwnRateWhateverTheInterval)
{
    TSendPacer pacer;
    pacer.AutoIntervalMs = 60000;
    pacer.QueueAutomatic("a");
    pacer.QueueAutomatic("b");
    std::string line;
    EXPECT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "a");
    // The next automatic line waits for its turn; own lines do not.
    EXPECT_FALSE(pacer.TakeNext(line));
    pacer.Queue().push_back("own");
    EXPECT_TRUE(pacer.TakeNext(line));
    EXPECT_EQ(line, "own");
    // The held automatic line stays queued rather than being dropped.
    EXPECT_EQ(pacer.AutoQueue().size(), 1u);
}

TEST(SendPacer, TheConnectionSendsTypedLinesFirstAndFlushEmptiesBothQueues)
{
    TLoop c;
    for (int i = 0; i < 5; ++i)
        c.Irc.SendAutomatic("NOTICE n" + std::to_string(i) + " :\x01PING " + std::to_string(i) + "\x01");
    c.Irc.SendPrivMsg("#chan", "hello");
    // The five automatic lines were queued before the private message, yet the message is written
    // first. The wait allows up to 15 seconds for two lines to reach the socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.Written.size() >= 2; }, 15000));
    EXPECT_EQ(c.Written[0], "PRIVMSG #chan :hello");
    EXPECT_EQ(c.Written[1], "NOTICE n0 :\x01PING 0\x01");
    c.Irc.ClearSendQueue();
    // After ClearSendQueue the automatic queue is expected to be empty as well.
    EXPECT_TRUE(c.Irc.AutomaticQueue().empty());
}

TEST(LineLimit, NoLineWrittenIsLongerThan512BytesWithItsLineEnd)
{
    struct TCase
    {
        std::string Name;
        std::string Line;
        std::string Written; // what reaches the server
    };
    const std::string e = "\xc3\xa9"; // two bytes of UTF-8
    const std::string longNick(10 * 1024 * 1024, 'n');
    const std::string tags = "@+draft/typing=active ";
    // IRC allows 512 bytes including CR LF, so at most 510 reach the loopback callback. "NICK "
    // plus 505 bytes is 510, and "PRIVMSG #c :" is 12 bytes, which leaves 498 for the text. A
    // leading tag section is not counted, so what follows it is cut to 510 on its own.
    const std::vector<TCase> cases = {
        {"a 10 MB nick", "NICK " + longNick, "NICK " + longNick.substr(0, 505)},
        {"exactly the limit", "PRIVMSG #c :" + std::string(498, 'x'), "PRIVMSG #c :" + std::string(498, 'x')},
        {"one byte over", "PRIVMSG #c :" + std::string(499, 'x'), "PRIVMSG #c :" + std::string(498, 'x')},
        // 12 + 497 = 509 bytes, then a two-byte character that would end at 511: cut before it.
        {"a character on the cut", "PRIVMSG #c :" + std::string(497, 'x') + e + "yy", "PRIVMSG #c :" + std::string(497, 'x')},
        {"tags have room of their own", tags + "TAGMSG #c " + std::string(600, 't'),
         tags + ("TAGMSG #c " + std::string(600, 't')).substr(0, 510)},
    };
    // Each case uses a fresh client and sends with SendLine(..., false). A cut is expected to
    // raise exactly one OnServerError, and an untouched line none.
    for (const TCase& t : cases) {
        TLoop c;
        c.Irc.SendLine(t.Line, false);
        ASSERT_EQ(c.Written.size(), 1u) << t.Name;
        EXPECT_EQ(c.Written[0], t.Written) << t.Name;
        EXPECT_EQ(c.Rec.Count("OnServerError(A line longer than IRC's 512 bytes was cut: "),
                  t.Line == t.Written ? 0u : 1u)
            << t.Name;
    }
    // Queued lines and the registration lines are held to the same limit.
    TLoop queued;
    queued.Irc.SendLine("PRIVMSG #c :" + std::string(5000, 'q'), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queued.Written.empty(); }, 15000));
    // A queued line is cut the same way once the pacer writes it, so 5000 bytes of text end as a
    // 510-byte line.
    EXPECT_EQ(queued.Written[0].size(), 510u);
    TXiRC irc;
    irc.UserInfo.Nick = longNick;
    irc.UserInfo.UserName = std::string(100000, 'r');
    Lines written;
    // With capability negotiation off, connecting writes exactly two registration lines here. They
    // are built from a 10 MiB nick and a 100000-byte user name, and each is kept within 510 bytes.
    irc.CapNegotiation = false;
    irc.ConnectLoopback([&](std::string_view line) { written.emplace_back(line); });
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& line : written)
        EXPECT_LE(line.size(), 510u);
}

// A connection to a fake server with a short registration time-out.
struct TRegistering
{
    TXiRC Irc;
    TXiRCRecorder Rec{Irc};
    // Points the client at the fake server, turns capability negotiation off and sets
    // RegistrationTimeout to 300. It does not connect, so each test calls Connect itself.
    explicit TRegistering(const TFakeIrcServer& server)
    {
        Irc.Host = server.Host();
        Irc.Port = server.Port();
        Irc.UserInfo.Nick = "me";
        Irc.CapNegotiation = false;
        Irc.RegistrationTimeout = 300;
    }
};

TEST(Registration, AServerThatStallsIsLeftAfterTheTimeOutAndTriedAgain)
{
    TFakeIrcServer server; // accepts and never answers
    TRegistering c(server);
    // With two attempts, each one connects, hits the time-out, is dropped and is reported, so
    // every event below is counted twice.
    c.Irc.ConnectAttempts = 2;
    c.Irc.Connect();
    const std::string error = "OnServerError(The server did not complete the registration within 1 second; connection closed)";
    // On failure the recorded events are printed, to show which step was missing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.Rec.Count(error) == 2; }, 30000)) << ::testing::PrintToString(c.Rec.Events);
    EXPECT_TRUE(server.WaitForClient(2));
    EXPECT_EQ(c.Rec.Count("OnConnect()"), 2u);
    EXPECT_EQ(c.Rec.Count("OnDisConnect()"), 2u);
    // Each loss reported before its error; after the last attempt nothing more is tried.
    const auto first = std::find(c.Rec.Events.begin(), c.Rec.Events.end(), error);
    ASSERT_NE(first, c.Rec.Events.begin());
    EXPECT_EQ(first[-1], "OnDisConnect()");
    EXPECT_TRUE(server.WaitForClientClosed());
    // The idle state shows as Attempting false and ConnState 0.
    EXPECT_FALSE(c.Irc.Attempting());
    EXPECT_EQ(c.Irc.ConnState, 0);

    // A server that welcomes in time is kept.
    TFakeIrcServer good;
    good.AnswerRegistration("hub.test");
    TRegistering fine(good);
    fine.Irc.Connect();
    // ConnState 2 is reached once the fake server's welcome arrives. Finding it still 2 after
    // another 600 with no disconnect shows the time-out no longer applies once the client has been
    // welcomed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fine.Irc.ConnState == 2; }, 30000));
    QTest::qWait(600); // past the time-out
    EXPECT_EQ(fine.Irc.ConnState, 2);
    EXPECT_EQ(fine.Rec.Count("OnDisConnect"), 0u);
}

TEST(IdentityCheck, StoredNamesThatCannotGoIntoTheRegistrationAreNamed)
{
    struct TCase
    {
        std::string Nick;
        std::string Problem;
    };
    // NickProblem returns an empty string for an acceptable nick and otherwise a phrase naming the
    // problem. Brackets and "|" are accepted. A space, a control character, ",", "*" or "!"
    // anywhere, a leading "#", ":" or digit, or more than 64 bytes are refused.
    const std::vector<TCase> nicks = {
        {"ann", ""},
        {"[ann]|away", ""},
        {"", "empty"},
        {std::string(65, 'a'), "longer than 64 bytes (65)"},
        {"ann bob", "holds a space"},
        {"ann\x01", "holds a control character"},
        {"a,b", "holds \",\""},
        {"a*", "holds \"*\""},
        {"ann!x@y", "holds \"!\""},
        {"#ann", "begins with \"#\""},
        {":ann", "begins with \":\""},
        {"9lives", "begins with \"9\""},
    };
    for (const TCase& t : nicks)
        EXPECT_EQ(NickProblem(t.Nick), t.Problem) << t.Nick;
    EXPECT_EQ(UserWordProblem("user.mail"), "");
    EXPECT_EQ(UserWordProblem("a b"), "holds a space");
    EXPECT_EQ(UserWordProblem(""), "empty");
    // A colour code is accepted in the real name, and only its 200-byte limit is tested.
    EXPECT_EQ(RealNameProblem("Ann Example \x03" "4red"), "");
    EXPECT_EQ(RealNameProblem(std::string(201, 'r')), "longer than 200 bytes (201)");
    // ShortForMessage keeps the first 40 bytes of a longer text and appends "...".
    EXPECT_EQ(ShortForMessage(std::string(50, 'x')), std::string(40, 'x') + "...");
}
