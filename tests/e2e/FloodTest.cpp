// Peers flooding a running client on a real server: automatic answers neither get it thrown
// off nor pile up, and what the user types still goes out.
#include "HeadlessClient.h"
#include "RawIrcPeer.h"
#include "support/InspircdServer.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

double ResidentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

TEST(Flood, CtcpFromManyNicksAndResumeFloodLeaveTheClientConnectedAndTypedLinesGoOut)
{
    TInspircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient victim;
    victim.WriteFile("default.npf", "[Main]\nNick1=victim\nNick2=victim_\n");
    victim.WriteLaunchFile(server.Host(), server.Port(), "#flood");
    victim.WriteFile("offer.bin", std::string(100000, 'o'));
    ASSERT_TRUE(victim.Start({victim.Home() + "go.nil"}));
    ASSERT_TRUE(victim.WaitFor("#flood", "#flood")) << victim.Transcript();

    TRawIrcPeer peer;
    peer.SkipNotices = true; // the CTCP answers it provoked are not what the test looks at
    ASSERT_TRUE(peer.Register(server.Host(), server.Port(), "peer", "Flood peer"));
    peer.Send("JOIN #flood\r\n");
    ASSERT_TRUE(victim.WaitFor("peer", "#flood")) << victim.Transcript();
    const double residentBefore = ResidentMB(victim.Pid());

    // Requests from 4 000 nicks, two from each: every nick stays under the per-nick limit.
    std::vector<std::unique_ptr<TRawIrcPeer>> flooders;
    for (int k = 0; k < 8; ++k) {
        flooders.push_back(std::make_unique<TRawIrcPeer>());
        flooders.back()->SkipNotices = true;
        ASSERT_TRUE(flooders.back()->Register(server.Host(), server.Port(), "fl" + std::to_string(k), "Flood peer"));
    }
    for (int k = 0; k < 8; ++k) {
        std::string burst;
        for (int j = 0; j < 500; ++j)
            burst += "NICK f" + std::to_string(k) + "n" + std::to_string(j) + "\r\nPRIVMSG victim :\x01VERSION\x01\r\n"
                     "PRIVMSG victim :\x01PING " + std::to_string(j) + "\x01\r\n";
        flooders[size_t(k)]->Send(burst);
    }
    // A line typed while the answers wait goes out before them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return victim.Count("[CTCP ") >= 200; }, 60000)) << victim.Transcript();
    victim.Type("#flood\ttyped during the CTCP flood");
    EXPECT_TRUE(peer.WaitFor("PRIVMSG #flood :typed during the CTCP flood")) << victim.Transcript();
    EXPECT_TRUE(victim.WaitFor("Too many automatic replies are waiting to be sent")) << victim.Transcript();

    // 1 500 resume requests from the nick a file was offered to.
    victim.Type("#flood\t/dcc send peer " + victim.Home() + "offer.bin");
    ASSERT_TRUE(peer.WaitFor("DCC SEND offer.bin")) << victim.Transcript();
    std::smatch offer;
    const std::string offerLine = *peer.Find("DCC SEND offer.bin");
    ASSERT_TRUE(std::regex_search(offerLine, offer, std::regex("DCC SEND offer.bin [0-9]+ ([0-9]+) ")));
    std::string resumes;
    for (int i = 0; i < 1500; ++i)
        resumes += "PRIVMSG victim :\x01" "DCC RESUME offer.bin " + offer[1].str() + " " + std::to_string(1 + i % 999) + "\x01\r\n";
    peer.Send(resumes);
    victim.Type("#flood\ttyped during the RESUME flood");
    EXPECT_TRUE(peer.WaitFor("PRIVMSG #flood :typed during the RESUME flood")) << victim.Transcript();
    EXPECT_TRUE(victim.WaitFor("Ignoring CTCP flood from peer")) << victim.Transcript();

    // Still there after it all: a line typed now arrives, nothing reported the connection lost.
    victim.Type("#flood\tstill here");
    EXPECT_TRUE(peer.WaitFor("PRIVMSG #flood :still here", 60000)) << victim.Transcript();
    EXPECT_FALSE(victim.Has("Disconnected")) << victim.Transcript();
    EXPECT_FALSE(peer.Find("QUIT")) << "the client left the server";
    // Answers wait in a queue of a few dozen lines: the floods leave no mark on memory.
    const double grown = ResidentMB(victim.Pid()) - residentBefore;
    std::printf("resident memory grew by %.1f MB during the floods\n", grown);
    EXPECT_LT(grown, 100.0);
    EXPECT_TRUE(victim.Exit()) << victim.Transcript();
}
