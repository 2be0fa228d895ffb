// The channel list: a LIST of 100 000 channels through the server window with a filter set
// (the listing's end sorts once by channel), then a sort by members.
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ChannelList.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "BenchSession.h"

#include <memory>
#include <random>

namespace {

// A filter as users set one: real channels with a few members.
const char* const kProfile = "[Filters]\nChannel=#*\nMemLow=3\n";

// LIST replies as a big network sends them: mixed names, member counts, modes, topics with
// codes and links; a few hidden channels.
std::vector<std::string> ListReplies(int n)
{
    std::mt19937 random(7);
    std::vector<std::string> lines;
    lines.reserve(size_t(n));
    const char* topics[] = {"Welcome to the \x02official\x02 channel | rules: https://example.org/rules",
                            "\x03" "4no\x03 spam, be nice", "", "talk about anything at all, www.example.net",
                            "[+nt] looks like modes but is a topic"};
    for (int i = 0; i < n; ++i) {
        const int members = int(random() % 500) + 1;
        std::string line = ":irc.bench 322 me ";
        if (i % 97 == 0) {
            line += "* " + std::to_string(members) + " :";
        } else {
            line += (i % 5 == 0 ? "&local" : "#chan") + std::to_string(i) + " " + std::to_string(members) + " :";
            if (i % 3 == 0)
                line += "[+nt] ";
            line += topics[i % 5];
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_ChannelListFill(benchmark::State& state)
{
    const std::vector<std::string> lines = ListReplies(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<TSession>(kProfile);
        state.ResumeTiming();
        session->Recv(":irc.bench 321 me Channel :Users Name");
        for (const std::string& line : lines)
            session->Recv(line);
        session->Recv(":irc.bench 323 me :End of LIST");
        state.PauseTiming();
        state.counters["rows"] = double(session->Server->ChannelList->Rows().size());
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ChannelListFill)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChannelListSortByMembers(benchmark::State& state)
{
    const std::vector<std::string> lines = ListReplies(int(state.range(0)));
    TSession session(kProfile);
    session.Recv(":irc.bench 321 me Channel :Users Name");
    for (const std::string& line : lines)
        session.Recv(line);
    session.Recv(":irc.bench 323 me :End of LIST");
    TChannelList& list = *session.Server->ChannelList;
    for (auto _ : state) {
        // Each header click alternates the direction, so every round really reorders.
        list.HeaderClick(TChannelList::colMembers);
        benchmark::DoNotOptimize(list.Rows().front().Count);
    }
    state.counters["rows"] = double(list.Rows().size());
}
BENCHMARK(BM_ChannelListSortByMembers)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The channel list window's search over 50 000 listed channels: what one pause in typing
// costs (a plain text in names and topics, a text beyond ASCII, a member range).
void BM_ChannelListSearch(benchmark::State& state)
{
    const std::vector<std::string> lines = ListReplies(int(state.range(0)));
    TSession session("");
    session.Recv(":irc.bench 321 me Channel :Users Name");
    for (const std::string& line : lines)
        session.Recv(line);
    session.Recv(":irc.bench 323 me :End of LIST");
    TChannelListFilter shown(session.Server->ChannelList);
    const TChannelListSearch searches[] = {
        {"rules", true, true}, {"caf\xC3\xA9", true, true}, {"", true, true, 100, 200}, {}};
    size_t round = 0;
    for (auto _ : state) {
        shown.SetSearch(searches[round++ % std::size(searches)]);
        benchmark::DoNotOptimize(shown.rowCount());
    }
    state.counters["rows"] = double(session.Server->ChannelList->Rows().size());
}
BENCHMARK(BM_ChannelListSearch)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

NIMBAL_BENCHMARK_MAIN();
