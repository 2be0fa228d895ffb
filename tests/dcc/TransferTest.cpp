#include "dcc/DCCManager.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

std::string RandomBytes(size_t n)
{
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->generate() & 0xFF);
    return bytes;
}

std::string Ack(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A server window for the reports, a manager of our own and the events fired.
struct TTransfers
{
    TSessionHarness H;
    TDCCManager Manager;
    std::vector<std::string> Events;

    TTransfers()
    {
        H.LogIn();
        H.Server->EventHook = [this](const std::string& event, const std::string& text, const std::string&,
                                     const std::string& address, const std::string& nick) {
            Events.push_back(event + "|" + text + "|" + address + "|" + nick);
            return true;
        };
    }
    bool Finished(TDCCEntry* e, int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([e] { return e->Finished; }, timeoutMs);
    }
    bool Shows(const std::string& text) const
    {
        for (const auto& t : H.ShownTexts())
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// A peer that connects to a send, or that a receive connects to, scripted by the test.
struct TPeer
{
    QTcpServer Server;
    QTcpSocket* Socket = nullptr;
    QByteArray In;

    int Listen()
    {
        Server.listen(QHostAddress::LocalHost, 0);
        return Server.serverPort();
    }
    bool Accepted()
    {
        return QTest::qWaitFor([this] { return (Socket = Server.nextPendingConnection()) != nullptr; }, 20000);
    }
    bool Read(int bytes)
    {
        return QTest::qWaitFor(
            [&] {
                In += Socket->readAll();
                return In.size() >= bytes;
            },
            20000);
    }
};

} // namespace

TEST(Transfers, SendAndTurboSendCopyTheFileByteForByte)
{
    for (int kind : {TDCCEntry::dkSend, TDCCEntry::dkTSend}) {
        for (size_t size : {size_t(0), size_t(10000), size_t(3 << 20) + 17}) {
            TTransfers t;
            const std::string data = RandomBytes(size);
            t.H.Home.Write("out.bin", data);
            TDCCEntry* send = t.Manager.StartSend(kind, t.H.Home.File("out.bin"), "zed", 0, t.H.Server);
            ASSERT_TRUE(send);
            EXPECT_EQ(send->State, TDCCEntry::dsListening);
            EXPECT_GT(send->ListeningPort, 0);
            TDCCEntry* receive = t.Manager.StartReceive(kind + 2, kLoopback, send->ListeningPort, int64_t(size), 0,
                                                        t.H.Server, "me", t.H.Home.File("in.bin"));
            ASSERT_TRUE(receive);
            ASSERT_TRUE(t.Finished(send) && t.Finished(receive)) << kind << " " << size;
            EXPECT_TRUE(send->Complete() && receive->Complete());
            EXPECT_EQ(t.H.Home.Read("in.bin"), data) << kind << " " << size;
            EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("out.bin") + " to zed complete"));
            EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("in.bin") + " to me complete"));
            const std::string sent = "ON DCCSENT|" + t.H.Home.File("out.bin") + ";out.bin;" + std::to_string(size) + ";";
            EXPECT_TRUE(std::any_of(t.Events.begin(), t.Events.end(), [&](const std::string& e) { return e.rfind(sent, 0) == 0; }));
        }
    }
}

TEST(Transfers, ReceiveAcknowledgesItsPositionInNetworkOrder)
{
    TTransfers t;
    TPeer sender;
    const int port = sender.Listen();
    TDCCEntry* e = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, port, 5000, 0, t.H.Server, "zed",
                                          t.H.Home.File("got.bin"));
    ASSERT_TRUE(e && sender.Accepted());
    const std::string block = RandomBytes(4096);
    sender.Socket->write(block.data(), 4096);
    // Every read is acknowledged; the last acknowledgement names all 4096 bytes.
    auto lastAckIs = [&](uint32_t v) {
        return QTest::qWaitFor(
            [&] {
                sender.In += sender.Socket->readAll();
                return sender.In.size() >= 4 && sender.In.right(4) == QByteArray::fromStdString(Ack(v));
            },
            20000);
    };
    ASSERT_TRUE(lastAckIs(4096));
    EXPECT_EQ(sender.In.right(4), QByteArray("\x00\x00\x10\x00", 4));
    const std::string tail = RandomBytes(904);
    sender.Socket->write(tail.data(), 904);
    ASSERT_TRUE(lastAckIs(5000));
    sender.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(t.Shows("to zed complete"));
    EXPECT_EQ(t.H.Home.Read("got.bin"), block + tail);
}

