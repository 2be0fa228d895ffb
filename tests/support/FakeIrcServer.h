#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;

// A scripted IRC peer on 127.0.0.1 and a free port, for exact protocol cases a real server will
// not produce. It records every line it receives (with the time it arrived), answers scripted
// lines, and can send bytes whole, slowly (one at a time) or cut off mid-line.
//
// Sending goes to the most recently accepted client. Waits spin the event loop until the
// condition holds or the time-out passes.
class TFakeIrcServer : public QObject
{
    Q_OBJECT

public:
    TFakeIrcServer();
    ~TFakeIrcServer() override;

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FServer.serverPort(); }

    // When a received line starts with prefix, send these lines (CR LF added), in order.
    void Reply(std::string prefix, std::vector<std::string> lines);
    // Answers NICK + USER with a welcome (001 to 004, a short MOTD ending in 376) for the nick
    // the client asked for, and PINGs with PONGs.
    void AnswerRegistration(std::string serverName = "fake.server");
    // Sent to every client as soon as it is accepted (CR LF added).
    std::vector<std::string> Greeting;
    // Not accepting connections any more (clients already connected stay).
    void StopListening() { FServer.close(); }
    // Accepting again on the port it had (false when the port was taken meanwhile).
    bool ListenAgain(quint16 port) { return FServer.listen(QHostAddress::LocalHost, port); }

    void Send(std::string_view bytes);
    void SendLine(std::string_view line);
    // One byte per event-loop turn, so the client sees many tiny reads.
    void SendSlowly(std::string_view bytes);
    bool SendingSlowly() const { return !FSlow.empty(); }
    // Closes the current client's connection once what was sent has gone out.
    void CloseClient();
    // Takes nothing more from the current client: what it writes piles up in the kernel.
    void StopReading();
    // Bytes sent to the current client that the kernel has not taken yet.
    qint64 Unsent() const;

    int ClientCount() const { return FAccepted; }
    bool ClientConnected() const;
    bool WaitForClient(int count = 1, int timeoutMs = 20000);
    bool WaitForClientClosed(int timeoutMs = 20000);

    struct TLine
    {
        std::string Text;
        qint64 AtMs; // since the server started
        int Client;  // 1 for the first accepted client, ...
    };
    const std::vector<TLine>& Lines() const { return FLines; }
    std::vector<std::string> Received() const;
    void ClearReceived() { FLines.clear(); }
    bool HasLine(std::string_view line) const;
    bool WaitForLine(std::string_view line, int timeoutMs = 20000);
    bool WaitForLineStartingWith(std::string_view prefix, int timeoutMs = 20000);
    bool WaitForLines(size_t count, int timeoutMs = 20000);

private:
    void Accept();
    void Read(QTcpSocket* socket, int client);
    void Handle(const std::string& line);
    void SlowTick();

    struct TRule
    {
        std::string Prefix;
        std::vector<std::string> Lines;
    };

    QTcpServer FServer;
    QTcpSocket* FClient = nullptr;
    int FAccepted = 0;
    std::vector<TRule> FRules;
    std::string FRegisterServer;
    std::string FPendingNick;
    std::vector<TLine> FLines;
    std::string FSlow;
    QElapsedTimer FClock;
    bool FNotReading = false;
};
