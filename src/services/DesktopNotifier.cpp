/*
 * Shows desktop notifications through the session bus's notification service and keeps at most one
 * entry per key in FWaiting until Seen erases it. Notify stores the texts under a fresh serial. It
 * then either sends at once or first asks the service for its capabilities, and
 * CapabilitiesAnswered later sends each unshown entry in serial order, or hands each one to
 * Fallback when no service answered. The reply to Send stores the service's id in the entry, and
 * KeyOf uses that id to map the ActionInvoked and NotificationClosed signals back to a key. The
 * bus is connected, and its signals subscribed, on first use through Bus().
 */
#include "services/DesktopNotifier.h"

#include "output/DisplayText.h"
#include "text/TextUtils.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace {

// Milliseconds, as asyncCall takes them: every call waits up to ten seconds for a reply.
constexpr int kCallTimeout = 10000;
// The name of the installed desktop entry and icon, so the desktop shows our icon and groups
// the notifications under the program.
constexpr const char* kDesktopName = "org.nimbal.Nimbal";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hex colour codes (0x04 RRGGBB[,RRGGBB]) are not among the codes StripAttrs knows; the
// other control bytes become spaces so words stay apart.
std::string WithoutControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // 0x04 drops one or two six-digit hex groups, so "\x04FF0000,00FF00hi" gives "hi".
        if (c == 0x04) {
            for (int part = 0; part < 2; ++part) {
                size_t n = 0;
                while (n < 6 && i + 1 + n < text.size() && IsHexDigit(text[i + 1 + n]))
                    ++n;
                // Fewer than six hex digits ends the skip, and those characters stay in the text.
                if (n < 6)
                    break;
                i += 6;
                if (part == 0 && i + 1 < text.size() && text[i + 1] == ',')
                    ++i;
                else
                    break;
            }
            continue;
        }
        // Each run of control bytes or DEL becomes a single space, with none at the start. Bytes
        // from 0x80 up pass unchanged, so multibyte sequences reach DecodeDisplayText whole.
        if (c < 0x20 || c == 0x7F) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += char(c);
    }
    return out;
}

// The interface name is the same string as the service name.
QDBusMessage Call(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(TDesktopNotifier::Service),
                                          QString::fromLatin1(TDesktopNotifier::Path),
                                          QString::fromLatin1(TDesktopNotifier::Service), QString::fromLatin1(method));
}

} // namespace

QString NotificationText(std::string_view text, int limit, bool markup)
{
    // Formatting codes go first, then the remaining control bytes, and simplified() collapses
    // whitespace runs and trims both ends.
    QString shown = DecodeDisplayText(WithoutControls(StripAttrs(text))).simplified();
    // limit counts UTF-16 units, and 0 or less means no cut. With limit 64 and 70 units, cut is
    // 63, and 63 units plus the ellipsis make 64.
    if (limit > 0 && shown.size() > limit) {
        qsizetype cut = limit - 1;
        // Stepping back over a high surrogate keeps a pair whole, leaving 62 units plus the
        // ellipsis. With limit 1, only the ellipsis remains.
        if (cut > 0 && shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown.truncate(cut);
        shown += QChar(0x2026);
    }
    // Escaping happens after the cut, so an escaped text can be longer than limit.
    return markup ? shown.toHtmlEscaped() : shown;
}

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent) {}

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    Listen(bus);
}

