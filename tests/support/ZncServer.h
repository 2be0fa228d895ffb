#pragma once

#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

struct TZncOptions
{
    std::string User = "alice";
    std::string Network = "test";
    std::string Password = "secret";
    std::string Nick = "alice";
    std::vector<std::string> Channels; // joined on the network and kept
    int BufferSize = 100;
};

// The real ZNC bouncer on 127.0.0.1 in front of an IRC server, with its own data folder in a
// temporary folder and a free port. One user with one network; clients log in with
// "PASS user/network:password". ZNC will not start promptly as root, so there it runs as
// "nobody". Start() waits until it listens; the destructor stops it.
class TZncServer
{
public:
    TZncServer(std::string ircHost, quint16 ircPort, TZncOptions options = {});
    ~TZncServer();
    TZncServer(const TZncServer&) = delete;
    TZncServer& operator=(const TZncServer&) = delete;

    bool Start();
    void Stop();

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FPort; }
    const TZncOptions& Options() const { return FOptions; }
    // What a client sends as server password.
    std::string Login() const { return FOptions.User + "/" + FOptions.Network + ":" + FOptions.Password; }
    const std::string& Error() const { return FError; }
    std::string Log();

private:
    bool WriteConfig();
    bool TryStart();

    std::string FIrcHost;
    quint16 FIrcPort;
    TZncOptions FOptions;
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    std::string FError;
    std::string FLog;
};
