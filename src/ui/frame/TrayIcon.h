#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

// The icon in the notification area: a hint, a menu, click reports and blinking. The desktop
// puts the icon back by itself when its panel restarts.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Showing the icon; false (nothing shown) when the desktop has no notification area.
    bool SetActive(bool active);
    bool Active() const { return FActive; }

    void SetHint(const QString& hint);
    // The tip as shown: the hint cut to 63 characters, the application's name without one.
    QString Tip() const;

    void SetIcon(const QIcon& icon);
    const QIcon& Icon() const { return FIcon; }

    // Alternates the icon with a blank one every FlashTime milliseconds.
    void SetFlashing(bool flashing);
    bool Flashing() const { return FFlashTimer.isActive(); }
    void SetFlashTime(int ms);
    // What the notification area shows now (blank while blinking off).
    bool ShowsBlank() const { return FShowsBlank; }

    void SetPopupMenu(QMenu* menu);
    // A balloon message at the icon (where the desktop has no notification service); nothing
    // while the icon is not shown.
    void ShowMessage(const QString& title, const QString& text);

Q_SIGNALS:
    void Click();
    void DblClick();
    void RightClick();
    void MessageClicked();

private:
    void Update();
    void FlashTick();

    QSystemTrayIcon* FTray = nullptr;
    QIcon FIcon;
    QString FHint;
    bool FActive = false;
    bool FShowsBlank = false;
    QTimer FFlashTimer;
    QMenu* FMenu = nullptr;
};
