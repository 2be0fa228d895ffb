#pragma once

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

class QSslCertificate;

// What the server window is told about the server's certificate.
struct TPeerCertificate
{
    std::string Subject;    // "/O=../CN=.." (split at "/" to find a field; order as the TLS library lists them)
    std::string CommonName; // the subject's CN, empty when it has none
    QDateTime NotBefore;    // UTC; invalid when the certificate does not say
    QDateTime NotAfter;
    std::string Fingerprint; // SHA-256 of the certificate, "AB:CD:..."

    static TPeerCertificate From(const QSslCertificate& certificate);
};

// The TLS layer a connection can be given (`Intercept`). A current TLS client (1.2 or newer)
// that asks for the server's certificate, verifies it against the system's authorities and the
// host name, and reports it. A certificate that fails verification is used only when
// OnUntrusted says so (the user trusted it, or the profile accepts any).
class TSslIntercept
{
public:
    // Verification failed for the reasons given. True goes on with this certificate; unset or
    // false refuses the connection. May ask the user (the handshake waits meanwhile).
    std::function<bool(const TPeerCertificate&, const std::vector<std::string>& errors)> OnUntrusted;
    // A PEM file holding the client certificate and its private key, shown to servers that ask
    // (empty: none).
    std::string ClientCertificateFile;
    // The handshake is starting.
    std::function<void()> OnStartHandshake;
    // The server's certificate, once per handshake, before the connection counts as made.
    std::function<void(const TPeerCertificate&)> OnVerifyPeer;
    int VerifyDepth = 3;
};
