/*
 * Plays the desktop notification service over D-Bus for tests. Register() exports this object's
 * slots at the fixed path and then takes the well-known name, and the destructor undoes both only
 * after both succeeded. Calls to Notify are kept in Received with ids counting up from 1.
 * CloseNotification and Click send the service's signals, so a program under test sees them as
 * coming from a desktop.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

TFakeNotificationServer::TFakeNotificationServer(const QDBusConnection& bus, QStringList capabilities)
    : FBus(bus), FCapabilities(std::move(capabilities))
{
}

TFakeNotificationServer::~TFakeNotificationServer()
{
    // Without a successful Register() neither the path nor the name belongs to this object, so a
    // server whose name was taken by another process leaves that process's registration alone.
    if (!FRegistered)
        return;
    FBus.unregisterObject(kPath);
    FBus.unregisterService(kService);
}

bool TFakeNotificationServer::Register()
{
    if (!FBus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) {
        Error = QStringLiteral("cannot register the object: ") + FBus.lastError().message();
        return false;
    }
    if (!FBus.registerService(kService)) {
        Error = QStringLiteral("cannot take the name: ") + FBus.lastError().message();
        // The object is already exported at this point, and removing it keeps a failed Register()
        // from leaving a half-registered server behind.
        FBus.unregisterObject(kPath);
        return false;
    }
    FRegistered = true;
    return true;
}

void TFakeNotificationServer::Click(uint id)
{
    FBus.send(QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked")) << id << QStringLiteral("default"));
}

QStringList TFakeNotificationServer::GetCapabilities()
{
    return FCapabilities;
}

uint TFakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                                     const QString& body, const QStringList& actions, const QVariantMap& hints,
                                     int timeout)
{
    // Ids are handed out in call order and never reused, even when replacesId names an earlier
    // notification: the first call gets 1, the next 2, whatever replacesId says.
    TNotification n{FNextId++, appName, icon, summary, body, replacesId, actions, hints, timeout};
    Received.push_back(n);
    return n.Id;
}

void TFakeNotificationServer::CloseNotification(uint id)
{
    Closed.push_back(id);
    FBus.send(QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed")) << id << uint(3));
}

QString TFakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
