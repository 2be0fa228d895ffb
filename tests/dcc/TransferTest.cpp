/*
 * Drives whole DCC transfers through a TDCCManager inside a logged-in session harness. Each end is
 * either managed by the manager itself or scripted with raw Qt sockets. TTransfers bundles the
 * harness, the manager and a log of fired script events, while TPeer stands in for the other side:
 * it listens for a receive or connects to a send, and collects what it reads. Tests start entries
 * with StartSend, StartReceive or PrepareResume and Resume, then poll the event loop until the
 * entry's Finished flag is set. They then check file contents, the acknowledgement stream, the
 * lines shown in the server window and the events fired, with manager limits such as SendWindow or
 * StallTimeoutMs set before entries start.
 */
#include "dcc/DCCManager.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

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
    // Four bytes, most significant first, as a receiver acknowledges; Ack(4096) gives 00 00 10 00.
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
            // Each fired event is recorded as "event|text|address|nick", and the hook returns true
            // for every event.
            Events.push_back(event + "|" + text + "|" + address + "|" + nick);
            return true;
        };
    }
    bool Finished(TDCCEntry* e, int timeoutMs = 60000) const
    {
        // Waits on the event loop until the entry is marked finished; the one-minute default
        // leaves room for the larger transfers.
        return QTest::qWaitFor([e] { return e->Finished; }, timeoutMs);
    }
    bool Shows(const std::string& text) const
    {
        // Matches substrings, so a test can look for part of a line without its prefix.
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
    // Set either by Accepted or by a test that connects its own socket and stores it here.
    QTcpSocket* Socket = nullptr;
    QByteArray In;

    int Listen()
    {
        Server.listen(QHostAddress::LocalHost, 0);
        return Server.serverPort();
    }
    bool Accepted()
    {
        // The first pending connection is taken and kept as Socket.
        return QTest::qWaitFor([this] { return (Socket = Server.nextPendingConnection()) != nullptr; }, 20000);
    }
    bool Read(int bytes)
    {
        // In accumulates across calls, so bytes is a running total, not a count for this call.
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
    // The receive kind is the send kind plus two, pairing each sender with its own kind of
    // receiver.
    for (int kind : {TDCCEntry::dkSend, TDCCEntry::dkTSend}) {
        // The sizes are an empty file, one smaller than a block, and 3 MiB plus 17 bytes so that
        // the last block is partial.
        for (size_t size : {size_t(0), size_t(10000), size_t(3 << 20) + 17}) {
            TTransfers t;
            const std::string data = RandomBytes(size);
            t.H.Home.Write("out.bin", data);
            TDCCEntry* send = t.Manager.StartSend(kind, t.H.Home.File("out.bin"), "zed", 0, t.H.Server);
            ASSERT_TRUE(send);
            EXPECT_EQ(send->State, TDCCEntry::dsListening);
            EXPECT_GT(send->ListeningPort, 0);
            // The receive connects to the send's listening port on loopback, and the receiving
            // side calls its sender "me".
            TDCCEntry* receive = t.Manager.StartReceive(kind + 2, kLoopback, send->ListeningPort, int64_t(size), 0,
                                                        t.H.Server, "me", t.H.Home.File("in.bin"));
            ASSERT_TRUE(receive);
            ASSERT_TRUE(t.Finished(send) && t.Finished(receive)) << kind << " " << size;
            EXPECT_TRUE(send->Complete() && receive->Complete());
            EXPECT_EQ(t.H.Home.Read("in.bin"), data) << kind << " " << size;
            EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("out.bin") + " to zed complete"));
            // The receiving side tells a GET from its sender and fires the receive event.
            EXPECT_TRUE(t.Shows("DCC GET of " + t.H.Home.File("in.bin") + " from me complete"));
            // Events begin with the full path, the bare name and the size; later fields are not
            // checked.
            const std::string sent = "ON DCCSENT|" + t.H.Home.File("out.bin") + ";out.bin;" + std::to_string(size) + ";";
            const std::string done = "ON DCCDONE|" + t.H.Home.File("in.bin") + ";in.bin;" + std::to_string(size) + ";";
            for (const std::string& fired : {sent, done})
                EXPECT_TRUE(std::any_of(t.Events.begin(), t.Events.end(), [&](const std::string& e) { return e.rfind(fired, 0) == 0; }))
                    << fired;
            // The sent event must fire once only, not again for the receive's completion.
            EXPECT_EQ(std::count_if(t.Events.begin(), t.Events.end(), [](const std::string& e) { return e.rfind("ON DCCSENT|", 0) == 0; }), 1);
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
    // 4096 + 904 = 5000, the announced size, so the last acknowledgement names the whole file.
    ASSERT_TRUE(lastAckIs(5000));
    sender.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(t.Shows("from zed complete"));
    EXPECT_EQ(t.H.Home.Read("got.bin"), block + tail);
}

TEST(Transfers, SendGoesOnOnlyWithMatchingAcknowledgementsEvenWhenSplit)
{
    TTransfers t;
    // With a 4096-byte window, the sender stops after each block until that block's end is
    // acknowledged.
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
    // An acknowledgement naming a position other than the one sent does not release the next
    // block.
    socket.write(QByteArray::fromStdString(Ack(1234))); // not our position: ignored
    // The matching acknowledgement arrives in two halves 50 ms apart, so the sender must gather
    // all four bytes before comparing.
    socket.write(QByteArray::fromStdString(Ack(4096)).left(2));
    socket.flush();
    QTest::qWait(50);
    socket.write(QByteArray::fromStdString(Ack(4096)).mid(2));
    // Getting data up to 8192 shows that the split acknowledgement was accepted.
    ASSERT_TRUE(receiver.Read(8192));
    socket.write(QByteArray::fromStdString(Ack(8192)));
    ASSERT_TRUE(receiver.Read(10000));
    // All 10000 bytes were sent, but the send waits for their acknowledgement before it finishes.
    EXPECT_FALSE(e->Finished);
    socket.write(QByteArray::fromStdString(Ack(10000)));
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(e->Complete());
    EXPECT_EQ(receiver.In.toStdString(), data);
}

TEST(Transfers, FilesBeyondFourGigabytesResumeWithAcknowledgementsModuloTwoToThe32)
{
    TTransfers t;
    // The size is 2^32 + 10000 and the offset is 2^32 - 5000, so the 15000 bytes that travel
    // straddle 2^32. The 32-bit acknowledgements therefore wrap from 4294962296 through zero up to
    // 10000.
    const int64_t size = (int64_t(1) << 32) + 10000;
    const int64_t offset = (int64_t(1) << 32) - 5000;
    const std::string tail = RandomBytes(15000);
    for (const char* name : {"big.bin", "part.bin"}) {
        // Sparse files: nothing near 4 GiB is written to disk.
        QFile f(QString::fromStdString(t.H.Home.File(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // size - 15000 equals the offset, so the tail written there is exactly what will be sent,
        // and part.bin already holds everything before it.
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
    // Acknowledged holds the full 64-bit position even though the wire carries it modulo 2^32.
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
    // Waiting for one acknowledgement makes sure the receive has taken the 3000 bytes before the
    // close.
    ASSERT_TRUE(sender.Read(4));
    sender.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(e));
    EXPECT_TRUE(t.Shows("DCC GET of " + t.H.Home.File("half.bin") + " from zed failed!"));
    ASSERT_FALSE(t.Events.empty());
    const std::string& ev = t.Events.back();
    EXPECT_EQ(ev.rfind("ON DCCFAIL|" + t.H.Home.File("half.bin") + ";half.bin;5000;", 0), 0u) << ev;
    // Position 3000 follows the size, then the sender address in decimal and the nick.
    EXPECT_NE(ev.find(";3000;60|2130706433|zed"), std::string::npos) << ev;
    // The partial file stays for a resume.
    EXPECT_EQ(t.H.Home.Read("half.bin"), std::string(3000, 'x'));
}

TEST(Transfers, SenderSendingMoreThanAnnouncedCannotGrowTheFile)
{
    // Both receive kinds get 9000 bytes for a 5000-byte offer.
    for (int kind : {TDCCEntry::dkReceive, TDCCEntry::dkTReceive}) {
        TTransfers t;
        TPeer sender;
        const int port = sender.Listen();
        TDCCEntry* e = t.Manager.StartReceive(kind, kLoopback, port, 5000, 0, t.H.Server, "zed", t.H.Home.File("x.bin"));
        ASSERT_TRUE(e && sender.Accepted());
        sender.Socket->write(QByteArray(9000, 'y'));
        sender.Socket->flush();
        // The plain receive is closed by the sender once it has 5000 bytes, while the turbo
        // receive must finish without that close.
        if (kind == TDCCEntry::dkReceive) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return e->Position == 5000; }, 20000));
            sender.Socket->disconnectFromHost();
        }
        ASSERT_TRUE(t.Finished(e));
        EXPECT_TRUE(e->Complete());
        // The extra 4000 bytes are dropped, not written.
        EXPECT_EQ(t.H.Home.Read("x.bin").size(), 5000u);
    }
}

