/*
 * Acts as a SOCKS 4/4A proxy for tests. Each accepted client gets its own session state, shared by
 * the lambdas that read the request, answer it and then copy bytes both ways between the client
 * and an upstream socket. A session passes three phases: reading the request, waiting for the
 * upstream connect, then relaying. Throughout, readyRead buffers client bytes in In, so nothing
 * sent between phases is lost.
 */
#include "support/Socks4Peer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

TSocks4Peer::TSocks4Peer()
{
    connect(&FServer, &QTcpServer::newConnection, this, &TSocks4Peer::Accept);
    // Port 0 lets the system pick a free port, which Port() reports.
    FServer.listen(QHostAddress::LocalHost, 0);
}

TSocks4Peer::~TSocks4Peer()
{
    FServer.close();
}

void TSocks4Peer::Accept()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket* client = FServer.nextPendingConnection()) {
        struct TSession
        {
            QByteArray In;
            QTcpSocket* Upstream = nullptr;
            bool Relaying = false;
        };
        // Shared ownership keeps the session alive as long as any connected lambda holds it.
        auto session = std::make_shared<TSession>();
        connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QIODevice::readyRead, this, [this, client, session] {
            session->In += client->readAll();
            if (session->Relaying) {
                session->Upstream->write(session->In);
                session->In.clear();
                return;
            }
            if (session->Upstream)
                return; // waiting for the destination; keep what the client sends
            // VN CD DSTPORT DSTIP USERID NUL [HOST NUL]
            const QByteArray& in = session->In;
            // Nine bytes is the shortest request: eight fixed bytes plus the NUL of an empty user
            // ID. Shorter input waits for more data.
            if (in.size() < 9)
                return;
            const int userEnd = in.indexOf('\0', 8);
            if (userEnd < 0)
                return;
            TRequest r;
            r.Version = uint8_t(in[0]);
            r.Command = uint8_t(in[1]);
            // Port and address are big-endian: bytes 1A 0B give port 6667.
            r.Port = uint16_t((uint8_t(in[2]) << 8) | uint8_t(in[3]));
            r.IPv4 = (uint32_t(uint8_t(in[4])) << 24) | (uint32_t(uint8_t(in[5])) << 16) |
                     (uint32_t(uint8_t(in[6])) << 8) | uint32_t(uint8_t(in[7]));
            r.UserID = in.mid(8, userEnd - 8).toStdString();
            int end = userEnd + 1;
            const bool byName = r.IPv4 > 0 && r.IPv4 < 256;
            if (byName) {
                const int hostEnd = in.indexOf('\0', end);
                if (hostEnd < 0)
                    return;
                r.HostName = in.mid(end, hostEnd - end).toStdString();
                end = hostEnd + 1;
            }
            Requests.push_back(r);
            // Only the parsed request is removed. Bytes the client sent after it stay in In and
            // are forwarded once the upstream connects.
            session->In.remove(0, end);
            const char refuse[8] = {0, char(ReplyCode), 0, 0, 0, 0, 0, 0};
            // Any code but 90 is sent as the reply, and the client is dropped without an upstream
            // attempt.
            if (ReplyCode != 90) {
                client->write(refuse, 8);
                client->disconnectFromHost();
                return;
            }
            // Parenting the upstream on the client deletes it together with the client.
            auto* upstream = new QTcpSocket(client);
            session->Upstream = upstream;
            connect(upstream, &QAbstractSocket::connected, client, [client, session] {
                const char granted[8] = {0, 90, 0, 0, 0, 0, 0, 0};
                client->write(granted, 8);
                session->Relaying = true;
                if (!session->In.isEmpty()) {
                    session->Upstream->write(session->In);
                    session->In.clear();
                }
            });
            // Upstream data goes straight to the client. Using client as context object
            // disconnects these handlers when the client is destroyed.
            connect(upstream, &QIODevice::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QAbstractSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            // A failure before the grant is answered with 91, so the client sees a refusal. After
            // relaying has begun, the client is only disconnected.
            connect(upstream, &QAbstractSocket::errorOccurred, client, [client, session] {
                if (!session->Relaying) {
                    const char failed[8] = {0, 91, 0, 0, 0, 0, 0, 0};
                    client->write(failed, 8);
                }
                client->disconnectFromHost();
            });
            connect(client, &QAbstractSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
            if (byName)
                upstream->connectToHost(QString::fromStdString(r.HostName), r.Port);
            else
                upstream->connectToHost(QHostAddress(r.IPv4), r.Port);
        });
    }
}
