/*
 * Opens one connection to an IRC server, directly or through a SOCKS proxy and with or without
 * TLS, moving FPhase from Resolving (only for a SOCKS 4 server given by name) through Connecting,
 * Socks and Tls to Established, or to Failed or Closed. Each socket handler checks the phase
 * first, so signals that arrive after the transport has moved on are ignored. Bytes that arrive
 * before OnEstablished, such as a plain server's greeting after the proxy's reply or data during
 * the handshake, are gathered in FEarly and handed to OnData first; after that, reads reach OnData
 * only while reading is switched on. Every failure goes through Fail, which reports once to
 * OnFailed with a retry flag, and Close drops every callback and lets the object delete itself
 * once the socket has closed.
 */
#include "irc/IrcTransport.h"

#include "irc/SocksNegotiator.h"
#include "irc/SslIntercept.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

// Error texts may span lines; reports are one line with ":" where the line breaks were.
std::string OneLine(const QString& text)
{
    std::string s = text.toStdString();
    std::string out;
    out.reserve(s.size());
    // Only CR LF pairs become ':': "a\r\nb" gives "a:b", while a lone '\n' stays.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out.push_back(':');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

const char* SocksName(TSocksVersion v)
{
    switch (v) {
    case TSocksVersion::Socks4: return "SOCKS 4";
    case TSocksVersion::Socks4A: return "SOCKS 4A";
    case TSocksVersion::Socks5: return "SOCKS 5";
    // None falls through to the plain word "SOCKS".
    case TSocksVersion::None: break;
    }
    return "SOCKS";
}

} // namespace

TIrcTransport::TIrcTransport(QObject* parent) : QObject(parent)
{
    // One timer bounds the setup; it is started in Open and again after a certificate has been
    // accepted.
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this, &TIrcTransport::TimedOut);
}

TIrcTransport::~TIrcTransport()
{
    // A lookup still pending is aborted so that its callback cannot run on a destroyed transport.
    if (FLookupId >= 0)
        QHostInfo::abortHostLookup(FLookupId);
}

std::string TIrcTransport::ProxyText() const
{
    return FTarget.Socks.Host + ":" + std::to_string(FTarget.Socks.Port);
}

std::string TIrcTransport::TargetText() const
{
    return FTarget.Host + ":" + std::to_string(FTarget.Port);
}

std::string TIrcTransport::ConnectFailureText(bool hostNotFound, const std::string& systemWords,
                                              const std::string& target)
{
    // Example: no host-not-found and no system words give "Could not connect (host:6667)".
    if (!hostNotFound)
        return (systemWords.empty() ? std::string("Could not connect") : systemWords) + " (" + target + ")";
    std::string text = std::string(HostNotFoundText) + ": " + target;
    // System words that are just "Host not found" would repeat the text, so they are left out.
    if (!systemWords.empty() && systemWords != "Host not found")
        text += " (" + systemWords + ")";
    return text;
}

