/*
 * Answers ident queries on a TCP port, but only for connections that the server windows hold,
 * through one program-wide instance. Open and Close manage the QTcpServer. Start,
 * ConnectingStarted, LoggedIn and Switch decide from a profile's Ident settings when to call them.
 * Each accepted client joins FClients, oldest first, with an idle timer, and its arriving bytes
 * pass through Query to Answer. Answer parses the two ports and asks HoldsConnection of each
 * window in turn. A matching window gets the USERID reply written back and, with ShowReq, a note
 * in its output; every other query gets no reply.
 */
#include "services/IdentResponder.h"

#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <charconv>

namespace {

// Queries are one short line; a client that sends more without a line end is cut off.
constexpr qint64 kMaxQuery = 1000;

// Strips spaces, tabs, CR and LF from both ends, so the parts of "6193 , 23\r\n" become "6193" and
// "23".
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be a number; from_chars also accepts a leading minus. "61a", an empty text
// and a value beyond int's range give nothing.
std::optional<int> Decimal(std::string_view s)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string AddressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toStdString();
}

} // namespace

// findChildren searches all levels below FSock, and the first connected socket matching all three
// values decides.
bool HoldsConnection(TServerForm* server, int localPort, int peerPort, const std::string& peerAddress)
{
    // The connection's socket lives below the connection component (a closed one may linger
    // until it is deleted, unconnected).
    for (const QAbstractSocket* socket : server->FSock->findChildren<QAbstractSocket*>())
        if (socket->state() == QAbstractSocket::ConnectedState && socket->localPort() == localPort &&
            socket->peerPort() == peerPort && AddressText(socket->peerAddress()) == peerAddress)
            return true;
    return false;
}

// A missing key keeps the struct's initial value, so an empty section gives a disabled responder
// on port 113.
TIdentSettings TIdentSettings::Read(const std::string& profile)
{
    const auto ini = IniCached(profile);
    TIdentSettings s;
    s.Enabled = ini->ReadBool("Ident", "Enabled", s.Enabled);
    s.WhileConn = ini->ReadBool("Ident", "WhileConn", s.WhileConn);
    s.User = ini->ReadString("Ident", "User", s.User);
    s.System = ini->ReadString("Ident", "System", s.System);
    s.ShowReq = ini->ReadBool("Ident", "ShowReq", s.ShowReq);
    s.Port = ini->ReadInteger("Ident", "Port", s.Port);
    return s;
}

std::optional<std::pair<int, int>> ParseIdentQuery(std::string_view text)
{
    // Only the first comma splits, so a second comma makes the remote part fail to parse. Any int
    // passes here; only a matching socket yields an answer.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto first = Decimal(Trimmed(text.substr(0, comma)));
    const auto second = Decimal(Trimmed(text.substr(comma + 1)));
    if (!first || !second)
        return std::nullopt;
    return std::make_pair(*first, *second);
}

// A function-local static, built at first use; the private constructor is reachable only here.
TIdentResponder& TIdentResponder::Instance()
{
    static TIdentResponder responder;
    return responder;
}

std::string TIdentResponder::CurrentProfile() const
{
    // When set, the Profile hook overrides ActiveProfile() for every caller of this method.
    return Profile ? Profile() : ActiveProfile();
}

bool TIdentResponder::Open(int port)
{
    // When already listening, port 0 or the same port leaves the listener untouched, so repeated
    // ConnectingStarted calls do not reopen it.
    if (Listening() && (port == 0 || port == FOpenPort))
        return true;
    // Closing comes first, so even a rejected port stops a running listener. For example,
    // Open(70000) while on 113 leaves none and reports "port 70000 is not a port number".
    Close();
    if (port < 0 || port > 65535) {
        FLastError = "port " + std::to_string(port) + " is not a port number";
        return false;
    }
    FServer = new QTcpServer(this);
    connect(FServer, &QTcpServer::newConnection, this, &TIdentResponder::ClientConnected);
    // The listener is deleted at once on failure, since it holds no clients yet.
    if (!FServer->listen(QHostAddress::Any, quint16(port))) {
        FLastError = FServer->errorString().toStdString();
        delete FServer;
        FServer = nullptr;
        return false;
    }
    // The port as requested, 0 for any. ListeningPort reports the port actually bound.
    FOpenPort = port;
    FLastError.clear();
    return true;
}

void TIdentResponder::Close()
{
    if (!FServer)
        return;
    FServer->close();
    // Accepted clients were reparented to this object, so deleting the listener does not end them.
    FServer->deleteLater();
    FServer = nullptr;
    FOpenPort = -1;
}

bool TIdentResponder::Listening() const
{
    return FServer && FServer->isListening();
}

int TIdentResponder::ListeningPort() const
{
    return Listening() ? FServer->serverPort() : 0;
}

void TIdentResponder::Start()
{
    // Only an enabled, always-on responder listens from program start; with WhileConn it waits for
    // ConnectingStarted.
    const TIdentSettings s = TIdentSettings::Read(CurrentProfile());
    if (s.Enabled && !s.WhileConn)
        Open(s.Port);
}

