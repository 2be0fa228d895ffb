/*
 * Turns a Qt certificate into the plain values the server window is shown: subject fields in the
 * library's order, the first common name, UTC validity dates and an upper-case, colon-separated
 * SHA-256 fingerprint.
 */
#include "irc/SslIntercept.h"

#include <QCryptographicHash>
#include <QSslCertificate>

TPeerCertificate TPeerCertificate::From(const QSslCertificate& certificate)
{
    TPeerCertificate info;
    for (const QByteArray& attribute : certificate.subjectInfoAttributes()) {
        // An attribute with several values gives one piece per value, so two OU values become
        // "/OU=a/OU=b".
        for (const QString& value : certificate.subjectInfo(attribute)) {
            info.Subject += '/';
            info.Subject += attribute.toStdString();
            info.Subject += '=';
            info.Subject += value.toStdString();
        }
    }
    const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
    if (!names.isEmpty())
        info.CommonName = names.first().toStdString();
    info.NotBefore = certificate.effectiveDate().toUTC();
    info.NotAfter = certificate.expiryDate().toUTC();
    info.Fingerprint = certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
    return info;
}
