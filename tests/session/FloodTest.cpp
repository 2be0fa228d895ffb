// What peers flood stays bounded: automatic answers wait behind the user's own lines in a
// queue of their own with a bound, the flood table forgets idle nicks, and a damaged stored
// identity never reaches the server.
#include "dcc/DCCManager.h"
#include "irc/SendPacer.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/Settings.h"
#include "support/FakeIrcServer.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "text/DateTimeFormat.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string kQueueFull = "Too many automatic replies are waiting to be sent (30): CTCP and DCC answers are dropped "
                               "until they have gone out";

size_t CountShown(const TSessionHarness& h, const std::string& text)
{
    const auto texts = h.ShownTexts();
    return size_t(std::count(texts.begin(), texts.end(), text));
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}

} // namespace

TEST(Flood, RequestsFromManyNicksQueueBoundedAnswersBehindTypedLinesWithOneNotice)
{
    // A window buffer that keeps every line the flood brings.
    TSessionHarness h("[Flood]\nInterval=1\n[Output]\nBuffer=10000\n");
    h.LogIn();
    for (int i = 0; i < 2000; ++i)
        h.Recv(":n" + std::to_string(i) + "!u@host" + std::to_string(i) + " PRIVMSG me :\x01VERSION\x01");
    EXPECT_EQ(h.Server->FSock->AutomaticQueue().size(), TSendPacer::MaxAutoLines);
    EXPECT_EQ(CountShown(h, kQueueFull), 1u);
    // Nothing of the flood was written at once.
    EXPECT_EQ(IndexOf(h.Sent, "NOTICE n"), h.Sent.size());

    h.Server->TypeLine("/msg zed typed during the flood");
    ASSERT_TRUE(h.WaitSent("PRIVMSG zed :typed during the flood"));
    EXPECT_LT(IndexOf(h.Sent, "PRIVMSG zed :typed"), IndexOf(h.Sent, "NOTICE n"));
    // The answers that fitted follow, oldest first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf(h.Sent, "NOTICE n1 ") < h.Sent.size(); }, 15000));
    EXPECT_LT(IndexOf(h.Sent, "NOTICE n0 "), IndexOf(h.Sent, "NOTICE n1 "));
    EXPECT_EQ(IndexOf(h.Sent, "NOTICE n1999 "), h.Sent.size());
}

TEST(Flood, ResumeAndAcceptAnswersGoThroughTheGuardAndThePacer)
{
    struct TCase
    {
        std::string Flood;      // the [Flood] keys
        size_t MostQueued;      // automatic answers waiting after the burst
        std::string Shown;      // what the server window says about it
    };
    const std::vector<TCase> cases = {
        // The guard answers ten requests of the nick and ignores it from the eleventh on.
        {"", 10, "Ignoring CTCP flood from zed (z@pc7)"},
        // Without the guard the queue's bound holds.
        {"CTCPFloodEnable=0\n", TSendPacer::MaxAutoLines, kQueueFull},
    };
    for (const TCase& t : cases) {
        TSessionHarness h("[Flood]\nInterval=1\n" + t.Flood);
        h.LogIn();
        TDCCManager manager;
        h.Home.Write("up.bin", std::string(2000, 'u'));
        TDCCEntry* send = manager.StartSend(TDCCEntry::dkSend, h.Home.File("up.bin"), "zed", 0, h.Server);
        ASSERT_TRUE(send);
        const std::string port = std::to_string(send->ListeningPort);
        const size_t before = h.Sent.size();
        for (int i = 0; i < 1500; ++i)
            h.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC RESUME up.bin " + port + " " + std::to_string(1 + i % 1000) + "\x01");
        EXPECT_EQ(h.Sent.size(), before) << t.Flood; // no answer written at once
        EXPECT_LE(h.Server->FSock->AutomaticQueue().size(), t.MostQueued) << t.Flood;
        EXPECT_EQ(CountShown(h, t.Shown), 1u) << t.Flood;
        EXPECT_TRUE(h.WaitSent("PRIVMSG zed :\x01" "DCC ACCEPT file.ext " + port + " 1\x01")) << t.Flood;
    }
}