TEST(Transfers, SendGoesOnOnlyWithMatchingAcknowledgementsEvenWhenSplit)
{
    TTransfers t;
    t.Manager.SendWindow = 4096; // one block at a time
    const std::string data = RandomBytes(10000);
    t.H.Home.Write("f.bin", data);
    TDCCEntry* e = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("f.bin"), "zed", 0, t.H.Server);
    ASSERT_TRUE(e);
    TPeer receiver;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(e->ListeningPort));
    receiver.Socket = &socket;
    ASSERT_TRUE(receiver.Read(4096));
    EXPECT_EQ(receiver.In.size(), 4096);
    socket.write(QByteArray::fromStdString(Ack(1234))); // not our position: ignored
    socket.write(QByteArray::fromStdString(Ack(4096)).left(2));
    socket.flush();
    QTest::qWait(50);
    socket.write(QByteArray::fromStdString(Ack(4096)).mid(2));
    ASSERT_TRUE(receiver.Read(8192));
    socket.write(QByteArray::fromStdString(Ack(8192)));
    ASSERT_TRUE(receiver.Read(10000));
    EXPECT_FALSE(e->Finished);
    socket.write(QByteArray::fromStdString(Ack(10000)));
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(e->Complete());
    EXPECT_EQ(receiver.In.toStdString(), data);
}

TEST(Transfers, FilesBeyondFourGigabytesResumeWithAcknowledgementsModuloTwoToThe32)
{
    TTransfers t;
    const int64_t size = (int64_t(1) << 32) + 10000;
    const int64_t offset = (int64_t(1) << 32) - 5000;
    const std::string tail = RandomBytes(15000);
    for (const char* name : {"big.bin", "part.bin"}) {
        // Sparse files: nothing near 4 GiB is written to disk.
        QFile f(QString::fromStdString(t.H.Home.File(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(std::string(name) == "big.bin" ? size - 15000 : offset));
        if (std::string(name) == "big.bin") {
            f.seek(size - 15000);
            f.write(tail.data(), qint64(tail.size()));
        }
    }
    TDCCEntry* send = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("big.bin"), "zed", offset, t.H.Server);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->Size, size);
    TDCCEntry* receive = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, send->ListeningPort, size, offset,
                                                t.H.Server, "me", t.H.Home.File("part.bin"));
    ASSERT_TRUE(receive);
    ASSERT_TRUE(t.Finished(send) && t.Finished(receive));
    EXPECT_TRUE(send->Complete() && receive->Complete());
    EXPECT_EQ(send->Acknowledged, size);
    QFile got(QString::fromStdString(t.H.Home.File("part.bin")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.size(), size);
    got.seek(size - 15000);
    EXPECT_EQ(got.read(15000).toStdString(), tail);
}

TEST(Transfers, PeerClosingMidTransferReportsFailureWithThePosition)
{
    TTransfers t;
    TPeer sender;
    const int port = sender.Listen();
    TDCCEntry* e = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, port, 5000, 0, t.H.Server, "zed",
                                          t.H.Home.File("half.bin"));
    ASSERT_TRUE(e && sender.Accepted());
    sender.Socket->write(QByteArray(3000, 'x'));
    ASSERT_TRUE(sender.Read(4));
    sender.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("half.bin") + " to zed failed!"));
    ASSERT_FALSE(t.Events.empty());
    const std::string& ev = t.Events.back();
    EXPECT_EQ(ev.rfind("ON DCCSENDFAIL|" + t.H.Home.File("half.bin") + ";half.bin;5000;", 0), 0u) << ev;
    EXPECT_NE(ev.find(";3000;60|2130706433|zed"), std::string::npos) << ev;
    // The partial file stays for a resume.
    EXPECT_EQ(t.H.Home.Read("half.bin"), std::string(3000, 'x'));
}

