// The script language against python3 on the same loop: a million iterations of integer
// arithmetic and a text append. Ours runs as a user's script does: /runscript in a server
// window, compiled, run, letting the program breathe; python3's own time is taken inside it.
#include "BenchMain.h"

#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The script that /runscript loop compiles and runs. Its last printed line is checked against
// "done 9 1000000", so the loop bound and the modulus must change together with that test and with
// kPython. Length(s) is 1000000 because each pass appends one character.
const char* kScript = R"(var i, n: Integer;
    s: string;
begin
  n := 0;
  s := '';
  for i := 1 to 1000000 do
  begin
    n := (n + i * 3) mod 1000003;
    s := s + 'x';
  end;
  Print('done ' + IntToStr(n) + ' ' + IntToStr(Length(s)));
end.
)";

// The same loop in Python. The timer wraps only the call to main(), so interpreter start-up is
// left out. The output is seconds, n and length separated by single spaces, which is what the
// field split below expects.
const char* kPython = R"(import time
def main():
    n = 0
    s = ''
    for i in range(1, 1000001):
        n = (n + i * 3) % 1000003
        s += 'x'
    return n, len(s)
t = time.perf_counter()
n, length = main()
print('%.6f %d %d' % (time.perf_counter() - t, n, length))
)";

// Builds a program home in a temporary directory. The loop script sits in its Scripts folder, and
// the main form has one server window open.
struct TProgram
{
    QTemporaryDir Home;
    std::unique_ptr<TMainForm> Main;
    TServerForm* Server = nullptr;

    TProgram()
    {
        // The app path is set before InitDataFolders and before the main form is created, so data
        // folders and the script file resolve inside the temporary directory.
        SetAppPath(Home.path().toStdString());
        InitDataFolders();
        QDir(Home.path()).mkpath(QStringLiteral("Scripts"));
        QFile file(Home.path() + QStringLiteral("/Scripts/loop.ops"));
        file.open(QIODevice::WriteOnly);
        file.write(kScript);
        file.close();
        Main = std::make_unique<TMainForm>();
        Main->Create();
        TServerSetup setup;
        setup.Profile = Home.path().toStdString() + "/default.npf";
        setup.Host = "irc.test";
        setup.Nick = "bench";
        Server = Main->OpenServerWindow(setup);
    }
    ~TProgram()
    {
        // The server window is deleted while the main form still exists, and only then is the form
        // released.
        delete Server;
        Main.reset();
    }
};

void BM_ScriptLoopMillion(benchmark::State& state)
{
    // Setup happens once, outside the timed loop, so each iteration times only the compiling and
    // running of the script.
    TProgram program;
    for (auto _ : state) {
        program.Server->Interpreter->ExecuteLine("", "/runscript loop", true);
        if (program.Server->Output.LastLine().find("done 9 1000000") == std::string::npos) {
            state.SkipWithError(("script failed: " + program.Server->Output.LastLine()).c_str());
            return;
        }
    }
    // Each iteration runs a million loop passes. As a rate, 1e6 times the iteration count gives
    // loop passes per second of wall time.
    state.counters["iterations_per_s"] =
        benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptLoopMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Python3LoopMillion(benchmark::State& state)
{
    // A machine without python3 reports a skip instead of a failure.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        state.SkipWithError("python3 not found");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kPython)});
        // The wait is capped at 120000 ms. On timeout the benchmark stops with an error instead of
        // hanging.
        if (!p.waitForFinished(120000)) {
            state.SkipWithError("python3 did not finish");
            return;
        }
        const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
        // Field 0 is the seconds, field 1 is n and field 2 is the length. Only n is compared, and
        // any other field count is treated as a wrong answer.
        if (fields.size() != 3 || fields[1] != "9") {
            state.SkipWithError("python3 gave an unexpected answer");
            return;
        }
        // With manual time, Python's own perf_counter figure is reported, so process start-up is
        // not counted.
        state.SetIterationTime(fields[0].toDouble());
    }
    state.counters["iterations_per_s"] =
        benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Python3LoopMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

NIMBAL_BENCHMARK_MAIN();
