#pragma once

#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <string>

// The real InspIRCd on 127.0.0.1 with the modules that offer today's capabilities (CAP 302,
// server-time, echo-message, away-notify, account-notify, extended-join, chghost, cap-notify,
// multi-prefix, userhost-in-names) and MONITOR, in a temporary folder on a free port. Start()
// waits until the server says it runs; the destructor stops it.
class TInspircdServer
{
public:
    TInspircdServer();
    ~TInspircdServer();
    TInspircdServer(const TInspircdServer&) = delete;
    TInspircdServer& operator=(const TInspircdServer&) = delete;

    // extraConfig is appended to the configuration as it is.
    bool Start(const std::string& extraConfig = "");
    void Stop();
    bool Running() const { return FProcess.state() == QProcess::Running; }

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FPort; }
    std::string Name() const { return "irc.insp.test"; }
    const std::string& Error() const { return FError; }
    std::string Log() const { return FLog; }

private:
    bool TryStart(const std::string& extraConfig);

    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    std::string FError;
    std::string FLog;
};