void TIrcTransport::Open(const TTarget& target)
{
    FTarget = target;
    // Only a TLS connection loads the TLS library (and its few megabytes): a plain one never
    // makes a TLS socket.
    if (FTarget.Intercept) {
        // The socket is a child of the transport and goes with it.
        QSslSocket* tls = new QSslSocket(this);
        FSocket = tls;
        connect(tls, &QSslSocket::encrypted, this, &TIrcTransport::TlsEncrypted);
        // A certificate that fails verification holds the handshake until OnUntrusted decides.
        tls->setPauseMode(QAbstractSocket::PauseOnSslErrors);
        connect(tls, &QSslSocket::sslErrors, this, &TIrcTransport::TlsErrors);
    } else {
        FSocket = new QTcpSocket(this);
    }
    // SOCKS is negotiated by us on the plain socket; no system proxy may sit in between.
    FSocket->setProxy(QNetworkProxy::NoProxy);
    // Both kinds of socket report to the same handlers.
    connect(FSocket, &QAbstractSocket::connected, this, &TIrcTransport::SocketConnected);
    connect(FSocket, &QIODevice::readyRead, this, &TIrcTransport::SocketReadyRead);
    connect(FSocket, &QAbstractSocket::errorOccurred, this, &TIrcTransport::SocketError);
    connect(FSocket, &QAbstractSocket::disconnected, this, &TIrcTransport::SocketDisconnected);
    // The timer covers lookup, connect, SOCKS and TLS until BecomeEstablished or TlsErrors stops
    // it.
    FTimeout.start(FTarget.TimeoutMs);

    if (FTarget.Socks.Version == TSocksVersion::Socks4) {
        // SOCKS 4 carries an IPv4 address: resolve the server here first.
        QHostAddress literal;
        // Only an IPv4 literal skips the lookup; a name or an IPv6 literal is looked up, and only
        // an IPv4 address found for it is used.
        if (literal.setAddress(QString::fromStdString(FTarget.Host)) &&
            literal.protocol() == QAbstractSocket::IPv4Protocol) {
            FTargetIPv4 = literal.toIPv4Address();
        } else {
            FPhase = TPhase::Resolving;
            FLookupId = QHostInfo::lookupHost(QString::fromStdString(FTarget.Host), this, [this](const QHostInfo& info) {
                // The lookup has finished, so Close and the destructor must not abort it.
                FLookupId = -1;
                // A failure, timeout or Close during the lookup has moved the phase on, and the
                // result is dropped.
                if (FPhase != TPhase::Resolving)
                    return;
                for (const QHostAddress& a : info.addresses()) {
                    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                        FTargetIPv4 = a.toIPv4Address();
                        ConnectSocket();
                        return;
                    }
                }
                // A name without an IPv4 address fails as host not found, with retry.
                Fail(ConnectFailureText(true, OneLine(info.errorString()), TargetText()), true);
            });
            return;
        }
    }
    ConnectSocket();
}

void TIrcTransport::ConnectSocket()
{
    FPhase = TPhase::Connecting;
    // Through SOCKS the socket connects to the proxy, and the server's address goes into the
    // negotiation instead.
    const bool viaSocks = FTarget.Socks.Version != TSocksVersion::None;
    const std::string& host = viaSocks ? FTarget.Socks.Host : FTarget.Host;
    const int port = viaSocks ? FTarget.Socks.Port : FTarget.Port;
    // Checked only here, once any lookup is done: port 0 or 70000 fails with retry set.
    if (port <= 0 || port > 65535) {
        Fail("Invalid port " + std::to_string(port), true);
        return;
    }
    FSocket->connectToHost(QString::fromStdString(host), quint16(port));
}

void TIrcTransport::SocketConnected()
{
    if (FPhase != TPhase::Connecting)
        return;
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (FTarget.Socks.Version != TSocksVersion::None) {
        FPhase = TPhase::Socks;
        FSocks = std::make_unique<TSocksNegotiator>(FTarget.Socks, FTarget.Host, quint16(FTarget.Port), FTargetIPv4);
        const std::string request = FSocks->Start();
        // Start may already have failed before anything was sent.
        if (FSocks->State() == TSocksNegotiator::TState::Failed) {
            Fail(std::string(SocksName(FTarget.Socks.Version)) + " proxy " + ProxyText() + " could not connect to " +
                     TargetText() + ": " + FSocks->Error(),
                 false);
            return;
        }
        FSocket->write(request.data(), qint64(request.size()));
        return;
    }
    if (FTarget.Intercept)
        StartTls();
    else
        BecomeEstablished();
}

