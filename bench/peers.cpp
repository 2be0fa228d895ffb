// The whole program beside other IRC clients installed on this machine, measured in one run
// and in turns, so each figure meets the same load: start to the mapped main window and to a
// connection logged in, resident memory idle (joined, settled) and at the peak of a channel
// flood, and the flood's lines per second, with windows beside HexChat and headless beside irssi
// (its flood check off). Each client gets the same local server: welcome, a join of #flood with
// its names, a PING; after a second's rest the burst of channel traffic and a PING, whose PONG
// ends the flood. Figures are medians over the runs; a peer that is not installed is left out.
// The libraries each client has mapped after start are written to a folder.
//
//   bench_peers [--runs N] [--lines N] [--libraries DIR] [--binary NAME=PATH]... [--only CLIENT]
//
// --binary adds another build of the program under NAME (before and after a change in one run);
// without it the build beside this benchmark runs. --only measures one client (a column's
// name); with NIMBAL_BENCH_SHOW_PIDS set each client's process id is printed as it starts, for
// a profiler to attach.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include "BenchFlood.h"
#include "BenchMain.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

// Watches the X server for top-level windows being mapped: the moment a client's main window
// is on the screen (an override-redirect window such as a tool tip does not count).
class TMapWatch
{
public:
    TMapWatch()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection)) {
            xcb_disconnect(FConnection);
            FConnection = nullptr;
            return;
        }
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        FPidAtom = Atom("_NET_WM_PID");
        xcb_flush(FConnection);
        FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    }
    ~TMapWatch()
    {
        FNotifier.reset();
        if (FConnection)
            xcb_disconnect(FConnection);
    }
    bool Works() const { return FConnection != nullptr; }
    // Looks for a window of pid from now on.
    void Watch(qint64 pid)
    {
        FPid = pid;
        FMapped = false;
        Drain();
    }
    bool Mapped()
    {
        Drain();
        return FMapped;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }
    qint64 PidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, FPidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }
    void Drain()
    {
        if (!FConnection)
            return;
        std::vector<xcb_window_t> mapped;
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!map->override_redirect)
                    mapped.push_back(map->window);
            }
            free(event);
        }
        for (xcb_window_t window : mapped)
            if (FPid > 0 && PidOf(window) == FPid)
                FMapped = true;
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_atom_t FPidAtom = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> FNotifier;
    qint64 FPid = -1;
    bool FMapped = false;
};

struct TFigures
{
    double MapMs = -1, ConnectMs = -1;
    double IdleMB = 0, AnonMB = 0, FileMB = 0, PeakMB = 0;
    double LinesPerS = 0, LinesPerCpuS = 0;
    int Libraries = 0;
    QStringList LibraryList;
    QString Error;
};

// How a client is started in a fresh home folder against the server on port; returns the
// process id to watch (0 when it could not start).
struct TClient
{
    QString Name;
    bool Windows = false;
    std::function<qint64(QProcess& process, const QString& home, quint16 port)> Start;
    std::function<void(QProcess& process)> Stop;
};

QStringList MappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (path.endsWith(QLatin1String(".so")) || path.contains(QLatin1String(".so.")))
            libraries.insert(path);
    }
    QStringList list(libraries.begin(), libraries.end());
    list.sort();
    return list;
}