TEST(Flood, RecordsIdleLongerThanTheFloodWindowAreForgotten)
{
    TSessionHarness h("[Flood]\nInterval=1\nCFMaxFlood=3\nCFMaxTime=1\n");
    h.LogIn();
    for (int i = 0; i < 1000; ++i)
        h.Recv(":n" + std::to_string(i) + "!u@h PRIVMSG me :\x01PING 1\x01");
    EXPECT_EQ(h.Server->CTCPFloodTable.size(), 1000u);
    const int64_t start = UnixTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return UnixTime() >= start + 2; }, 10000));
    // Once the table has doubled since it was last looked through, the idle records go.
    for (int i = 0; i < 30; ++i)
        h.Recv(":late" + std::to_string(i) + "!u@h PRIVMSG me :\x01PING 1\x01");
    EXPECT_LE(h.Server->CTCPFloodTable.size(), 30u);
    // The periodic look forgets the rest once they are idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UnixTime() >= start + 4; }, 10000));
    h.Server->IALTimerTimer();
    EXPECT_TRUE(h.Server->CTCPFloodTable.empty());
    // The guard still catches a nick that floods within its window.
    for (int i = 0; i < 5; ++i)
        h.Recv(":storm!s@storm.host PRIVMSG me :\x01PING " + std::to_string(i) + "\x01");
    EXPECT_EQ(CountShown(h, "Ignoring CTCP flood from storm (s@storm.host)"), 1u);
}

TEST(Flood, ADamagedStoredIdentityIsReportedAndTheNextNickTakesOver)
{
    struct TCase
    {
        std::string Nick;
        std::string AltNick;
        std::string Profile; // further nicks
        std::string Shown;
        std::string NickSent;
    };
    const std::string huge(10 * 1024 * 1024, 'n');
    const std::vector<TCase> cases = {
        {huge, "alt", "", "The nick stored in the profile cannot be used (longer than 64 bytes (10485760)): " +
                              std::string(40, 'n') + "...", "NICK alt"},
        {"ann bob", "#alt", "[Main]\nNickCount=3\nNick3=third\n",
         "The nick stored in the profile cannot be used (holds a space): ann bob", "NICK third"},
        {"", "", "[Main]\nNickCount=3\nNick3=9th\n", "The nick Nick3 of the profile cannot be used (begins with \"9\"): 9th", ""},
    };
    for (const TCase& t : cases) {
        TFakeIrcServer server;
        TScriptedDialogs dialogs;
        int dialogsShown = 0;
        dialogs.OnNewConnection = [&](TNewConnection&) { return ++dialogsShown, false; };
        TSessionHarness h(t.Profile);
        h.Server->FSock->Host = server.Host();
        h.Server->FSock->Port = server.Port();
        h.Server->FSock->CapNegotiation = false;
        h.Server->FSock->UserInfo.Nick = t.Nick;
        h.Server->FSock->UserInfo.AltNick = t.AltNick;
        h.Server->Connect();
        EXPECT_EQ(CountShown(h, t.Shown), 1u) << t.Shown;
        if (t.NickSent.empty()) {
            // No nick left: the connection dialog is offered, and without an answer nothing starts.
            EXPECT_EQ(CountShown(h, "No nick of the profile can be used: choose one in the connection dialog"), 1u);
            EXPECT_EQ(dialogsShown, 1);
            EXPECT_FALSE(h.Server->FSock->Attempting());
            continue;
        }
        ASSERT_TRUE(server.WaitForLines(2)) << t.Shown;
        EXPECT_EQ(server.Received()[0], t.NickSent);
        EXPECT_EQ(dialogsShown, 0);
    }
    // A user name and a real name that cannot be used make way for the defaults.
    TFakeIrcServer server;
    TSessionHarness h;
    h.Server->FSock->Host = server.Host();
    h.Server->FSock->Port = server.Port();
    h.Server->FSock->CapNegotiation = false;
    h.Server->FSock->UserInfo.Email = "two words";
    h.Server->FSock->UserInfo.UserName = std::string(100000, 'r');
    h.Server->Connect();
    ASSERT_TRUE(server.WaitForLines(2));
    EXPECT_EQ(server.Received()[1], "USER me " + DefaultUserName() + " LOCALHOST :Nimbal IRC");
    EXPECT_EQ(CountShown(h, "The user name (e-mail) stored in the profile cannot be used (holds a space): two words; "
                            "using " + DefaultUserName()),
              1u);
}
