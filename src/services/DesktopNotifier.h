#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A received text as a notification shows it: formatting codes taken out, control bytes made
// spaces, decoded the way windows show it, cut to `limit` characters (an ellipsis marks the
// cut) and, when the notification service reads markup, with <, > and & escaped.
QString NotificationText(std::string_view text, int limit, bool markup);

// Desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications). One notification per key (a window, a DCC offer) until the
// user has looked at it, so a busy query pops up once and not for every line; at most
// MaxPending keys wait at a time, so a flood of senders cannot flood the desktop either.
// Without the service (or without a session bus) Fallback asks the caller to show the message
// its own way.
class TDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPending = 32;
    static constexpr int SummaryLimit = 64;
    static constexpr int BodyLimit = 240;
    static constexpr const char* Service = "org.freedesktop.Notifications";
    static constexpr const char* Path = "/org/freedesktop/Notifications";

    // On the session bus, connected to at the first notification: a session that shows none
    // never talks to the notification service.
    explicit TDesktopNotifier(QObject* parent = nullptr);
    TDesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TDesktopNotifier() override;

    // Shows a notification about `key` unless one about it still waits to be looked at (or
    // MaxPending keys wait); false when nothing new is shown. The texts are received bytes.
    bool Notify(const QString& key, std::string_view summary, std::string_view body, const char* category = "im.received");
    // The user has looked at what `key` is about: its notification closes, and the next
    // message about it shows again.
    void Seen(const QString& key);
    bool Waiting(const QString& key) const { return FWaiting.count(key) != 0; }
    int WaitingCount() const { return int(FWaiting.size()); }

Q_SIGNALS:
    // The user clicked the notification about `key`.
    void Activated(const QString& key);
    // No notification service answered: show summary and body (plain text) another way.
    void Fallback(const QString& key, const QString& summary, const QString& body);

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    struct TWaiting
    {
        uint Id = 0;          // the service's id once it answered
        bool Shown = false;   // sent (or handed to Fallback)
        std::string Summary, Body;
        const char* Category = "";
        uint64_t Serial = 0;  // tells a reply for an older notification of the same key
    };
    void AskCapabilities();
    void CapabilitiesAnswered(bool running, const QStringList& caps);
    void Send(const QString& key);
    void ServiceMissing(const QString& key);
    QString KeyOf(uint id) const;

    void Listen(const QDBusConnection& bus);
    QDBusConnection& Bus();
    std::optional<QDBusConnection> FBus;
    std::map<QString, TWaiting> FWaiting;
    // What the service can do, asked once before the first notification (again after it went away).
    enum { csUnknown, csAsking, csKnown } FCaps = csUnknown;
    bool FMarkup = false;
    bool FActions = false;
    uint64_t FSerial = 0;
};
