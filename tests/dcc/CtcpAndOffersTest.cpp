/*
 * Drives a logged-in session harness with incoming CTCP messages and DCC offers, then checks what
 * is sent back, what is shown, which events fire and which transfer entries the DCC manager holds.
 * TCtcp builds each session from a [Flood] section with Interval=1, plus any extra flood keys and
 * profile text. It records every hooked event as one pipe-joined string and counts sent lines by
 * prefix. The tests cover answers to requests and the flood guard, how replies are shown, refusals
 * of malformed offers, ignored hosts, the request dialog, resume in both directions, the list of
 * incomplete files, and a burst of offers that must leave nothing on disk.
 */
#include "app/MainForm.h"
#include "dcc/DCCManager.h"
#include "dcc/IncompleteFiles.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "text/DateTimeFormat.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {


// The fixture every test uses. The hook is installed only after LogIn, so Events holds only events
// raised by the test's own messages.
struct TCtcp
{
    TSessionHarness H;
    // Each entry is event|text|target|nick, and the hook's fourth argument is dropped. Tests
    // therefore compare whole strings such as ON CTCPREQUEST|PING 12345||zed, where the target is
    // empty.
    std::vector<std::string> Events;
    // The send queue without pauses; flood keys go into the same section.
    explicit TCtcp(const std::string& profile = "", const std::string& flood = "")
        : H("[Flood]\nInterval=1\n" + flood + profile)
    {
        H.LogIn();
        H.Server->EventHook = [this](const std::string& event, const std::string& text, const std::string& target,
                                     const std::string&, const std::string& nick) {
            Events.push_back(event + "|" + text + "|" + target + "|" + nick);
            return true;
        };
    }
    // Counts sent lines that begin with prefix, since rfind at position 0 is a starts-with test. A
    // prefix such as NOTICE zed :\x01TIME therefore matches whatever time text follows it.
    size_t SentCount(const std::string& prefix) const
    {
        return size_t(std::count_if(H.Sent.begin(), H.Sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
};

} // namespace

TEST(CtcpRequests, AreAnsweredAndReported)
{
    TCtcp c;
    // The request arrives in lower case and the answer goes out as PING with the argument echoed,
    // so request names are matched regardless of case.
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01ping 12345\x01");
    EXPECT_TRUE(c.H.WaitSent("NOTICE zed :\x01PING 12345\x01"));
    EXPECT_TRUE(c.H.ExpectShown("", 9, clCtcp, "[CTCP PING] zed (z@pc7)"));
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01VERSION\x01");
    EXPECT_TRUE(c.H.WaitSent("NOTICE zed :\x01VERSION " + c.H.Server->FSock->CTCPInfo.Version + "\x01"));
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01TIME\x01");
    // The TIME answer carries the current time, so only its prefix is counted. Exactly one such
    // answer must appear within 15 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.SentCount("NOTICE zed :\x01TIME ") == 1; }, 15000));
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01WHATEVER x\x01");
    EXPECT_TRUE(c.H.ExpectShown("", 9, clCtcp, "[CTCP WHATEVER] zed (z@pc7)"));
    // The first event belongs to the first request: the arguments after the request name go into
    // the text, and the target stays empty.
    EXPECT_EQ(c.Events[0], "ON CTCPREQUEST|PING 12345||zed");
    // The short wait gives an answer to the unknown WHATEVER request time to go out. Unknown
    // requests are shown but must not be answered.
    QTest::qWait(50);
    EXPECT_EQ(c.SentCount("NOTICE zed :\x01WHATEVER"), 0u);
}

TEST(CtcpRequests, TheFloodGuardAnswersTenAndIgnoresTheEleventh)
{
    TCtcp c;
    // Eleven requests from one nick and host arrive with no pause. PINGs 0 to 9 are answered, and
    // the eleventh raises the flood message and the ON CTCPFLOOD event instead.
    for (int i = 0; i < 11; ++i)
        c.H.Recv(":zed!z@flood.host PRIVMSG me :\x01PING " + std::to_string(i) + "\x01");
    EXPECT_TRUE(c.H.WaitSent("NOTICE zed :\x01PING 9\x01"));
    EXPECT_TRUE(c.H.ExpectShown("", 13, clError, "Ignoring CTCP flood from zed (z@flood.host)"));
    EXPECT_NE(std::find(c.Events.begin(), c.Events.end(), "ON CTCPFLOOD|||zed"), c.Events.end());
    // The wait gives a reply to the eleventh request time to appear if the guard let it through.
    QTest::qWait(100);
    EXPECT_EQ(c.SentCount("NOTICE zed :\x01PING 10"), 0u);
    // Without the guard every request is answered.
    TCtcp off("", "CFMaxFlood=0\n");
    for (int i = 0; i < 15; ++i)
        off.H.Recv(":zed!z@flood.host PRIVMSG me :\x01PING " + std::to_string(i) + "\x01");
    // An answer to the fifteenth request shows that none was dropped.
    EXPECT_TRUE(off.H.WaitSent("NOTICE zed :\x01PING 14\x01"));
}

TEST(CtcpReplies, AreShownWithThePingTime)
{
    TCtcp c;
    c.H.Recv(":zed!z@pc7 NOTICE me :\x01VERSION client 1.0\x01");
    EXPECT_TRUE(c.H.ExpectShown("", 9, clCtcp, "[zed VERSION Reply]:  client 1.0"));
    // The PING reply carries a Unix time three seconds in the past, and the shown round trip is
    // the difference from now. A 4 is also accepted in case the clock ticks over during the test.
    c.H.Recv(":zed!z@pc7 NOTICE me :\x01PING " + std::to_string(UnixTime() - 3) + "\x01");
    const auto texts = c.H.ShownTexts();
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "[zed PING Reply]: 3 Second(s) ") != texts.end() ||
                std::find(texts.begin(), texts.end(), "[zed PING Reply]: 4 Second(s) ") != texts.end());
    c.H.ClearShown();
    // The literal is split after \x01 because a hex escape would otherwise swallow the following D
    // and C as digits. A DCC offer that arrives as a NOTICE is not taken as a reply and shows
    // nothing.
    c.H.Recv(":zed!z@pc7 NOTICE me :\x01" "DCC nonsense\x01");
    EXPECT_TRUE(c.H.ShownTexts().empty());
}

