/*
 * Runs the microsocks proxy for tests. Start() picks a port and launches the program with the
 * address, the port and, when a user name was given, the credentials. It then waits until Greets()
 * gets a SOCKS 5 answer. A try whose process ends or never answers is stopped and repeated on a
 * new port, up to eight times, and the last failure stays in FError.
 */
#include "support/Microsocks.h"

#include "support/ChildProcess.h"

#include <QTcpSocket>
#include <QTest>

TMicrosocks::TMicrosocks(std::string user, std::string password)
    : FUser(std::move(user)), FPassword(std::move(password))
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    StopChildWithParent(FProcess);
}

TMicrosocks::~TMicrosocks()
{
    Stop();
}

bool TMicrosocks::Greets() const
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), FPort);
    if (!s.waitForConnected(2000))
        return false;
    s.write("\x05\x02\x00\x02", 4);
    if (!s.waitForReadyRead(2000))
        return false;
    const QByteArray reply = s.read(2);
    // Only the first byte of the answer is checked against the version; the second byte is
    // accepted whatever it is, since this only tells whether a SOCKS 5 server is listening.
    return reply.size() == 2 && reply[0] == 5;
}

bool TMicrosocks::Start()
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        FPort = FreeLocalPort();
        QStringList args{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(FPort)};
        if (!FUser.empty())
            args << QStringLiteral("-u") << QString::fromStdString(FUser) << QStringLiteral("-P")
                 << QString::fromStdString(FPassword);
        FProcess.start(QStringLiteral("microsocks"), args);
        if (!FProcess.waitForStarted(30000)) {
            FError = "microsocks could not be started (is it installed?)";
            return false;
        }
        // It cannot bind: it exits. Someone else's server on the port would not speak SOCKS 5.
        const bool up = QTest::qWaitFor([&] { return FProcess.state() != QProcess::Running || Greets(); }, 30000);
        if (up && FProcess.state() == QProcess::Running)
            return true;
        FError = "microsocks did not come up: " + FProcess.readAll().toStdString();
        Stop();
    }
    return false;
}

void TMicrosocks::Stop()
{
    StopProcess(FProcess);
}
