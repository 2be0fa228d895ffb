#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QTcpServer;
class QTcpSocket;

// The TCP socket of DCC transfers and chats: event-driven on the thread that owns it, it
// connects outward (directly or through a SOCKS 4 proxy) or listens for one peer. Readiness
// arrives as events; every error goes through OnErrorOccurred with a WinSock-style code and
// its fixed text, so messages read the same on every platform.
class TSockets : public QObject
{
    Q_OBJECT
public:
    enum TState { ssClosed = 0, ssResolving = 1, ssConnecting = 2, ssConnected = 3, ssSocksReply = 4 };

    using TSocketEvent = std::function<void(TSockets* sender, int socket)>;
    using TErrorEvent = std::function<void(TSockets* sender, int socket, const std::string& text, int code)>;
    using TStateEvent = std::function<void(TSockets* sender, int socket, int state)>;

    explicit TSockets(QObject* parent = nullptr);
    ~TSockets() override;

    // Published properties.
    uint32_t MaximumReceiveLength = 8192;
    std::string IPAddr;
    std::string Port;
    bool UseSocks = false;
    std::string SocksIPAddr;
    std::string SocksPort;
    std::string SocksUsername;
    bool NonBlocking = true; // the only mode offered: every call returns at once
    int Timeout = 30;

    // Events.
    TSocketEvent OnDataAvailable;
    TSocketEvent OnDataNeeded;
    TSocketEvent OnSessionClosed;
    TSocketEvent OnSessionAvailable;
    TSocketEvent OnSessionConnected;
    TErrorEvent OnErrorOccurred;
    TStateEvent OnStateChanged;

    // The owner's record.
    void* Tag = nullptr;
    // Unhooks every event (an owner that is going away).
    void DetachEvents();

    void Connect();
    // Listens on Port ("0": a free port) on every local address; false when it failed (and
    // the error was reported).
    bool Listen();
    void Accept();
    void CancelListen();
    void Disconnect();
    // Closes after what was sent has left (used where the peer must still see our last bytes).
    void DisconnectGracefully();

    std::string GetText();
    // Reads up to size bytes: the count read, 0 when nothing is waiting, -1 without a
    // connection.
    int64_t Receive(int socket, char* buffer, int64_t size);
    // Queues up to size bytes: the count taken, 0 without a connection, -1 when the socket
    // holds as much unsent data as it may (OnDataNeeded follows once it has drained).
    int64_t Send(int socket, const char* buffer, int64_t size);
    // Bytes taken by Send that have not reached the system yet.
    int64_t PendingOutput() const;
    // Bytes handed to the system so far on this connection.
    int64_t BytesWritten() const { return FWritten; }
    int64_t BytesAvailable() const;

    std::string LocalPort(int socket) const;
    std::string PeerPort(int socket) const;
    std::string PeerAddress(int socket) const;
    // The peer's IPv4 address as a number (first octet most significant), 0 when unknown.
    uint32_t PeerAddressNumber() const;

    int Socket() const { return FHandle; }
    int ListenSocket() const { return FListenHandle; }
    int State() const { return FState; }

    // How much unsent data a connection may hold before Send refuses more.
    static constexpr int64_t MaxPendingOutput = 1 << 20;

    // The fixed description of a code, and the full error text.
    static std::string ErrorDescription(int code);
    static std::string ErrorText(int code, const std::string& function);

private:
    void SetState(int state);
    void ReportError(int code, const std::string& function);
    void Wire(QTcpSocket* socket);
    void SocketConnected();
    void SocketReadyRead();
    void SocketBytesWritten(int64_t bytes);
    void SocketDisconnected();
    void SocketError(int error);
    void ForgetSocket();
    void FireDataNeeded();

    QTcpSocket* FSocket = nullptr;
    QTcpServer* FServer = nullptr;
    int FHandle = -1;
    int FListenHandle = -1;
    int FState = ssClosed;
    bool FWantWrite = false;
    int64_t FWritten = 0;
    uint32_t FSocksPeer = 0;
    uint16_t FSocksPeerPort = 0;
    std::string FSocksReply;
};
