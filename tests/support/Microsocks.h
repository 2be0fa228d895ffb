#pragma once

#include <QProcess>

#include <string>

// The real microsocks SOCKS 5 proxy on 127.0.0.1 and a free port, optionally asking for a user
// name and password. Start() waits until the proxy answers a SOCKS 5 greeting.
class TMicrosocks
{
public:
    TMicrosocks(std::string user = {}, std::string password = {});
    ~TMicrosocks();
    TMicrosocks(const TMicrosocks&) = delete;
    TMicrosocks& operator=(const TMicrosocks&) = delete;

    bool Start();
    void Stop();

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FPort; }
    const std::string& Error() const { return FError; }

private:
    bool Greets() const;

    std::string FUser;
    std::string FPassword;
    QProcess FProcess;
    quint16 FPort = 0;
    std::string FError;
};
