#pragma once

#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <string>
#include <vector>

// A scripted SOCKS 4/4A proxy on 127.0.0.1 and a free port: records each request, answers with
// the reply code it is told, and on a grant relays the connection to the requested destination
// (the 4A host name is resolved here). Microsocks speaks only SOCKS 5; this covers 4 and 4A.
class TSocks4Peer : public QObject
{
    Q_OBJECT

public:
    TSocks4Peer();
    ~TSocks4Peer() override;

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FServer.serverPort(); }

    // 90 grants; 91, 92, 93 refuse.
    uint8_t ReplyCode = 90;

    struct TRequest
    {
        int Version = 0;
        int Command = 0;
        uint16_t Port = 0;
        uint32_t IPv4 = 0;
        std::string UserID;
        std::string HostName; // 4A only
    };
    std::vector<TRequest> Requests;

private:
    void Accept();

    QTcpServer FServer;
};
