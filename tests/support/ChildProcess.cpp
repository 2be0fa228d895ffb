/*
 * Helpers for tests that run real servers: a free local port, a Linux death signal for children,
 * and a stop that escalates from terminate to kill after 10 seconds.
 */
#include "support/ChildProcess.h"

#include <QTcpServer>

#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

quint16 FreeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void StopChildWithParent(QProcess& process)
{
#ifdef __linux__
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    (void)process;
#endif
}

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}
