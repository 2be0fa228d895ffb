#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A desktop's notification service for tests: registered as org.freedesktop.Notifications on
// the given bus, it records what programs ask of it and can play the user's click.
class TFakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNotification
    {
        uint Id = 0;
        QString AppName, Icon, Summary, Body;
        uint ReplacesId = 0;
        QStringList Actions;
        QVariantMap Hints;
        int Timeout = 0;
    };

    TFakeNotificationServer(const QDBusConnection& bus, QStringList capabilities);
    ~TFakeNotificationServer() override;
    // False (with the bus's reason in Error) when the name or object could not be taken.
    bool Register();
    QString Error;

    std::vector<TNotification> Received;
    std::vector<uint> Closed;
    // The user clicks the notification (its "default" action).
    void Click(uint id);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QDBusConnection FBus;
    QStringList FCapabilities;
    uint FNextId = 1;
    bool FRegistered = false;
};