TEST(Transfers, PeerThatNeverAcknowledgesIsGivenUp)
{
    TTransfers t;
    // With 1.5 seconds allowed without progress and a 4096-byte window, the silent peer below
    // stalls the send after its first block.
    t.Manager.StallTimeoutMs = 1500;
    t.Manager.SendWindow = 4096;
    t.H.Home.Write("f.bin", RandomBytes(50000));
    // The manager's timer runs only while an entry is under way, and it stops again once the last
    // one finishes.
    EXPECT_FALSE(t.Manager.Ticking()); // nothing under way: an idle program is not woken
    TDCCEntry* e = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("f.bin"), "zed", 0, t.H.Server);
    ASSERT_TRUE(e);
    EXPECT_TRUE(t.Manager.Ticking());
    QTcpSocket silent;
    // This peer connects and never writes, so no acknowledgement ever arrives.
    silent.connectToHost(QHostAddress::LocalHost, quint16(e->ListeningPort));
    ASSERT_TRUE(t.Finished(e));
    EXPECT_FALSE(e->Complete());
    EXPECT_NE(e->Error.find("Timed out"), std::string::npos);
    EXPECT_TRUE(t.Shows("failed!"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.Manager.Ticking(); }, 5000));
}

TEST(Transfers, AFullDiskStopsTheReceiveAndSaysSoNamingTheFile)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs /dev/full and a file size limit";
#else
    struct TCase
    {
        bool DevFull;     // every write fails with "no space"
        const char* Why;  // else the file may not grow past 5000 bytes: a write is cut short
    };
    for (const TCase& c : {TCase{true, "the disk is full"}, TCase{false, "File too large"}}) {
        TTransfers t;
        TPeer sender;
        const int port = sender.Listen();
        const std::string path = t.H.Home.File("full.bin");
        // Linking the target to /dev/full makes every write fail for lack of space.
        if (c.DevFull && !QFile::link(QStringLiteral("/dev/full"), QString::fromStdString(path)))
            GTEST_SKIP() << "no /dev/full here";
        TDCCEntry* e = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, port, 100000, 0, t.H.Server, "zed", path);
        ASSERT_TRUE(e && sender.Accepted());
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 5000;
        if (!c.DevFull)
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        sender.Socket->write(QByteArray(100000, 'z'));
        const bool finished = t.Finished(e);
        // The limit and the handler are restored before any assertion, so a failure here cannot
        // leave the small limit in place for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(finished) << c.Why;
        EXPECT_FALSE(e->Complete());
        // The message names the path and the reason, and says that the partial file is kept.
        EXPECT_TRUE(t.Shows("DCC: Cannot write " + path + ": " + c.Why + " (the partial file is kept and can be resumed)"))
            << e->Error;
        EXPECT_TRUE(t.Shows("failed!"));
    }
