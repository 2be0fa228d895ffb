#pragma once

#include <QProcess>
#include <QTest>

// A private session bus for a test, so the programs and the reader meet there and nothing
// touches the desktop's own bus.
class TPrivateBus
{
public:
    bool Start()
    {
        FDaemon.setProgram(QStringLiteral("dbus-daemon"));
        FDaemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        FDaemon.start();
        if (!FDaemon.waitForStarted(30000))
            return false;
        (void)QTest::qWaitFor([&] { return FDaemon.canReadLine() || FDaemon.state() != QProcess::Running; }, 30000);
        Address = FDaemon.readLine().trimmed();
        return !Address.isEmpty();
    }
    ~TPrivateBus()
    {
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(10000))
            FDaemon.kill();
    }
    QByteArray Address;

private:
    QProcess FDaemon;
};
