// A long run of realistic traffic through the whole program, to see whether its memory stays
// flat: channel talk in three channels, joins, parts, quits and nick changes of a population
// that keeps changing, private messages and CTCP requests from it, with every kind of logging
// on. Prints the program's anonymous and resident memory every minute and how far it lags
// behind. Run by `scripts/bench soak [MINUTES]`; figures are printed, never judged.
//
//   bench_soak [--minutes N] [--rate LINES_PER_S] [--gui] [--no-nick-changes] [--binary PATH]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchMain.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// Generates an endless, deterministic IRC line stream for three channels, each seeded with 100
// members. Next() rotates through the channels, and within each block of 40 lines it mixes joins,
// parts, quits, nick changes, private messages, CTCP and channel talk.
class TTraffic
{
public:
    explicit TTraffic(bool nickChanges) : FNickChanges(nickChanges)
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 100; ++i)
                FMembers[c].push_back(NewNick("regular"));
    }

    // The NAMES of a channel as the client joins it.
    std::string Names(int c) const
    {
        // The client's own nick comes first as operator, followed by every current member, then
        // the 366 end line, ready to follow the JOIN echo.
        std::string line = ":srv 353 soaker = " + Channel(c) + " :@soaker";
        for (const std::string& nick : FMembers[c])
            line += " " + nick;
        return line + "\r\n:srv 366 soaker " + Channel(c) + " :End of NAMES\r\n";
    }

    std::string Next()
    {
        // c = i % 3, so consecutive lines go to #soak0, #soak1, #soak2 in turn. Because 40 ≡ 1 mod
        // 3, over 120 lines each channel gets three joins and three departures (two parts, one
        // quit), which keeps each list near 100.
        const int i = FCount++;
        const int c = i % 3;
        std::deque<std::string>& members = FMembers[c];
        // The talker is members[(i*7919) % size]. For example, i = 1 with 100 members picks index
        // 19.
        const std::string& talker = members[size_t(i * 7919) % members.size()];
        switch (i % 40) {
        case 24: case 25: case 26: {
            members.push_back(NewNick("guest"));
            return Prefix(members.back()) + "JOIN :" + Channel(c);
        }
        case 27: case 28: {
            const std::string nick = Take(members);
            return Prefix(nick) + "PART " + Channel(c) + " :see you";
        }
        case 29: case 30: case 31: {
            // With nick changes off, these slots become ordinary channel talk, so the line mix
            // keeps the same length.
            if (!FNickChanges)
                return Prefix(talker) + "PRIVMSG " + Channel(c) + " :" + Talk(i);
            const std::string from = Take(members);
            members.push_back(NewNick("renamed"));
            // The oldest member is renamed to a fresh nick, which goes to the back of the list.
            return Prefix(from) + "NICK :" + members.back();
        }
        case 32: {
            const std::string nick = Take(members);
            return Prefix(nick) + "QUIT :Quit: gone";
        }
        case 33: case 34:
            return Prefix(talker) + "PRIVMSG soaker :hello, a word in private " + std::to_string(i);
        case 35:
            return Prefix(talker) + "PRIVMSG soaker :\x01VERSION\x01";
        case 36:
            return Prefix(talker) + "PRIVMSG " + Channel(c) + " :\x01" "ACTION " + Talk(i) + "\x01";
        case 37:
            return Prefix(talker) + "NOTICE " + Channel(c) + " :" + Talk(i);
        default:
            return Prefix(talker) + "PRIVMSG " + Channel(c) + " :" + Talk(i) + (i % 9 == 0 ? " https://example.org/p/" + std::to_string(i) : "");
        }
    }