#endif
}

TEST(Transfers, CancelledJobsFailAndClearingRemovesOnlyFinishedOnes)
{
    TTransfers t;
    t.H.Home.Write("a.bin", "abc");
    TDCCEntry* a = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("a.bin"), "zed", 0, t.H.Server);
    // Two sends of the same file to different nicks give two rows.
    TDCCEntry* b = t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("a.bin"), "bob", 0, t.H.Server);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(t.Manager.rowCount(), 2);
    // Cancelling finishes the job as a failure, and its status text begins with "Transfer stopped
    // (".
    t.Manager.CancelRow(0);
    EXPECT_TRUE(a->Finished);
    EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("a.bin") + " to zed failed!"));
    EXPECT_EQ(t.Manager.data(t.Manager.index(0, TDCCManager::colStatus)).toString().toStdString().rfind("Transfer stopped (", 0), 0u);
    // Only the cancelled row is removed; b, still waiting, moves to row 0.
    t.Manager.ClearFinished();
    ASSERT_EQ(t.Manager.rowCount(), 1);
    EXPECT_EQ(t.Manager.Entry(0), b);
    // A missing file is refused and adds no row.
    EXPECT_FALSE(t.Manager.StartSend(TDCCEntry::dkSend, t.H.Home.File("missing.bin"), "zed", 0, t.H.Server));
    EXPECT_EQ(t.Manager.rowCount(), 1);
}