TEST(Transfers, SenderSendingMoreThanAnnouncedCannotGrowTheFile)
{
    for (int kind : {TDCCEntry::dkReceive, TDCCEntry::dkTReceive}) {
        TTransfers t;
        TPeer sender;
        const int port = sender.Listen();
        TDCCEntry* e = t.Manager.StartReceive(kind, kLoopback, port, 5000, 0, t.H.Server, "zed", t.H.Home.File("x.bin"));
        ASSERT_TRUE(e && sender.Accepted());
        sender.Socket->write(QByteArray(9000, 'y'));
        sender.Socket->flush();
        if (kind == TDCCEntry::dkReceive) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return e->Position == 5000; }, 20000));
            sender.Socket->disconnectFromHost();
        }
        ASSERT_TRUE(t.Finished(e));
        EXPECT_TRUE(e->Complete());
        EXPECT_EQ(t.H.Home.Read("x.bin").size(), 5000u);
    }
}

TEST(Transfers, PeerThatNeverAcknowledgesIsGivenUp)
{
    TTransfers t;
    t.Manager.StallTimeoutMs = 1500;
    t.Manager.SendWindow = 4096;
    t.H.Home.Write("f.bin", RandomBytes(50000));
    TDCCEntry* e = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("f.bin"), "zed", 0, t.H.Server);
    ASSERT_TRUE(e);
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, quint16(e->ListeningPort));
    ASSERT_TRUE(t.Finished(e));
    EXPECT_FALSE(e->Complete());
    EXPECT_NE(e->Error.find("Timed out"), std::string::npos);
    EXPECT_TRUE(t.Shows("failed!"));
}

TEST(Transfers, FullDiskStopsTheReceiveAndTellsTheUser)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    TTransfers t;
    TPeer sender;
    const int port = sender.Listen();
    TDCCEntry* e = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, port, 100000, 0, t.H.Server, "zed", "/dev/full");
    ASSERT_TRUE(e && sender.Accepted());
    sender.Socket->write(QByteArray(100000, 'z'));
    ASSERT_TRUE(t.Finished(e));
    EXPECT_FALSE(e->Complete());
    EXPECT_TRUE(t.Shows("Cannot write /dev/full"));
    EXPECT_TRUE(t.Shows("partial file is kept"));
    EXPECT_TRUE(t.Shows("failed!"));
}

TEST(Transfers, CancelledJobsFailAndClearingRemovesOnlyFinishedOnes)
{
    TTransfers t;
    t.H.Home.Write("a.bin", "abc");
    TDCCEntry* a = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("a.bin"), "zed", 0, t.H.Server);
    TDCCEntry* b = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("a.bin"), "bob", 0, t.H.Server);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(t.Manager.rowCount(), 2);
    t.Manager.CancelRow(0);
    EXPECT_TRUE(a->Finished);
    EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("a.bin") + " to zed failed!"));
    EXPECT_EQ(t.Manager.data(t.Manager.index(0, TDCCManager::colStatus)).toString().toStdString().rfind("Transfer stopped (", 0), 0u);
    t.Manager.ClearFinished();
    ASSERT_EQ(t.Manager.rowCount(), 1);
    EXPECT_EQ(t.Manager.Entry(0), b);
    EXPECT_FALSE(t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("missing.bin"), "zed", 0, t.H.Server));
    EXPECT_EQ(t.Manager.rowCount(), 1);
}
