/*
 * Wraps one QTcpSocket and an optional QTcpServer behind callbacks that carry a handle, a state
 * and numeric error codes. Connect or Accept wire a socket, Qt signals become OnSessionConnected,
 * OnDataAvailable, OnDataNeeded, OnSessionClosed and OnErrorOccurred, and SetState reports each
 * change of FState. An outgoing connection may go through a SOCKS 4 proxy; then the handshake runs
 * in ssSocksReply before the session counts as connected. Send keeps what waits in the socket
 * below MaxPendingOutput and sets FWantWrite when it runs short of room, and SocketBytesWritten
 * calls OnDataNeeded once half of that bound has drained.
 */
#include "dcc/Sockets.h"

#include "platform/Dialogs.h"
#include "text/Masks.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <charconv>

namespace {

struct TCodeText
{
    int Code;
    const char* Text;
};

// Searched linearly by ErrorDescription for the codes that CodeOf and the callers report.
constexpr TCodeText kDescriptions[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};

// Qt's socket errors as the codes our messages have always used.
int CodeOf(QAbstractSocket::SocketError error)
{
    // Every error not listed here, unknown ones included, maps to 10053.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10024;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10051;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::OperationError: return 10022;
    default: return 10053;
    }
}

// A port as text: a decimal number in range, else nothing.
std::optional<uint16_t> PortNumber(const std::string& text, bool allowZero)
{
    // from_chars must consume the whole text, and it takes no sign or leading space for an
    // unsigned value: "80" gives 80, while "80 ", "-1" and "65536" give nothing, and "0" is
    // accepted only with allowZero.
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || value > 65535 || (value == 0 && !allowZero))
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace

TSockets::TSockets(QObject* parent) : QObject(parent) {}

TSockets::~TSockets()
{
    // Events must not reach an owner that is going away with us.
    DetachEvents();
    // Aborted after the callbacks are cleared, so the signals raised by abort reach no owner.
    if (FSocket)
        FSocket->abort();
}

void TSockets::DetachEvents()
{
    OnDataAvailable = nullptr;
    OnDataNeeded = nullptr;
    OnSessionClosed = nullptr;
    OnSessionAvailable = nullptr;
    OnSessionConnected = nullptr;
    OnErrorOccurred = nullptr;
    OnStateChanged = nullptr;
}

std::string TSockets::ErrorDescription(int code)
{
    for (const auto& entry : kDescriptions)
        if (entry.Code == code)
            return entry.Text;
    // Any code not in the table gets this fixed text.
    return "Not a WinSock error";
}

std::string TSockets::ErrorText(int code, const std::string& function)
{
    return "Error " + std::to_string(code) + " in function " + function + "\r\n" + ErrorDescription(code);
}

void TSockets::SetState(int state)
{
    // Only real changes are reported, so the stateChanged handler in Wire can set ssConnecting
    // without reporting it twice.
    if (state == FState)
        return;
    FState = state;
    if (OnStateChanged)
        OnStateChanged(this, FHandle, state);
}

void TSockets::ReportError(int code, const std::string& function)
{
    // With no owner handler, the error is shown as a dialog.
    if (OnErrorOccurred)
        OnErrorOccurred(this, FHandle, ErrorText(code, function), code);
    else
        Dialogs().ShowMessage(ErrorText(code, function));
}

void TSockets::Wire(QTcpSocket* socket)
{
    // The write bookkeeping is reset for each newly wired socket.
    FSocket = socket;
    FWritten = 0;
    FWantWrite = false;
    // A peer that sends faster than we read is held back by TCP, not by our memory.
    socket->setReadBufferSize(MaxPendingOutput);
    // The socket connects directly, ignoring any application-wide proxy setting; SOCKS is done by
    // hand below.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QAbstractSocket::connected, this, &TSockets::SocketConnected);
    connect(socket, &QIODevice::readyRead, this, &TSockets::SocketReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &TSockets::SocketBytesWritten);
    connect(socket, &QAbstractSocket::disconnected, this, &TSockets::SocketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { SocketError(e); });
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        // Connect enters resolving for names only: the socket "looks up" literal addresses too.
        if (s == QAbstractSocket::ConnectingState)
            SetState(ssConnecting);
    });
}