TEST(Transfers, ATurboSendLongerThanTheStallTimeOutCompletes)
{
    TTransfers t;
    // The reader below spreads 32 MiB over at least five of these one-second time-outs, and the
    // turbo send must still complete.
    t.Manager.StallTimeoutMs = 1000;
    // Larger than what the system buffers between the two ends, so the sender keeps handing
    // data over while the reader takes its time.
    const std::string block = RandomBytes(1 << 20);
    std::string data;
    for (int i = 0; i < 32; ++i)
        data += block;
    t.H.Home.Write("big.bin", data);
    TDCCEntry* send = t.Manager.StartSend(TDCCEntry::dkTSend, t.H.Home.File("big.bin"), "zed", 0, t.H.Server);
    ASSERT_TRUE(send);
    QTcpSocket reader;
    // A 64 KiB read buffer keeps Qt from draining the socket faster than the test reads it.
    reader.setReadBufferSize(64 * 1024);
    reader.connectToHost(QHostAddress::LocalHost, quint16(send->ListeningPort));
    ASSERT_TRUE(reader.waitForConnected(20000));
    // A turbo receiver says nothing back; this one reads the file over five time-outs at least.
    QElapsedTimer clock;
    clock.start();
    // Reading is paced linearly: after t ms at most total * t / 5000 bytes are taken, for example
    // 33554432 * 1000 / 5000 = 6710886 bytes after one second.
    const int64_t spread = 5 * t.Manager.StallTimeoutMs;
    const int64_t total = int64_t(data.size());
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int64_t allowed = total * std::min<int64_t>(clock.elapsed(), spread) / spread;
            while (got.size() < allowed && reader.bytesAvailable() > 0)
                got += reader.read(allowed - got.size());
            // A dropped connection also ends the wait, so the test fails on the checks below
            // rather than on the time-out.
            return got.size() == total || reader.state() != QAbstractSocket::ConnectedState;
        },
        180000));
    reader.disconnectFromHost();
    ASSERT_TRUE(t.Finished(send));
    EXPECT_TRUE(send->Complete());
    EXPECT_EQ(send->Error, "");
    EXPECT_EQ(got.size(), total);
    EXPECT_TRUE(got.toStdString() == data);
    EXPECT_TRUE(t.Shows("DCC SEND of " + t.H.Home.File("big.bin") + " to zed complete"));
}

