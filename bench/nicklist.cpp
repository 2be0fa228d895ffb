// The nick list of a big channel: a NAMES burst of 20 000 members, then 20 000 joins and parts,
// status changes and nick changes. Figures are per operation (items processed per second).
#include "windows/NickList.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kMembers = 20000;

// Nicks the way a big network spells them: mostly letters, some leading "_" or "[", digits.
std::vector<std::string> MakeNicks(size_t count, uint32_t seed)
{
    static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_[^";
    static const char kRest[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    std::mt19937 rng(seed);
    std::vector<std::string> nicks;
    nicks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string nick(1, kFirst[rng() % (sizeof kFirst - 1)]);
        for (int n = 3 + int(rng() % 9); n > 0; --n)
            nick += kRest[rng() % (sizeof kRest - 1)];
        nick += std::to_string(i); // unique
        nicks.push_back(nick);
    }
    return nicks;
}

// NAMES replies as a server sends them: lines of about 400 bytes, a few operators and voices.
std::vector<std::string> MakeNamesReplies(const std::vector<std::string>& nicks)
{
    std::vector<std::string> replies(1);
    for (size_t i = 0; i < nicks.size(); ++i) {
        if (replies.back().size() > 400)
            replies.emplace_back();
        std::string& line = replies.back();
        if (!line.empty())
            line += ' ';
        if (i % 50 == 0)
            line += '@';
        else if (i % 20 == 0)
            line += '+';
        line += nicks[i];
    }
    return replies;
}

void Fill(TNickList& list, const std::vector<std::string>& replies)
{
    for (const std::string& reply : replies)
        list.AddNames(reply);
    list.EndNames("me");
}

void BM_NamesBurst(benchmark::State& state)
{
    const auto replies = MakeNamesReplies(MakeNicks(kMembers, 1));
    for (auto _ : state) {
        TNickList list;
        Fill(list, replies);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
    state.SetLabel("per nick");
}
BENCHMARK(BM_NamesBurst)->Unit(benchmark::kMillisecond);

// Joins of new members into the full list, then their parts, with a selection held.
void BM_JoinsThenParts(benchmark::State& state)
{
    const auto replies = MakeNamesReplies(MakeNicks(kMembers, 1));
    const auto joiners = MakeNicks(kMembers, 2);
    TNickList list;
    Fill(list, replies);
    list.SelectionModel()->select(list.index(kMembers / 2), QItemSelectionModel::Select);
    list.SelectionModel()->setCurrentIndex(list.index(100), QItemSelectionModel::Select);
    size_t i = 0;
    bool joining = true;
    for (auto _ : state) {
        if (joining)
            list.AddJoined(joiners[i], "user@host.example.net");
        else
            list.RemoveNick(joiners[i]);
        if (++i == joiners.size()) {
            i = 0;
            joining = !joining;
        }
    }
    state.SetLabel("per join or part");
    state.counters["members"] = list.Count();
}
BENCHMARK(BM_JoinsThenParts)->Iterations(2 * kMembers)->Unit(benchmark::kMicrosecond);

// Giving and taking operator status: each moves one row across the list.
void BM_OpDeop(benchmark::State& state)
{
    const auto nicks = MakeNicks(kMembers, 1);
    TNickList list;
    Fill(list, MakeNamesReplies(nicks));
    std::mt19937 rng(3);
    bool set = true;
    for (auto _ : state) {
        list.SetNickMode(nicks[rng() % nicks.size()], set, '@', "me");
        set = !set;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per mode change");
}
BENCHMARK(BM_OpDeop)->Unit(benchmark::kMicrosecond);

void BM_NickChange(benchmark::State& state)
{
    auto nicks = MakeNicks(kMembers, 1);
    const auto fresh = MakeNicks(kMembers, 4);
    TNickList list;
    Fill(list, MakeNamesReplies(nicks));
    std::mt19937 rng(5);
    size_t n = 0;
    for (auto _ : state) {
        const size_t who = rng() % nicks.size();
        // Unique new nicks: a nick the list already holds would replace that entry.
        const std::string newNick = fresh[n % fresh.size()] + "_" + std::to_string(n);
        ++n;
        list.RenameNick(nicks[who], newNick);
        nicks[who] = newNick;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per nick change");
    state.counters["members"] = list.Count();
}
BENCHMARK(BM_NickChange)->Unit(benchmark::kMicrosecond);

void BM_IsOnChannel(benchmark::State& state)
{
    const auto nicks = MakeNicks(kMembers, 1);
    TNickList list;
    Fill(list, MakeNamesReplies(nicks));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.IsOnChannel(nicks[i++ % nicks.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsOnChannel);

} // namespace

BENCHMARK_MAIN();
