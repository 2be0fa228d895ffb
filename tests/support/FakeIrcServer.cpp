/*
 * A scripted IRC server on a local port for client tests. Accept makes the newest connection the
 * current client, and every line any connection sends is split on LF, stripped of one CR and
 * logged in FLines with its time and connection number. Only the current client's lines go to
 * Handle, which answers from prefix rules and, once a server name is set, runs NICK/USER
 * registration and PING replies. Sends go to the current client, at once or one byte per timer
 * tick, and the Wait methods run the event loop until the log or connection state meets a
 * condition.
 */
#include "support/FakeIrcServer.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

TFakeIrcServer::TFakeIrcServer()
{
    FClock.start();
    connect(&FServer, &QTcpServer::newConnection, this, &TFakeIrcServer::Accept);
    // Port 0 lets the system pick a free port.
    FServer.listen(QHostAddress::LocalHost, 0);
}

TFakeIrcServer::~TFakeIrcServer()
{
    FServer.close();
}

void TFakeIrcServer::Reply(std::string prefix, std::vector<std::string> lines)
{
    FRules.push_back(TRule{std::move(prefix), std::move(lines)});
}

void TFakeIrcServer::AnswerRegistration(std::string serverName)
{
    FRegisterServer = std::move(serverName);
}

void TFakeIrcServer::Accept()
{
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        // Each new connection gets the next number, which tags its logged lines and is what
        // WaitForClient counts.
        const int client = ++FAccepted;
        // The newest connection replaces the current client; older ones are still logged but no
        // longer answered.
        FClient = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Each connection keeps its own unfinished line.
        auto partial = std::make_shared<std::string>();
        connect(socket, &QIODevice::readyRead, this, [this, socket, client, partial] {
            // After StopReading the current client's data is left unread so its buffer fills;
            // other connections keep being read.
            if (FNotReading && socket == FClient)
                return;
            const QByteArray bytes = socket->readAll();
            partial->append(bytes.constData(), size_t(bytes.size()));
            size_t lf;
            while ((lf = partial->find('\n')) != std::string::npos) {
                std::string line = partial->substr(0, lf);
                partial->erase(0, lf + 1);
                // Only one trailing CR is removed, so a line ending in CRLF logs the same as one
                // ending in LF.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                FLines.push_back(TLine{line, FClock.elapsed(), client});
                if (socket == FClient)
                    Handle(line);
            }
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // The greeting goes through Send, which targets FClient, so it reaches the connection just
        // accepted.
        for (const std::string& line : Greeting)
            SendLine(line);
        // When the socket is deleted after disconnecting, FClient is cleared so no later send uses
        // the freed socket.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            if (FClient == socket)
                FClient = nullptr;
        });
    }
}

void TFakeIrcServer::Handle(const std::string& line)
{
    // Every rule whose prefix matches fires, in the order added, not only the first.
    for (const TRule& rule : FRules)
        if (line.compare(0, rule.Prefix.size(), rule.Prefix) == 0)
            for (const std::string& reply : rule.Lines)
                SendLine(reply);
    if (FRegisterServer.empty())
        return;
    const std::string& s = FRegisterServer;
    if (line.rfind("NICK ", 0) == 0) {
        // The nick is kept until USER arrives; a USER before any NICK gets no welcome.
        FPendingNick = line.substr(5);
    } else if (line.rfind("USER ", 0) == 0 && !FPendingNick.empty()) {
        const std::string& n = FPendingNick;
        for (const std::string& reply :
             {":" + s + " 001 " + n + " :Welcome to the fake network " + n, ":" + s + " 002 " + n + " :Your host is " + s,
              ":" + s + " 003 " + n + " :This server was created today", ":" + s + " 004 " + n + " " + s + " fake-1 iw nt",
              ":" + s + " 375 " + n + " :- " + s + " Message of the day -", ":" + s + " 372 " + n + " :- Hello",
              ":" + s + " 376 " + n + " :End of MOTD command"})
            SendLine(reply);
    } else if (line.rfind("PING ", 0) == 0) {
        // PONG echoes the PING's argument: PING abc gets :name PONG name abc.
        SendLine(":" + s + " PONG " + s + " " + line.substr(5));
    }
}

void TFakeIrcServer::Send(std::string_view bytes)
{
    // Without a current client the bytes are dropped.
    if (!FClient)
        return;
    FClient->write(bytes.data(), qint64(bytes.size()));
    FClient->flush();
}

void TFakeIrcServer::SendLine(std::string_view line)
{
    std::string bytes(line);
    bytes += "\r\n";
    Send(bytes);
}

void TFakeIrcServer::SendSlowly(std::string_view bytes)
{
    // Only the call that finds the queue empty starts the timer, so one chain of ticks drains the
    // queue however many calls append to it.
    const bool idle = FSlow.empty();
    FSlow.append(bytes);
    if (idle)
        QTimer::singleShot(0, this, &TFakeIrcServer::SlowTick);
}

void TFakeIrcServer::SlowTick()
{
    // If the client went away, the rest of the queue is dropped.
    if (FSlow.empty() || !FClient) {
        FSlow.clear();
        return;
    }
    // One byte per tick, with ticks 1 ms apart, so the client sees the data split at every byte.
    Send(FSlow.substr(0, 1));
    FSlow.erase(0, 1);
    if (!FSlow.empty())
        QTimer::singleShot(1, this, &TFakeIrcServer::SlowTick);
}

void TFakeIrcServer::CloseClient()
{
    if (FClient)
        FClient->disconnectFromHost();
}

void TFakeIrcServer::StopReading()
{
    FNotReading = true;
    // Unread, a full socket buffer stops the socket reading from the kernel.
    if (FClient)
        FClient->setReadBufferSize(1);
}

qint64 TFakeIrcServer::Unsent() const
{
    return FClient ? FClient->bytesToWrite() : 0;
}

bool TFakeIrcServer::ClientConnected() const
{
    return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

bool TFakeIrcServer::WaitForClient(int count, int timeoutMs)
{
    // qWaitFor runs the event loop while waiting, so Accept and the read handlers keep running.
    return QTest::qWaitFor([&] { return FAccepted >= count; }, timeoutMs);
}

bool TFakeIrcServer::WaitForClientClosed(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !ClientConnected(); }, timeoutMs);
}

std::vector<std::string> TFakeIrcServer::Received() const
{
    std::vector<std::string> out;
    out.reserve(FLines.size());
    for (const TLine& l : FLines)
        out.push_back(l.Text);
    return out;
}

bool TFakeIrcServer::HasLine(std::string_view line) const
{
    return std::any_of(FLines.begin(), FLines.end(), [&](const TLine& l) { return l.Text == line; });
}

bool TFakeIrcServer::WaitForLine(std::string_view line, int timeoutMs)
{
    return QTest::qWaitFor([&] { return HasLine(line); }, timeoutMs);
}

bool TFakeIrcServer::WaitForLineStartingWith(std::string_view prefix, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return std::any_of(FLines.begin(), FLines.end(),
                               [&](const TLine& l) { return std::string_view(l.Text).substr(0, prefix.size()) == prefix; });
        },
        timeoutMs);
}

bool TFakeIrcServer::WaitForLines(size_t count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return FLines.size() >= count; }, timeoutMs);
}