TEST(Transfers, AStaleCloseOfAFinishedReceiveCannotCloseANewerOne)
{
    TTransfers t;
    t.Manager.CloseDelayMs = 300;
    TPeer first, second;
    const int firstPort = first.Listen();
    const int secondPort = second.Listen();
    // Everything arrived but the sender stays: the receive schedules its own close.
    TDCCEntry* old = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, firstPort, 1000, 0, t.H.Server, "zed",
                                            t.H.Home.File("old.bin"));
    ASSERT_TRUE(old && first.Accepted());
    first.Socket->write(QByteArray(1000, 'o'));
    // All 1000 bytes have arrived while the sender keeps the connection open, so the receive has
    // scheduled its own close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return old->CloseScheduled; }, 20000));
    // The user cancels and clears it before that close is due; a new receive takes its place
    // (most likely at the same address).
    t.Manager.CancelTransfer(old);
    t.Manager.ClearFinished();
    TDCCEntry* fresh = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, secondPort, 5000, 0, t.H.Server, "zed",
                                              t.H.Home.File("new.bin"));
    bool due = false;
    // due turns true once the old close would have fired, so the checks below run after that
    // moment.
    QTimer::singleShot(t.Manager.CloseDelayMs, [&] { due = true; });
    ASSERT_TRUE(second.Accepted());
    second.Socket->write(QByteArray(1000, 'n'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return due && fresh->Position == 1000; }, 20000));
    // Had the stale close reached the new receive, it would be finished here with 1000 of its 5000
    // bytes.
    EXPECT_FALSE(fresh->Finished);
    second.Socket->write(QByteArray(4000, 'n'));
    second.Socket->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh->Position == 5000; }, 20000));
    second.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(fresh));
    EXPECT_TRUE(fresh->Complete());
    EXPECT_EQ(t.H.Home.Read("new.bin"), std::string(1000, 'n') + std::string(4000, 'n'));
}

TEST(Transfers, AResumeWhoseFileNoLongerReachesTheOffsetFails)
{
    struct TCase
    {
        const char* Name;
        bool Keep;       // the file is still there ...
        size_t Length;   // ... with this many bytes
    };
    for (const TCase& c : {TCase{"shorter", true, 1000}, TCase{"gone", false, 0}}) {
        TTransfers t;
        TPeer sender;
        const int port = sender.Listen();
        const std::string path = t.H.Home.File("part.bin");
        t.H.Home.Write("part.bin", std::string(3000, 'p'));
        // The resume is prepared against 3000 existing bytes, the offset the sender is asked to
        // continue from.
        TDCCEntry* e = t.Manager.PrepareResume(TDCCEntry::dkReceive, kLoopback, port, 5000, 3000, t.H.Server, "zed", path);
        ASSERT_TRUE(e);
        // While the sender was asked, the file changed.
        if (c.Keep)
            t.H.Home.Write("part.bin", std::string(c.Length, 'p'));
        else
            QFile::remove(QString::fromStdString(path));
        // Resume returns true even though the file no longer reaches 3000 bytes.
        ASSERT_TRUE(t.Manager.Resume(e));
        ASSERT_TRUE(sender.Accepted()) << c.Name;
        sender.Socket->write(QByteArray(2000, 'q'));
        ASSERT_TRUE(t.Finished(e)) << c.Name;
        EXPECT_FALSE(e->Complete()) << c.Name;
        EXPECT_EQ(e->Error.rfind("Cannot continue " + path + ": ", 0), 0u) << c.Name << ": " << e->Error;
        EXPECT_TRUE(t.Shows("failed!")) << c.Name;
        // Nothing was written anywhere in the file.
        EXPECT_EQ(t.H.Home.Exists("part.bin"), c.Keep) << c.Name;
        if (c.Keep) {
            EXPECT_EQ(t.H.Home.Read("part.bin"), std::string(c.Length, 'p')) << c.Name;
        }
    }
}

TEST(Transfers, AReceiveMakesItsFileOnlyOnceTheSenderIsThere)
{
    TTransfers t;
    // Nobody listens on this port: the offer never turns into a transfer.
    int closedPort = 0;
    {
        // The probe's port is freed when it goes out of scope, leaving a port that nobody listens
        // on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TDCCEntry* lost = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, closedPort, 100, 0, t.H.Server, "zed",
                                             t.H.Home.File("Downloads/zed/lost.bin"));
    // The nick's folder is created neither before nor after the failed connect.
    EXPECT_FALSE(t.H.Home.Exists("Downloads/zed"));
    ASSERT_TRUE(t.Finished(lost));
    EXPECT_FALSE(t.H.Home.Exists("Downloads/zed"));

    // A sender that is there: the file (and the nick's folder) appear when it connects.
    TPeer sender;
    const int port = sender.Listen();
    TDCCEntry* e = t.Manager.StartReceive(TDCCEntry::dkReceive, kLoopback, port, 100, 0, t.H.Server, "zed",
                                          t.H.Home.File("Downloads/zed/got.bin"));
    EXPECT_FALSE(t.H.Home.Exists("Downloads/zed/got.bin"));
    ASSERT_TRUE(sender.Accepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->State == TDCCEntry::dsTransferring; }, 20000));
    // The file exists once the state reaches transferring, although no data has been sent yet.
    EXPECT_TRUE(t.H.Home.Exists("Downloads/zed/got.bin"));
    // A sender that leaves before sending anything leaves no empty file behind.
    sender.Socket->disconnectFromHost();
    ASSERT_TRUE(t.Finished(e));
    // Closing before any byte arrives removes the empty file.
    EXPECT_FALSE(t.H.Home.Exists("Downloads/zed/got.bin"));
}