TEST(DCCOffers, BadOffersAreRefusedWithAReason)
{
    // With auto-accept on, any offer that passed the checks would create an entry, so the empty
    // manager at the end proves every case was refused.
    TCtcp c("[DCC]\nAutoAcceptFile=1\n");
    TDCCManager manager;
    struct TCase
    {
        std::string Data;
        std::string Shown;
    };
    // The cases cover an unknown DCC type, an extension marked as ignored, zero and non-numeric
    // addresses, ports of 0 and just past 65535, and sizes that are negative, too large for 64
    // bits or not numbers. They end with a CHAT on port 99999 and an ACCEPT with no arguments.
    // Only the size messages name the file.
    const std::vector<TCase> cases = {
        {"VOICE x 1 2", "DCC \"VOICE\" not supported"},
        {"SEND setup.EXE 2130706433 5000 10", "zed [z@pc7] attempted to send you a file marked as IGNORED: setup.EXE"},
        {"SEND f.txt 0 5000 10", "Ignoring DCC SEND from zed (z@pc7): invalid address \"0\""},
        {"SEND f.txt bogus 5000 10", "Ignoring DCC SEND from zed (z@pc7): invalid address \"bogus\""},
        {"SEND f.txt 2130706433 0 10", "Ignoring DCC SEND from zed (z@pc7): invalid port \"0\""},
        {"SEND f.txt 2130706433 65536 10", "Ignoring DCC SEND from zed (z@pc7): invalid port \"65536\""},
        {"SEND f.txt 2130706433 5000 -10", "Ignoring DCC SEND of f.txt from zed (z@pc7): invalid size \"-10\""},
        {"SEND f.txt 2130706433 5000 99999999999999999999", "Ignoring DCC SEND of f.txt from zed (z@pc7): invalid size \"99999999999999999999\""},
        {"SEND f.txt 2130706433 5000 lots", "Ignoring DCC SEND of f.txt from zed (z@pc7): invalid size \"lots\""},
        {"CHAT chat 2130706433 99999", "Ignoring DCC CHAT from zed (z@pc7): invalid port \"99999\""},
        {"ACCEPT", "Ignoring DCC ACCEPT from zed (invalid)"},
    };
    for (const TCase& t : cases) {
        // Cleared for each case so that a line left by an earlier offer cannot satisfy this one.
        c.H.ClearShown();
        c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC " + t.Data + "\x01");
        EXPECT_TRUE(c.H.ExpectShown("", 13, clError, t.Shown)) << t.Data;
    }
    EXPECT_TRUE(manager.Entries().empty());
}

