/*
 * Runs a real ngircd for tests. When TLS is asked for, Start() makes the certificate and DH
 * parameters once, then retries TryStart() with fresh ports. TryStart() writes the configuration
 * through WriteConfig(), launches the server in the foreground and reads its merged output into
 * FLog until it reports itself ready. Restart() shares FKeepPorts with WriteConfig(): only while
 * that flag is set are FPort and FTlsPort left as they are.
 */
#include "support/NgircdServer.h"

#include "support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

TNgircdServer::TNgircdServer(TNgircdOptions options) : FOptions(std::move(options))
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    StopChildWithParent(FProcess);
}

TNgircdServer::~TNgircdServer()
{
    Stop();
}

bool TNgircdServer::Start()
{
    if (!FDir.isValid()) {
        FError = "no temporary folder";
        return false;
    }
    // Run as root, the server drops to "nobody" and must still find its folder.
    QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther);
    QDir().mkpath(FDir.filePath(QStringLiteral("conf.d")));
    if (FOptions.Tls) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // An expired certificate runs from 30 days ago to yesterday, a valid one from yesterday to
        // 30 days ahead, so the current time is a full day away from either edge.
        const QDateTime from = FOptions.ExpiredCertificate ? now.addDays(-30) : now.addDays(-1);
        const QDateTime to = FOptions.ExpiredCertificate ? now.addDays(-1) : now.addDays(30);
        TTestCertificate cert;
        const std::string cn = FOptions.CertCommonName.empty() ? FOptions.ServerName : FOptions.CertCommonName;
        if (!TTestCertificate::Make(FDir.path(), cn, from, to, cert, FError))
            return false;
        FCertFile = cert.CertFile;
        FKeyFile = cert.KeyFile;
        FDhFile = FDir.filePath(QStringLiteral("dhparams.pem"));
        if (!TTestCertificate::MakeDhParams(FDhFile, FError))
            return false;
    }
    // Ports are chosen here and bound by the server a moment later; another process may take one
    // in between, so a failed bind is retried with new ports.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (TryStart())
            return true;
        Stop();
    }
    return false;
}

bool TNgircdServer::WriteConfig()
{
    if (!FKeepPorts) {
        FPort = FreeLocalPort();
        // A TLS port of 0 stands for none: the [SSL] section is then left out below, and
        // Restart()'s probe treats 0 as free.
        FTlsPort = FOptions.Tls ? FreeLocalPort() : 0;
    }
    std::string c;
    c += "[Global]\n";
    c += "Name = " + FOptions.ServerName + "\n";
    c += "Info = Nimbal test server\n";
    c += "AdminInfo1 = Nimbal tests\nAdminInfo2 = 127.0.0.1\nAdminEMail = nobody@localhost\n";
    c += "Listen = 127.0.0.1\n";
    c += "Ports = " + std::to_string(FPort) + "\n";
    if (FOptions.MotdPhrase.empty()) // no message of the day at all: the server answers 422
        c += "MotdFile = " + FDir.filePath(QStringLiteral("none.motd")).toStdString() + "\n";
    else
        c += "MotdPhrase = " + FOptions.MotdPhrase + "\n";
    if (!FOptions.Password.empty())
        c += "Password = " + FOptions.Password + "\n";
    c += "[Limits]\n";
    c += "MaxConnectionsIP = 0\nMaxJoins = 0\nMaxNickLength = 30\n";
    // A server orphaned by a crashed test ends itself once its clients are gone.
    c += "IdleTimeout = 600\n";
    c += "PingTimeout = 120\nPongTimeout = 60\n";
    c += "[Options]\n";
    c += "DNS = no\nIdent = no\nPAM = no\n";
    c += "IncludeDir = " + FDir.filePath(QStringLiteral("conf.d")).toStdString() + "\n";
    if (FOptions.Tls) {
        c += "[SSL]\n";
        c += "CertFile = " + FCertFile.toStdString() + "\n";
        c += "KeyFile = " + FKeyFile.toStdString() + "\n";
        c += "DHFile = " + FDhFile.toStdString() + "\n";
        c += "Ports = " + std::to_string(FTlsPort) + "\n";
    }
    // Each operator pair becomes a section of its own, so any number of operators can be listed.
    for (const auto& [name, password] : FOptions.Operators)
        c += "[Operator]\nName = " + name + "\nPassword = " + password + "\n";
    // The extra configuration comes after every section above, so its lines land in whichever
    // section ends the file unless they open their own.
    c += FOptions.ExtraConfig;
    c += "\n";
    QFile f(FDir.filePath(QStringLiteral("ngircd.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = "cannot write the ngircd configuration";
        return false;
    }
    f.write(c.data(), qint64(c.size()));
    return true;
}

bool TNgircdServer::TryStart()
{
    if (!WriteConfig())
        return false;
    FLog.clear();
    FProcess.start(QStringLiteral("ngircd"),
                   {QStringLiteral("--nodaemon"), QStringLiteral("--passive"), QStringLiteral("--config"),
                    FDir.filePath(QStringLiteral("ngircd.conf"))});
    if (!FProcess.waitForStarted(30000)) {
        FError = "ngircd could not be started (is it installed?)";
        return false;
    }
    // Ready means the server's name in quotes followed later by the word ready with a full stop.
    // For the default options, that is Server "irc.nimbal.test" and then ready. somewhere after it
    // in the log.
    const std::string ready = "Server \"" + FOptions.ServerName + "\"";
    const bool up = QTest::qWaitFor(
        [&] {
            FLog += FProcess.readAll().toStdString();
            if (FProcess.state() != QProcess::Running)
                return true;
            const size_t at = FLog.find(ready);
            return at != std::string::npos && FLog.find("ready.", at) != std::string::npos;
        },
        60000);
    FLog += FProcess.readAll().toStdString();
    // A server that could not bind a port may still run and report ready, so the log is also
    // searched for the bind failure, which sends Start() on to new ports.
    if (!up || FProcess.state() != QProcess::Running || FLog.find("Can't bind") != std::string::npos) {
        FError = "ngircd did not come up:\n" + FLog;
        return false;
    }
    FError.clear();
    return true;
}

bool TNgircdServer::Restart()
{
    Stop();
    // The flag is set before TryStart() so that WriteConfig() keeps FPort and FTlsPort. It is
    // cleared again whatever the outcome, so a later Start() picks new ports.
    FKeepPorts = true;
    // The ports may take a moment to be free again.
    const auto portFree = [](quint16 port) {
        // A probe that can listen on the port shows it is free, and it releases the port as soon
        // as it goes out of scope.
        QTcpServer probe;
        return port == 0 || probe.listen(QHostAddress::LocalHost, port);
    };
    bool up = false;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        // The wait's result is not checked: after 30 seconds a try is made anyway, and if it fails
        // it counts as one of the five attempts.
        QTest::qWaitFor([&] { return portFree(FPort) && portFree(FTlsPort); }, 30000);
        up = TryStart();
        if (!up)
            Stop();
    }
    FKeepPorts = false;
    return up;
}

void TNgircdServer::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    StopProcess(FProcess);
    FLog += FProcess.readAll().toStdString();
}