TEST(Transfers, WaitingReceivesAreBoundedPerNickAndInAllAndTheOldestGiveWay)
{
    TTransfers t;
    t.Manager.PendingPerNick = 3;
    t.Manager.PendingInAll = 10;
    auto waiting = [&](const std::string& nick) {
        // Port 9 and offset 100: these entries only wait, and no connection is made.
        return t.Manager.PrepareResume(TDCCEntry::dkReceive, kLoopback, 9, 5000, 100, t.H.Server, nick,
                                       t.H.Home.File(nick + ".bin"));
    };
    auto pending = [&] {
        std::vector<std::string> nicks;
        for (const auto& e : t.Manager.Entries())
            if (e->Pending())
                nicks.push_back(e->Nick);
        return nicks;
    };
    std::vector<TDCCEntry*> fromZed;
    for (int i = 0; i < 5; ++i)
        fromZed.push_back(waiting("zed"));
    EXPECT_EQ(pending(), (std::vector<std::string>{"zed", "zed", "zed"}));
    // Five offers from zed leave the newest three waiting, and the two oldest are finished with
    // the per-nick expiry text.
    EXPECT_TRUE(fromZed[0]->Finished && fromZed[1]->Finished);
    EXPECT_EQ(fromZed[0]->Error, "Expired: zed made newer offers");
    EXPECT_FALSE(fromZed[4]->Finished);

    std::vector<TDCCEntry*> others;
    for (int i = 0; i < 20; ++i)
        others.push_back(waiting("n" + std::to_string(i)));
    // The 20 later offers push out the oldest: zed's three and n0 to n9 expire, leaving n10 to
    // n19.
    const std::vector<std::string> left = pending();
    ASSERT_EQ(left.size(), 10u);
    EXPECT_EQ(left.front(), "n10");
    EXPECT_EQ(left.back(), "n19");
    EXPECT_EQ(others[0]->Error, "Expired: too many offers are waiting");
    EXPECT_TRUE(t.Shows("DCC: Expired: too many offers are waiting"));
    // Finished entries are kept up to a bound as well.
    t.Manager.KeepFinished = 5;
    // Adding one more offer also expires n10, and it must leave at most 6 finished entries,
    // however many were finished before.
    waiting("last");
    int finished = 0;
    for (const auto& e : t.Manager.Entries())
        finished += e->Finished;
    EXPECT_LE(finished, 6);
}

TEST(Transfers, RatesAreWrittenInTheUnitThatFits)
{
    // Input is in KB/s, and each step up divides by 1024 and keeps two decimals.
    const std::pair<double, const char*> cases[] = {
        {0, "0.00 KB/s"},
        {512, "512.00 KB/s"},
        {1023.99, "1023.99 KB/s"},
        // What would round up to 1024.00 KB/s is the next unit's 1.00.
        {1023.996, "1.00 MB/s"},
        {310303.03, "303.03 MB/s"},
        {1024.0 * 1024.0 * 1.5, "1.50 GB/s"},
    };
    // 310303.03 / 1024 gives 303.03 MB/s, and 1.5 * 1024 * 1024 KB/s gives 1.50 GB/s.
    for (const auto& [kb, text] : cases)
        EXPECT_EQ(FormatRate(kb), text) << kb;
}
