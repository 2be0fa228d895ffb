/*
 * Feeds a logged-in TSessionHarness raw server lines and checks the session's fields, send queue,
 * shown lines and profile for fault cases. Each test builds its own harness from an INI text, so
 * its settings stay local. The time zone and the four-bit palette are process-wide, so the tests
 * that change them put them back before ending. The cases cover cancelling a proxied connect,
 * ageing and bounding the address list, query captions after a rename, WHOIS on messages,
 * timestamp formatting and clamping, JOIN parsing, saved nicks and the colour seven switch.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "output/ColourCodes.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

TEST(SessionFaults, DisconnectStopsConnectionAttempts)
{
    // A proxy that takes the connection and never answers keeps the attempt running.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which is then written into the SOCKS settings so
    // the harness connects to this listener.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TSessionHarness h("[Socks]\nEnabled=1\nLevel=3\nHost=127.0.0.1\nPort=" + std::to_string(silent.serverPort()) +
                      "\n");
    h.Server->FSock->Host = "irc.example.org";
    h.Server->PortList = "6668,6669";
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(h.Server->DisconnectEnabled);
    // Only after the connection reaches the listener is the attempt known to be in progress when
    // disconnect is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 30000));
    QTcpSocket* attempt = silent.nextPendingConnection();

    h.Server->DisconnectButtonClick();
    EXPECT_TRUE(h.Server->ConnectEnabled);
    EXPECT_FALSE(h.Server->DisconnectEnabled);
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "*** Disconnected ***"));
    EXPECT_EQ(h.Server->PortList, "6668,6669"); // no further port was tried
    // The accepted socket drops to unconnected once the harness closes its side, so disconnect
    // aborts the open attempt instead of leaving it waiting on the proxy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return attempt->state() == QAbstractSocket::UnconnectedState; }, 30000));
}

TEST(SessionFaults, AddressesOfNicksInAChannelAreRefreshedNotPurged)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #a");
    h.Recv(":zed!jq@pc7 JOIN #a");
    h.Server->StoreAddress("gone", "g@h");
    // Ticks are compared as 32-bit milliseconds, so the current deadline is truncated the same
    // way; subtracting 200000 ages every entry, zed's included, by 200 seconds.
    const uint32_t old = uint32_t(QDeadlineTimer::current().deadline()) - 200000;
    for (auto& [key, entry] : h.Server->AddressList)
        entry.Tick = old;
    // In one timer pass zed, still in #a, gets a fresh tick, while gone, seen in no channel, is
    // dropped.
    h.Server->IALTimerTimer();
    ASSERT_EQ(h.Server->AddressList.count("zed"), 1u);
    EXPECT_EQ(h.Server->AddressList["zed"].Address, "jq@pc7");
    EXPECT_NE(h.Server->AddressList["zed"].Tick, old);
    EXPECT_EQ(h.Server->AddressList.count("gone"), 0u);
}

TEST(SessionFaults, AJoinFloodOfNewNicksKeepsTheAddressListBounded)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #a");
    h.Recv(":zed!jq@pc7 JOIN #a");
    // Every guest joins and parts at once and so never stays a member, which leaves only the bound
    // to keep the list small.
    const size_t guests = 3 * TServerForm::MaxAddresses;
    for (size_t i = 0; i < guests; ++i) {
        const std::string nick = "guest" + std::to_string(i);
        h.Recv(":" + nick + "!g@visitor.example JOIN #a");
        h.Recv(":" + nick + "!g@visitor.example PART #a :bye");
    }
    EXPECT_LE(h.Server->AddressList.size(), TServerForm::MaxAddresses + 1);
    // Members of the channel keep their addresses, and a nick that just arrived keeps its own
    // even when its arrival is what crossed the bound.
    EXPECT_EQ(h.Server->FindAddress("zed"), "jq@pc7");
    // Each late nick is new, and its address must be found right after its own JOIN while the list
    // sits at its bound.
    for (size_t i = guests - 5; i < guests + 5; ++i) {
        const std::string nick = "late" + std::to_string(i);
        h.Recv(":" + nick + "!l@visitor.example JOIN #a");
        EXPECT_EQ(h.Server->FindAddress(nick), "l@visitor.example") << nick;
    }
}

TEST(SessionFaults, RenamedQueryKeepsTheAddressInItsCaption)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    ASSERT_NE(h.Window("zed"), nullptr);
    EXPECT_EQ(h.Window("zed")->Caption(), "zed [jq@pc7]");
    h.Recv(":zed!jq@pc7 NICK :zed2");
    ASSERT_NE(h.Window("zed2"), nullptr);
    EXPECT_EQ(h.Window("zed2")->Caption(), "zed2 [jq@pc7]");
}

TEST(SessionFaults, WhoisOnMessageAsksAboutSendersNeverAboutTheMessagesWindow)
{
    // Searches the socket's outgoing queue for an exact line, so a WHOIS counts only if it was
    // queued.
    const auto queued = [](TSessionHarness& h, const std::string& line) {
        const auto& queue = h.Server->FSock->SendQueue();
        return std::find(queue.begin(), queue.end(), line) != queue.end();
    };
    {
        TSessionHarness query("[Misc]\nWhoisOnMsg=1\n");
        query.LogIn();
        query.Recv(":zed!jq@pc7 PRIVMSG me :hi");
        EXPECT_TRUE(queued(query, "WHOIS zed"));
    }

    // With DedicatedMessage the private message lands in the window named Messages, and that name
    // must never become a WHOIS target.
    TSessionHarness dedicated("[Misc]\nWhoisOnMsg=1\n[Output]\nDedicatedMessage=1\n");
    dedicated.LogIn();
    dedicated.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    EXPECT_TRUE(dedicated.ExpectShown("Messages", 0, clOutputFg, "<zed> hi"));
    EXPECT_FALSE(queued(dedicated, "WHOIS Messages"));
}

// Topic-set and sign-on times read alike: both in local time.
TEST(SessionFaults, TopicAndSignOnTimesAreBothLocal)
{
    const char* before = std::getenv("TZ");
    // The old value is copied now because the pointer from getenv may not survive the setenv call
    // below.
    const std::string saved = before ? before : "";
    setenv("TZ", "EST5", 1); // five hours behind UTC, no daylight saving
    tzset();
    {
        TSessionHarness h;
        h.LogIn();
        h.Recv(":me!u@h JOIN #a");
        // 1600000000 is 2020-09-13 12:26:40 UTC, 07:26:40 in the zone above.
        h.Recv(":irc.test 333 me #a zed 1600000000");
        // The same instant, given as the sign-on field of an idle reply, must also read 07:26.
        h.Recv(":irc.test 317 me zed 5 1600000000 :seconds idle, signon time");
        EXPECT_TRUE(h.ExpectShown("#a", 6, clTopic, "Topic set by zed on Sun Sep 13 07:26:40 2020"));
        EXPECT_TRUE(h.ExpectShown("", 12, clStatus,
                                  "zed has been idle 5 seconds, Signed on Sunday, September 13 ,2020  07:26 AM"));
    }
    // Restores the variable as found, or removes it if it was unset, and tzset applies that to
    // later tests.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SessionFaults, TopicTimesOutOfRangeAreHeldToReadableDates)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #a");
    // The largest signed 64-bit value and a seventeen-digit time both lie past any readable date;
    // each must still give a topic line, and one line must show the year 9999.
    h.Recv(":irc.test 333 me #a zed 9223372036854775807");
    h.Recv(":irc.test 333 me #a amy 99999999999999999");
    const std::vector<std::string> shown = h.ShownTexts("#a");
    const auto has = [&](const std::string& part) {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("Topic set by zed on "));
    EXPECT_TRUE(has("Topic set by amy on "));
    EXPECT_TRUE(has(" 9999"));
}

TEST(SessionFaults, JoinTakesTheChannelFromTheFirstParameter)
{
    TSessionHarness h;
    h.LogIn();
    // The account name and trailing real name after the channel must not be taken as the channel.
    h.Recv(":me!u@h JOIN #chan account :Real Name");
    h.Recv(":zed!jq@pc7 JOIN #chan zedacct :Zed Doe");
    ASSERT_NE(h.Window("#chan"), nullptr);
    // A single window shows the extra parameters opened no second window.
    EXPECT_EQ(h.Server->WindowList.size(), 1u);
    EXPECT_TRUE(h.ExpectShown("#chan", 2, clJoin, "zed (jq@pc7) joined #chan"));
}

TEST(SessionFaults, SaveLastNickStoresOnlyAValidNick)
{
    struct TCase
    {
        const char* NewNick;
        const char* Stored;
    } cases[] = {
        {"zed_[away]", "zed_[away]"},
        {"new=one", "me"},
        {"9lives", "me"},
        {"", "me"},
    };
    // Each case starts from Nick1=me, so a refused nick leaves me stored: a nick with =, one with
    // a leading digit and an empty one are refused, while underscores and brackets are kept.
    for (const TCase& c : cases) {
        TSessionHarness h("[Main]\nNick1=me\n[Misc]\nSaveLastNick=1\n");
        h.LogIn();
        h.Recv(":me!u@h NICK :" + std::string(c.NewNick));
        EXPECT_EQ(IniRead(h.Server->Profile, "Main", "Nick1", ""), c.Stored) << c.NewNick;
    }
}

TEST(SessionFaults, ChannelAndQueryWindowsSwitchColourSevenToOlive)
{
    // The palette is global, so it starts from the mIRC table and is reset at the end for later
    // tests.
    LoadFourBitPalette(mIRCColor);
    TSessionHarness h;
    h.LogIn();
    EXPECT_EQ(FourBitColour(7), FourBitPaletteColour(mIRCColor, 7));
    // Opening the query window for zed switches colour seven to the TOLVA table's entry.
    h.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    EXPECT_EQ(FourBitColour(7), FourBitPaletteColour(TOLVAColor, 7));
    LoadFourBitPalette(mIRCColor);
}