void TSockets::Connect()
{
    // A missing port or address shows a dialog and leaves the current socket alone; past these
    // checks the existing connection is dropped, so a bad port number then leaves the object
    // closed, with error 10022 reported.
    if (Port.empty()) {
        Dialogs().ShowMessage("WINSOCK ERROR: No Port Specified");
        return;
    }
    if (IPAddr.empty()) {
        Dialogs().ShowMessage("WINSOCK ERROR: No IP Address Specified");
        return;
    }
    Disconnect();
    // Through SOCKS the TCP connection goes to the proxy, and IPAddr and Port travel inside the
    // request.
    const std::string host = UseSocks ? SocksIPAddr : IPAddr;
    const auto port = PortNumber(UseSocks ? SocksPort : Port, false);
    if (!port) {
        ReportError(10022, "SConnect");
        return;
    }
    if (UseSocks) {
        // SOCKS 4 carries the peer as an IPv4 address: resolve it here.
        const auto peerPort = PortNumber(Port, false);
        std::optional<uint32_t> peer = ParseIPv4(IPAddr);
        if (!peer) {
            // The lookup runs synchronously here, and the first IPv4 address found is used.
            const QHostInfo info = QHostInfo::fromName(QString::fromStdString(IPAddr));
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    peer = a.toIPv4Address();
                    break;
                }
        }
        if (!peer || !peerPort) {
            ReportError(11001, "SendSocksRequest");
            return;
        }
        FSocksPeer = *peer;
        FSocksPeerPort = *peerPort;
    }
    Wire(new QTcpSocket(this));
    // A literal IPv4 address goes straight to ssConnecting; a name starts in ssResolving, and the
    // stateChanged handler moves it on.
    if (!ParseIPv4(host))
        SetState(ssResolving);
    else
        SetState(ssConnecting);
    FSocket->connectToHost(QString::fromStdString(host), *port);
}

// Without SOCKS the session is live at once. With SOCKS a SOCKS 4 connect request is sent: version
// 4, command 1, the port high byte first (5000 gives 0x13 0x88), the four address bytes high byte
// first, the user name and a terminating zero byte.
void TSockets::SocketConnected()
{
    FHandle = static_cast<int>(FSocket->socketDescriptor());
    if (!UseSocks) {
        SetState(ssConnected);
        if (OnSessionConnected)
            OnSessionConnected(this, FHandle);
        FireDataNeeded();
        return;
    }
    std::string request;
    request.push_back(4);
    request.push_back(1);
    request.push_back(static_cast<char>(FSocksPeerPort >> 8));
    request.push_back(static_cast<char>(FSocksPeerPort & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        request.push_back(static_cast<char>((FSocksPeer >> shift) & 0xFF));
    request += SocksUsername;
    request.push_back('\0');
    // Cleared so that a reused object collects a fresh 8-byte reply.
    FSocksReply.clear();
    FSocket->write(request.data(), static_cast<qint64>(request.size()));
    SetState(ssSocksReply);
}

bool TSockets::Listen()
{
    CancelListen();
    // An empty Port means any free port, chosen by the system.
    const auto port = PortNumber(Port.empty() ? "0" : Port, true);
    if (!port) {
        ReportError(10022, "Bind");
        return false;
    }
    FServer = new QTcpServer(this);
    FServer->setMaxPendingConnections(5);
    FServer->setProxy(QNetworkProxy::NoProxy);
    if (!FServer->listen(QHostAddress::Any, *port)) {
        // On failure the server is deleted so that FServer stays null; address-in-use and
        // permission errors are reported under "Bind", all others under "Listen".
        const int code = CodeOf(FServer->serverError());
        delete FServer;
        FServer = nullptr;
        ReportError(code, code == 10048 || code == 10013 ? "Bind" : "Listen");
        return false;
    }
    FListenHandle = static_cast<int>(FServer->socketDescriptor());
    // This only announces the connection; the owner must call Accept to take it.
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        if (OnSessionAvailable)
            OnSessionAvailable(this, FListenHandle);
    });
    return true;
}

