/*
 * Runs the ZNC bouncer as a child process for tests. Start writes a config with one listener, one
 * user and one network into a temporary data folder, launches the process, waits for a start
 * message and then for its port to accept a connection. If another process takes the chosen port
 * before ZNC binds it, the attempt fails, so Start retries with a fresh port up to eight times,
 * stopping the process between tries. The output of the current attempt is gathered in FLog,
 * quoted in errors and returned by Log.
 */
#include "support/ZncServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

TZncServer::TZncServer(std::string ircHost, quint16 ircPort, TZncOptions options)
    : FIrcHost(std::move(ircHost)), FIrcPort(ircPort), FOptions(std::move(options))
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    StopChildWithParent(FProcess);
}

TZncServer::~TZncServer()
{
    Stop();
}

bool TZncServer::Start()
{
    if (!FDir.isValid()) {
        FError = "no temporary folder";
        return false;
    }
    QDir().mkpath(FDir.filePath(QStringLiteral("configs")));
    // Another process may take the chosen port before ZNC binds it: new ports, a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (TryStart())
            return true;
        // Stop matters only when the process came up but failed a later check; it returns at once
        // when nothing runs.
        Stop();
    }
    return false;
}

bool TZncServer::WriteConfig()
{
    // A new free port is taken on each write, so a retry listens on a different port.
    FPort = FreeLocalPort();
    std::string c;
    c += "Version = 1.8.2\n";
    c += "<Listener test>\n  Port = " + std::to_string(FPort) +
         "\n  IPv4 = true\n  IPv6 = false\n  SSL = false\n  Host = 127.0.0.1\n  AllowWeb = false\n</Listener>\n";
    c += "<User " + FOptions.User + ">\n";
    c += "  Pass = plain#" + FOptions.Password + "\n";
    c += "  Admin = true\n  Nick = " + FOptions.Nick + "\n  AltNick = " + FOptions.Nick + "_\n";
    c += "  Ident = " + FOptions.User + "\n  RealName = Nimbal test user\n";
    c += "  AutoClearChanBuffer = false\n  AutoClearQueryBuffer = false\n";
    c += "  ChanBufferSize = " + std::to_string(FOptions.BufferSize) + "\n";
    c += "  QueryBufferSize = " + std::to_string(FOptions.BufferSize) + "\n";
    c += "  <Network " + FOptions.Network + ">\n    Server = " + FIrcHost + " " + std::to_string(FIrcPort) + "\n";
    for (const std::string& channel : FOptions.Channels)
        c += "    <Chan " + channel + ">\n    </Chan>\n";
    c += "  </Network>\n</User>\n";
    QFile f(FDir.filePath(QStringLiteral("configs/znc.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = "cannot write the ZNC configuration";
        return false;
    }
    f.write(c.data(), qint64(c.size()));
    return true;
}

bool TZncServer::TryStart()
{
    if (!WriteConfig())
        return false;
    // FLog restarts with each attempt, so an error shows only the output of the last try.
    FLog.clear();
    QStringList arguments = {QStringLiteral("--datadir"), FDir.path(), QStringLiteral("--foreground"),
                             QStringLiteral("--no-color")};
    QString program = QStringLiteral("znc");
    if (geteuid() == 0) {
        // As root it waits half a minute before it starts: it runs as nobody instead, in a
        // folder nobody may write.
        QDirIterator it(FDir.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                         QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                         QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The folder itself and then every entry below it get full permissions for everyone.
        QFile::setPermissions(FDir.path(), all);
        while (it.hasNext())
            QFile::setPermissions(it.next(), all);
        // The command becomes setpriv --reuid=nobody --regid=nogroup --clear-groups znc --datadir
        // …: znc is prepended first, then the three setpriv options go in front of it.
        arguments.prepend(program);
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups")} +
                    arguments;
        program = QStringLiteral("setpriv");
    }
    FProcess.start(program, arguments);
    if (!FProcess.waitForStarted(30000)) {
        FError = "znc could not be started (is it installed?)";
        return false;
    }
    const bool up = QTest::qWaitFor(
        [&] {
            FLog += FProcess.readAll().toStdString();
            // Waiting ends early when the process exits or prints one of the start markers; the
            // state check below tells the exit case apart.
            return FProcess.state() != QProcess::Running || FLog.find("Staying open") != std::string::npos ||
                   FLog.find("ZNC 1.") != std::string::npos;
        },
        60000);
    // Reads once more to catch output written after the last poll.
    FLog += FProcess.readAll().toStdString();
    if (!up || FProcess.state() != QProcess::Running) {
        FError = "znc did not come up:\n" + FLog;
        return false;
    }
    // Listening is the sign that counts.
    QTcpSocket probe;
    // A successful connect shows the listener is bound on the port from the config. The probe
    // socket closes when it leaves scope.
    probe.connectToHost(QStringLiteral("127.0.0.1"), FPort);
    if (!probe.waitForConnected(10000)) {
        FError = "znc does not listen on its port:\n" + FLog;
        return false;
    }
    FError.clear();
    return true;
}

std::string TZncServer::Log()
{
    // Pulls in output not yet read, so the returned log is current.
    FLog += FProcess.readAll().toStdString();
    return FLog;
}

void TZncServer::Stop()
{
    // Returns early when nothing runs, so the destructor and retries may call Stop any number of
    // times.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    StopProcess(FProcess);
    FLog += FProcess.readAll().toStdString();
}
