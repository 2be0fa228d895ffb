// File transfers between two whole headless programs over loopback: a 1 GiB SEND and TSEND,
// next to a plain TCP copy of the same file in the same run (what loopback allows), with the
// resident memory of both programs while the file moves.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <thread>

namespace {

// 2^30 bytes, which the counters divide by 2^20 to get 1024 MB.
constexpr qint64 kFileSize = qint64(1) << 30;

// The shared 1 GiB file, written once per run.
const QString& BigFile()
{
    // Both statics are created on the first call only, and the static folder keeps the file until
    // the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + QStringLiteral("/big.bin");
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        // Fills a 1 MiB patterned block. Each of the 1024 writes stamps the low byte of its
        // megabyte index into `block[0]`, so consecutive blocks differ.
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131 + i / 7) & 0xFF);
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            block[0] = char(done >> 20);
            f.write(block);
        }
        return p;
    }();
    return path;
}

// The limit: the file read, sent over a loopback TCP connection and written, by two threads.
double PlainCopySeconds(const QString& from, const QString& to)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding port 0 lets the kernel choose the port, and `getsockname` writes it back into
    // `addr`, which `connect` then uses.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(listener, 1);
    // The timer starts before the receiver thread and the connection are set up, so their cost is
    // counted too.
    QElapsedTimer t;
    t.start();
    // Accepts one connection and writes until `recv` returns 0 once the sender shuts down its
    // side, or returns an error.
    std::thread receiver([&] {
        const int s = ::accept(listener, nullptr, nullptr);
        QFile out(to);
        out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        std::vector<char> buf(64 * 1024);
        ssize_t n;
        while ((n = ::recv(s, buf.data(), buf.size(), 0)) > 0)
            out.write(buf.data(), n);
        ::close(s);
    });
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    QFile in(from);
    in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> buf(64 * 1024);
    qint64 n;
    // `send` may take only part of a chunk, so the inner loop repeats until all `n` bytes are
    // gone.
    while ((n = in.read(buf.data(), qint64(buf.size()))) > 0)
        for (qint64 sent = 0; sent < n;)
            sent += ::send(s, buf.data() + sent, size_t(n - sent), 0);
    ::shutdown(s, SHUT_WR);
    // The write-side shutdown just above is what ends the receiver's loop; without it this join
    // would wait forever.
    receiver.join();
    ::close(s);
    ::close(listener);
    return double(t.nsecsElapsed()) / 1e9;
}

// A minimal IRC server that registers every client and passes messages between them.
class TRelay : public QObject
{
public:
    // Listens on a kernel-chosen localhost port, and wires each accepted socket's `readyRead` to
    // `Read`.
    TRelay()
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
        });
    }
    quint16 Port() const { return FServer.serverPort(); }

private:
    // Keeps partial input per socket in `FIn` and handles complete lines only. NICK records the
    // name both ways and replies with 001 and a 376 whose text contains "End", which
    // `TClient::Start` waits for.
    void Read(QTcpSocket* s)
    {
        FIn[s] += s->readAll();
        int nl;
        while ((nl = FIn[s].indexOf('\n')) >= 0) {
            const QByteArray line = FIn[s].left(nl).trimmed();
            FIn[s].remove(0, nl + 1);
            if (line.startsWith("NICK ")) {
                const QByteArray nick = line.mid(5);
                FNicks[nick] = s;
                FNickOf[s] = nick;
                s->write(":relay 001 " + nick + " :Welcome\r\n:relay 376 " + nick + " :End\r\n");
            } else if (line.startsWith("PRIVMSG ") || line.startsWith("NOTICE ")) {
                // The target is the second word, so "PRIVMSG bob :hi" goes only to the socket
                // registered as bob. Unknown targets are dropped.
                const QByteArray target = line.split(' ').value(1);
                if (QTcpSocket* to = FNicks.value(target))
                    to->write(":" + FNickOf[s] + "!u@127.0.0.1 " + line + "\r\n");
            } else if (line.startsWith("PING")) {
                s->write(":relay PONG relay :x\r\n");
            }
        }
    }
    QTcpServer FServer;
    QMap<QTcpSocket*, QByteArray> FIn;
    QMap<QByteArray, QTcpSocket*> FNicks;
    QMap<QTcpSocket*, QByteArray> FNickOf;
};

// One headless program with its own home folder. `Out` collects everything it has printed so far.
struct TClient
{
    QTemporaryDir Home;
    QProcess Process;
    QByteArray Out;