TEST(DCCOffers, FromIgnoredUsersAndFloodsDoNotStartTransfers)
{
    // One ignore mask that matches any nick and user at bad.host.
    TCtcp c("[DCC]\nAutoAcceptFile=1\n[Ignore]\nCount=1\n1=*!*@bad.host\n");
    TDCCManager manager;
    c.H.Recv(":bad!b@bad.host PRIVMSG me :\x01" "DCC SEND a.txt 2130706433 9 10\x01");
    // An offer from the ignored host makes no entry, even with auto-accept on.
    EXPECT_TRUE(manager.Entries().empty());
    // 200 offers in a burst: the flood guard lets the first ten through.
    for (int i = 0; i < 200; ++i)
        c.H.Recv(":storm!s@storm.host PRIVMSG me :\x01" "DCC SEND f" + std::to_string(i) + ".txt 2130706433 9 10\x01");
    // Exactly ten entries: the guard passes storm's first ten offers and drops the other 190.
    EXPECT_EQ(manager.Entries().size(), 10u);
    EXPECT_TRUE(c.H.ExpectShown("", 13, clError, "Ignoring CTCP flood from storm (s@storm.host)"));
}

TEST(DCCOffers, WithoutAutoAcceptTheRequestDialogDecides)
{
    TCtcp c;
    TDCCManager manager;
    TScriptedDialogs dialogs;
    // The three identical offers take these answers in order (decline, accept, ignore user), so
    // only the second makes an entry.
    dialogs.DCCAnswers = {TDialogs::daDecline, TDialogs::daAccept, TDialogs::daIgnoreUser};
    for (int i = 0; i < 3; ++i)
        c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC SEND \"my song.mp3\" 2130706433 9 1234\x01");
    ASSERT_EQ(dialogs.DCCRequests.size(), 3u);
    EXPECT_EQ(dialogs.DCCRequests[0].FileName, "my song.mp3");
    EXPECT_EQ(dialogs.DCCRequests[0].From, "zed!z@pc7");
    EXPECT_EQ(dialogs.DCCRequests[0].Size, 1234);
    // The proposed save path is the download folder from GetPath plus the offered name with its
    // quotes removed.
    EXPECT_EQ(dialogs.DCCRequests[0].SavePath, GetPath() + "my song.mp3");
    ASSERT_EQ(manager.Entries().size(), 1u);
    EXPECT_EQ(manager.Entries()[0]->FilePath, GetPath() + "my song.mp3");
    // Headless and unanswered: declined.
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC CHAT chat 2130706433 9\x01");
    // No scripted answer is left for the chat offer, so no chat window opens.
    EXPECT_TRUE(c.H.Main->DCCChats().empty());
}

