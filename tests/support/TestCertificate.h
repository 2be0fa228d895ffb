#pragma once

#include <QDateTime>
#include <QString>

#include <string>

// A throw-away self-signed certificate with its private key, made with the openssl tool into a
// folder the caller owns. Validity can lie in the past to play an expired certificate.
struct TTestCertificate
{
    QString CertFile;
    QString KeyFile;

    // False (with error set) when openssl is missing or fails.
    static bool Make(const QString& folder, const std::string& commonName, const QDateTime& notBefore,
                     const QDateTime& notAfter, TTestCertificate& out, std::string& error);
    // Diffie-Hellman parameters (the named 2048-bit group: instant, nothing to compute).
    static bool MakeDhParams(const QString& file, std::string& error);
};
