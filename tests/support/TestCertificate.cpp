/*
 * Makes test key material by running the openssl command line tool in a given folder. Run starts
 * the tool and waits for it, and turns any start failure, timeout or nonzero exit into an error
 * text carrying the merged output. Make builds a tiny CA folder per common name, creates a new EC
 * key and signing request, then self-signs it with the CA command so both validity dates can be
 * set. MakeDhParams writes a named DH group.
 */
#include "support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

bool Run(const QString& folder, const QStringList& args, std::string& error)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // Merged channels put openssl's error messages into the same output that the failure message
    // quotes.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(30000)) {
        error = "openssl could not be started (is it installed?)";
        return false;
    }
    // A crash, a timeout after 60 seconds or any nonzero exit all count as failure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "openssl " + args.join(' ').toStdString() + " failed: " + p.readAll().toStdString();
        return false;
    }
    return true;
}

QString AsnTime(const QDateTime& t)
{
    // Converts to UTC first, so the fourteen digits plus Z name the same instant whatever the
    // local zone.
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

} // namespace

bool TTestCertificate::Make(const QString& folder, const std::string& commonName, const QDateTime& notBefore,
                            const QDateTime& notAfter, TTestCertificate& out, std::string& error)
{
    // A small certificate authority setup, since only "openssl ca" takes arbitrary dates.
    const QString ca = folder + QStringLiteral("/ca-") + QString::fromStdString(commonName);
    // The folder name includes the common name, so certificates with different names in one folder
    // keep separate database and serial files.
    QDir().mkpath(ca);
    // Opening for writing creates the empty index file that serves as the CA's certificate
    // database.
    QFile(ca + QStringLiteral("/index.txt")).open(QIODevice::WriteOnly);
    {
        QFile serial(ca + QStringLiteral("/serial"));
        if (serial.open(QIODevice::WriteOnly))
            serial.write("01\n");
        QFile conf(ca + QStringLiteral("/ca.cnf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[ca]\ndefault_ca = tca\n[tca]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                       "default_md = sha256\npolicy = anyname\nunique_subject = no\ncopy_extensions = copy\n"
                       "[anyname]\norganizationName = optional\ncommonName = supplied\n");
    }
    out.KeyFile = ca + QStringLiteral("/key.pem");
    out.CertFile = ca + QStringLiteral("/cert.pem");
    const QString subject = QStringLiteral("/O=Nimbal Test/CN=") + QString::fromStdString(commonName);
    // The signing step runs only if the request step succeeded, and error keeps the message of
    // whichever step failed.
    return Run(ca,
               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), out.KeyFile, QStringLiteral("-out"), QStringLiteral("req.csr"),
                QStringLiteral("-subj"), subject},
               error) &&
           Run(ca,
               {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                QStringLiteral("-selfsign"), QStringLiteral("-keyfile"), out.KeyFile, QStringLiteral("-in"),
                QStringLiteral("req.csr"), QStringLiteral("-out"), out.CertFile, QStringLiteral("-notext"),
                QStringLiteral("-startdate"), AsnTime(notBefore), QStringLiteral("-enddate"), AsnTime(notAfter)},
               error);
}

bool TTestCertificate::MakeDhParams(const QString& file, std::string& error)
{
    return Run(QFileInfo(file).absolutePath(),
               {QStringLiteral("genpkey"), QStringLiteral("-genparam"), QStringLiteral("-algorithm"),
                QStringLiteral("DH"), QStringLiteral("-pkeyopt"), QStringLiteral("group:ffdhe2048"),
                QStringLiteral("-out"), file},
               error);
}