void TSockets::Accept()
{
    // A call with no server or no pending connection reports 10022.
    QTcpSocket* socket = FServer ? FServer->nextPendingConnection() : nullptr;
    if (!socket) {
        ReportError(10022, "Accept");
        return;
    }
    // A new connection replaces the current socket, which is aborted first.
    if (FSocket)
        Disconnect();
    socket->setParent(this);
    Wire(socket);
    FHandle = static_cast<int>(socket->socketDescriptor());
    SetState(ssConnected);
    // Bytes may have arrived with the connection.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, s = QPointer<QTcpSocket>(socket)] {
            if (s && s == FSocket && s->bytesAvailable() > 0)
                SocketReadyRead();
        });
    FireDataNeeded();
}

void TSockets::CancelListen()
{
    if (!FServer)
        return;
    FServer->close();
    FServer->deleteLater();
    FServer = nullptr;
    FListenHandle = -1;
}

void TSockets::ForgetSocket()
{
    if (!FSocket)
        return;
    // Cut from this object first, so signals the socket raises before it is deleted reach no
    // handler here.
    FSocket->disconnect(this);
    FSocket->deleteLater();
    FSocket = nullptr;
    FHandle = -1;
}

void TSockets::Disconnect()
{
    if (FSocket)
        FSocket->abort();
    ForgetSocket();
    SetState(ssClosed);
}