TEST(DCCOffers, ResumeIsNegotiatedBothWays)
{
    TCtcp c("[DCC]\nAutoAcceptFile=1\n");
    TDCCManager manager;
    // As the sender: a RESUME past the end is refused, a good one accepted and applied.
    c.H.Home.Write("up.bin", std::string(2000, 'u'));
    // A send of a 2000-byte file is offered to zed. Its listening port is what identifies this
    // transfer in RESUME requests.
    TDCCEntry* send = manager.StartSend(TDCCEntry::dkSend, c.H.Home.File("up.bin"), "zed", 0, c.H.Server);
    ASSERT_TRUE(send);
    const std::string port = std::to_string(send->ListeningPort);
    // An offset equal to the file size counts as past EOF and is answered with an ERRMSG notice.
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC RESUME up.bin " + port + " 2000\x01");
    EXPECT_TRUE(c.H.WaitSent("NOTICE zed :\x01" "ERRMSG Requested offset is past EOF.\x01"));
    c.H.Recv(":other!o@pc8 PRIVMSG me :\x01" "DCC RESUME up.bin " + port + " 1000\x01");
    EXPECT_EQ(send->StartOffset, 0); // not the nick it was offered to
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC RESUME up.bin " + port + " 1000\x01");
    // The ACCEPT names file.ext rather than up.bin; the port and the offset are what tie it to the
    // transfer.
    EXPECT_TRUE(c.H.WaitSent("PRIVMSG zed :\x01" "DCC ACCEPT file.ext " + port + " 1000\x01"));
    EXPECT_EQ(send->StartOffset, 1000);
    // Offset and position both move to 1000, so sending starts halfway through the file.
    EXPECT_EQ(send->Position, 1000);

    // As the receiver: a shorter file of the offered name that we left incomplete is continued.
    QDir().mkpath(QString::fromStdString(GetPath()));
    // Three bytes on disk, plus a record of a 10-byte file that reached 3 bytes, make the offer
    // continue. The RESUME then asks for offset 3 on port 9, taken from the offer.
    c.H.Home.Write("Downloads/down.bin", "abc");
    RememberIncomplete(GetPath() + "down.bin", 10, 3);
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC SEND down.bin 2130706433 9 10\x01");
    EXPECT_TRUE(c.H.WaitSent("PRIVMSG zed :\x01" "DCC RESUME down.bin 9 3\x01"));
    TDCCEntry* receive = manager.Entries().back().get();
    EXPECT_EQ(receive->State, TDCCEntry::dsResumeWait);
    // An ACCEPT with a different offset is refused, and the entry keeps waiting for the right one.
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC ACCEPT file.ext 9 2\x01");
    EXPECT_TRUE(c.H.WaitSent("NOTICE zed :\x01" "ERRMSG That's not the offset I requested.\x01"));
    EXPECT_EQ(receive->State, TDCCEntry::dsResumeWait);
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC ACCEPT file.ext 9 3\x01");
    EXPECT_NE(receive->State, TDCCEntry::dsResumeWait);
    // Negotiating the resume leaves the partial file untouched.
    EXPECT_EQ(c.H.Home.Read("Downloads/down.bin"), "abc");
}