void TIrcTransport::SocketReadyRead()
{
    if (FPhase == TPhase::Socks) {
        const QByteArray bytes = FSocket->readAll();
        // Every chunk read goes to the negotiator, which returns any bytes to send back.
        const std::string reply = FSocks->Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        switch (FSocks->State()) {
        case TSocksNegotiator::TState::Working:
            if (!reply.empty())
                FSocket->write(reply.data(), qint64(reply.size()));
            return;
        case TSocksNegotiator::TState::Failed:
            Fail(std::string(SocksName(FTarget.Socks.Version)) + " proxy " + ProxyText() + " could not connect to " +
                     TargetText() + ": " + FSocks->Error(),
                 false);
            return;
        case TSocksNegotiator::TState::Done:
            break;
        }
        // A plain server may greet at once; whatever followed the proxy's reply is ours.
        const std::string leftover = FSocks->TakeLeftover();
        // The negotiator is dropped; later reads fall through to the TLS or established handling.
        FSocks.reset();
        if (FTarget.Intercept) {
            StartTls();
        } else {
            FEarly += leftover;
            BecomeEstablished();
        }
        return;
    }
    // During the handshake, readAll on the TLS socket gives decrypted data, kept in FEarly for
    // BecomeEstablished.
    if (FPhase == TPhase::Tls)
        FEarly += FSocket->readAll().toStdString();
    else if (FPhase == TPhase::Established && FReading)
        HandOver();
}