TFigures RunClient(const TClient& client, TMapWatch& watch, const std::string& burst, int lines)
{
    TFigures f;
    QTemporaryDir home;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    const qint64 pid = client.Start(process, home.path(), server.serverPort());
    if (pid <= 0) {
        f.Error = QStringLiteral("did not start");
        return f;
    }
    if (client.Windows)
        watch.Watch(pid);
    const auto finish = [&](const QString& error) {
        f.Error = error;
        client.Stop(process);
        return f;
    };
    const auto mappedNow = [&] {
        if (client.Windows && f.MapMs < 0 && watch.Mapped())
            f.MapMs = clock.nsecsElapsed() / 1e6;
    };
    if (qEnvironmentVariableIsSet("NIMBAL_BENCH_SHOW_PIDS")) // to attach a profiler
        std::fprintf(stderr, "%s started: %lld\n", qPrintable(client.Name), pid);
    // Wakes the waits below now and then: the time-outs are checked while nothing arrives.
    QTimer tick;
    tick.start(100);
    QTcpSocket* peer = nullptr;
    QByteArray received;
    // Waits for text from the client (without the pauses of QTest::qWaitFor, so the burst leaves
    // as fast as the client takes it), noting the window's map meanwhile.
    const auto waitFor = [&](const QByteArray& text, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            mappedNow();
            if (!peer && server.hasPendingConnections())
                peer = server.nextPendingConnection();
            if (peer) {
                received += peer->readAll();
                if (received.contains(text) || (text == "USER " && received.contains("CAP LS")))
                    return true;
                if (peer->state() != QAbstractSocket::ConnectedState)
                    return false;
            }
            if (waited.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    // A client that negotiates capabilities waits for the list before it logs in: none here.
    if (!waitFor("USER ", 60000) && !received.contains("CAP LS"))
        return finish(QStringLiteral("did not log in"));
    if (received.contains("CAP LS") && !received.contains("USER ")) {
        peer->write(":srv CAP * LS :\r\n");
        if (!waitFor("USER ", 60000))
            return finish(QStringLiteral("did not log in"));
    }
    f.ConnectMs = clock.nsecsElapsed() / 1e6;
    std::string welcome = ":srv 001 flooded :Welcome\r\n:srv 376 flooded :End of MOTD\r\n"
                          ":flooded!u@h JOIN :#flood\r\n:srv 353 flooded = #flood :@flooded";
    for (const char* nick : {"ann", "bob", "cyd", "dee", "eve", "fay", "gus", "hal"})
        welcome += std::string(" ") + nick;
    welcome += "\r\n:srv 366 flooded #flood :End of NAMES\r\nPING :joined\r\n";
    peer->write(welcome.data(), qint64(welcome.size()));
    if (!waitFor("joined", 60000))
        return finish(QStringLiteral("no PONG after joining"));
    if (client.Windows && !QTest::qWaitFor([&] { mappedNow(); return f.MapMs >= 0; }, 30000))
        return finish(QStringLiteral("no window was mapped"));
    // Let the windows settle before the figure the flood is compared with.
    QTest::qWait(1000);
    f.IdleMB = StatusMB(pid, "VmRSS");
    f.AnonMB = StatusMB(pid, "RssAnon");
    f.FileMB = StatusMB(pid, "RssFile");
    f.LibraryList = MappedLibraries(pid);
    f.Libraries = int(f.LibraryList.size());
    received.clear();
    const double cpuBefore = CpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    peer->write(burst.data(), qint64(burst.size()));
    if (!waitFor("floodend", 1800000))
        return finish(QStringLiteral("no PONG after the flood"));
    const double seconds = t.nsecsElapsed() / 1e9;
    f.PeakMB = StatusMB(pid, "VmHWM");
    const double cpu = CpuSeconds(pid) - cpuBefore;
    f.LinesPerS = lines / seconds;
    f.LinesPerCpuS = cpu > 0 ? lines / cpu : 0;
    client.Stop(process);
    return f;
}

void StopProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

TClient Nimbal(const QString& name, const QString& binary, bool windows)
{
    TClient c;
    c.Name = name + (windows ? QString() : QStringLiteral(" headless"));
    c.Windows = windows;
    c.Start = [binary, windows](QProcess& process, const QString& home, quint16 port) -> qint64 {
        QFile launch(home + QStringLiteral("/go.nil"));
        launch.open(QIODevice::WriteOnly);
        launch.write("SERVER=127.0.0.1\nPORT=" + QByteArray::number(port) + "\nCHANNEL=#flood\n");
        launch.close();
        StartProgram(process, binary, home, launch.fileName(), windows);
        return process.waitForStarted(30000) ? process.processId() : 0;
    };
    c.Stop = StopProcess;
    return c;
}

TClient HexChat(const QString& program)
{
    TClient c;
    c.Name = QStringLiteral("HexChat");
    c.Windows = true;
    c.Start = [program](QProcess& process, const QString& home, quint16 port) -> qint64 {
        // Its own folder with the nick set, so the first start asks nothing.
        QFile conf(home + QStringLiteral("/hexchat.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("irc_nick1 = flooded\nirc_nick2 = flooded_\nirc_user_name = flooded\ngui_slist_skip = 1\n");
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never hand over to another copy
        QStringList arguments{QStringLiteral("-d"), home, QStringLiteral("-a"),
                              QStringLiteral("irc://127.0.0.1:%1/").arg(port)};
        QString start = program;
        // It stops at a warning when run by root: run it as nobody, with the display's key.
        if (geteuid() == 0) {
            const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
            QFile::setPermissions(home, all);
            QFile::setPermissions(conf.fileName(), all);
            if (const QString key = env.value(QStringLiteral("XAUTHORITY")); !key.isEmpty()) {
                const QString copy = home + QStringLiteral("/Xauthority");
                QFile::copy(key, copy);
                QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther);
                env.insert(QStringLiteral("XAUTHORITY"), copy);
            }
            env.insert(QStringLiteral("HOME"), home);
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups"), program} + arguments;
            start = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        }
        process.setProcessEnvironment(env);
        process.start(start, arguments);
        return process.waitForStarted(30000) ? process.processId() : 0;
    };
    c.Stop = StopProcess;
    return c;
}

// irssi needs a terminal: it runs in a detached tmux session of a server of its own.
TClient Irssi(const QString& program, const QString& tmux)
{
    TClient c;
    c.Name = QStringLiteral("irssi");
    static int session = 0;
    const QString socket = QStringLiteral("nimbal-bench-%1").arg(QCoreApplication::applicationPid());
    c.Start = [=](QProcess&, const QString& home, quint16 port) -> qint64 {
        QFile startup(home + QStringLiteral("/startup"));
        startup.open(QIODevice::WriteOnly);
        // Its best setting for a flood: the flood check off.
        startup.write("/set flood_max_msgs 0\n/set flood_timecheck 0\n");
        startup.close();
        const QString name = QStringLiteral("irssi%1").arg(++session);
        const QString command = QStringLiteral("exec %1 --home=%2 --connect=127.0.0.1 --port=%3 --nick=flooded")
                                    .arg(program, home)
                                    .arg(port);
        if (QProcess::execute(tmux, {QStringLiteral("-L"), socket, QStringLiteral("new-session"), QStringLiteral("-d"),
                                     QStringLiteral("-x"), QStringLiteral("160"), QStringLiteral("-y"),
                                     QStringLiteral("48"), QStringLiteral("-s"), name, command}) != 0)
            return 0;
        QProcess panes;
        panes.start(tmux, {QStringLiteral("-L"), socket, QStringLiteral("list-panes"), QStringLiteral("-t"), name,
                           QStringLiteral("-F"), QStringLiteral("#{pane_pid}")});
        panes.waitForFinished(10000);
        return panes.readAllStandardOutput().trimmed().toLongLong();
    };
    c.Stop = [=](QProcess&) {
        QProcess::execute(tmux, {QStringLiteral("-L"), socket, QStringLiteral("kill-server")});
    };
    return c;
}

double Median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5, lines = 100000;
    QString libraryDir = QDir::tempPath() + QStringLiteral("/nimbal-bench-libraries");
    std::vector<std::pair<QString, QString>> binaries;
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--runs"))
            runs = next.toInt(), ++i;
        else if (a == QLatin1String("--lines"))
            lines = next.toInt(), ++i;
        else if (a == QLatin1String("--libraries"))
            libraryDir = next, ++i;
        else if (a == QLatin1String("--only"))
            only = next, ++i;
        else if (a == QLatin1String("--binary"))
            binaries.emplace_back(next.section(QLatin1Char('='), 0, 0), next.section(QLatin1Char('='), 1)), ++i;
        else if (a.startsWith(QLatin1String("--benchmark_filter=")) &&
                 !QStringLiteral("Peers").contains(a.section(QLatin1Char('='), 1), Qt::CaseInsensitive))
            return 0; // scripts/bench asked for other benchmarks
    }
    if (binaries.empty())
        binaries.emplace_back(QStringLiteral("Nimbal"), BenchBinary());

    TMapWatch watch;
    std::vector<TClient> clients;
    for (const auto& [name, path] : binaries) {
        if (watch.Works())
            clients.push_back(Nimbal(name, path, true));
        clients.push_back(Nimbal(name, path, false));
    }
    const QString hexchat = QStandardPaths::findExecutable(QStringLiteral("hexchat"));
    if (watch.Works() && !hexchat.isEmpty())
        clients.push_back(HexChat(hexchat));
    const QString irssi = QStandardPaths::findExecutable(QStringLiteral("irssi"));
    const QString tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    if (!irssi.isEmpty() && !tmux.isEmpty())
        clients.push_back(Irssi(irssi, tmux));
    if (!only.isEmpty())
        clients.erase(std::remove_if(clients.begin(), clients.end(), [&](const TClient& c) { return c.Name != only; }),
                      clients.end());
    if (!watch.Works())
        std::printf("no X display: the windows are left out (scripts/bench runs this under xvfb-run)\n");

    const std::string burst = FloodBurst(lines);
    std::map<QString, std::vector<TFigures>> figures;
    for (int run = 0; run < runs; ++run)
        for (const TClient& client : clients) {
            TFigures f = RunClient(client, watch, burst, lines);
            if (!f.Error.isEmpty())
                std::fprintf(stderr, "%s, run %d: %s\n", qPrintable(client.Name), run + 1, qPrintable(f.Error));
            figures[client.Name].push_back(std::move(f));
        }

    QDir().mkpath(libraryDir);
    std::printf("Whole programs, %d-line channel flood, medians of %d runs (ms, MB, lines per second)\n", lines, runs);
    std::printf("%-28s", "figure");
    for (const TClient& c : clients)
        std::printf("%18s", qPrintable(c.Name));
    std::printf("\n");
    const auto row = [&](const char* title, const std::function<double(const TFigures&)>& value, const char* format,
                         bool windowsOnly) {
        std::printf("%-28s", title);
        for (const TClient& c : clients) {
            std::vector<double> v;
            for (const TFigures& f : figures[c.Name])
                v.push_back(f.Error.isEmpty() ? value(f) : -1);
            const double m = Median(v);
            if ((windowsOnly && !c.Windows) || m < 0)
                std::printf("%18s", "-");
            else
                std::printf(format, m);
        }
        std::printf("\n");
    };
    row("start to mapped window", [](const TFigures& f) { return f.MapMs; }, "%18.0f", true);
    row("start to logged in", [](const TFigures& f) { return f.ConnectMs; }, "%18.0f", false);
    row("resident idle", [](const TFigures& f) { return f.IdleMB; }, "%18.1f", false);
    row("  anonymous", [](const TFigures& f) { return f.AnonMB; }, "%18.1f", false);
    row("  file-backed", [](const TFigures& f) { return f.FileMB; }, "%18.1f", false);
    row("resident peak (flood)", [](const TFigures& f) { return f.PeakMB; }, "%18.1f", false);
    row("  peak over idle", [](const TFigures& f) { return f.PeakMB - f.IdleMB; }, "%18.1f", false);
    row("flood lines/s", [](const TFigures& f) { return f.LinesPerS; }, "%18.0f", false);
    row("flood lines per CPU s", [](const TFigures& f) { return f.LinesPerCpuS; }, "%18.0f", false);
    row("libraries mapped (idle)", [](const TFigures& f) { return double(f.Libraries); }, "%18.0f", false);
    for (const TClient& c : clients) {
        for (const TFigures& f : figures[c.Name])
            if (f.Error.isEmpty()) {
                QString file = c.Name;
                file.replace(QLatin1Char(' '), QLatin1Char('-'));
                QFile list(libraryDir + QLatin1Char('/') + file + QStringLiteral(".txt"));
                if (list.open(QIODevice::WriteOnly))
                    list.write(f.LibraryList.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
                break;
            }
    }
    std::printf("libraries mapped after start: %s/<client>.txt\n", qPrintable(libraryDir));
    return 0;
}