    bool Start(const QByteArray& nick, quint16 port)
    {
        QFile profile(Home.path() + QStringLiteral("/default.npf"));
        profile.open(QIODevice::WriteOnly);
        profile.write("[Main]\nNick1=" + nick + "\n[DCC]\nLookupMethod=2\nIP=127.0.0.1\nAutoAcceptFile=1\n");
        profile.close();
        QFile launch(Home.path() + QStringLiteral("/go.nil"));
        launch.open(QIODevice::WriteOnly);
        launch.write("SERVER=127.0.0.1\nPORT=" + QByteArray::number(port) + "\n");
        launch.close();
        Process.start(QStringLiteral(NIMBAL_BINARY),
                      {QStringLiteral("--headless"), QStringLiteral("--home"), Home.path(), launch.fileName()});
        // Start reports success only once the process is running and "End" has appeared in its
        // output within 30 s.
        return Process.waitForStarted(30000) && WaitFor("End", 30000);
    }
    bool Has(const QByteArray& text)
    {
        // Each call drains the output pipe, so polling `Has` also keeps the pipe from filling.
        Out += Process.readAllStandardOutput();
        return Out.contains(text);
    }
    bool WaitFor(const QByteArray& text, int ms)
    {
        // `qWaitFor` runs the event loop while it waits, which lets the relay in this thread keep
        // serving.
        return QTest::qWaitFor([&] { return Has(text); }, ms);
    }
    ~TClient()
    {
        // Asks the program to exit through its input, and kills it if it has not finished after 20
        // s.
        Process.write("/exit\n");
        if (!Process.waitForFinished(20000))
            Process.kill();
    }
};

void Transfer(benchmark::State& state, const char* command)
{
    const QString file = BigFile();
    for (auto _ : state) {
        // The plain copy is timed again in every iteration, under the same conditions as the
        // transfer, and its output file is deleted at once.
        const double plain = PlainCopySeconds(file, file + QStringLiteral(".plain"));
        QFile::remove(file + QStringLiteral(".plain"));
        TRelay relay;
        // These are declared after the relay, so they are destroyed first and both programs exit
        // while the relay is still up.
        TClient sender, receiver;
        if (!sender.Start("alice", relay.Port()) || !receiver.Start("bob", relay.Port())) {
            state.SkipWithError("the clients did not log in");
            return;
        }
        QElapsedTimer t;
        t.start();
        // Typed on the sender's input, for example "/dcc send bob <path>/big.bin".
        sender.Process.write(QByteArray("/dcc ") + command + " bob " + file.toUtf8() + "\n");
        long senderKB = 0, receiverKB = 0;
        const bool done = QTest::qWaitFor(
            [&] {
                // Memory is sampled once per poll, so the figure is the highest value seen rather
                // than the exact peak.
                senderKB = std::max(senderKB, ResidentKB(sender.Process.processId()));
                receiverKB = std::max(receiverKB, ResidentKB(receiver.Process.processId()));
                // Waits up to ten minutes for either the receiver's completion text or a failure
                // text.
                return receiver.Has("to alice complete") || receiver.Has("failed!");
            },
            600000);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // Even on failure the elapsed time has already been recorded, and the counters below are
        // still written.
        if (!done || !receiver.Has("to alice complete"))
            state.SkipWithError("the transfer did not complete");
        QDir(receiver.Home.path() + QStringLiteral("/Downloads")).removeRecursively();
        const double mb = double(kFileSize) / (1 << 20);
        state.counters["MB_per_s"] = mb / seconds;
        state.counters["plain_tcp_MB_per_s"] = mb / plain;
        // For example, a plain copy of 2 s and a DCC transfer of 4 s give 512 and 256 MB/s, and a
        // share of 0.5.
        state.counters["share_of_plain"] = plain / seconds;
        state.counters["sender_rss_MB"] = double(senderKB) / 1024;
        state.counters["receiver_rss_MB"] = double(receiverKB) / 1024;
    }
}

void BM_DCCSend1GiB(benchmark::State& state)
{
    Transfer(state, "send");
}
void BM_DCCTSend1GiB(benchmark::State& state)
{
    Transfer(state, "tsend");
}
// One iteration each, timed by hand, since every iteration moves the whole 1 GiB file.
BENCHMARK(BM_DCCSend1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DCCTSend1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

NIMBAL_BENCHMARK_MAIN()
