// Finding in a window's stored lines as the find bar does on every key: 2 000 channel lines
// searched for a plain word, a whole word without case, a regular expression and one nick's
// lines. A frame is 16 ms; the find bar searches as the user types.

#include "output/TextScroller.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

const char* const kWords[] = {"the",     "and",    "server", "channel", "release", "network", "question",
                              "thanks",  "build",  "please", "works",   "broken",  "update",  "version",
                              "caf\xC3\xA9", "config", "really", "think",   "should",  "maybe"};

TTextScroller& Store()
{
    static TTextScroller* out = [] {
        auto* o = new TTextScroller;
        o->MaxBuffer = 2000;
        std::mt19937 rng(11);
        for (int i = 0; i < 2000; ++i) {
            std::string text = "<nick" + std::to_string(rng() % 40) + ">";
            for (int w = 0, n = 5 + int(rng() % 15); w < n; ++w)
                text += std::string(" ") + kWords[rng() % std::size(kWords)];
            o->AddFg(0, text);
        }
        return o;
    }();
    return *out;
}

void Run(benchmark::State& state, std::string text, bool matchCase = false, bool wholeWord = false, bool regex = false,
         std::string nick = {})
{
    TFindQuery query;
    query.Text = std::move(text);
    query.MatchCase = matchCase;
    query.WholeWord = wholeWord;
    query.Regex = regex;
    query.Nick = std::move(nick);
    TTextScroller& out = Store();
    int hits = 0;
    for (auto _ : state)
        hits = out.Find(query);
    state.counters["hits"] = hits;
    state.counters["lines"] = double(out.StoredCount());
}

} // namespace

static void BM_Find2000LinesPlain(benchmark::State& state)
{
    Run(state, "release");
}
BENCHMARK(BM_Find2000LinesPlain)->Unit(benchmark::kMillisecond);

static void BM_Find2000LinesWholeWordMatchCase(benchmark::State& state)
{
    Run(state, "build", true, true);
}
BENCHMARK(BM_Find2000LinesWholeWordMatchCase)->Unit(benchmark::kMillisecond);

static void BM_Find2000LinesRegex(benchmark::State& state)
{
    Run(state, "(build|works) (the|and)", false, false, true);
}
BENCHMARK(BM_Find2000LinesRegex)->Unit(benchmark::kMillisecond);

static void BM_Find2000LinesOneNick(benchmark::State& state)
{
    Run(state, "", false, false, false, "nick7");
}
BENCHMARK(BM_Find2000LinesOneNick)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
