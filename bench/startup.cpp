// Start-up of the whole program: from starting the process to its first painted main window,
// and to the end of the process after that window closes (settings written back). The window
// is painted offscreen (or on the platform NIMBAL_BENCH_PLATFORM names); each run uses the same program folder, as a user's second start does.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString Program()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -3) +
           QStringLiteral("/bin/nimbal");
}

QTemporaryDir& Home()
{
    static QTemporaryDir home;
    return home;
}

struct TTimes
{
    double Paint = 0, Exit = 0; // seconds
    bool Ok = false;
};

TTimes RunOnce()
{
    QProcess nimbal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // offscreen unless asked otherwise (scripts: NIMBAL_BENCH_PLATFORM=xcb under xvfb-run)
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("NIMBAL_BENCH_PLATFORM", QStringLiteral("offscreen")));
    env.insert(QStringLiteral("NIMBAL_BENCH_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    nimbal.setProcessEnvironment(env);
    nimbal.setProcessChannelMode(QProcess::SeparateChannels);
    TTimes t;
    QElapsedTimer clock;
    clock.start();
    nimbal.start(Program(), {QStringLiteral("--home"), Home().path()});
    while (nimbal.waitForReadyRead(30000)) {
        if (nimbal.readAllStandardOutput().contains("painted")) {
            t.Paint = clock.nsecsElapsed() / 1e9;
            break;
        }
    }
    t.Ok = t.Paint > 0 && nimbal.waitForFinished(30000) && nimbal.exitCode() == 0;
    t.Exit = clock.nsecsElapsed() / 1e9;
    return t;
}

void StartToFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        TTimes t = RunOnce();
        if (!t.Ok)
            state.SkipWithError("the program did not paint and exit");
        state.SetIterationTime(t.Paint);
    }
}

void StartToExit(benchmark::State& state)
{
    for (auto _ : state) {
        TTimes t = RunOnce();
        if (!t.Ok)
            state.SkipWithError("the program did not paint and exit");
        state.SetIterationTime(t.Exit);
    }
}

} // namespace

BENCHMARK(StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(StartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QFileInfo(Program()).isExecutable()) {
        std::fprintf(stderr, "no program at %s\n", qPrintable(Program()));
        return 1;
    }
    RunOnce(); // the first start installs the program folder
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
