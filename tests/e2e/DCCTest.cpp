#include "TwoClients.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

TEST(HeadlessDCC, SendAndTurboSendArriveByteForByte)
{
    TTwoClients c;
    ASSERT_TRUE(c.Start()) << c.Transcripts();
    for (const std::string kind : {"send", "tsend"}) {
        const std::string name = kind + " file.bin";
        const std::string data = RandomBytes((3 << 20) + 12345);
        c.Alice.WriteFile(name, data);
        c.Alice.Type("/dcc " + kind + " bob " + c.Alice.Home() + name);
        ASSERT_TRUE(c.Alice.WaitFor("DCC SEND of " + c.Alice.Home() + name + " to bob complete", "", 60000))
            << c.Transcripts();
        ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/" + name + " from alice complete", "", 60000))
            << c.Transcripts();
        EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/" + name) == data) << kind;
    }
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}

namespace {

// A third user on the server, played by the test: sends lines as it is told and serves one
// file offer itself, so a transfer can be cut off part-way.
struct TRawUser
{
    QTcpSocket Irc;
    QTcpServer Files;
    QTcpSocket* Peer = nullptr;

    bool LogIn(const TNgircdServer& server, const std::string& nick)
    {
        Irc.connectToHost(QString::fromStdString(server.Host()), server.Port());
        if (!Irc.waitForConnected(30000))
            return false;
        Send("NICK " + nick);
        Send("USER " + nick + " 0 * :" + nick);
        QByteArray got;
        return QTest::qWaitFor(
            [&] {
                got += Irc.readAll();
                return got.contains(" 001 ");
            },
            30000);
    }
    void Send(const std::string& line) { Irc.write(QByteArray::fromStdString(line + "\r\n")); }
    // Offers name with size to nick, serves the first part bytes of data and hangs up.
    bool ServePart(const std::string& nick, const std::string& name, const std::string& data, size_t part)
    {
        if (!Files.listen(QHostAddress::LocalHost, 0))
            return false;
        Send("PRIVMSG " + nick + " :\x01" "DCC SEND " + name + " 2130706433 " + std::to_string(Files.serverPort()) + " " +
             std::to_string(data.size()) + "\x01");
        if (!QTest::qWaitFor([&] { return (Peer = Files.nextPendingConnection()) != nullptr; }, 30000))
            return false;
        Peer->write(data.data(), qint64(part));
        // Every byte acknowledged: they are on the receiver's disk.
        const QByteArray last = QByteArray::fromStdString(std::string{char(part >> 24), char(part >> 16), char(part >> 8), char(part)});
        QByteArray acks;
        const bool acknowledged = QTest::qWaitFor(
            [&] {
                acks += Peer->readAll();
                return acks.size() >= 4 && acks.right(4) == last;
            },
            30000);
        Peer->disconnectFromHost();
        return acknowledged;
    }
};

} // namespace

TEST(HeadlessDCC, ADownloadCutOffIsResumedAndTheUsersOwnFileIsNot)
{
    TTwoClients c;
    const std::string data = RandomBytes((2 << 20) + 777);
    // A shorter file of the user's own that happens to have the name of an offer.
    QDir().mkpath(QString::fromStdString(c.Bob.Home() + "Downloads"));
    c.Bob.WriteFile("Downloads/mine.bin", "my own notes");
    ASSERT_TRUE(c.Start()) << c.Transcripts();

    // carl's transfer of resume.bin breaks off after 700000 bytes.
    TRawUser carl;
    ASSERT_TRUE(carl.LogIn(c.Server, "carl")) << c.Transcripts();
    ASSERT_TRUE(carl.ServePart("bob", "resume.bin", data, 700000)) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/resume.bin from carl failed!")) << c.Transcripts();

    // alice offers the same file: bob continues where carl's stopped.
    c.Alice.WriteFile("resume.bin", data);
    c.Alice.Type("/dcc send bob " + c.Alice.Home() + "resume.bin");
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/resume.bin from alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/resume.bin") == data);
    // Continued in place, not saved again under another name.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.Bob.Home() + "Downloads/resume (2).bin")));
    EXPECT_TRUE(c.Alice.WaitFor("to bob complete")) << c.Transcripts();

    // An offer named like the user's own file goes next to it.
    c.Alice.WriteFile("mine.bin", data);
    c.Alice.Type("/dcc send bob " + c.Alice.Home() + "mine.bin");
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/mine (2).bin from alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_EQ(ReadWholeFile(c.Bob.Home() + "Downloads/mine.bin"), "my own notes");
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/mine (2).bin") == data);
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}

TEST(HeadlessDCC, ChatGoesBothWays)
{
    TTwoClients c;
    ASSERT_TRUE(c.Start()) << c.Transcripts();
    c.Alice.Type("/dcc chat bob");
    ASSERT_TRUE(c.Alice.WaitFor("Waiting for DCC Chat...", "DCC-bob")) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("DCC Chat established with alice", "DCC-alice")) << c.Transcripts();
    ASSERT_TRUE(c.Alice.WaitFor("DCC Chat established with bob (127.0.0.1)", "DCC-bob")) << c.Transcripts();
    c.Alice.Type("DCC-bob\thello bob, caf\xC3\xA9");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> hello bob, caf\xC3\xA9", "DCC-alice")) << c.Transcripts();
    c.Bob.Type("DCC-alice\thi alice");
    EXPECT_TRUE(c.Alice.WaitFor("<bob> hi alice", "DCC-bob")) << c.Transcripts();
    c.Bob.Type("DCC-alice\t/me waves");
    EXPECT_TRUE(c.Alice.WaitFor("bob waves", "DCC-bob")) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Alice.WaitFor("DCC Session terminated", "DCC-bob")) << c.Transcripts();
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
}