void TIrcTransport::HandOver()
{
    const QByteArray bytes = FSocket->readAll();
    // Without OnData the bytes are read and dropped.
    if (!bytes.isEmpty() && OnData)
        OnData(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void TIrcTransport::SetReading(bool on)
{
    if (FReading == on)
        return;
    FReading = on;
    // Bytes already waiting are handed over at once, since no new readyRead may come for them.
    if (on && FPhase == TPhase::Established && FSocket->bytesAvailable() > 0)
        HandOver();
}

void TIrcTransport::SocketError()
{
    const QAbstractSocket::SocketError error = FSocket->error();
    switch (FPhase) {
    case TPhase::Connecting:
        // While connecting, the host named is the proxy when one is used; only failures of this
        // phase and of the lookup carry retry.
        Fail(ConnectFailureText(error == QAbstractSocket::HostNotFoundError, OneLine(FSocket->errorString()),
                                FTarget.Socks.Version == TSocksVersion::None ? TargetText() : ProxyText()),
             true);
        return;
    case TPhase::Socks:
        if (error == QAbstractSocket::RemoteHostClosedError)
            Fail(std::string(SocksName(FTarget.Socks.Version)) + " proxy " + ProxyText() +
                     " closed the connection while negotiating the connection to " + TargetText(),
                 false);
        else
            Fail(std::string(SocksName(FTarget.Socks.Version)) + " proxy " + ProxyText() + ": " +
                     OneLine(FSocket->errorString()),
                 false);
        return;
    case TPhase::Tls:
        Fail("TLS handshake with " + TargetText() + " failed: " + OneLine(FSocket->errorString()), false);
        return;
    case TPhase::Established:
        // Any loss of an established connection ends it; the owner reports it once.
        SocketDisconnected();
        return;
    default:
        return;
    }
}

void TIrcTransport::SocketDisconnected()
{
    // A disconnect before the connection is established is reported as an error of the current
    // phase.
    if (FPhase == TPhase::Socks || FPhase == TPhase::Tls || FPhase == TPhase::Connecting) {
        SocketError();
        return;
    }
    // A second notice of the same loss, or one after Close or Fail, ends here.
    if (FPhase != TPhase::Established || FPeerClosed)
        return;
    FPeerClosed = true;
    // The last bytes the peer sent are handed over before OnClosed, whether or not reading is on.
    HandOver();
    // OnData may have closed the transport in the meantime.
    if (FPhase == TPhase::Established && OnClosed)
        OnClosed();
}

// Only for a target with TLS, whose socket is a QSslSocket.
QSslSocket* TIrcTransport::Tls() const
{
    // The cast holds only when Intercept is set, since Open makes a QSslSocket only then.
    return static_cast<QSslSocket*>(FSocket);
}

void TIrcTransport::StartTls()
{
    FPhase = TPhase::Tls;
    QSslConfiguration config = Tls()->sslConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setPeerVerifyDepth(FTarget.Intercept->VerifyDepth);
    // A failed load has already called Fail, so the handshake is simply not started.
    if (!FTarget.Intercept->ClientCertificateFile.empty() && !LoadClientCertificate(config))
        return;
    Tls()->setSslConfiguration(config);
    // Through a proxy the socket's peer is the proxy: name the server for SNI and the certificate.
    Tls()->setPeerVerifyName(QString::fromStdString(FTarget.Host));
    if (FTarget.Intercept->OnStartHandshake)
        FTarget.Intercept->OnStartHandshake();
    // The handler may have failed or closed the transport.
    if (FPhase != TPhase::Tls)
        return; // closed by the handler
    Tls()->startClientEncryption();
}

bool TIrcTransport::LoadClientCertificate(QSslConfiguration& config)
{
    const std::string& file = FTarget.Intercept->ClientCertificateFile;
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) {
        Fail("The client certificate file " + file + " could not be read: " + OneLine(f.errorString()), false);
        return false;
    }
    // At most 1 MiB is read; the certificate and its key come from the same file.
    const QByteArray pem = f.read(1024 * 1024);
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    QSslKey key;
    // The key is tried as RSA, then EC, then DSA; the first one that loads is kept.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa})
        if (key.isNull())
            key = QSslKey(pem, algorithm, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) {
        Fail("The client certificate file " + file + " does not hold a PEM certificate and its private key", false);
        return false;
    }
    // Only the first certificate in the file is used.
    config.setLocalCertificate(certificates.first());
    config.setPrivateKey(key);
    return true;
}

void TIrcTransport::TlsErrors(const QList<QSslError>& errors)
{
    if (FPhase != TPhase::Tls)
        return;
    // The user may take a while to answer: the handshake waits without a time limit.
    FTimeout.stop();
    std::vector<std::string> reasons;
    for (const QSslError& error : errors)
        reasons.push_back(OneLine(error.errorString()));
    QSslCertificate certificate = Tls()->peerCertificate();
    // Falls back to the certificate carried by the first error when the socket has none yet.
    if (certificate.isNull() && !errors.isEmpty())
        certificate = errors.first().certificate();
    // Decided from the event loop, outside the socket's own notification.
    QMetaObject::invokeMethod(
        this,
        [this, reasons, certificate] {
            if (FPhase != TPhase::Tls)
                return;
            // The QPointer shows whether OnUntrusted deleted the transport.
            QPointer<TIrcTransport> self(this);
            // Without an OnUntrusted handler the certificate is refused.
            const bool trusted = FTarget.Intercept->OnUntrusted &&
                                 FTarget.Intercept->OnUntrusted(TPeerCertificate::From(certificate), reasons);
            if (!self || FPhase != TPhase::Tls)
                return;
            if (!trusted) {
                std::string text = "The certificate of " + TargetText() + " is not trusted";
                for (size_t i = 0; i < reasons.size(); ++i)
                    text += (i == 0 ? ": " : "; ") + reasons[i];
                Fail(text, false);
                return;
            }
            // The timer bounds the rest of the handshake again.
            FTimeout.start(FTarget.TimeoutMs);
            Tls()->ignoreSslErrors();
            // Needed because of PauseOnSslErrors: the handshake stays held until resumed.
            Tls()->resume();
        },
        Qt::QueuedConnection);
}

void TIrcTransport::TlsEncrypted()
{
    if (FPhase != TPhase::Tls)
        return;
    // OnVerifyPeer sees the certificate once the handshake is done and may close the transport,
    // which the next check catches.
    if (FTarget.Intercept->OnVerifyPeer)
        FTarget.Intercept->OnVerifyPeer(TPeerCertificate::From(Tls()->peerCertificate()));
    if (FPhase != TPhase::Tls)
        return;
    BecomeEstablished();
}

void TIrcTransport::BecomeEstablished()
{
    FTimeout.stop();
    FPhase = TPhase::Established;
    // From here ReadBufferBytes caps what the socket holds while reading is off.
    FSocket->setReadBufferSize(ReadBufferBytes);
    if (FSocket->bytesAvailable() > 0)
        FEarly += FSocket->readAll().toStdString();
    if (!FEarly.empty() && OnData) {
        std::string early;
        // FEarly is emptied before the callback, so a call made from within OnData cannot hand the
        // same bytes over twice.
        early.swap(FEarly);
        OnData(early);
    }
    // OnData may have closed or failed the transport.
    if (FPhase == TPhase::Established && OnEstablished)
        OnEstablished();
}

void TIrcTransport::Fail(std::string message, bool retry)
{
    // Only the first failure is reported, and none after Close.
    if (FPhase == TPhase::Failed || FPhase == TPhase::Closed)
        return;
    FPhase = TPhase::Failed;
    FTimeout.stop();
    // Disconnected first, so the signals from abort do not reach the handlers again.
    FSocket->disconnect(this);
    FSocket->abort();
    if (OnFailed)
        OnFailed(TFailure{std::move(message), retry});
}

void TIrcTransport::TimedOut()
{
    // Established and ending phases ignore the timer.
    switch (FPhase) {
    case TPhase::Resolving:
    case TPhase::Connecting:
        Fail("Connection timed out", true);
        return;
    case TPhase::Socks:
        Fail(std::string(SocksName(FTarget.Socks.Version)) + " proxy " + ProxyText() +
                 " did not answer while negotiating the connection to " + TargetText(),
             false);
        return;
    case TPhase::Tls:
        Fail("TLS handshake with " + TargetText() + " timed out", false);
        return;
    default:
        return;
    }
}

bool TIrcTransport::Usable() const
{
    // A peer that closed makes the transport unusable even while the socket still reports a
    // connection.
    return FPhase == TPhase::Established && !FPeerClosed && FSocket &&
           FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TIrcTransport::Write(std::string_view bytes)
{
    if (!Usable())
        return false;
    // True only when the socket took every byte into its write buffer.
    return FSocket->write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

qint64 TIrcTransport::Unsent() const
{
    if (!FSocket)
        return 0;
    // With TLS, encrypted bytes still waiting count as unsent too.
    return FSocket->bytesToWrite() + (FTarget.Intercept ? Tls()->encryptedBytesToWrite() : 0);
}

void TIrcTransport::FlushWrites()
{
    if (FSocket)
        FSocket->flush();
}

void TIrcTransport::Close()
{
    // Only an established connection that the peer has not closed is closed gently.
    const bool graceful = FPhase == TPhase::Established && !FPeerClosed;
    FPhase = TPhase::Closed;
    // Callbacks are dropped first so that nothing reaches the owner while closing.
    OnData = nullptr;
    OnEstablished = nullptr;
    OnFailed = nullptr;
    OnClosed = nullptr;
    FTimeout.stop();
    if (FLookupId >= 0) {
        QHostInfo::abortHostLookup(FLookupId);
        FLookupId = -1;
    }
    // No socket was ever made (Open not called), so there is nothing to close.
    if (!FSocket) {
        deleteLater();
        return;
    }
    FSocket->disconnect(this);
    // Outlive the owner while the socket closes (a QUIT still on its way out).
    setParent(nullptr);
    if (graceful && FSocket->state() == QAbstractSocket::ConnectedState) {
        // Let what was written (a QUIT) reach the server, but do not wait for ever.
        connect(FSocket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        // Handed to the system at once: at program exit no event loop is left to send it.
        FSocket->flush();
        FSocket->disconnectFromHost();
        // The socket may already be unconnected when nothing was left to write.
        if (FSocket->state() == QAbstractSocket::UnconnectedState) {
            deleteLater();
            return;
        }
        // After 5 seconds the socket is aborted; the timer belongs to this object, so it does not
        // fire once the object is gone.
        QTimer::singleShot(5000, this, [this] {
            FSocket->abort();
            deleteLater();
        });
        return;
    }
    // Any other state is cut at once.
    FSocket->abort();
    deleteLater();
}
