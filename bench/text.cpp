// The text routines every received line goes through: mask matching, code stripping, link
// marking and highlighting, and the message formats.
#include "settings/Settings.h"
#include "text/DateTimeFormat.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds count addresses of the form nick!ident@host from a fixed seed, so every run and every
// benchmark gets the same list. Each index divisible by 4 gets a dotted four-number host. The
// other indices get a numbered "pc" host under one of the five domains.
std::vector<std::string> MakeAddresses(size_t count)
{
    static const char* const kDomains[] = {"dial.example.net", "users.example.org", "cable.example.de",
                                           "dsl.provider.co.uk", "cloak.example.com"};
    // A fixed seed keeps the address list identical between runs, so timings compare.
    std::mt19937 rng(42);
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string nick = "user" + std::to_string(rng() % 100000);
        // Indices divisible by 3 (0, 3, 6, …) get a plain ident. All others get "~" in front, so
        // masks with and without the tilde both find matches.
        const std::string ident = (i % 3 ? "~" : "") + std::string("id") + std::to_string(rng() % 1000);
        std::string host;
        if (i % 4 == 0)
            host = std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) + "." +
                   std::to_string(rng() % 256) + "." + std::to_string(rng() % 256);
        else
            host = "pc" + std::to_string(rng() % 5000) + "." + kDomains[rng() % 5];
        out.push_back(nick + "!" + ident + "@" + host);
    }
    return out;
}

// Masks the way ban and ignore lists hold them.
const std::vector<std::string> kMasks = {
    "*!*@*.dial.example.net", "*!id12@*.users.example.org", "user77*!*@*", "*!*@10.1.2.*",
    "*!~id9*@*.example.de",   "b?d!*@*",                    "*!*@pc4711.cable.example.de",
};

// Typical channel traffic: plain chat, colours and bold, a link now and then.
const std::vector<std::string> kLines = {
    "hey everyone, has anyone tried the new build yet?",
    "\x02" "zed\x02: yes, works fine here on linux \x03" "4,1(tested)\x03",
    "see https://example.org/releases/2.3/notes.html for the details.",
    "lol",
    "\x03" "12blue\x03 and \x03" "04red\x03 and \x1Funderlined\x1F text, join #help if stuck",
    "I think the problem is in the config file, check www.example.com/faq or ask in #support",
    "meeting at 5pm, don't forget the slides!",
    "\x02\x03" "9,2 *** big announcement *** \x0F read the topic",
};

// Each iteration tests every address against every mask. Hits are summed and passed to
// DoNotOptimize so the calls cannot be dropped.
void BM_StrmatchBanMasks10k(benchmark::State& state)
{
    const std::vector<std::string> addresses = MakeAddresses(10000);
    size_t hits = 0;
    for (auto _ : state) {
        for (const std::string& a : addresses)
            for (const std::string& m : kMasks)
                hits += strmatch(m, a);
    }
    benchmark::DoNotOptimize(hits);
    // With the 7 masks listed above, one iteration counts 70000 matches and 10000 addresses.
    state.counters["matches/s"] =
        benchmark::Counter(double(state.iterations()) * 10000.0 * double(kMasks.size()), benchmark::Counter::kIsRate);
    state.counters["addresses/s"] =
        benchmark::Counter(double(state.iterations()) * 10000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StrmatchBanMasks10k)->Unit(benchmark::kMillisecond);

// Twelve "*a" pairs and a final 'b' against 512 'a's: the text holds no 'b', so the pattern cannot
// match. A matcher that retries each star at every position would spend a very long time failing,
// so this measures that worst case per call.
void BM_StrmatchHostile(benchmark::State& state)
{
    const std::string text(512, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(strmatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StrmatchHostile);

// Cycles through kLines one line per iteration. The same out string is reused, so its capacity
// carries over as it does for received lines.
void BM_StripAttrsLines(benchmark::State& state)
{
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        StripAttrs(kLines[i++ % kLines.size()], out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StripAttrsLines);

// Same cycling as above, with the same reused output string.
void BM_MarkLinksLines(benchmark::State& state)
{
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        MarkLinks(kLines[i++ % kLines.size()], 2, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MarkLinksLines);

// The highlight words are chosen so some lines hit (the second line starts with "zed") and others
// go through without a match.
void BM_HighlightTextLines(benchmark::State& state)
{
    TSettings settings;
    settings.HighlightWords = {"zed", "nimbal", "release"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(HighlightText(kLines[i++ % kLines.size()], false, false, settings));
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HighlightTextLines);

// Cycles over 1000 fixed addresses. Each iteration does both lookups, so addresses/s counts one
// host mask plus one country lookup per address.
void BM_GetHostMaskAndCountry(benchmark::State& state)
{
    const std::vector<std::string> addresses = MakeAddresses(1000);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& a = addresses[i++ % addresses.size()];
        benchmark::DoNotOptimize(GetHostMask(a, 2));
        benchmark::DoNotOptimize(CountryOfHost(a));
    }
    state.counters["addresses/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetHostMaskAndCountry);

// One join line: the format has three %s, filled with nick, address and channel in that order.
void BM_FormatTextJoin(benchmark::State& state)
{
    const std::string format = "%s (%s) joined %s";
    const std::string nick = "zed", address = "zu@pc7.dial.example.net", channel = "#nimbal";
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatText(format, nick, address, channel));
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormatTextJoin);

// The time is taken once before the loop, so every iteration formats the same moment with default
// settings.
void BM_TimestampFormat(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const TFormatSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTime("[hh:nn]", now, settings));
    state.counters["stamps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimestampFormat);

} // namespace

// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
