// Peers flooding a running client on a real server: automatic answers neither get it thrown
// off nor pile up, and what the user types still goes out.
#include "HeadlessClient.h"
#include "support/InspircdServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

// A bare IRC connection driven line by line: it floods, and it reads what reaches it.
class TRawPeer
{
public:
    bool Register(const TInspircdServer& server, const std::string& nick)
    {
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { Read(); });
        FSocket.connectToHost(QString::fromStdString(server.Host()), server.Port());
        if (!FSocket.waitForConnected(30000))
            return false;
        Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :Flood peer\r\n");
        return WaitFor(" 001 ");
    }
    // Written in pieces the server takes one after the other.
    void Send(const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size(); at += 8192) {
            FSocket.write(bytes.data() + at, qint64(std::min<size_t>(8192, bytes.size() - at)));
            QTest::qWaitFor([&] { return FSocket.bytesToWrite() == 0; }, 30000);
        }
    }
    bool WaitFor(const std::string& text, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return Find(text) != nullptr; }, timeoutMs);
    }
    const std::string* Find(const std::string& text) const
    {
        for (const std::string& line : FLines)
            if (line.find(text) != std::string::npos)
                return &line;
        return nullptr;
    }
    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }

private:
    void Read()
    {
        while (FSocket.canReadLine()) {
            std::string line = FSocket.readLine().trimmed().toStdString();
            if (line.rfind("PING ", 0) == 0)
                FSocket.write(QByteArray::fromStdString("PONG " + line.substr(5) + "\r\n"));
            // The CTCP answers it provoked are not what the test looks at.
            if (line.find(" NOTICE ") == std::string::npos)
                FLines.push_back(line);
        }
    }

    QTcpSocket FSocket;
    std::vector<std::string> FLines;
};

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

    TRawPeer peer;
    ASSERT_TRUE(peer.Register(server, "peer"));
    peer.Send("JOIN #flood\r\n");
    ASSERT_TRUE(victim.WaitFor("peer", "#flood")) << victim.Transcript();
    const double residentBefore = ResidentMB(victim.Pid());

    // Requests from 4 000 nicks, two from each: every nick stays under the per-nick limit.
    std::vector<std::unique_ptr<TRawPeer>> flooders;
    for (int k = 0; k < 8; ++k) {
        flooders.push_back(std::make_unique<TRawPeer>());
        ASSERT_TRUE(flooders.back()->Register(server, "fl" + std::to_string(k)));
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
