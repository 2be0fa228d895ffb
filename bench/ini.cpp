// Loading and querying big INI files: the events and aliases files are read on every event.
#include "settings/Ini.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

namespace {

// 100 sections of 100 keys: 10 000 keys, about 400 KB.
std::string MakeIni()
{
    // Each key line is about 40 bytes with CRLF, so 10,000 of them come to roughly 400 KB.
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k)
            text += "Key" + std::to_string(k) + "=on TEXT:*hello*:#chan:/msg $chan hi $nick " + std::to_string(k) +
                    "\r\n";
    }
    return text;
}

void BM_IniParse10k(benchmark::State& state)
{
    const std::string text = MakeIni();
    for (auto _ : state) {
        TIniFile ini;
        ini.LoadFromBytes(text);
        benchmark::DoNotOptimize(ini);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Each parse loads all 10,000 keys, so the rate is iterations times 10,000.
    state.counters["keys/s"] = benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniParse10k)->Unit(benchmark::kMillisecond);

void BM_IniLookup10k(benchmark::State& state)
{
    TIniFile ini;
    ini.LoadFromBytes(MakeIni());
    int i = 0;
    for (auto _ : state) {
        // The queries use "SECTION" and "key" while the file has "Section" and "Key", so values
        // come back only if lookups ignore case. The `* 7` spreads the key index.
        std::string v = ini.ReadString("SECTION" + std::to_string(i % 100), "key" + std::to_string((i * 7) % 100), "");
        benchmark::DoNotOptimize(v);
        ++i;
    }
    state.counters["lookups/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniLookup10k);

// IniRead on a file: the first call loads it, later calls check the file's stamp and reuse it.
void BM_IniReadCachedFile10k(benchmark::State& state)
{
    // The file is written once before timing starts, and the temporary folder deletes it
    // afterwards.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/events.ini";
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(MakeIni()));
    f.close();
    int i = 0;
    for (auto _ : state) {
        // Only the first call here parses the file; each later call pays for the stamp check and
        // the lookup.
        std::string v = IniRead(path, "Section" + std::to_string(i % 100), "Key" + std::to_string(i % 100), "");
        benchmark::DoNotOptimize(v);
        ++i;
    }
    state.counters["reads/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniReadCachedFile10k);

} // namespace

NIMBAL_BENCHMARK_MAIN()
