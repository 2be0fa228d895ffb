#pragma once

#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

struct TNgircdOptions
{
    std::string ServerName = "irc.nimbal.test";
    bool Tls = false;                 // also listen with TLS (TlsPort())
    std::string CertCommonName;       // empty: the server name
    bool ExpiredCertificate = false;  // validity ended yesterday
    std::string Password;             // server password clients must send
    std::string MotdPhrase = "Welcome to the Nimbal test server"; // empty: no MOTD
    std::vector<std::pair<std::string, std::string>> Operators; // OPER name and password
    std::string ExtraConfig;          // appended to the configuration as it is
};

// The real ngircd on 127.0.0.1, with its own configuration, certificate and free ports in a
// temporary folder. Start() waits until the server says it is ready; the destructor stops it.
// Works as root (the server then drops to "nobody" after reading its files) and in parallel
// with other instances.
class TNgircdServer
{
public:
    explicit TNgircdServer(TNgircdOptions options = {});
    ~TNgircdServer();
    TNgircdServer(const TNgircdServer&) = delete;
    TNgircdServer& operator=(const TNgircdServer&) = delete;

    bool Start();
    void Stop();
    // Stops the server and starts it again on the same ports (clients see their connection end).
    bool Restart();
    bool Running() const { return FProcess.state() == QProcess::Running; }

    std::string Host() const { return "127.0.0.1"; }
    quint16 Port() const { return FPort; }
    quint16 TlsPort() const { return FTlsPort; }
    const std::string& Name() const { return FOptions.ServerName; }
    const std::string& Error() const { return FError; }
    std::string Log() const { return FLog; }
    QString CertificateFile() const { return FCertFile; }

private:
    bool WriteConfig();
    bool TryStart();

    TNgircdOptions FOptions;
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    quint16 FTlsPort = 0;
    bool FKeepPorts = false;
    QString FCertFile;
    QString FKeyFile;
    QString FDhFile;
    std::string FError;
    std::string FLog;
};

