#pragma once

#include <QDateTime>

#include <functional>
#include <string>

class QSslCertificate;

// What the server window is told about the server's certificate.
struct TPeerCertificate
{
    std::string Subject;    // "/O=../CN=.." (split at "/" to find a field; order as the TLS library lists them)
    std::string CommonName; // the subject's CN, empty when it has none
    QDateTime NotBefore;    // UTC; invalid when the certificate does not say
    QDateTime NotAfter;

    static TPeerCertificate From(const QSslCertificate& certificate);
};

// The TLS layer a connection can be given (`Intercept`). A current TLS client (1.2 or newer)
// that asks for the server's certificate, reports it, and accepts it: the report is the user's
// information, not a gate (self-signed certificates are the rule on small networks).
class TSslIntercept
{
public:
    // The handshake is starting.
    std::function<void()> OnStartHandshake;
    // The server's certificate, once per handshake, before the connection counts as made.
    std::function<void(const TPeerCertificate&)> OnVerifyPeer;
    int VerifyDepth = 3;
};
