// The text output: adding typical channel lines (with formatting codes) to an output holding
// 10 000 lines, laid out at 800 pixels, measured with the fixed metric of headless runs and with
// the real fonts of the GUI; and the heap an 80-character line of 13 words costs once stored.

#include "output/TextScroller.h"
#include "ui/platform/QtTextMetrics.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kLines = 10000;

const char* const kWords[] = {
    "the",    "a",      "and",     "to",      "of",      "is",       "it",     "that",    "in",     "you",
    "for",    "on",     "with",    "was",     "this",    "have",     "but",    "not",     "just",   "what",
    "about",  "server", "channel", "release", "network", "question", "thanks", "morning", "anyone", "build",
    "please", "works",  "broken",  "update",  "version", "config",   "really", "think",   "should", "maybe",
};

// Channel traffic as the windows hand it to the output: "<nick> text" lines, some with bold,
// colour and marked links, some actions, joins and parts with their badges.
struct TTraffic
{
    struct TLine
    {
        int Glyph;
        uint32_t Colour;
        std::string Text;
    };
    std::vector<TLine> Lines;

    TTraffic()
    {
        std::mt19937 rng(7);
        auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };
        for (int i = 0; i < 512; ++i) {
            const int kind = int(rng() % 20);
            std::string text;
            if (kind == 0) {
                Lines.push_back({2, 0x008000, "nick" + std::to_string(i) + " (~u@host-" + std::to_string(i) +
                                                  ".example.net) has joined #nimbal"});
                continue;
            }
            if (kind == 1) {
                Lines.push_back({3, 0x800000, "nick" + std::to_string(i) + " has left #nimbal (bye)"});
                continue;
            }
            const int words = 5 + int(rng() % 20);
            for (int w = 0; w < words; ++w) {
                if (w)
                    text += ' ';
                const int style = int(rng() % 30);
                if (style == 0)
                    text += "\x02" + word() + "\x02";
                else if (style == 1)
                    text += "\x03" + std::to_string(rng() % 16) + "," + std::to_string(rng() % 16) + word() + "\x03";
                else if (style == 2)
                    text += "\x01http://example.org/" + word() + "/" + std::to_string(rng() % 1000) + "\x01";
                else
                    text += word();
            }
            if (kind == 2)
                Lines.push_back({1, 0x808000, "nick" + std::to_string(i % 37) + " " + text});
            else
                Lines.push_back({0, 0, "<nick" + std::to_string(i % 37) + "> " + text});
        }
    }
};

std::unique_ptr<TTextScroller> MakeOutput(std::shared_ptr<TTextMetrics> metrics)
{
    auto out = std::make_unique<TTextScroller>();
    out->SetMetrics(std::move(metrics));
    out->SetClientSize(kWidth, 600);
    out->MaxBuffer = kLines;
    out->SetTimeStamps(true);
    out->SetTranscriptLimits(kLines, size_t(64) << 20);
    return out;
}

void AddLines(benchmark::State& state, std::shared_ptr<TTextMetrics> metrics)
{
    static const TTraffic traffic;
    auto out = MakeOutput(std::move(metrics));
    for (int i = 0; i < kLines; ++i) {
        const auto& l = traffic.Lines[size_t(i) % traffic.Lines.size()];
        out->AddBmp(l.Glyph, l.Colour, l.Text);
    }
    size_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto& l = traffic.Lines[i++ % traffic.Lines.size()];
        out->AddBmp(l.Glyph, l.Colour, l.Text);
        bytes += int64_t(l.Text.size());
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows/line"] = double(out->RowCount()) / double(out->StoredCount());
}

void BM_AddChannelLinesFixedMetric(benchmark::State& state)
{
    AddLines(state, std::make_shared<TFixedTextMetrics>(7, 15));
}
BENCHMARK(BM_AddChannelLinesFixedMetric);

void BM_AddChannelLinesRealFonts(benchmark::State& state)
{
    AddLines(state, std::make_shared<TQtTextMetrics>());
}
BENCHMARK(BM_AddChannelLinesRealFonts);

// An 80-character line of 13 words, each one different, like "<nick> word word ...".
std::string EightyCharacters(int n)
{
    std::string nick = "<nk" + std::to_string(10000 + n % 90000) + ">"; // 9 characters
    std::string text = nick;
    std::mt19937 rng{uint32_t(n)};
    const int lengths[12] = {5, 5, 5, 4, 5, 6, 4, 5, 6, 5, 4, 5}; // 59 letters + 12 spaces + 9 = 80
    for (int len : lengths) {
        text += ' ';
        for (int k = 0; k < len; ++k)
            text += char('a' + rng() % 26);
    }
    return text;
}

size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Heap taken by 10 000 stored lines, as the allocator counts it (its own overhead included):
// the whole output as added (lines waiting to be parsed, transcript), once shown (parsed and
// laid out into rows), and the transcript alone.
void BM_MemoryPerStoredLine(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(EightyCharacters(i));
    if (lines[0].size() != 80)
        state.SkipWithError("the sample line is not 80 characters");
    double perLine = 0;
    double transcriptPerLine = 0;
    double rowsPerLine = 0;
    double shownPerLine = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        auto out = MakeOutput(std::make_shared<TFixedTextMetrics>(7, 15));
        for (const std::string& l : lines)
            out->AddFg(0, l);
        const size_t after = HeapInUse();
        perLine = double(after - before) / kLines;
        // Shown: every line parsed and laid out into rows.
        rowsPerLine = double(out->RowCount()) / double(out->StoredCount());
        shownPerLine = double(HeapInUse() - before) / kLines;
        out.reset();

        const size_t t0 = HeapInUse();
        auto transcript = std::make_unique<TTranscript>();
        for (const std::string& l : lines)
            transcript->Append(l);
        transcriptPerLine = double(HeapInUse() - t0) / kLines;
    }
    state.counters["bytes/line"] = perLine;
    state.counters["transcript bytes/line"] = transcriptPerLine;
    state.counters["store+rows bytes/line"] = perLine - transcriptPerLine;
    state.counters["rows/line"] = rowsPerLine;
    state.counters["shown bytes/line"] = shownPerLine;
}
BENCHMARK(BM_MemoryPerStoredLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