// The socket is detached and owns itself from here on: it is deleted once it disconnects, or after
// 30 s at the latest, whichever comes first, and it outlives this object if needed.
void TSockets::DisconnectGracefully()
{
    if (FSocket) {
        QTcpSocket* socket = FSocket;
        socket->disconnect(this);
        FSocket = nullptr;
        FHandle = -1;
        // It lives on until what we sent has left, then goes.
        socket->setParent(nullptr);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(30000, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
    }
    SetState(ssClosed);
}

std::string TSockets::GetText()
{
    if (!FSocket)
        return {};
    // Reads at most MaximumReceiveLength bytes and shrinks the string to what was read; with no
    // socket the string is empty.
    std::string text(MaximumReceiveLength, '\0');
    const qint64 n = FSocket->read(text.data(), static_cast<qint64>(text.size()));
    if (n < 0) {
        ReportError(10053, "GetText (Recv)");
        return {};
    }
    text.resize(static_cast<size_t>(n));
    return text;
}

int64_t TSockets::Receive(int, char* buffer, int64_t size)
{
    if (!FSocket)
        return -1;
    // Yields -1 with no socket; a read error is reported and yields 0.
    const qint64 n = FSocket->read(buffer, size);
    if (n < 0) {
        ReportError(10053, "SReceive");
        return 0;
    }
    return n;
}

// Returns the bytes accepted, 0 when there is no socket or the state is not ssConnected, and -1
// when the buffer is full or the write fails. Example: with 5536 bytes of room left, a 10000-byte
// send writes 5536 and sets FWantWrite, so OnDataNeeded follows later.
int64_t TSockets::Send(int, const char* buffer, int64_t size)
{
    if (!FSocket || FState != ssConnected)
        return 0;
    const int64_t room = MaxPendingOutput - FSocket->bytesToWrite();
    if (room <= 0) {
        FWantWrite = true;
        return -1;
    }
    const int64_t n = FSocket->write(buffer, std::min(room, size));
    if (n < 0) {
        ReportError(10053, "SSend");
        return -1;
    }
    if (n < size)
        FWantWrite = true;
    return n;
}

int64_t TSockets::PendingOutput() const
{
    return FSocket ? FSocket->bytesToWrite() : 0;
}

int64_t TSockets::BytesAvailable() const
{
    return FSocket ? FSocket->bytesAvailable() : 0;
}

std::string TSockets::LocalPort(int) const
{
    if (FSocket)
        return std::to_string(FSocket->localPort());
    if (FServer)
        return std::to_string(FServer->serverPort());
    return "0";
}

std::string TSockets::PeerPort(int) const
{
    return FSocket ? std::to_string(FSocket->peerPort()) : "0";
}

uint32_t TSockets::PeerAddressNumber() const
{
    // 0 stands for no socket and for a peer that has no IPv4 form.
    if (!FSocket)
        return 0;
    bool ok = false;
    const quint32 v4 = FSocket->peerAddress().toIPv4Address(&ok);
    return ok ? v4 : 0;
}

std::string TSockets::PeerAddress(int) const
{
    if (!FSocket)
        return {};
    bool ok = false;
    const quint32 v4 = FSocket->peerAddress().toIPv4Address(&ok);
    return ok ? DecodeIP(v4) : FSocket->peerAddress().toString().toStdString();
}

void TSockets::FireDataNeeded()
{
    // The first room to write is announced from the event loop, after the caller's own
    // handling of the connection is done.
    QTimer::singleShot(0, this, [this, s = QPointer<QTcpSocket>(FSocket)] {
        // The socket must still be the current one and connected when the deferred call runs.
        if (s && s == FSocket && FState == ssConnected && OnDataNeeded)
            OnDataNeeded(this, FHandle);
    });
}

void TSockets::SocketReadyRead()
{
    // During ssSocksReply exactly 8 bytes are collected, over several reads if needed and never
    // more, so data that follows the reply stays in the socket for OnDataAvailable.
    if (FState == ssSocksReply) {
        char reply[8];
        const qint64 n = FSocket->read(reply, static_cast<qint64>(8 - FSocksReply.size()));
        if (n > 0)
            FSocksReply.append(reply, static_cast<size_t>(n));
        if (FSocksReply.size() < 8)
            return;
        // In SOCKS 4 a second reply byte of 90 means the request was granted; any other value is
        // reported as a refused connection (10061).
        if (static_cast<unsigned char>(FSocksReply[1]) != 90) {
            ReportError(10061, "WMAsyncSelect (SOCKS reply)");
            Disconnect();
            return;
        }
        SetState(ssConnected);
        if (OnSessionConnected)
            OnSessionConnected(this, FHandle);
        FireDataNeeded();
        if (FSocket && FSocket->bytesAvailable() > 0 && OnDataAvailable)
            OnDataAvailable(this, FHandle);
        return;
    }
    if (OnDataAvailable)
        OnDataAvailable(this, FHandle);
}

void TSockets::SocketBytesWritten(int64_t bytes)
{
    FWritten += bytes;
    // After a short Send, OnDataNeeded waits until pending output falls to half of
    // MaxPendingOutput, so the owner is asked to write in large batches; FWritten keeps the
    // running total.
    if (FWantWrite && FSocket && FSocket->bytesToWrite() <= MaxPendingOutput / 2) {
        FWantWrite = false;
        if (OnDataNeeded)
            OnDataNeeded(this, FHandle);
    }
}

void TSockets::SocketDisconnected()
{
    if (!FSocket)
        return;
    // What the peer sent before closing is read first.
    QTcpSocket* socket = FSocket;
    // OnDataAvailable may itself disconnect or replace the socket, so the socket is compared again
    // below before it is released.
    if (socket->bytesAvailable() > 0 && OnDataAvailable && FState == ssConnected)
        OnDataAvailable(this, FHandle);
    if (FSocket != socket)
        return;
    // The handle is saved because ForgetSocket resets it to -1 before OnSessionClosed runs.
    const int handle = FHandle;
    ForgetSocket();
    SetState(ssClosed);
    if (OnSessionClosed)
        OnSessionClosed(this, handle);
}

void TSockets::SocketError(int error)
{
    if (!FSocket)
        return;
    const auto e = static_cast<QAbstractSocket::SocketError>(error);
    // A peer closing (also abruptly) is the close event, which follows.
    if (e == QAbstractSocket::RemoteHostClosedError && FState == ssConnected)
        return;
    // Failures before the session is connected are labelled as connect errors, later ones as close
    // errors; the socket is dropped and the state closed before the owner hears of it.
    const std::string function = FState != ssConnected ? "FD_CONNECT" : "FD_CLOSE";
    const int code = CodeOf(e);
    const int handle = FHandle;
    ForgetSocket();
    SetState(ssClosed);
    if (OnErrorOccurred)
        OnErrorOccurred(this, handle, ErrorText(code, function), code);
    else
        Dialogs().ShowMessage(ErrorText(code, function));
}