void TDesktopNotifier::Listen(const QDBusConnection& bus)
{
    FBus = bus;
    const QString service = QString::fromLatin1(Service), path = QString::fromLatin1(Path);
    // From whichever program owns the service now.
    FBus->connect(QString(), path, service, QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    FBus->connect(QString(), path, service, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
}

// Only the first call without a bus connects to the session bus, so the signals are subscribed
// once.
QDBusConnection& TDesktopNotifier::Bus()
{
    if (!FBus)
        Listen(QDBusConnection::sessionBus());
    return *FBus;
}

// send() waits for no reply, so the close requests go out while the object is being destroyed.
// Only entries that received an id from the service are closed.
TDesktopNotifier::~TDesktopNotifier()
{
    // Clicking a notification of a program that has ended would do nothing.
    for (const auto& [key, w] : FWaiting)
        if (w.Id != 0)
            Bus().send(Call("CloseNotification") << w.Id);
}

bool TDesktopNotifier::Notify(const QString& key, std::string_view summary, std::string_view body, const char* category)
{
    if (Waiting(key) || WaitingCount() >= MaxPending)
        return false;
    TWaiting& w = FWaiting[key];
    w.Summary.assign(summary);
    w.Body.assign(body);
    // Only the pointer is kept, so the caller's category string must outlive the entry.
    w.Category = category;
    w.Serial = ++FSerial;
    // While the question is pending (csAsking), the entry just waits, and CapabilitiesAnswered
    // sends it.
    if (FCaps == csKnown)
        Send(key);
    else if (FCaps == csUnknown)
        AskCapabilities();
    return true;
}

void TDesktopNotifier::Seen(const QString& key)
{
    auto it = FWaiting.find(key);
    if (it == FWaiting.end())
        return;
    // The entry is erased even while Send's reply is pending. That reply then finds no current
    // entry and closes the notification it created.
    if (it->second.Id != 0)
        Bus().asyncCall(Call("CloseNotification") << it->second.Id, kCallTimeout);
    FWaiting.erase(it);
}

void TDesktopNotifier::AskCapabilities()
{
    // Set first, so Notify calls made during the question do not ask again.
    FCaps = csAsking;
    // Even without a connection, the answer is deferred to the event loop, so Fallback fires only
    // after Notify has returned true.
    if (!Bus().isConnected()) {
        // No bus at all: a call would never answer.
        QTimer::singleShot(0, this, [this] { CapabilitiesAnswered(false, {}); });
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(Call("GetCapabilities"), kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // An error reply counts as no service: caps are empty and each unshown entry falls back.
        CapabilitiesAnswered(!reply.isError(), reply.isError() ? QStringList() : reply.value());
    });
}

void TDesktopNotifier::CapabilitiesAnswered(bool running, const QStringList& caps)
{
    // A service without "body-markup" gets plain bodies, and one without "actions" gets no click
    // action.
    FMarkup = caps.contains(QStringLiteral("body-markup"));
    FActions = caps.contains(QStringLiteral("actions"));
    // Without the service it is asked again before the next notification: it may start later.
    FCaps = running ? csKnown : csUnknown;
    // In the order they came.
    std::map<uint64_t, QString> unsent;
    // FWaiting is ordered by key, so the unshown keys are re-sorted by serial.
    for (const auto& [key, w] : FWaiting)
        if (!w.Shown)
            unsent.emplace(w.Serial, key);
    for (const auto& [serial, key] : unsent)
        running ? Send(key) : ServiceMissing(key);
}

void TDesktopNotifier::Send(const QString& key)
{
    // A lost connection also resets FCaps, so the next Notify asks again.
    if (!Bus().isConnected()) {
        FCaps = csUnknown;
        ServiceMissing(key);
        return;
    }
    TWaiting& w = FWaiting[key];
    // Set before the reply, so CapabilitiesAnswered never sends this entry a second time.
    w.Shown = true;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopName));
    hints.insert(QStringLiteral("category"), QString::fromLatin1(w.Category));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    QStringList actions;
    // "default" is the action a click on the notification itself invokes. OnActionInvoked reports
    // only that one.
    if (FActions)
        actions << QStringLiteral("default") << QStringLiteral("Open");
    QDBusMessage message = Call("Notify");
    // Arguments in the order Notify takes them: app name, id 0 for a new notification, icon,
    // summary, body, actions, hints, and -1 for the server's own expiry time.
    message << QCoreApplication::applicationName() << uint(0) << QString::fromLatin1(kDesktopName)
            << NotificationText(w.Summary, SummaryLimit, false) << NotificationText(w.Body, BodyLimit, FMarkup) << actions
            << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(message, kCallTimeout), this);
    const uint64_t serial = w.Serial;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, serial](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        auto it = FWaiting.find(key);
        // The serial tells apart a newer entry of the same key. Example: serial 5 is sent, then
        // the key is Seen and notified again as serial 6. The reply for 5 is then not current, and
        // its notification is closed.
        const bool current = it != FWaiting.end() && it->second.Serial == serial;
        if (reply.isError()) {
            // A failing call means the service has gone, so the next Notify asks for capabilities
            // again.
            FCaps = csUnknown;
            if (current)
                ServiceMissing(key);
            return;
        }
        if (current)
            it->second.Id = reply.value();
        else // looked at before the service answered
            Bus().asyncCall(Call("CloseNotification") << reply.value(), kCallTimeout);
    });
}

void TDesktopNotifier::ServiceMissing(const QString& key)
{
    // Shown keeps the entry from being resent. It stays in FWaiting, so the key blocks new
    // notifications until Seen, and Fallback gets unescaped text.
    TWaiting& w = FWaiting[key];
    w.Shown = true;
    Q_EMIT Fallback(key, NotificationText(w.Summary, SummaryLimit, false), NotificationText(w.Body, BodyLimit, false));
}

QString TDesktopNotifier::KeyOf(uint id) const
{
    // A linear scan in which id 0 never matches, since entries that are unanswered or closed hold
    // 0. An empty key means no entry.
    for (const auto& [key, w] : FWaiting)
        if (id != 0 && w.Id == id)
            return key;
    return {};
}

void TDesktopNotifier::OnActionInvoked(uint id, const QString& action)
{
    const QString key = KeyOf(id);
    // Signals arrive for every program's notifications, and only ids held in FWaiting resolve to a
    // key.
    if (!key.isEmpty() && action == QLatin1String("default"))
        Q_EMIT Activated(key);
}

void TDesktopNotifier::OnNotificationClosed(uint id, uint)
{
    // Still waiting to be looked at, but nothing is left on the desktop to close.
    const QString key = KeyOf(id);
    // Id 0 keeps Seen and the destructor from closing a notification that is already gone. The
    // close reason is not used.
    if (!key.isEmpty())
        FWaiting[key].Id = 0;
}