private:
    static std::string Channel(int c) { return "#soak" + std::to_string(c); }
    // The user part is the first eight characters of the nick, so "regular12" gives "regular1".
    static std::string Prefix(const std::string& nick) { return ":" + nick + "!" + nick.substr(0, 8) + "@host-" + nick + ".example.net "; }
    static std::string Talk(int i)
    {
        static const char* const words[] = {"the", "build", "is", "green", "again", "anyone", "seen", "this",
                                            "release", "works", "for", "me", "now", "thanks", "question", "about"};
        std::string text;
        for (int w = 0; w < 10; ++w)
            text += std::string(w ? " " : "") + words[(i * 5 + w * 3) % 16];
        return text + " " + std::to_string(i);
    }
    // A single counter serves every stem, so each generated nick is distinct.
    std::string NewNick(const char* stem) { return stem + std::to_string(FNextNick++); }
    static std::string Take(std::deque<std::string>& members)
    {
        std::string nick = members.front();
        members.pop_front();
        // A list emptied by a departure gets a replacement nick. This keeps the modulo in Next()
        // from ever dividing by zero.
        if (members.empty())
            members.push_back(nick + "x");
        return nick;
    }

    bool FNickChanges;
    std::deque<std::string> FMembers[3];
    int FCount = 0;
    int FNextNick = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double minutes = 3;
    int rate = 0;
    bool gui = false, nickChanges = true;
    QString binary = BenchBinary();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (a == "--rate" && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (a == "--gui")
            gui = true;
        else if (a == "--no-nick-changes")
            nickChanges = false;
        else if (a == "--binary" && i + 1 < argc)
            binary = QString::fromLocal8Bit(argv[++i]); // another build, to compare with
    }
    // Zero or an unparsable --rate falls back to 1000 lines/s with windows and 2000 headless.
    if (rate <= 0)
        rate = gui ? 1000 : 2000;
    if (gui && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("soak with windows skipped: no display (scripts/bench runs it under xvfb-run)\n");
        return 0;
    }

    QTemporaryDir home;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QFile profile(home.path() + QStringLiteral("/default.npf"));
    profile.open(QIODevice::WriteOnly);
    // Logging is turned on for channels, queries, server and DCC chat, so log writing is part of
    // the memory being watched.
    profile.write("[Main]\nNick1=soaker\nNick2=soaker_\nShowDialog=0\n"
                  "[Logs]\nChannel=1\nQuery=1\nServer=1\nDCCChat=1\n");
    profile.close();
    QFile launch(home.path() + QStringLiteral("/go.nil"));
    launch.open(QIODevice::WriteOnly);
    launch.write("SERVER=127.0.0.1\nPORT=" + QByteArray::number(server.serverPort()) + "\nCHANNEL=#soak0,#soak1,#soak2\n");
    launch.close();

    QProcess nimbal;
    StartProgram(nimbal, binary, home.path(), launch.fileName(), gui);
    if (!server.waitForNewConnection(30000)) {
        std::printf("the client did not connect\n");
        return 1;
    }
    QTcpSocket* client = server.nextPendingConnection();
    QByteArray received;
    const auto waitFor = [&](const QByteArray& text) {
        QElapsedTimer waited;
        waited.start();
        // Polls in 100 ms slices until the text has arrived, 60 s have passed or the socket drops.
        // The caller sees false in the last two cases.
        while (!received.contains(text) && waited.elapsed() < 60000 && client->state() == QAbstractSocket::ConnectedState) {
            client->waitForReadyRead(100);
            received += client->readAll();
        }
        return received.contains(text);
    };
    if (!waitFor("USER ")) {
        std::printf("no registration\n");
        return 1;
    }
    client->write(":srv 001 soaker :Welcome\r\n:srv 376 soaker :End\r\n");
    waitFor("join ");
    TTraffic traffic(nickChanges);
    std::string joins;
    for (int c = 0; c < 3; ++c)
        joins += ":soaker!u@h JOIN :#soak" + std::to_string(c) + "\r\n" + traffic.Names(c);
    // The PONG to this PING shows the client has taken in all three joins and NAMES lists before
    // traffic starts.
    joins += "PING :joined\r\n";
    client->write(joins.data(), qint64(joins.size()));
    waitFor("PONG :joined");

    std::printf("soak %s, %d lines/s, %s nick changes, %.1f minutes\n", gui ? "with windows" : "headless", rate,
                nickChanges ? "with" : "without", minutes);
    std::printf("minute  anon_MB  rss_MB  lines_sent  lag_s\n");
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    long long sent = 0;
    int pingsSent = 0, lastPong = 0;
    std::vector<double> anon;
    QTimer pump;
    pump.setInterval(20);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        received += client->readAll();
        // Only the tail matters: the PONGs of our pings.
        const int at = received.lastIndexOf("PONG :tick");
        if (at >= 0) {
            // The offset 10 is the length of "PONG :tick", so the tick number is read right after
            // it. Dropping everything up to there stops old PONGs from being found again.
            lastPong = std::max(lastPong, received.mid(at + 10, received.indexOf('\r', at) - at - 10).toInt());
            received = received.mid(at + 10);
        } else if (received.size() > 1 << 20) {
            // With no PONG in over 1 MiB, only the last 64 bytes are kept, so a PONG split across
            // reads can still be matched.
            received = received.right(64);
        }
        // Lines owed since the start are elapsed ms × rate / 1000. For example, 1500 ms at 2000
        // lines/s gives 3000.
        const long long due = clock.elapsed() * rate / 1000;
        // Held back while the client is more than 10 s behind: the kernel buffers would fill anyway.
        if (pingsSent - lastPong > 10)
            return;
        std::string chunk;
        while (sent < due) {
            chunk += traffic.Next();
            chunk += "\r\n";
            // A PING goes out after every rate lines, roughly one per second of traffic. pingsSent
            // − lastPong is therefore the client's lag in seconds.
            if (++sent % rate == 0)
                chunk += "PING :tick" + std::to_string(++pingsSent) + "\r\n";
        }
        if (!chunk.empty())
            client->write(chunk.data(), qint64(chunk.size()));
    });
    pump.start();
    QTimer minute;
    int minuteCount = 0;
    minute.setInterval(60000);
    QObject::connect(&minute, &QTimer::timeout, [&] {
        ++minuteCount;
        const double a = StatusMB(nimbal.processId(), "RssAnon");
        anon.push_back(a);
        std::printf("%6d  %7.1f  %6.1f  %10lld  %5d\n", minuteCount, a, StatusMB(nimbal.processId(), "VmRSS"), sent,
                    pingsSent - lastPong);
        std::fflush(stdout);
        // minutes may be fractional. A value of 2.5 stops after the third minute's sample.
        if (minuteCount >= minutes || nimbal.state() != QProcess::Running)
            app.quit();
    });
    minute.start();
    app.exec();
    if (anon.size() >= 3) {
        // From the end of the second minute on (the first ones fill windows, logs and buffers).
        const double perMinute = (anon.back() - anon[1]) / double(anon.size() - 2);
        std::printf("growth after warm-up: %+.3f MB/minute\n", perMinute);
    }
    // The exit code is 0 only if the process still runs and its connection is still open.
    const bool alive = nimbal.state() == QProcess::Running && client->state() == QAbstractSocket::ConnectedState;
    std::printf("client %s\n", alive ? "still connected" : "gone");
    nimbal.terminate();
    nimbal.waitForFinished(10000);
    return alive ? 0 : 1;
}
