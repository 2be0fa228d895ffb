/*
 * Runs the windowed program as a child process under its own --home folder, and reads the status
 * items a running copy publishes over D-Bus. The child's output goes straight to the test's own
 * output. A copy still running when the object is destroyed is ended.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QString>

#include <string>

// The program with windows in a program folder of its own (offscreen unless the environment
// names another platform).
class TWindowedCopy
{
public:
    explicit TWindowedCopy(const QString& home, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : FHome(home)
    {
        // The environment is fixed here, at construction, so later changes to the test's
        // environment do not reach this copy.
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~TWindowedCopy()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        // Asks the copy to end and allows it 20 s; after that it is killed, with up to 5 s more to
        // finish.
        FProcess.terminate();
        if (!FProcess.waitForFinished(20000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Start(const QStringList& arguments = {})
    {
        // "--home" and the folder always come before the caller's arguments.
        FProcess.start(QStringLiteral(NIMBAL_BINARY), QStringList{QStringLiteral("--home"), FHome} + arguments);
        return FProcess.waitForStarted(30000);
    }
    QProcess& Process() { return FProcess; }

private:
    QString FHome;
    QProcess FProcess;
};

// A status item a running copy publishes under `service`; "?" when it cannot be read.
inline std::string StatusItem(const QDBusConnection& bus, const QString& service, const char* item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/CLIENTINFO"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.nimbal.ClientInfo") << QString::fromLatin1(item);
    // Blocks for up to 10 s. An error reply, or a reply without arguments, gives "?".
    const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return "?";
    // Properties.Get wraps the value in a variant, which is unwrapped here and turned into text.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString().toStdString();
}
