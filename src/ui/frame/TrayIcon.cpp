/*
 * Wraps a system tray icon that is created on the first activation and afterwards only hidden and
 * shown again. Every change to the icon, hint or blink phase goes through Update, which reaches
 * the tray only while it is active. A timer blinks by toggling between the real icon and a
 * transparent one; stopping it restores the real icon.
 */
#include "ui/frame/TrayIcon.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

QIcon BlankIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    return QIcon(pm);
}

} // namespace

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent), FIcon(QApplication::windowIcon())
{
    // Each phase lasts half a second until SetFlashTime changes it, so one on-off cycle takes a
    // second by default.
    FFlashTimer.setInterval(500);
    connect(&FFlashTimer, &QTimer::timeout, this, &TTrayIcon::FlashTick);
}

TTrayIcon::~TTrayIcon()
{
    delete FTray;
}

bool TTrayIcon::SetActive(bool active)
{
    // Asking for the current state succeeds at once without touching the tray.
    if (active == FActive)
        return true;
    if (active) {
        if (!Platform().HasNotificationArea())
            return false;
        if (!FTray) {
            FTray = new QSystemTrayIcon(this);
            connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    Q_EMIT Click();
                    break;
                case QSystemTrayIcon::DoubleClick:
                    Q_EMIT DblClick();
                    break;
                case QSystemTrayIcon::Context:
                    Q_EMIT RightClick();
                    break;
                default:
                    break;
                }
            });
            connect(FTray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::MessageClicked);
            // A menu given earlier through SetPopupMenu is attached now, because the tray did not
            // exist then.
            FTray->setContextMenu(FMenu);
        }
        FActive = true;
        Update();
        FTray->show();
    } else {
        FActive = false;
        // Stopping the blink also resets the phase, so the next activation starts with the real
        // icon.
        SetFlashing(false);
        if (FTray)
            FTray->hide();
    }
    return true;
}

void TTrayIcon::SetHint(const QString& hint)
{
    FHint = hint;
    Update();
}

QString TTrayIcon::Tip() const
{
    // Example: a 100-character hint shows its first 63 characters; an empty hint shows the display
    // name instead.
    return FHint.isEmpty() ? QApplication::applicationDisplayName() : FHint.left(63);
}

void TTrayIcon::SetIcon(const QIcon& icon)
{
    FIcon = icon;
    Update();
}

void TTrayIcon::SetFlashing(bool flashing)
{
    if (flashing == Flashing())
        return;
    if (flashing) {
        FFlashTimer.start();
    } else {
        FFlashTimer.stop();
        FShowsBlank = false;
        Update();
    }
}

void TTrayIcon::SetFlashTime(int ms)
{
    FFlashTimer.setInterval(ms);
}

void TTrayIcon::SetPopupMenu(QMenu* menu)
{
    FMenu = menu;
    if (FTray)
        FTray->setContextMenu(menu);
}

void TTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (FActive && FTray)
        FTray->showMessage(title, text, FIcon);
}

void TTrayIcon::FlashTick()
{
    FShowsBlank = !FShowsBlank;
    Update();
}

void TTrayIcon::Update()
{
    if (!FActive || !FTray)
        return;
    // One transparent 32 by 32 picture is built on first use and shared by every instance.
    static const QIcon blank = BlankIcon();
    FTray->setIcon(FShowsBlank ? blank : FIcon);
    FTray->setToolTip(Tip());
}
