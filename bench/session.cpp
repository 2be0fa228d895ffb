// A busy channel through the server window: a NAMES burst of 20 000 nicks, 20 000 joins and
// parts, private messages from distinct nicks (no widgets), and a flood of channel traffic
// through the whole program, headless and with its windows.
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
#include "BenchFlood.h"
#include "BenchSession.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <deque>
#include <memory>

namespace {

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

// An events file of 200 lines as a user collects them: greetings, keyword answers and watches
// in four levels, nearly all for other channels and words, a few that fire in the flood now and
// then (every line goes through ON ANY and ON TEXT or ON ACTION, joins through ON JOIN...).
std::string EventsFile()
{
    static const char* const levels[][2] = {{"Friends", "*!*@host1.example.net"},
                                            {"Guests", "*!g@visitor.example.org"},
                                            {"Everyone", "*!*@*"},
                                            {"Ops", "*!*@host5.example.net"}};
    std::string file = "[Levels]\nEnabled=1\nCount=4\n";
    for (int l = 0; l < 4; ++l)
        file += "Level" + std::to_string(l + 1) + "=" + levels[l][0] + "\n" + levels[l][0] + "Enabled=1\n";
    for (int l = 0; l < 4; ++l) {
        file += std::string("[") + levels[l][0] + "]\nUserCount=1\nUser1=" + levels[l][1] + "\nEventCount=50\n";
        for (int k = 0; k < 50; ++k) {
            const std::string n = std::to_string(l * 50 + k);
            std::string line;
            switch (k % 10) {
            case 0: line = "ON TEXT:*keyword" + n + "*:#:/msg # $nick said the word"; break;
            case 1: line = "ON JOIN:#other" + n + ":/notice $nick welcome to #"; break;
            case 2: line = "ON ACTION:*dances" + n + "*:#:/me dances too"; break;
            case 3: line = "ON TEXT:!cmd" + n + "*:#;?:/msg # done $1"; break;
            case 4: line = "@ON JOIN:#ops" + n + ":/mode # +o $nick"; break;
            case 5: line = "ON NICK:#watch" + n + ":/display # $oldnick is now $newnick"; break;
            case 6: line = "ON PART:#other" + n + ":/display # $nick left"; break;
            case 7: line = "ON KICKED:*:#other" + n + ":/join #other" + n; break;
            case 8: line = "ON NOTICE:*" + n + "*:#:/display # notice"; break;
            default: line = "ON TEXT:*" + n + "000:#flood:/display # $nick reached a round number"; break;
            }
            file += "Event" + std::to_string(k + 1) + "=" + line + "\n";
        }
    }
    return file;
}

// The whole program, headless or with its windows, with default settings against a local
// server: a burst of channel traffic after the client joined, then a PING; the time until its
// PONG is what the client needed to take all lines in (on a busy machine the rate per second of
// the client's own CPU time tells more). Memory is the program's resident size before the burst
// its peak and what stays resident after the flood. NIMBAL_FLOOD_LINES overrides the number of
// lines. With events, the profile has a 200-line events file in force.
void BM_ProgramFlood(benchmark::State& state)
{
    const bool gui = state.range(0) == 1;
    const bool events = state.range(2) == 1;
    const bool tagged = state.range(3) == 1;
    int lines = int(state.range(1));
    if (const QByteArray n = qgetenv("NIMBAL_FLOOD_LINES"); !n.isEmpty())
        lines = n.toInt();
    if (gui && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display (scripts/bench runs this under xvfb-run)");
        return;
    }
    const std::string burst = FloodBurst(lines, tagged);
    for (auto _ : state) {
        QTemporaryDir home;
        QFile launch(home.path() + QStringLiteral("/go.nil"));
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        launch.open(QIODevice::WriteOnly);
        launch.write("SERVER=127.0.0.1\nPORT=" + QByteArray::number(server.serverPort()) + "\nCHANNEL=#flood\n");
        launch.close();
        if (events) {
            QFile file(home.path() + QStringLiteral("/events.ini"));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::fromStdString(EventsFile()));
        }
        QProcess nimbal;
        StartProgram(nimbal, BenchBinary(), home.path(), launch.fileName(), gui);
        if (!server.waitForNewConnection(30000)) {
            state.SkipWithError("the client did not connect");
            return;
        }
        QTcpSocket* client = server.nextPendingConnection();
        QByteArray received;
        // Without the pauses of QTest::qWaitFor: the burst leaves as fast as the client takes it.
        const auto waitFor = [&](const QByteArray& text, int timeoutMs) {
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                received += client->readAll();
                if (received.contains(text))
                    return true;
                if (waited.elapsed() > timeoutMs || client->state() != QAbstractSocket::ConnectedState)
                    return false;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        };
        waitFor("USER ", 60000);
        client->write(":srv 001 flooded :Welcome\r\n:srv 376 flooded :End\r\n");
        waitFor("join #flood", 60000);
        std::string names = ":flooded!u@h JOIN :#flood\r\n:srv 353 flooded = #flood :@flooded";
        for (const char* nick : {"ann", "bob", "cyd", "dee", "eve", "fay", "gus", "hal"})
            names += std::string(" ") + nick;
        names += "\r\n:srv 366 flooded #flood :End\r\nPING :joined\r\n";
        client->write(names.data(), qint64(names.size()));
        waitFor("PONG :joined", 60000);
        // Let the windows settle before the figure the flood is compared with.
        QTest::qWait(1000);
        const double idleMB = StatusMB(nimbal.processId(), "VmRSS");
        received.clear();
        const double cpuBefore = CpuSeconds(nimbal.processId());
        QElapsedTimer t;
        t.start();
        client->write(burst.data(), qint64(burst.size()));
        const bool ponged = waitFor("PONG :floodend", 1800000);
        const double seconds = t.nsecsElapsed() / 1e9;
        const double peakMB = StatusMB(nimbal.processId(), "VmHWM");
        const double cpu = CpuSeconds(nimbal.processId()) - cpuBefore;
        // What stays resident once the flood is over (the windows keep their bounded buffers).
        QTest::qWait(1000);
        const double afterMB = StatusMB(nimbal.processId(), "VmRSS");
        state.SetIterationTime(seconds);
        if (!ponged)
            state.SkipWithError("no PONG");
        state.counters["lines_per_s"] = lines / seconds;
        state.counters["lines_per_cpu_s"] = cpu > 0 ? lines / cpu : 0;
        state.counters["idle_MB"] = idleMB;
        state.counters["peak_MB"] = peakMB;
        state.counters["peak_over_idle_MB"] = peakMB - idleMB;
        state.counters["after_over_idle_MB"] = afterMB - idleMB;
        nimbal.terminate();
        nimbal.waitForFinished(10000);
    }
}
// Arguments: 0 headless or 1 with windows, lines, 1 with the events file, 1 with tags on every
// other line.
BENCHMARK(BM_ProgramFlood)
    ->ArgNames({"gui", "lines", "events", "tagged"})
    ->Args({0, 1000000, 0, 0})
    ->Args({0, 1000000, 1, 0})
    ->Args({0, 1000000, 0, 1})
    ->Args({1, 1000000, 0, 0})
    ->Args({1, 1000000, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

NIMBAL_BENCHMARK_MAIN()