void TIdentResponder::ConnectingStarted(TServerForm* server)
{
    const TIdentSettings s = TIdentSettings::Read(server->Profile);
    if (!s.Enabled)
        return;
    // With WhileConn, every connect attempt calls Open (a no-op when already on that port).
    // Without it, an existing listener is kept whatever its port.
    if (s.WhileConn || !Listening())
        Open(s.Port);
    if (!Listening())
        SayCannotListen(server, s.Port, "connecting without ident");
}

void TIdentResponder::Switch(TServerForm* server, bool on)
{
    if (!on) {
        Close();
        return;
    }
    // Switching on ignores Enabled and WhileConn, while switching off closes whatever is
    // listening.
    const int port = TIdentSettings::Read(server->Profile).Port;
    if (!Open(port))
        SayCannotListen(server, port, "ident stays off");
}

void TIdentResponder::SayCannotListen(TServerForm* server, int port, const std::string& consequence) const
{
    // FLastError holds the reason left by the Open that just failed.
    server->Output.AddBmp(13, ColourOf(clError),
                          "Ident: cannot listen on port " + std::to_string(port) + " (" + FLastError + "); " +
                              consequence + ". Set [Ident] Port to a port this user may open.");
}

void TIdentResponder::LoggedIn(TServerForm* server)
{
    // With WhileConn, the shared listener closes once this window is logged in.
    if (TIdentSettings::Read(server->Profile).WhileConn)
        Close();
}

std::string TIdentResponder::Answer(std::string_view query, const std::string& from, TServerForm** concerns) const
{
    const auto ports = ParseIdentQuery(query);
    if (!ports || !ServerWindows)
        return {};
    // System and User come from CurrentProfile's settings, not from the matching window's profile.
    const TIdentSettings s = TIdentSettings::Read(CurrentProfile());
    for (TServerForm* server : ServerWindows()) {
        if (!HoldsConnection(server, ports->first, ports->second, from))
            continue;
        if (concerns)
            *concerns = server;
        // The ports are rewritten from the parsed numbers. The query " 6193 , 23\r\n" matches a
        // window whose socket runs from local port 6193 to port 23 at the querying address, and
        // gives "6193,23:USERID:UNIX:" plus User and a line feed under the default System.
        return std::to_string(ports->first) + "," + std::to_string(ports->second) + ":USERID:" + s.System + ":" +
               s.User + "\n";
    }
    return {};
}

void TIdentResponder::ClientConnected()
{
    while (FServer && FServer->hasPendingConnections()) {
        QTcpSocket* client = FServer->nextPendingConnection();
        // The client outlives a closed listener until it hangs up or stays quiet too long.
        client->setParent(this);
        // A MaxClients below 1 counts as 1, and the oldest clients give way until the new one
        // fits.
        while (!FClients.empty() && int(FClients.size()) >= std::max(MaxClients, 1))
            DropClient(FClients.front());
        FClients.push_back(client);
        // Parented to the client, so the timer is deleted with it; each readyRead restarts it.
        auto* idle = new QTimer(client);
        idle->setSingleShot(true);
        idle->setInterval(std::max(IdleTimeoutMs, 1));
        connect(idle, &QTimer::timeout, this, [this, client] { DropClient(client); });
        idle->start();
        // Idle timeout, hang-up and eviction can each reach DropClient. Its lookup turns any later
        // call into a no-op.
        connect(client, &QTcpSocket::disconnected, this, [this, client] { DropClient(client); });
        connect(client, &QTcpSocket::readyRead, this, [this, client, idle] {
            idle->start();
            Query(client);
        });
    }
}

void TIdentResponder::DropClient(QTcpSocket* client)
{
    const auto it = std::find(FClients.begin(), FClients.end(), client);
    if (it == FClients.end())
        return;
    FClients.erase(it);
    // Disconnecting first keeps abort() from calling back into this object. deleteLater is needed
    // because this often runs inside the client's own signal.
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

void TIdentResponder::Query(QTcpSocket* client)
{
    // Each batch of arrived bytes is parsed as one whole query; nothing is buffered across reads.
    const QByteArray data = client->readAll();
    if (data.size() > kMaxQuery) {
        DropClient(client);
        return;
    }
    const std::string from = AddressText(client->peerAddress());
    TServerForm* server = nullptr;
    const std::string reply = Answer(std::string_view(data.constData(), size_t(data.size())), from, &server);
    // Without an answer, the client stays connected: it may send another query, or the idle timer
    // drops it.
    if (reply.empty())
        return;
    client->write(reply.data(), qint64(reply.size()));
    if (server && TIdentSettings::Read(CurrentProfile()).ShowReq) {
        server->Output.AddFg(ColourOf(clOutputFg), "-");
        server->Output.AddFg(ColourOf(clStatus), "Identd request from " + from);
        // The trailing line feed is cut off for display.
        server->Output.AddFg(ColourOf(clStatus), "Identd replied: " + reply.substr(0, reply.size() - 1));
        server->Output.AddFg(ColourOf(clOutputFg), "-");
    }
}
