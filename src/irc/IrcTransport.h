#pragma once

#include "irc/IrcTypes.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSslConfiguration;
class QSslError;
class QSslSocket;
class QTcpSocket;
class TSocksNegotiator;
class TSslIntercept;

// One connection attempt and, once it succeeds, the connection: TCP (non-blocking), then the
// SOCKS negotiation on the plain socket, then the TLS handshake, then lines. Everything happens
// on the thread that owns it; results arrive as callbacks. A transport is used for one attempt
// only; Close() detaches it, after which it reports nothing and deletes itself.
class TIrcTransport : public QObject
{
    Q_OBJECT

public:
    struct TTarget
    {
        std::string Host;
        int Port = 6667;
        TSocksInfo Socks;                  // Version None: direct
        TSslIntercept* Intercept = nullptr; // set: TLS
        int TimeoutMs = 30000;             // until the connection is made (TCP, SOCKS and TLS)
    };

    struct TFailure
    {
        std::string Message; // for OnServerError; empty: report nothing
        bool Retry = true;   // false: negotiation or handshake failed, another try will not help
    };

    explicit TIrcTransport(QObject* parent = nullptr);
    ~TIrcTransport() override;

    void Open(const TTarget& target);

    // Bytes received once the connection is made; those that came during the handshake are
    // handed over right before OnEstablished.
    std::function<void(std::string_view)> OnData;
    std::function<void()> OnEstablished;
    std::function<void(const TFailure&)> OnFailed;
    // The established connection ended (closed by the peer or lost); all its data was handed over.
    std::function<void()> OnClosed;

    // At most this much received data waits inside the socket; beyond it the kernel keeps the
    // rest and TCP holds the server back.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // Whether received data is handed over. Off, it waits in the socket (and the kernel); on
    // again, what waits is handed over at once. The end of the connection hands everything over.
    void SetReading(bool on);
    bool Reading() const { return FReading; }

    bool Established() const { return FPhase == TPhase::Established; }
    // Lines can be written: established and not closed by the peer.
    bool Usable() const;
    bool Write(std::string_view bytes);
    // Bytes written but not yet taken by the kernel (the server is slow or stopped reading).
    qint64 Unsent() const;
    // Hands the kernel what it takes now, without waiting.
    void FlushWrites();

    // Ends the attempt or connection without any further callback: an established connection
    // writes what is pending and closes cleanly, an attempt is aborted. Deletes itself later.
    void Close();

    static constexpr const char* HostNotFoundText =
        "Socket error 11001: Host not found (try a different server)";
    // What a failed lookup or connection says: the text above for a host not found, else the
    // system's words; both with the host and port tried.
    static std::string ConnectFailureText(bool hostNotFound, const std::string& systemWords,
                                          const std::string& target);

private:
    enum class TPhase { Idle, Resolving, Connecting, Socks, Tls, Established, Failed, Closed };

    void ConnectSocket();
    void SocketConnected();
    void SocketReadyRead();
    void HandOver();
    void SocketError();
    void SocketDisconnected();
    void StartTls();
    void TlsEncrypted();
    void TlsErrors(const QList<QSslError>& errors);
    bool LoadClientCertificate(QSslConfiguration& config);
    void BecomeEstablished();
    void Fail(std::string message, bool retry);
    void TimedOut();
    std::string ProxyText() const;
    std::string TargetText() const;

    TTarget FTarget;
    TPhase FPhase = TPhase::Idle;
    // A QSslSocket for a target with TLS, else a plain one.
    QTcpSocket* FSocket = nullptr;
    QSslSocket* Tls() const;
    std::unique_ptr<TSocksNegotiator> FSocks;
    uint32_t FTargetIPv4 = 0;
    QTimer FTimeout;
    std::string FEarly; // received before the connection counted as made
    bool FPeerClosed = false;
    bool FReading = true;
    int FLookupId = -1;
};