TEST(DCCOffers, OnlyFilesWeLeftIncompleteAreContinuedWithoutAsking)
{
    TCtcp c("[DCC]\nAutoAcceptFile=1\n");
    TDCCManager manager;
    QDir().mkpath(QString::fromStdString(GetPath()));
    struct TCase
    {
        std::string Name, Have;
        int64_t RememberedSize, Reached; // RememberedSize 0: not ours
        bool Continued;
    };
    // Continuing needs a record whose size equals the offered 100. Unless the reached value is -1,
    // it also needs a file on disk exactly as long as the reached value; changed.bin has 4 bytes
    // against 3 reached.
    const std::vector<TCase> cases = {
        {"mine.txt", "the user's own words", 0, 0, false},
        {"part.bin", "abc", 100, 3, true},
        {"crashed.bin", "abcde", 100, -1, true}, // the program ended during the receive
        {"other.bin", "abc", 99, 3, false},      // we were getting a file of another size
        {"changed.bin", "abcd", 100, 3, false},  // not as we left it
    };
    for (const TCase& t : cases) {
        c.H.Home.Write("Downloads/" + t.Name, t.Have);
        if (t.RememberedSize)
            RememberIncomplete(GetPath() + t.Name, t.RememberedSize, t.Reached);
        c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC SEND " + t.Name + " 2130706433 9 100\x01");
        // The RESUME offset expected is the number of bytes already on disk.
        const std::string resume = "PRIVMSG zed :\x01" "DCC RESUME " + t.Name + " 9 " + std::to_string(t.Have.size()) + "\x01";
        ASSERT_FALSE(manager.Entries().empty());
        const TDCCEntry& e = *manager.Entries().back();
        if (t.Continued) {
            EXPECT_TRUE(c.H.WaitSent(resume)) << t.Name;
            EXPECT_EQ(e.FilePath, GetPath() + t.Name);
        } else {
            EXPECT_TRUE(c.H.ExpectNotSent(resume)) << t.Name;
            EXPECT_NE(e.FilePath, GetPath() + t.Name) << t.Name; // saved under a free name
        }
        // In every case the existing file keeps its content, because an offer that is not
        // continued is written under another name.
        EXPECT_EQ(c.H.Home.Read("Downloads/" + t.Name), t.Have) << t.Name;
    }

    // A receive that stops part-way is remembered (in the program folder, for the next start);
    // one that completes is forgotten.
    QTcpServer sender;
    ASSERT_TRUE(sender.listen(QHostAddress::LocalHost, 0));
    c.H.Recv(":zed!z@pc7 PRIVMSG me :\x01" "DCC SEND cut.bin 2130706433 " + std::to_string(sender.serverPort()) + " 100\x01");
    TDCCEntry* cut = manager.Entries().back().get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.hasPendingConnections(); }, 20000));
    QTcpSocket* peer = sender.nextPendingConnection();
    peer->write(QByteArray(40, 'c'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut->Position == 40; }, 20000));
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut->Finished; }, 20000));
    EXPECT_TRUE(c.H.Home.Exists("incomplete.ini"));
    // The record matches on both path and offered size, so the same path with size 200 is not
    // found.
    EXPECT_TRUE(LeftIncompleteByUs(GetPath() + "cut.bin", 100));
    EXPECT_FALSE(LeftIncompleteByUs(GetPath() + "cut.bin", 200));

    // The list keeps the newest.
    for (size_t i = 0; i < MaxIncompleteFiles; ++i) {
        c.H.Home.Write("Downloads/f" + std::to_string(i), "x");
        RememberIncomplete(GetPath() + "f" + std::to_string(i), 100, 1);
    }
    EXPECT_FALSE(LeftIncompleteByUs(GetPath() + "cut.bin", 100));
    EXPECT_TRUE(LeftIncompleteByUs(GetPath() + "f0", 100));
}

TEST(DCCOffers, AStormOfOffersMakesNoFilesAndFewWaiting)
{
    // UseNickFolder aims each offer at a folder named after the sender, so the final check covers
    // folders as well as files.
    TCtcp c("[DCC]\nAutoAcceptFile=1\nUseNickFolder=1\n");
    TDCCManager manager;
    // The probe takes a free port and closes when its block ends, leaving a port where connections
    // are refused.
    int closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    size_t mostWaiting = 0;
    // 300 offers come from 100 nicks, three each with matching hosts, all aimed at the closed
    // port.
    for (int i = 0; i < 300; ++i) {
        const std::string nick = "n" + std::to_string(i % 100);
        c.H.Recv(":" + nick + "!u@h" + std::to_string(i % 100) + " PRIVMSG me :\x01" "DCC SEND f" + std::to_string(i) +
                 ".bin 2130706433 " + std::to_string(closedPort) + " 100\x01");
        size_t waiting = 0;
        // Pending entries are summed after every offer; the peak must never go above the manager's
        // PendingInAll cap.
        for (const auto& e : manager.Entries())
            waiting += e->Pending();
        mostWaiting = std::max(mostWaiting, waiting);
    }
    EXPECT_LE(mostWaiting, size_t(manager.PendingInAll));
    // Every connection attempt to the closed port fails, so all entries must finish within a
    // minute.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(manager.Entries().begin(), manager.Entries().end(), [](const auto& e) { return e->Finished; });
        },
        60000));
    // Neither files nor the nicks' folders were made for offers that never became transfers.
    EXPECT_TRUE(QDir(QString::fromStdString(GetPath())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
