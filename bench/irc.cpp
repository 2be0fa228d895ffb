// Received-line throughput of the connection component: ProcessLine on a realistic mix of server
// lines with every event assigned, and the same lines through the receive path (framing included).
// Heap use is counted by replacing the global allocator.

#include "irc/XiRC.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// These are globals so that the replaced `operator new` can add to them. Relaxed order is enough
// because only the totals are read.
std::atomic<size_t> GAllocBytes{0};
std::atomic<size_t> GAllocCount{0};
} // namespace

// Replaces allocation for the whole program, so every allocation is counted, including those made
// by Qt and the benchmark library. A size of 0 is raised to 1 because `malloc(0)` may return null,
// which would throw.
void* operator new(std::size_t n)
{
    GAllocBytes.fetch_add(n, std::memory_order_relaxed);
    GAllocCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Frees with `free`, matching the `malloc` in `operator new`.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Roughly what a busy channel session receives: mostly channel text, some joins, parts,
// quits, nick and mode changes, notices, actions, the odd numeric burst and a PING.
std::vector<std::string> Mix()
{
    // 40 channel messages followed by 18 other lines make 58 lines, about two thirds of them
    // channel text.
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(":nick" + std::to_string(i) + "!~user" + std::to_string(i) +
                        "@host-" + std::to_string(i) + ".dsl.example.net PRIVMSG #nimbal :this is message number " +
                        std::to_string(i) + " with some ordinary chat text in it");
    const std::vector<std::string> others = {
        ":zed!~zed@198.51.100.7 JOIN :#nimbal",
        ":zed!~zed@198.51.100.7 PART #nimbal :gone for lunch",
        ":old!~old@203.0.113.9 QUIT :Ping timeout: 240 seconds",
        ":amy!~amy@192.0.2.44 NICK :amy_away",
        ":ChanServ!ChanServ@services.example.net MODE #nimbal +o zed",
        ":amy!~amy@192.0.2.44 PRIVMSG #nimbal :\x01" "ACTION waves at everybody\x01",
        ":NickServ!NickServ@services.example.net NOTICE me :This nickname is registered.",
        ":irc.example.net 353 me = #nimbal :@zed +amy bob carl dora eve fred gina hank ivy",
        ":irc.example.net 366 me #nimbal :End of /NAMES list.",
        ":irc.example.net 332 me #nimbal :Welcome to #nimbal | be nice",
        ":irc.example.net 333 me #nimbal zed!~zed@198.51.100.7 1700000000",
        ":irc.example.net 352 me #nimbal ~bob host.example.net irc.example.net bob H :0 Bob B",
        ":irc.example.net 372 me :- Please read the rules before chatting.",
        ":amy!~amy@192.0.2.44 TOPIC #nimbal :new topic for today",
        ":zed!~zed@198.51.100.7 KICK #nimbal spammer :no advertising",
        ":bob!~bob@host.example.net PRIVMSG me :hey, got a minute?",
        ":irc.example.net 005 me CHANTYPES=# PREFIX=(ov)@+ NETWORK=Example :are supported by this server",
        "PING :irc.example.net",
    };
    lines.insert(lines.end(), others.begin(), others.end());
    return lines;
}

// A client with every event assigned to a handler that adds argument sizes to `Sink`, so each
// dispatch produces a value that is used.
struct TBenchClient
{
    TXiRC Irc;
    size_t Sink = 0;

    TBenchClient()
    {
        using sv = std::string_view;
        // `s1` to `s4` cover the handlers that take one to four string views.
        auto s1 = [this](sv a) { Sink += a.size(); };
        auto s2 = [this](sv a, sv b) { Sink += a.size() + b.size(); };
        auto s3 = [this](sv a, sv b, sv c) { Sink += a.size() + b.size() + c.size(); };
        auto s4 = [this](sv a, sv b, sv c, sv d) { Sink += a.size() + b.size() + c.size() + d.size(); };
        Irc.OnConnect = [this] { ++Sink; };
        Irc.OnDisConnect = [this] { ++Sink; };
        Irc.OnRaw = s1;
        Irc.OnCallBack = [this](sv a, bool&) { Sink += a.size(); };
        Irc.OnPrivMsg = s4;
        Irc.OnNotice = s3;
        Irc.OnServerMsg = s1;
        Irc.OnSend = s1;
        Irc.OnCTCPRequest = s4;
        Irc.OnCTCPReply = s4;
        Irc.OnPing = s1;
        Irc.OnNames = s2;
        Irc.OnNamesEnd = s2;
        Irc.OnError = [this](int n, sv a) { Sink += size_t(n) + a.size(); };
        Irc.OnNumeric = [this](int n, sv a, sv b, sv c) { Sink += size_t(n) + a.size() + b.size() + c.size(); };
        Irc.OnCommand = s4;
        Irc.OnInfo = s1;
        Irc.OnJoin = s3;
        Irc.OnPart = s4;
        Irc.OnQuit = s3;
        Irc.OnKick = [this](sv a, sv b, sv c, sv d, sv e) { Sink += a.size() + b.size() + c.size() + d.size() + e.size(); };
        Irc.OnAction = s4;
        Irc.OnSound = s4;
        Irc.OnDCC = s3;
        Irc.OnChannelMode = s4;
        Irc.OnUserMode = s1;
        Irc.OnInvite = s3;
        Irc.OnNick = s3;
        Irc.OnMOTD = s1;
        Irc.OnMOTDEnd = s1;
        Irc.OnLoggedIn = s2;
        Irc.OnKill = s3;
        Irc.OnWho = s1;
        Irc.OnWhoIS = s1;
        Irc.OnTopic = s2;
        Irc.OnTopicInfo = [this](sv a, sv b, TDateTime when) { Sink += a.size() + b.size() + size_t(when); };
        Irc.OnTopicChange = s3;
        Irc.OnChanModeIs = s2;
        Irc.OnServerError = s1;
        Irc.OnPreConnection = [this] { ++Sink; };
        Irc.OnListBegin = [this] { ++Sink; };
        Irc.OnList = s1;
        Irc.OnListEnd = [this] { ++Sink; };
        Irc.OnIRCX = s2;
        Irc.OnIRCXError = s2;
        Irc.UserInfo.Nick = "me";
        // Sent lines, such as replies to PING, go to this lambda instead of a socket. The 001 line
        // that follows logs the client in as "me".
        Irc.ConnectLoopback([this](sv line) { Sink += line.size(); });
        Irc.ProcessLine(":irc.example.net 001 me :Welcome to the Example network me");
    }
};

void ProcessLineMix(benchmark::State& state)
{
    TBenchClient c;
    const std::vector<std::string> lines = Mix();
    // Warm up: buffers reach their working size.
    for (const std::string& l : lines)
        c.Irc.ProcessLine(l);
    // The snapshot is taken after warm-up, so first-pass buffer growth is left out of the per-line
    // counts.
    const size_t bytesBefore = GAllocBytes.load();
    const size_t countBefore = GAllocCount.load();
    size_t processed = 0;
    for (auto _ : state) {
        for (const std::string& l : lines)
            c.Irc.ProcessLine(l);
        processed += lines.size();
    }
    benchmark::DoNotOptimize(c.Sink);
    state.SetItemsProcessed(int64_t(processed));
    // The difference covers allocations from any source during the timed loop, divided by the
    // number of lines, which is 58 times the iterations.
    state.counters["alloc_bytes_per_line"] = double(GAllocBytes.load() - bytesBefore) / double(processed);
    state.counters["allocs_per_line"] = double(GAllocCount.load() - countBefore) / double(processed);
}
BENCHMARK(ProcessLineMix);

void ReceivePathMix(benchmark::State& state)
{
    TBenchClient c;
    std::string chunk;
    const std::vector<std::string> lines = Mix();
    for (int r = 0; r < 20; ++r)
        for (const std::string& l : lines)
            chunk += l + "\r\n";
    // 20 copies of the 58 lines, CRLF-joined, make 1160 lines per call, all framed by one receive.
    const size_t perChunk = lines.size() * 20;
    // One untimed receive warms buffers the same way as in `ProcessLineMix`.
    c.Irc.LoopbackReceive(chunk);
    const size_t bytesBefore = GAllocBytes.load();
    size_t processed = 0;
    for (auto _ : state) {
        c.Irc.LoopbackReceive(chunk);
        processed += perChunk;
    }
    benchmark::DoNotOptimize(c.Sink);
    state.SetItemsProcessed(int64_t(processed));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
    state.counters["alloc_bytes_per_line"] = double(GAllocBytes.load() - bytesBefore) / double(processed);
}
BENCHMARK(ReceivePathMix);

} // namespace

NIMBAL_BENCHMARK_MAIN()
