/*
 * Places windows on screen from saved placements and keeps tool windows' placements across runs.
 * PlaceOnScreen enforces a minimum size, picks the screen under the window's centre and keeps the
 * rectangle inside that screen's available area. KeepToolPlacement attaches a TToolPlacement to a
 * window as its child. Its event filter restores the saved placement at the first show and saves
 * it at each hide after that.
 */
#include "ui/platform/ScreenPlacement.h"

#include "settings/DataFolders.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

void PlaceOnScreen(QWidget* window, TWindowPlacement placement, int minW, int minH)
{
    placement.W = qMax(placement.W, minW);
    placement.H = qMax(placement.H, minH);
    const QRect primary = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1280, 800);
    // The screen is chosen by the centre after the minimum size is applied: X 100 with W 800 gives
    // a centre x of 500. A centre on no screen falls back to the primary one.
    const QPoint centre(placement.X + placement.W / 2, placement.Y + placement.H / 2);
    const QScreen* on = QGuiApplication::screenAt(centre);
    const QRect area = on ? on->availableGeometry() : primary;
    KeepInside(placement, area.x(), area.y(), area.width(), area.height());
    window->setGeometry(placement.X, placement.Y, placement.W, placement.H);
    if (placement.State == TWindowPlacement::wsMaximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

namespace {

class TToolPlacement : public QObject
{
public:
    TToolPlacement(QWidget* window, TWindowPlacement::TKind kind) : QObject(window), FWindow(window), FKind(kind)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FWindow)
            return false;
        // Only the first show restores, so later shows keep the window wherever the user moved it.
        if (event->type() == QEvent::Show && !FRestored) {
            FRestored = true;
            Restore();
        } else if (event->type() == QEvent::Hide && FRestored) {
            Save();
        }
        // Returns false so the window still handles every event itself.
        return false;
    }

private:
    TWindowPlacement Current() const
    {
        TWindowPlacement placement;
        placement.Kind = FKind;
        placement.Caption = FWindow->windowTitle().toStdString();
        const QRect g = FWindow->geometry();
        placement.X = g.x();
        placement.Y = g.y();
        placement.W = g.width();
        placement.H = g.height();
        placement.State = FWindow->isMaximized()   ? TWindowPlacement::wsMaximized
                          : FWindow->isMinimized() ? TWindowPlacement::wsMinimized
                                                   : TWindowPlacement::wsNormal;
        return placement;
    }

    void Restore()
    {
        TWindowPlacement placement = Current();
        RestoreWindowPlacement(placement, ActiveProfile());
        // A tool window never opens minimised.
        if (placement.State == TWindowPlacement::wsMinimized)
            placement.State = TWindowPlacement::wsNormal;
        PlaceOnScreen(FWindow, placement, 160, 120);
    }

    void Save()
    {
        const TWindowPlacement placement = Current();
        // Minimised, the window's rectangle says nothing: the last one stays.
        if (placement.State != TWindowPlacement::wsMinimized)
            SaveWindowPlacement(placement, ActiveProfile());
    }

    QWidget* FWindow;
    TWindowPlacement::TKind FKind;
    bool FRestored = false;
};

} // namespace

void KeepToolPlacement(QWidget* window, TWindowPlacement::TKind kind)
{
    // The filter is the window's child, so it is deleted together with the window.
    new TToolPlacement(window, kind);
}
