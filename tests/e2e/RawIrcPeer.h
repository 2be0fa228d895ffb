#pragma once

#include <QObject>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

// A bare IRC connection driven line by line: it writes down every line the server sends it
// (answering PINGs), so a test sees the exact lines another client produces, and it can flood.
class TRawIrcPeer
{
public:
    // Notices (the CTCP answers a flood provokes) are not written down.
    bool SkipNotices = false;

    bool Register(const std::string& host, int port, const std::string& nick, const std::string& realName)
    {
        return RegisterWithPassword(host, port, nick, "", realName);
    }
    // With a server password (a bouncer's "user/network:password").
    bool RegisterWithPassword(const std::string& host, int port, const std::string& nick, const std::string& password,
                              const std::string& realName = "Peer")
    {
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { Read(); });
        FSocket.connectToHost(QString::fromStdString(host), quint16(port));
        if (!FSocket.waitForConnected(30000))
            return false;
        Send((password.empty() ? std::string() : "PASS :" + password + "\r\n") + "NICK " + nick + "\r\nUSER " + nick +
             " 0 * :" + realName + "\r\n");
        return WaitFor(" 001 ");
    }
    // Written in pieces the server takes one after the other.
    void Send(const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size(); at += 8192) {
            FSocket.write(bytes.data() + at, qint64(std::min<size_t>(8192, bytes.size() - at)));
            (void)QTest::qWaitFor([&] { return FSocket.bytesToWrite() == 0; }, 30000);
        }
    }
    bool WaitFor(const std::string& text, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return Find(text) != nullptr; }, timeoutMs);
    }
    const std::string* Find(const std::string& text) const
    {
        for (const std::string& line : FLines)
            if (line.find(text) != std::string::npos)
                return &line;
        return nullptr;
    }
    const std::vector<std::string>& Lines() const { return FLines; }
    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }

private:
    void Read()
    {
        while (FSocket.canReadLine()) {
            std::string line = FSocket.readLine().trimmed().toStdString();
            if (line.rfind("PING ", 0) == 0)
                FSocket.write(QByteArray::fromStdString("PONG " + line.substr(5) + "\r\n"));
            if (!SkipNotices || line.find(" NOTICE ") == std::string::npos)
                FLines.push_back(line);
        }
    }

    QTcpSocket FSocket;
    std::vector<std::string> FLines;
};
