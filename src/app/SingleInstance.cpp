/*
 * Finds another running copy on the session bus and asks it to open a launch through its Open
 * method. AbsoluteLaunch first makes the argument independent of this start's working folder. A
 * copy counts as having taken the launch only when it replies true.
 */
#include "app/SingleInstance.h"

#include "services/StatusBus.h"
#include "settings/DataFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace {

bool IsLink(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    return s.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("ircs://"), Qt::CaseInsensitive);
}

} // namespace

std::string AbsoluteLaunch(const std::string& launch)
{
    if (launch.empty() || IsLink(launch))
        return launch;
    QString path = QString::fromStdString(launch);
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    return QFileInfo(path).absoluteFilePath().toStdString();
}

bool HandToRunningCopy(const std::string& launch)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString base = TStatusBus::BaseServiceName();
    // Every copy that has the base name or one of its ".pid" names is tried in turn, until one
    // answers true.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // The copy that took the plain name, and any that started while it ran (".pid<n>").
        if (name != base && !name.startsWith(base + QStringLiteral(".pid")))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromLatin1(TStatusBus::Path),
                                                          QString::fromLatin1(TStatusBus::Interface), QStringLiteral("Open"));
        // The arguments are this copy's program folder, then the launch.
        call << QString::fromStdString(AppPath()) << QString::fromStdString(launch);
        // Waits up to 15 seconds for each copy; an error reply or a timeout moves on to the next
        // name.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 15000);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
            return true;
    }
    return false;
}
