// The file server of a whole headless program, as a remote user sees it over loopback: READ of
// a 64 MB text file (lines and megabytes per second) and DIR of a folder of 20 000 files, with
// the program's resident memory while it answers. Default settings; nothing but /faccess typed.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <algorithm>

namespace {

constexpr int kTextLines = 1'000'000; // 64 bytes each
constexpr int kFolderEntries = 20'000;

// A headless program sharing a folder with a long text file and a crowded subfolder.
struct TServingProgram
{
    QTemporaryDir Home;
    QProcess Process;
    QByteArray Out;
    QString Share;

    bool Start()
    {
        Share = Home.path() + QStringLiteral("/share");
        QDir().mkpath(Share + QStringLiteral("/many"));
        QFile text(Share + QStringLiteral("/big.txt"));
        text.open(QIODevice::WriteOnly);
        for (int i = 0; i < kTextLines; ++i)
            text.write(QByteArray("line ").append(QByteArray::number(i).rightJustified(7, '0')).append(' ').append(
                QByteArray(49, 'x') + "\r\n"));
        text.close();
        for (int i = 0; i < kFolderEntries; ++i) {
            QFile f(Share + QStringLiteral("/many/file%1.dat").arg(i, 6, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
        }
        QFile profile(Home.path() + QStringLiteral("/default.npf"));
        profile.open(QIODevice::WriteOnly);
        profile.write("[Main]\nNick1=alice\n");
        profile.close();
        Process.start(QStringLiteral(NIMBAL_BINARY), {QStringLiteral("--headless"), QStringLiteral("--home"), Home.path()});
        return Process.waitForStarted(30000);
    }
    // Grants bob access and returns the port offered (0 when none came).
    int Grant()
    {
        Out.clear();
        Process.write("/faccess bob " + Share.toUtf8() + " 5\n");
        const QByteArray marker = "Listening on port ";
        if (!QTest::qWaitFor(
                [&] {
                    Out += Process.readAllStandardOutput();
                    return Out.contains(marker) && Out.indexOf('\n', Out.indexOf(marker)) >= 0;
                },
                30000))
            return 0;
        const qsizetype at = Out.indexOf(marker) + marker.size();
        return Out.mid(at, Out.indexOf('\n', at) - at).toInt();
    }
    ~TServingProgram()
    {
        Process.write("/exit\n");
        if (!Process.waitForFinished(20000))
            Process.kill();
    }
};

// Connects as bob, types command and reads until a line starting with last arrives; the
// number of lines read, or -1.
long Ask(TServingProgram& program, int port, const QByteArray& command, const QByteArray& last, long* peakKB)
{
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!peer.waitForConnected(20000))
        return -1;
    peer.write(command + "\r\n");
    long lines = 0;
    QByteArray pending;
    for (;;) {
        if (!peer.waitForReadyRead(30000))
            return -1;
        pending += peer.readAll();
        qsizetype start = 0, lf;
        while ((lf = pending.indexOf('\n', start)) >= 0) {
            ++lines;
            if (pending.mid(start, last.size()) == last) {
                *peakKB = std::max(*peakKB, ResidentKB(program.Process.processId()));
                peer.write("EXIT\r\n");
                peer.waitForDisconnected(20000);
                return lines;
            }
            start = lf + 1;
        }
        pending.remove(0, start);
        if (lines % 64 == 0)
            *peakKB = std::max(*peakKB, ResidentKB(program.Process.processId()));
        program.Out += program.Process.readAllStandardOutput();
    }
}

void Measure(benchmark::State& state, const QByteArray& command, const QByteArray& last, double megabytes)
{
    TServingProgram program;
    if (!program.Start()) {
        state.SkipWithError("the program did not start");
        return;
    }
    long peakKB = 0, lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const int port = program.Grant();
        if (port == 0) {
            state.SkipWithError("no grant");
            return;
        }
        QElapsedTimer t;
        t.start();
        lines = Ask(program, port, command, last, &peakKB);
        seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (lines < 0) {
            state.SkipWithError("the answer did not come");
            return;
        }
    }
    state.counters["lines_per_s"] = double(lines) / seconds;
    if (megabytes > 0)
        state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["program_rss_MB"] = double(peakKB) / 1024;
}

void BM_FileServerRead64MB(benchmark::State& state)
{
    Measure(state, "READ big.txt", "line " + QByteArray::number(kTextLines - 1).rightJustified(7, '0'),
            double(kTextLines) * 64 / (1 << 20));
}

void BM_FileServerDir20000(benchmark::State& state)
{
    Measure(state, "DIR many/*.dat", "file" + QByteArray::number(kFolderEntries - 1).rightJustified(6, '0'), 0);
}

} // namespace

BENCHMARK(BM_FileServerRead64MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileServerDir20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

NIMBAL_BENCHMARK_MAIN()
