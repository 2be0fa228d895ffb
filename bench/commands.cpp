// Identifier evaluation of a typical alias line, in a channel window of a logged-in server
// window: the context every evaluated command line gets.
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

namespace {

void BM_EvaluateIdentifiers(benchmark::State& state)
{
    QTemporaryDir dir;
    SetAppPath(dir.path().toStdString());
    InitDataFolders();
    TMainForm main;
    main.Create();
    TServerSetup setup;
    setup.Profile = dir.path().toStdString() + "/default.npf";
    setup.Host = "irc.bench";
    setup.Nick = "me";
    TServerForm* server = main.OpenServerWindow(setup);
    server->FSock->ConnectLoopback([](std::string_view) {});
    auto recv = [&](const std::string& line) { server->FSock->LoopbackReceive(line + "\r\n"); };
    recv(":irc.bench 001 me :Welcome");
    recv(":me!u@my.host JOIN :#nimbal");
    recv(":irc.bench 353 me = #nimbal :@me zed amy bob");
    recv(":irc.bench 366 me #nimbal :End of /NAMES list.");

    // Five identifiers and a join, as an alias body line writes them.
    const std::string line = "/msg $nick Welcome to # $+ , you are one of $members on $netid at $time";
    TInterpreter& interpreter = *server->Interpreter;
    TVarInfo context = interpreter.MakeContext("#nimbal");
    context.Nick = "zed";
    for (auto _ : state) {
        bool halted = false;
        const std::string result = interpreter.EvaluateIdentifiers(line, context, halted);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    delete server;
}
BENCHMARK(BM_EvaluateIdentifiers)->Unit(benchmark::kMicrosecond);

} // namespace

NIMBAL_BENCHMARK_MAIN()
