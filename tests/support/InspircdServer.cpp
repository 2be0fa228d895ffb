/*
 * Runs a real InspIRCd for integration tests. Start() retries TryStart() up to eight times, and
 * each try picks a port, writes a configuration and MOTD into the temporary folder and launches
 * the server in the foreground. The child's output is merged into one channel and gathered into
 * FLog, which both tells when the server is up and becomes the error text when it is not. Stop()
 * returns at once when the process has ended, so the retry loop and the destructor may both call
 * it.
 */
#include "support/InspircdServer.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

TInspircdServer::TInspircdServer()
{
    // Merged channels let one readAll() collect everything the server prints, so the readiness
    // phrase is found whichever stream it goes to.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    StopChildWithParent(FProcess);
}

TInspircdServer::~TInspircdServer()
{
    Stop();
}

bool TInspircdServer::Start(const std::string& extraConfig)
{
    if (!FDir.isValid()) {
        FError = "no temporary folder";
        return false;
    }
    // The port is chosen here and bound a moment later; a failed bind is retried on another one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (TryStart(extraConfig))
            return true;
        // A failed try can leave the process running, for example when it started but never
        // reported itself up within the wait, so it is stopped before the next try on a new port.
        Stop();
    }
    return false;
}

bool TInspircdServer::TryStart(const std::string& extraConfig)
{
    FPort = FreeLocalPort();
    const std::string dir = FDir.path().toStdString();
    std::string c;
    c += "<server name=\"" + Name() + "\" description=\"Nimbal test server\" network=\"NimbalTest\">\n";
    c += "<admin name=\"Nimbal tests\" nick=\"admin\" email=\"nobody@localhost\">\n";
    c += "<bind address=\"127.0.0.1\" port=\"" + std::to_string(FPort) + "\" type=\"clients\">\n";
    // No flood limits, look-ups or ident: tests send quickly and have no resolver.
    c += "<connect name=\"main\" allow=\"*\" timeout=\"60\" pingfreq=\"120\" sendq=\"1048576\" recvq=\"65536\" "
         "localmax=\"1000\" globalmax=\"1000\" maxconnwarn=\"no\" limit=\"5000\" resolvehostnames=\"no\" "
         "useident=\"no\" threshold=\"1000000\" commandrate=\"10000000\" fakelag=\"no\">\n";
    c += "<dns timeout=\"1\">\n";
    c += "<pid file=\"" + dir + "/inspircd.pid\">\n";
    // The type list takes every log type except the two named ones, so the log holds server events
    // rather than each line the tests exchange.
    c += "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" + dir + "/ircd.log\">\n";
    c += "<files motd=\"" + dir + "/motd.txt\">\n";
    for (const char* module : {"cap", "ircv3", "ircv3_capnotify", "ircv3_servertime", "ircv3_echomessage",
                               "ircv3_chghost", "chghost", "namesx", "uhnames", "monitor"})
        c += std::string("<module name=\"") + module + "\">\n";
    c += "<ircv3 accountnotify=\"yes\" awaynotify=\"yes\" extendedjoin=\"yes\">\n";
    c += "<chghost charmap=\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_/\">\n";
    c += extraConfig + "\n";
    QFile motd(FDir.filePath(QStringLiteral("motd.txt")));
    QFile f(FDir.filePath(QStringLiteral("inspircd.conf")));
    // If either file fails to open, this try ends without starting the process, and Start() then
    // tries again, rewriting both files with a new port.
    if (!motd.open(QIODevice::WriteOnly) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = "cannot write the InspIRCd configuration";
        return false;
    }
    motd.write("Welcome to the Nimbal test server\n");
    f.write(c.data(), qint64(c.size()));
    f.close();

    QStringList arguments{QStringLiteral("--config=") + f.fileName(), QStringLiteral("--nofork")};
    // The server refuses to run as root unless told that it is meant.
    if (geteuid() == 0)
        arguments << QStringLiteral("--runasroot");
    // FLog is cleared for each try so that a readiness phrase left from an earlier, failed try
    // cannot count for this one.
    FLog.clear();
    FProcess.start(QStringLiteral("inspircd"), arguments);
    if (!FProcess.waitForStarted(30000)) {
        FError = "inspircd could not be started (is it installed?)";
        return false;
    }
    // The wait also ends when the process exits, so a server that fails at once does not cost the
    // full minute. The state is checked again below to tell the two outcomes apart.
    const bool up = QTest::qWaitFor(
        [&] {
            FLog += FProcess.readAll().toStdString();
            return FProcess.state() != QProcess::Running || FLog.find("is now running") != std::string::npos;
        },
        60000);
    // Output printed between the last poll and now is collected too, so the error text holds the
    // server's last words.
    FLog += FProcess.readAll().toStdString();
    if (!up || FProcess.state() != QProcess::Running) {
        FError = "inspircd did not come up:\n" + FLog;
        return false;
    }
    FError.clear();
    return true;
}

void TInspircdServer::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    StopProcess(FProcess);
    // What the server printed while stopping is kept, so Log() still shows it after Stop().
    FLog += FProcess.readAll().toStdString();
}
