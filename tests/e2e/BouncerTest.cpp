// The program behind a real bouncer (ZNC in front of ngircd): the buffer played back on
// attaching shows with the times the lines were said and sets off nothing, a line written
// from another client of the same bouncer user is our own line, and *status answers.
#include "HeadlessClient.h"
#include "RawIrcPeer.h"
#include "settings/Ini.h"
#include "support/NgircdServer.h"
#include "support/ZncServer.h"

#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The printed lines of one window, whatever its caption adds after the name.
size_t CountIn(const THeadlessClient& client, const std::string& window, const std::string& text)
{
    return size_t(std::count_if(client.Output().begin(), client.Output().end(), [&](const std::string& line) {
        return line.rfind(window, 0) == 0 && line.find(text) != std::string::npos;
    }));
}

bool WaitIn(const THeadlessClient& client, const std::string& window, const std::string& text)
{
    return QTest::qWaitFor([&] { return CountIn(client, window, text) > 0; }, 30000);
}

std::string Stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

} // namespace

TEST(Bouncer, PlaybackKeepsItsTimesFiresNothingAndOwnLinesFromElsewhereAreOwn)
{
    TNgircdServer irc;
    ASSERT_TRUE(irc.Start()) << irc.Error();
    TZncOptions options;
    options.Channels = {"#nimbal"};
    TZncServer znc(irc.Host(), irc.Port(), options);
    ASSERT_TRUE(znc.Start()) << znc.Error();

    // bob is on the server itself; the bouncer has joined for alice while no client is attached.
    TRawIrcPeer bob;
    ASSERT_TRUE(bob.Register(irc.Host(), irc.Port(), "bob", "Bob"));
    bob.Send("JOIN #nimbal\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bob.Send("NAMES #nimbal\r\n");
            return QTest::qWaitFor([&] { return bob.Find(" 353 bob = #nimbal :") && bob.Find("alice"); }, 1000);
        },
        60000))
        << znc.Log();

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    bob.Send("PRIVMSG #nimbal :are you away, alice?\r\n");
    bob.Send("PRIVMSG #nimbal :\x01" "ACTION waves while alice is away\x01\r\n");
    // The server has passed them on once a PING after them is answered.
    bob.Send("PING :flushed\r\n");
    ASSERT_TRUE(bob.WaitFor("flushed"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The bouncer may date them a moment after bob's PONG; attaching comes seconds later, so
    // the time of attaching cannot pass for the original.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > after + 2; }, 10000));

    THeadlessClient client;
    client.WriteFile("default.npf", "[Main]\nNick1=alice\nNick2=alice_\nPass=" + StoredPassword(znc.Login()) + "\n");
    // An event that answers every line mentioning "away": it must answer only what is live.
    client.WriteFile("events.ini", "[Levels]\nEnabled=1\nCount=1\nLevel1=Everybody\nEverybodyEnabled=1\n"
                                   "[Everybody]\nUserCount=1\nUser1=*!*@*\nEventCount=1\n"
                                   "Event1=ON TEXT:*away*:#:/msg # auto-reply to $nick\n");
    client.WriteLaunchFile(znc.Host(), znc.Port());
    ASSERT_TRUE(client.Start({client.Home() + "go.nil"}));
    ASSERT_TRUE(client.WaitFor("<bob> are you away, alice?", "#nimbal")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("bob waves while alice is away", "#nimbal")) << client.Transcript();

    // Shown with the time the bouncer heard it, not the time of attaching.
    client.Type("#nimbal\t/find are you away");
    ASSERT_TRUE(client.WaitFor("Find \"are you away\": 1 match", "#nimbal")) << client.Transcript();
    bool original = false;
    for (qint64 s = before; s <= after + 1; ++s)
        original = original || client.Has("[" + Stamp(s) + "] <bob> are you away, alice?", "#nimbal");
    EXPECT_TRUE(original) << client.Transcript();

    // Live lines still set the event off: the answer to them arrives, and it is the only one.
    bob.Send("PRIVMSG #nimbal :still away?\r\n");
    ASSERT_TRUE(bob.WaitFor("auto-reply to bob")) << client.Transcript();
    bob.Send("PING :after-reply\r\n");
    ASSERT_TRUE(bob.WaitFor("after-reply"));
    EXPECT_EQ(std::count_if(bob.Lines().begin(), bob.Lines().end(),
                            [](const std::string& l) { return l.find("auto-reply") != std::string::npos; }),
              1)
        << client.Transcript();

    // A second client of the same bouncer user writes: shown here as our own line, in the
    // channel, not as a message from someone called alice.
    TRawIrcPeer phone;
    phone.SkipNotices = true;
    ASSERT_TRUE(phone.RegisterWithPassword(znc.Host(), znc.Port(), "alice", znc.Login()));
    phone.Send("PRIVMSG #nimbal :written on my phone\r\n");
    EXPECT_TRUE(client.WaitFor("<alice> written on my phone", "#nimbal")) << client.Transcript();
    EXPECT_TRUE(bob.WaitFor("written on my phone"));
    EXPECT_EQ(CountIn(client, "alice", "written on my phone"), 0u) << client.Transcript();

    // *status is a window to talk to.
    client.Type("/msg *status ListChans");
    EXPECT_TRUE(WaitIn(client, "*status", "#nimbal")) << client.Transcript();

    EXPECT_TRUE(client.Exit()) << client.Transcript();
}
