#pragma once

#include "app/ToolbarFile.h"
#include "ui/platform/Printing.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <string>

class QAction;
class QDockWidget;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBackgroundArea;
class TChildFrame;
class TCustomizeForm;
class TMainForm;
class TNimbalForm;
class TTrayIcon;
class TWindowTabBar;

// The program's frame window: shows a TMainForm with the child windows in an MDI area, the
// menus, the tool bar, the three dock panels (window list, notify list, channel monitor), the
// tab bar, the status bar and the tray icon, and forwards the user's clicks to the form.
class TMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainWindow(TMainForm* form, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // A widget for a form, or nullptr to leave it to the next factory. Later windows (server,
    // channel, DCC chat) register theirs; without one a form shows just its output.
    using TViewFactory = std::function<QWidget*(TNimbalForm* form, QWidget* parent)>;
    static void RegisterViewFactory(TViewFactory factory);

    // The launch file handed to the form at the first showing.
    void SetLaunchFile(const std::string& file) { FLaunchFile = file; }

    TMainForm* Form() const { return FForm; }
    // Un-minimised, shown and raised as the active window (a second start, a clicked notification).
    void BringForward();
    TBackgroundArea* MdiArea() const { return FMdi; }
    TWindowTabBar* TabBar() const { return FTabBar; }
    QTreeWidget* WindowList() const { return FWindowList; }
    QTreeWidget* NotifyList() const { return FNotifyList; }
    QToolBar* ToolBar() const { return FToolBar; }
    QDockWidget* WindowListPanel() const { return FWindowListPanel; }
    QDockWidget* NotifyPanel() const { return FNotifyPanel; }
    QDockWidget* ChannelMonitorPanel() const { return FChannelMonitorPanel; }
    QProgressBar* ChanProg() const { return FChanProg; }
    TTrayIcon* Tray() const { return FTray; }
    QMdiSubWindow* FrameOf(TNimbalForm* form) const;
    // The menu item or button by its name ("mnuExit", "tbHelp", "PTB_mnuExit" ...).
    QAction* Action(const QString& name) const;

    // Tool bar.
    void LoadToolbar(bool builtIn);
    void RemoveUserButtons();
    void HideToolbarButtons();
    void SetToolbarStyle(int style);
    int ToolbarStyle() const { return FToolbarStyle; }
    const QList<QIcon>& ToolbarImages() const { return FToolbarImages; }
    // The pictures popup-menu items may show: "Icons/*.ico" of the program folder, sorted.
    const QList<QIcon>& PopupImages() const { return FPopupImages; }
    QAction* AppendUserButton(const TUserButton& button);
    void PressUserButton(const QString& command);
    void ShowCustomizeForm();
    TCustomizeForm* CustomizeForm() const { return FCustomize; }

    // Dock panels in nimbal.ini.
    void SaveDockLayout();
    void LoadDockLayout();

    // The active window's transcript as it is printed.
    TPrintJob ActiveWindowPrintJob() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateDocks();
    void CreateStatusBar();
    void CreateTray();
    void ApplyLayout();
    void RestorePlacement();
    void SavePlacement();
    // Child windows: placement from and to WinPos.ini, and kept inside the visible area.
    void RestoreFramePlacement(TNimbalForm* form, QMdiSubWindow* frame);
    void SaveFramePlacement(TNimbalForm* form, QMdiSubWindow* frame);
    void KeepInsideArea(QMdiSubWindow* frame);
    void KeepAllInsideArea();

    QAction* MenuItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                      std::function<void()> run, const QString& tip);

    void WindowAdded(TNimbalForm* form);
    void WindowRemoved(TNimbalForm* form);
    void WindowActivated(TNimbalForm* form);
    void ShowForm(TNimbalForm* form);
    void SyncTabs();
    void SyncTreeActivity();
    void RebuildWindowTree();
    void RebuildNotifyTree();
    void Arrange(int arrangement, int x, int y, int w, int h);
    void TabPressed(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    void TabReleased(int index, Qt::MouseButton button);
    void WindowListPressed(QTreeWidgetItem* item);
    void NotifyListMenu(const QPoint& pos);
    void PlaceTabBar(int position);
    void ShowSystemMenu(TNimbalForm* form, const QPoint& globalPos);
    void FillProfileMenu();
    void FillTextFilesMenu();
    void Print();
    void PrinterSetup();
    void About();
    bool TrayOnMinimise() const;

    TMainForm* FForm;
    std::string FLaunchFile;
    bool FFirstShown = false;
    bool FClosing = false;

    TBackgroundArea* FMdi = nullptr;
    TWindowTabBar* FTabBar = nullptr;
    QWidget* FCentre = nullptr;
    QTreeWidget* FWindowList = nullptr;
    QTreeWidget* FNotifyList = nullptr;
    QDockWidget* FWindowListPanel = nullptr;
    QDockWidget* FNotifyPanel = nullptr;
    QDockWidget* FChannelMonitorPanel = nullptr;
    QToolBar* FToolBar = nullptr;
    QToolButton* FProfilesButton = nullptr;
    QProgressBar* FChanProg = nullptr;
    TTrayIcon* FTray = nullptr;
    TCustomizeForm* FCustomize = nullptr;

    QMenu* FConnPop = nullptr;
    QMenu* FTextFiles = nullptr;
    QMenu* FTrayPop = nullptr;
    QList<QAction*> FBuiltInButtons; // the sixteen, separators included
    QList<QIcon> FToolbarImages;
    QList<QIcon> FPopupImages;
    class TUserMenus* FUserMenus = nullptr;
    int FToolbarStyle = 2;
    std::map<TNimbalForm*, TChildFrame*> FFrames;
    QPointer<TNimbalForm> FPressedTab;
    bool FSyncingTabs = false;
};
