// A busy channel through the server window: a NAMES burst of 20 000 nicks, 20 000 joins and
// parts (no widgets), and a flood of channel lines through the whole headless program.
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <memory>

namespace {

// A server window logged in over a connection without a socket, in a fresh program folder.
struct TSession
{
    TSession()
    {
        SetAppPath(Dir.path().toStdString());
        InitDataFolders();
        Main.Create();
        TServerSetup setup;
        setup.Profile = Dir.path().toStdString() + "/default.npf";
        setup.Host = "irc.bench";
        setup.Nick = "me";
        Server = Main.OpenServerWindow(setup);
        Server->FSock->ConnectLoopback([](std::string_view) {});
        Recv(":irc.bench 001 me :Welcome");
    }
    ~TSession() { delete Server; }
    void Recv(const std::string& line) { Server->FSock->LoopbackReceive(line + "\r\n"); }

    QTemporaryDir Dir;
    TMainForm Main;
    TServerForm* Server = nullptr;
};

void BM_NamesBurstThenJoinsAndParts(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; i += 400) {
        std::string line = ":irc.bench 353 me = #big :";
        for (int j = i; j < std::min(n, i + 400); ++j)
            line += (j % 50 == 0 ? "@" : j % 7 == 0 ? "+" : "") + std::string("user") + std::to_string(j * 7919 % 100003) + " ";
        names.push_back(line);
    }
    double namesSeconds = 0, joinSeconds = 0;
    for (auto _ : state) {
        TSession s;
        s.Recv(":me!u@h JOIN :#big");
        QElapsedTimer t;
        t.start();
        for (const std::string& line : names)
            s.Recv(line);
        s.Recv(":irc.bench 366 me #big :End of NAMES list");
        namesSeconds += t.nsecsElapsed() / 1e9;
        t.restart();
        for (int i = 0; i < n; ++i)
            s.Recv(":joiner" + std::to_string(i) + "!j@host" + std::to_string(i % 300) + " JOIN :#big");
        for (int i = 0; i < n; ++i)
            s.Recv(":joiner" + std::to_string(i) + "!j@host PART #big :bye");
        joinSeconds += t.nsecsElapsed() / 1e9;
        auto* chan = qobject_cast<TChildForm*>(s.Server->LookupWindow("#big", "", false));
        if (!chan || chan->NickList->Count() < n)
            state.SkipWithError("the nick list did not fill");
    }
    state.counters["names_us_per_nick"] = namesSeconds * 1e6 / (double(n) * double(state.iterations()));
    state.counters["join_part_us_per_op"] = joinSeconds * 1e6 / (2.0 * n * double(state.iterations()));
}
BENCHMARK(BM_NamesBurstThenJoinsAndParts)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Private messages from distinct nicks: each opens a query until the bound on windows others
// can open, then goes to the server window. The cost of one line is printed for each stretch,
// so a cost that grows with the number of windows shows.
void BM_PrivateMessagesFromDistinctNicks(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int stretch = n / 4;
    std::vector<double> perLine;
    for (auto _ : state) {
        TSession session;
        QElapsedTimer timer;
        for (int part = 0; part < 4; ++part) {
            timer.start();
            for (int i = part * stretch; i < (part + 1) * stretch; ++i)
                session.Recv(":n" + std::to_string(i) + "!u@h PRIVMSG me :hello there " + std::to_string(i));
            perLine.push_back(double(timer.nsecsElapsed()) / 1000.0 / stretch);
        }
    }
    for (size_t i = 0; i < perLine.size(); ++i)
        state.counters["us/line, quarter " + std::to_string(i % 4 + 1)] = perLine[i];
}
BENCHMARK(BM_PrivateMessagesFromDistinctNicks)->Arg(4000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole headless program against a local server: lines sent after the client joined, then
// a PING; the time until its PONG is what the client needed to take all lines in.
void BM_HeadlessChannelFlood(benchmark::State& state)
{
    const int lines = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        QFile launch(home.path() + QStringLiteral("/go.nil"));
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        launch.open(QIODevice::WriteOnly);
        launch.write("SERVER=127.0.0.1\nPORT=" + QByteArray::number(server.serverPort()) + "\nCHANNEL=#flood\n");
        launch.close();
        QProcess nimbal;
        nimbal.setStandardOutputFile(QProcess::nullDevice());
        nimbal.start(QStringLiteral(NIMBAL_BINARY), {QStringLiteral("--headless"), QStringLiteral("--home"), home.path(),
                                                     launch.fileName()});
        if (!server.waitForNewConnection(30000)) {
            state.SkipWithError("the client did not connect");
            return;
        }
        QTcpSocket* client = server.nextPendingConnection();
        QByteArray received;
        const auto waitFor = [&](const QByteArray& text) {
            return QTest::qWaitFor(
                [&] {
                    received += client->readAll();
                    return received.contains(text);
                },
                60000);
        };
        waitFor("USER ");
        client->write(":srv 001 flooded :Welcome\r\n:srv 376 flooded :End\r\n");
        waitFor("join #flood");
        client->write(":flooded!u@h JOIN :#flood\r\n:srv 353 flooded = #flood :@flooded talker\r\n"
                      ":srv 366 flooded #flood :End\r\n");
        client->waitForBytesWritten(10000);
        QByteArray burst;
        burst.reserve(lines * 72);
        for (int i = 0; i < lines; ++i)
            burst += ":talker!t@host.example PRIVMSG #flood :line " + QByteArray::number(i) +
                     " of the flood with \x02" "bold\x02 and \x03" "4colour\x03 text\r\n";
        burst += "PING :floodend\r\n";
        received.clear();
        QElapsedTimer t;
        t.start();
        client->write(burst);
        const bool ponged = waitFor("PONG :floodend");
        const double seconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (!ponged)
            state.SkipWithError("no PONG");
        state.counters["lines_per_s"] = lines / seconds;
        nimbal.terminate();
        nimbal.waitForFinished(10000);
    }
}
BENCHMARK(BM_HeadlessChannelFlood)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NIMBAL_BENCHMARK_MAIN()
