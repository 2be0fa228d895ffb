#pragma once

#include "settings/Settings.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTcpServer;
class QTcpSocket;
class TServerForm;

// The "Ident" section of a profile; the initial values are what a new profile answers with.
struct TIdentSettings
{
    bool Enabled = false;
    bool WhileConn = false; // listen only while a connection is being set up
    std::string User = DefaultUserName();
    std::string System = "UNIX";
    bool ShowReq = false;
    // Port 113 needs privileges on most systems; a user who forwards 113 elsewhere sets this.
    int Port = 113;

    static TIdentSettings Read(const std::string& profile);
};

// The two ports of an ident query ("<local port> , <remote port>"); nothing when the text is not
// of that form.
std::optional<std::pair<int, int>> ParseIdentQuery(std::string_view text);

// Whether the server window's connection runs from the local port to the peer's address and port
// (through SOCKS: the proxy's).
bool HoldsConnection(TServerForm* server, int localPort, int peerPort, const std::string& peerAddress);

// The one ident responder of the program: a listening TCP socket that answers each query for a
// connection one of the server windows holds, and stays silent for every other query.
class TIdentResponder : public QObject
{
    Q_OBJECT
public:
    static TIdentResponder& Instance();

    // Starts listening on the port (0: any free port); false with LastError() when it cannot.
    bool Open(int port);
    void Close();
    bool Listening() const;
    int ListeningPort() const;
    const std::string& LastError() const { return FLastError; }

    // The server windows whose connections are asked about, in window order.
    std::function<std::vector<TServerForm*>()> ServerWindows;
    // The profile whose "Ident" settings apply (default: the active profile).
    std::function<std::string()> Profile;

    // The listening policy: at start, when a server window starts connecting and when it is
    // logged in. A server window that connects while the responder is wanted but cannot listen
    // gets a line saying why.
    void Start();
    void ConnectingStarted(TServerForm* server);
    void LoggedIn(TServerForm* server);
    // SET IDENTD: on listens on the port of the server window's profile (a port that cannot be
    // opened is said in that window), off stops listening.
    void Switch(TServerForm* server, bool on);

    // A client that sends nothing for this long is let go (RFC 1413 allows it), and at most
    // MaxClients are served at once: the oldest gives way to a new one.
    int IdleTimeoutMs = 60000;
    int MaxClients = 32;
    // Clients connected now.
    size_t ClientCount() const { return FClients.size(); }

    // The reply to one query from the given address (with its line feed), and the server window
    // it concerns; empty when there is nothing to answer.
    std::string Answer(std::string_view query, const std::string& from, TServerForm** concerns = nullptr) const;

private:
    TIdentResponder() = default;
    void ClientConnected();
    void Query(QTcpSocket* client);
    void DropClient(QTcpSocket* client);
    std::string CurrentProfile() const;
    void SayCannotListen(TServerForm* server, int port, const std::string& consequence) const;

    QTcpServer* FServer = nullptr;
    int FOpenPort = -1;
    std::string FLastError;
    std::vector<QTcpSocket*> FClients; // oldest first
};
