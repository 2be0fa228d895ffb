// Desktop notifications of the main window: when to show one, and what a click on it shows.
#include "app/MainForm.h"

#include "irc/XiRC.h"
#include "services/DesktopNotifier.h"
#include "session/ServerForm.h"
#include "windows/NimbalForm.h"

namespace {

// The key is the window's address in hex, so it is unique among live windows; a caller's key is
// appended after a space, so one window can have several notifications open at once.
QString WindowKey(const TNimbalForm* window)
{
    return QStringLiteral("window:%1").arg(quintptr(window), 0, 16);
}

} // namespace

void TMainForm::SetApplicationActive(bool active)
{
    // Once the application becomes active, the active window's notifications are withdrawn,
    // because the user can now see that window.
    ApplicationActive = active;
    if (active && FActive)
        NotificationsSeen(FActive);
}

void TMainForm::SetNotifier(TDesktopNotifier* notifier)
{
    FNotifier = notifier;
    if (!notifier)
        return;
    connect(notifier, &TDesktopNotifier::Activated, this, [this](const QString& key) {
        // Keys are removed once their window is marked as seen, so a click on such a notification
        // does nothing.
        auto it = FNotified.find(key);
        if (it == FNotified.end())
            return;
        TNimbalForm* window = it->second;
        window->ShowWindow();
        ActivateWindow(window, true);
        Q_EMIT BringToFrontRequested();
    });
    connect(notifier, &TDesktopNotifier::Fallback, this,
            [this](const QString&, const QString& summary, const QString& body) { Q_EMIT TrayMessageRequested(summary, body); });
}

void TMainForm::NotifyUser(TServerForm* server, TNimbalForm* window, const std::string& key, const std::string& summary,
                           const std::string& body, const char* category)
{
    // Nothing is shown while the application is active, for a window without a tab, or when the
    // server has notifications turned off; a null server skips only that settings check.
    if (!FNotifier || ApplicationActive || !window || TabIndex(window) < 0 || (server && !server->Settings.DesktopNotifications))
        return;
    // Lines a bouncer plays back were news hours ago.
    if (server && server->FSock && server->FSock->Playback())
        return;
    const QString id = key.empty() ? WindowKey(window) : WindowKey(window) + QLatin1Char(' ') + QString::fromStdString(key);
    // Only a notification that the notifier accepted is remembered; a repeated id points to the
    // same window again.
    if (FNotifier->Notify(id, summary, body, category))
        FNotified[id] = window;
}

void TMainForm::NotificationsSeen(TNimbalForm* window)
{
    // erase returns the following entry, so the iterator is advanced only when the entry is kept.
    for (auto it = FNotified.begin(); it != FNotified.end();) {
        if (it->second != window) {
            ++it;
            continue;
        }
        if (FNotifier)
            FNotifier->Seen(it->first);
        it = FNotified.erase(it);
    }
}
