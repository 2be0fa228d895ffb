/*
 * The program's main window shows the main form's windows as frames in a background area, with a
 * tab bar and dockable window, notify and channel-monitor lists. It also has menus, a tool bar, a
 * status bar and a tray icon. The form drives it through signals (windows added, removed and
 * activated, tab, tree, layout and profile changes), and it answers with calls back on the form.
 * FFrames maps each form to its frame. Views come from registered factories, newest first, with a
 * plain text view as the fallback. Dock and window placements are read from ini files at start and
 * written back on close.
 */
#include "ui/frame/MainWindow.h"

#include "Version.h"
#include "app/DockState.h"
#include "app/LocalServices.h"
#include "app/MainForm.h"
#include "app/MediaPlayer.h"
#include "commands/CommandSeams.h"
#include "dcc/DCCCommands.h"
#include "dcc/FileServerForm.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/WindowPlacement.h"
#include "ui/dialogs/AliasWindow.h"
#include "ui/dialogs/CustomizeForm.h"
#include "ui/dialogs/EventsWindow.h"
#include "ui/dialogs/HelpWindows.h"
#include "ui/dialogs/ListDialogs.h"
#include "ui/dialogs/LogSearchDialog.h"
#include "ui/dialogs/MediaPlayerWindow.h"
#include "ui/dialogs/PopupWindow.h"
#include "ui/dialogs/ScriptEditor.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/UpdateDialog.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/ChildFrame.h"
#include "ui/frame/PanelSettings.h"
#include "ui/frame/TrayIcon.h"
#include "ui/frame/UserMenus.h"
#include "ui/frame/WindowRequests.h"
#include "ui/frame/WindowTabBar.h"
#include "ui/platform/Icons.h"
#include "ui/platform/ScreenPlacement.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/DCCChatView.h"
#include "ui/views/DCCManagerView.h"
#include "ui/views/FileServerView.h"
#include "ui/views/ListWindowViews.h"
#include "windows/ChildForm.h"
#include "ui/views/ScriptWindowView.h"
#include "ui/views/ServerWindowView.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/NimbalForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <vector>

namespace {

// Shorthand for turning the program's std::string text into QString; fromStdString reads the bytes
// as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The list lives in a function-local static, so a registration made at any point, even during
// static initialisation, finds it ready.
std::vector<TMainWindow::TViewFactory>& ViewFactories()
{
    static std::vector<TMainWindow::TViewFactory> factories;
    return factories;
}

// Tree items carry their form as an untyped pointer under Qt::UserRole. A null item, or an item
// with no pointer stored (a folder), yields null.
TNimbalForm* FormOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<TNimbalForm*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Stored colours keep red in the low byte, green in the next and blue in the third. For example,
// 0x00336699 gives red 0x99, green 0x66 and blue 0x33. A value marked as a system colour gives the
// caller's palette colour instead.
QColor SlotColour(TColourSlot slot, const QColor& system)
{
    const uint32_t c = ColourOf(slot);
    if (IsSystemColour(c))
        return system;
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Maps a Qt dock area to the saved dock-site value. Bottom, no area and any other value all count
// as the left site.
int DockHostOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::RightDockWidgetArea:
        return dsRight;
    case Qt::TopDockWidgetArea:
        return dsTop;
    default:
        return dsLeft;
    }
}

// The reverse of DockHostOf: any site other than right or top, including unknown values, docks at
// the left.
Qt::DockWidgetArea AreaOf(TDockSite site)
{
    switch (site) {
    case dsRight:
        return Qt::RightDockWidgetArea;
    case dsTop:
        return Qt::TopDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

// A relative name is looked up in the program folder, so "back.jpg" becomes that folder joined
// with "back.jpg". The result is an absolute path only when a regular file exists there, and empty
// otherwise, so callers only need to test isEmpty.
QString ResolvedFile(const std::string& name)
{
    if (name.empty())
        return {};
    QFileInfo info(Q(name));
    if (info.isRelative())
        info = QFileInfo(QDir(Q(AppPath())).filePath(Q(name)));
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

// WindowAdded asks the factories newest first, so a factory registered later can supply the view
// for a form that a built-in one would also accept.
void TMainWindow::RegisterViewFactory(TViewFactory factory)
{
    ViewFactories().push_back(std::move(factory));
}

namespace {

// A tool window of the frame, made once and brought to the front on every later call.
template <class TWindow, class... TArgs>
TWindow* ShowTool(QWidget* frame, const QString& name, TArgs... args)
{
    // The lookup covers only direct children and goes by object name, so an existing window is
    // found again only if its constructor sets that name. Otherwise every call makes a new window.
    // The frame is passed as the last constructor argument.
    auto* window = frame->findChild<TWindow*>(name, Qt::FindDirectChildrenOnly);
    if (!window)
        window = new TWindow(args..., frame);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

TMainWindow::TMainWindow(TMainForm* form, QWidget* parent) : QMainWindow(parent), FForm(form)
{
    // The program's own views; factories registered later take precedence.
    static const bool builtInViews =
        (RegisterViewFactory(&TServerWindowView::Create), RegisterViewFactory(&TChildWindowView::Create),
         RegisterViewFactory(&TDCCChatView::Create), RegisterViewFactory(&TFileServerView::Create),
         InstallScriptWindowViews(), true);
    (void)builtInViews;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral(NIMBAL_PRODUCT));
    setWindowIcon(QApplication::windowIcon().isNull() ? NimbalIcon(icProgram) : QApplication::windowIcon());
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);

    // The central widget stacks the area above the tab bar. PlaceTabBar can later move the bar
    // above the area.
    FMdi = new TBackgroundArea;
    FMdi->setObjectName(QStringLiteral("Background"));
    FTabBar = new TWindowTabBar;
    FTabBar->setObjectName(QStringLiteral("NewTabBar"));
    FCentre = new QWidget(this);
    auto* centre = new QVBoxLayout(FCentre);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    centre->addWidget(FMdi, 1);
    centre->addWidget(FTabBar);
    setCentralWidget(FCentre);

    // Each .ico file in the Icons folder, sorted by name, becomes an image the popup editor can
    // use. Files whose icon reports no sizes are skipped.
    const QDir icons(Q(AppPath() + "Icons"));
    for (const QString& name : icons.entryList({QStringLiteral("*.ico")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (QIcon icon(icons.filePath(name)); !icon.availableSizes().isEmpty())
            FPopupImages << icon;
    // The order matters. The menus must exist before the docks and tool bar, which look up menu
    // actions by name through Action. FConnPop and FTextFiles must exist before the menus and the
    // tool bar use them. ApplyLayout needs the tool bar, the docks and the lists.
    CreateActions();
    CreateMenus();
    CreateDocks();
    // The update check shows its result through this hook; each call makes a new dialog, which
    // deletes itself when closed.
    TLocalServices::Of(form)->ShowUpdateWindow = [this](const QString& notes, const QString& url) {
        (new TUpdateDialog(notes, url, this))->show();
    };
    CreateToolBar();
    CreateStatusBar();
    LoadDockLayout();
    CreateTray();
    ApplyLayout();
    RestorePlacement();

    // Activating a frame tells the form which window is now active. This is skipped once closing
    // has begun, so frames going away do not activate windows again.
    connect(FMdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        auto* frame = qobject_cast<TChildFrame*>(sub);
        if (!frame || FClosing)
            return;
        FForm->ActiveChildMaximized = frame->isMaximized();
        FForm->ActivateWindow(frame->Form(), true);
    });
    connect(FForm, &TMainForm::WindowAdded, this, &TMainWindow::WindowAdded);
    connect(FForm, &TMainForm::WindowRemoved, this, &TMainWindow::WindowRemoved);
    connect(FForm, &TMainForm::WindowActivated, this, &TMainWindow::WindowActivated);
    connect(FForm, &TMainForm::TabsChanged, this, &TMainWindow::SyncTabs);
    connect(FForm, &TMainForm::WindowTreeChanged, this, &TMainWindow::RebuildWindowTree);
    connect(FForm, &TMainForm::NotifyTreeChanged, this, &TMainWindow::RebuildNotifyTree);
    connect(FForm, &TMainForm::ArrangeRequested, this, &TMainWindow::Arrange);
    connect(FForm, &TMainForm::TitleChanged, this, &QWidget::setWindowTitle);
    connect(FForm, &TMainForm::FlashTaskbarRequested, this, [this] { QApplication::alert(this); });
    connect(FForm, &TMainForm::TrayFlashingChanged, FTray, &TTrayIcon::SetFlashing);
    connect(FForm, &TMainForm::BringToFrontRequested, this, &TMainWindow::BringForward);
    connect(FForm, &TMainForm::TrayMessageRequested, FTray, &TTrayIcon::ShowMessage);
    // Received lines signal activity, and notify the desktop, only while the user is elsewhere.
    FForm->SetApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { FForm->SetApplicationActive(state == Qt::ApplicationActive); });
    connect(FForm, &TMainForm::HelpRequested, this, [this] {
        if (QAction* help = Action(QStringLiteral("mnuContents")); help && help->isEnabled())
            help->trigger();
    });
    connect(FForm, &TMainForm::TabBarPositionChanged, this, &TMainWindow::PlaceTabBar);
    // Queued, so close() runs only after the call that emitted the request has returned.
    connect(FForm, &TMainForm::ExitRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(FForm, &TMainForm::StatusTextChanged, this, [this](const QString& text) { statusBar()->showMessage(text); });
    // A maximum of 0 hides the bar. The range is kept at least 0..1, because a 0..0 range would
    // show Qt's busy indicator instead of a position.
    connect(FForm, &TMainForm::ProgressChanged, this, [this](int position, int max) {
        FChanProg->setVisible(max > 0);
        FChanProg->setRange(0, qMax(max, 1));
        FChanProg->setValue(position);
    });
    // BIO VIEW nick.
    CommandSeams().ViewBio = [this](const std::string& path) {
        // The hook is cleared again in the destructor, so the command never reaches a window that
        // no longer exists.
        ShowTool<TBioViewer>(this, QStringLiteral("BioViewer"))->ShowFile(path);
    };
    connect(FForm, &TMainForm::ProfileChanged, this, [this](const QString& profile) {
        // The new profile's layout is applied first, then its panels and tabs. The tray icon then
        // follows the profile's setting, and TrayActive records whether it actually came up.
        ApplyLayout();
        ShowPanelsOfProfile(this, profile.toStdString());
        SyncTabs();
        FTray->SetActive(FForm->Layout.TrayIcon);
        FForm->TrayActive = FTray->Active();
        // Colours and fonts are taken when painting: everything is painted anew.
        for (QWidget* widget : findChildren<QWidget*>())
            widget->update();
    });
    connect(FForm, &TMainForm::ApplicationFontRequested, this, [this](const QString& face, int size, uint32_t) {
        // Only a face this desktop has; otherwise (or with none named) the desktop's own font.
        setFont(QFontDatabase::hasFamily(face) && size > 0 ? QFont(face, size) : QFont());
    });
    // Installs the window's handling of requests, in a helper kept apart from this constructor.
    InstallWindowRequests(this);
    // Resizes of the area's viewport make every frame fit again; see eventFilter.
    FMdi->viewport()->installEventFilter(this);
    connect(FTabBar, &TWindowTabBar::TabPressed, this, &TMainWindow::TabPressed);
    connect(FTabBar, &TWindowTabBar::TabReleased, this, &TMainWindow::TabReleased);
    // An application-wide filter, so F2 to F12 pressed in any widget of this window or its child
    // windows reach the form's function-key handling.
    qApp->installEventFilter(this);

    // Windows that exist already (a form shown by a second frame) get their frames now.
    for (TNimbalForm* window : FForm->Windows())
        WindowAdded(window);
    // The trees and tabs are built from the form's current state rather than waiting for its next
    // change signal.
    RebuildWindowTree();
    RebuildNotifyTree();
    SyncTabs();
}

TMainWindow::~TMainWindow()
{
    // Clears the bio hook and the application filter, and cuts every connection from the form, so
    // no handler runs against this window after it is gone.
    CommandSeams().ViewBio = nullptr;
    qApp->removeEventFilter(this);
    disconnect(FForm, nullptr, this, nullptr);
}

// --- menus and actions ---

QAction* TMainWindow::MenuItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                               std::function<void()> run, const QString& tip)
{
    auto* action = new QAction(text, this);
    // Every action is a child of the window and has its object name set. Action(), the tool-bar
    // buttons and user buttons all find it by that name. A missing run leaves it disabled.
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    action->setStatusTip(tip);
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    else
        action->setEnabled(false); // its window comes with a later part of the program
    if (menu)
        menu->addAction(action);
    return action;
}

void TMainWindow::CreateActions()
{
    // Both menus are filled again each time they open, so profile and text files added while the
    // program runs show up.
    FConnPop = new QMenu(this);
    connect(FConnPop, &QMenu::aboutToShow, this, &TMainWindow::FillProfileMenu);
    FTextFiles = new QMenu(QStringLiteral("Text files"), this);
    connect(FTextFiles, &QMenu::aboutToShow, this, &TMainWindow::FillTextFilesMenu);
}


void TMainWindow::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu* irc = bar->addMenu(QStringLiteral("&IRC"));
    MenuItem(irc, "mnuNewConnection", QStringLiteral("&New server connection..."), QKeySequence(QStringLiteral("Ctrl+N")),
             [this] { FForm->ShowNewConnectionDialog(); }, QStringLiteral("Connect to an IRC server"))
        ->setIcon(NimbalIcon(icLogin));
    MenuItem(irc, "mnuAutoConnect", QStringLiteral("&Auto connect setup..."), {},
             [this] {
                 TAutoConnectDialog dialog(this);
                 dialog.exec();
             },
             QStringLiteral("Choose the profiles connected at start"));
    // Built without a handler, so MenuItem leaves it disabled.
    MenuItem(irc, "mnuServerList", QStringLiteral("&Server list..."), {}, nullptr,
             QStringLiteral("Edit the networks and servers"));
    MenuItem(irc, "mnuImport", QStringLiteral("&Import..."), {}, nullptr, QStringLiteral("Import settings"));
    irc->addSeparator();
    MenuItem(irc, "mnuPrinterSetup", QStringLiteral("P&rinter setup..."), {}, [this] { PrinterSetup(); },
             QStringLiteral("Choose the printer and the page"));
    MenuItem(irc, "mnuPrint", QStringLiteral("&Print"), QKeySequence::Print, [this] { Print(); },
             QStringLiteral("Print the active window's text"));
    irc->addSeparator();
    MenuItem(irc, "mnuDisconnect", QStringLiteral("&Disconnect"), QKeySequence(QStringLiteral("Ctrl+Q")),
             [this] {
                 if (TServerForm* s = FForm->ActiveServerWindow())
                     s->Disconnect();
             },
             QStringLiteral("Disconnect the active server"));
    // Exit goes through close(), so the form's close query and the saving in closeEvent apply just
    // as for the title-bar button.
    MenuItem(irc, "mnuExit", QStringLiteral("E&xit"), {}, [this] { close(); }, QStringLiteral("Close Nimbal IRC"))
        ->setIcon(NimbalIcon(icExit));

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    // SettingsServer gives the active server window, or one opened on the active profile, and an
    // empty page name opens the dialog on its first page.
    MenuItem(options, "mnuClientSetup", QStringLiteral("&Client setup..."), QKeySequence(QStringLiteral("Ctrl+Alt+O")),
             [this] { ShowSettingsDialog(SettingsServer(FForm), "", this); },
             QStringLiteral("Change the settings of the active profile"))
        ->setIcon(NimbalIcon(icOptions));
    MenuItem(options, "mnuFavorites", QStringLiteral("&Favorite channels..."), {},
             [this] {
                 if (TServerForm* server = SettingsServer(FForm)) {
                     TFavoritesDialog dialog(server, this);
                     dialog.exec();
                 }
             },
             QStringLiteral("Your favourite channels"));
    MenuItem(options, "mnuMediaPlayer", QStringLiteral("&Media player..."), QKeySequence(QStringLiteral("Ctrl+Alt+M")),
             [this] { ShowTool<TMediaPlayerWindow>(this, QStringLiteral("MediaPlayerWindow"), TMediaPlayer::Instance()); },
             QStringLiteral("Play sounds and music"))
        ->setIcon(NimbalIcon(icMedia));
    options->addSeparator();
    MenuItem(options, "mnuPopupEditor", QStringLiteral("&Popup menu editor..."),
             QKeySequence(QStringLiteral("Ctrl+Alt+P")),
             [this] {
                 TServerForm* server = FForm->ActiveServerWindow();
                 // Without an active server window, the editor works on the active profile's file.
                 // UniqueConnection keeps Saved from being connected to Refresh twice when Open
                 // returns an editor that was already connected.
                 TPopupWindow* editor = TPopupWindow::Open(server ? server->Profile : ActiveProfile(), FPopupImages);
                 connect(editor, &TPopupWindow::Saved, FUserMenus, &TUserMenus::Refresh, Qt::UniqueConnection);
             },
             QStringLiteral("Edit the popup menus"))
        ->setIcon(NimbalIcon(icPopups));
    MenuItem(options, "mnuAliasEditor", QStringLiteral("&Alias editor..."), QKeySequence(QStringLiteral("Ctrl+Alt+A")),
             [this] { TAliasWindow::Open(FForm->ActiveServerWindow()); }, QStringLiteral("Edit your aliases"))
        ->setIcon(NimbalIcon(icAliases));
    MenuItem(options, "mnuEventsEditor", QStringLiteral("Automated &events editor..."),
             QKeySequence(QStringLiteral("Ctrl+Alt+E")), [this] { TEventsWindow::Open(FForm->ActiveServerWindow()); },
             QStringLiteral("Edit your automated events"))
        ->setIcon(NimbalIcon(icEvents));
    MenuItem(options, "mnuScriptEditor", QStringLiteral("&Script editor..."), {},
             [] {
                 // The editor is one shared instance, shown and raised on every call.
                 TScriptEditor::Instance()->show();
                 TScriptEditor::Instance()->raise();
             },
             QStringLiteral("Write, check and run scripts"));
    MenuItem(options, "mnuStopScripts", QStringLiteral("S&top running scripts"), {}, [] { TScriptHost::StopAll(); },
             QStringLiteral("Stop every script that is running"));
    options->addSeparator();
    MenuItem(options, "mnuDCCFileSender", QStringLiteral("DCC File &Sender..."),
             QKeySequence(QStringLiteral("Ctrl+Alt+F")), [this] { RunDCCFileSender(FForm); },
             QStringLiteral("Send a file to someone"))
        ->setIcon(NimbalIcon(icDCCSend));
    MenuItem(options, "mnuDCCChat", QStringLiteral("DCC C&hat..."), {}, [this] { FForm->DCCChatDialog(); },
             QStringLiteral("Chat with someone directly"));
    MenuItem(options, "mnuEditBio", QStringLiteral("Edit personal &bio"), {},
             [this] {
                 TBioEditor editor(this);
                 editor.exec();
             },
             QStringLiteral("What others see about you"));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // These three get no handler, so MenuItem disables them. They are enabled again below and do
    // their work through their toggled signals.
    QAction* toolbar = MenuItem(view, "mnuToolbar", QStringLiteral("&Toolbar"), {}, {}, QStringLiteral("Show the tool bar"));
    QAction* statusbar = MenuItem(view, "mnuStatusbar", QStringLiteral("&Statusbar"), {}, {}, QStringLiteral("Show the status bar"));
    QAction* switchbar = MenuItem(view, "mnuSwitchbar", QStringLiteral("S&witchbar"), {}, {}, QStringLiteral("Show the window tabs"));
    for (QAction* a : {toolbar, statusbar, switchbar}) {
        a->setEnabled(true);
        a->setCheckable(true);
    }
    // toggled also fires when ApplyLayout changes the check, so the layout flag and the bar follow
    // both the menu and the profile.
    connect(toolbar, &QAction::toggled, this, [this](bool on) {
        FForm->Layout.ToolBar = on;
        if (FToolBar)
            FToolBar->setVisible(on);
    });
    connect(statusbar, &QAction::toggled, this, [this](bool on) {
        FForm->Layout.StatusBar = on;
        statusBar()->setVisible(on);
    });
    connect(switchbar, &QAction::toggled, this, [this](bool on) {
        FForm->Layout.SwitchBar = on;
        FTabBar->setVisible(on);
    });
    view->addSeparator();
    // These panel items get their triggered handlers in CreateDocks, once the docks exist. An
    // empty key string gives an empty sequence, which MenuItem skips, so the window list has no
    // shortcut.
    for (const auto& [name, text, key] :
         {std::tuple{"mnuNotifyList", "&Notify list", "Ctrl+Alt+N"}, std::tuple{"mnuWindowList", "&Window list", ""},
          std::tuple{"mnuChannelMonitor", "&Channel monitor", "Ctrl+Alt+C"}}) {
        QAction* a = MenuItem(view, name, QString::fromLatin1(text), QKeySequence(QString::fromLatin1(key)), {},
                              QStringLiteral("Show the panel"));
        a->setEnabled(true);
        a->setCheckable(true);
    }
    view->addSeparator();
    MenuItem(view, "mnuURLCatcher", QStringLiteral("&URL catcher"), QKeySequence(QStringLiteral("Ctrl+Alt+W")),
             [this] { ShowTool<TUrlCatcherWindow>(this, QStringLiteral("UrlCatcherWindow"), FForm)->Refresh(); },
             QStringLiteral("The web addresses you clicked"))
        ->setIcon(NimbalIcon(icLinks));
    MenuItem(view, "mnuDCCManager", QStringLiteral("&DCC manager"), QKeySequence(QStringLiteral("Ctrl+Alt+D")),
             [this] {
                 // The dock is found by name because CreateDCCManagerDock makes it; when it is
                 // missing, nothing happens.
                 if (auto* dock = findChild<QDockWidget*>(QStringLiteral("DCCManagerDock"))) {
                     dock->show();
                     dock->raise();
                 }
             },
             QStringLiteral("File transfers"));
    MenuItem(view, "mnuFileServer", QStringLiteral("&File server"), {},
             [this] {
                 if (TFileServerForm* server = TFileServerForm::Open(FForm))
                     server->ShowWindow();
             },
             QStringLiteral("Share a folder"));
    MenuItem(view, "mnuBioViewer", QStringLiteral("&Bio viewer"), {},
             [this] { ShowTool<TBioViewer>(this, QStringLiteral("BioViewer"))->Refresh(); },
             QStringLiteral("Other people's bios"));

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    MenuItem(window, "mnuTile", QStringLiteral("&Tile"), {}, [this] { FMdi->tileSubWindows(); },
             QStringLiteral("Arrange the windows side by side"));
    MenuItem(window, "mnuCascade", QStringLiteral("&Cascade"), {}, [this] { FMdi->cascadeSubWindows(); },
             QStringLiteral("Arrange the windows overlapping"));
    QMenu* automatic = window->addMenu(QStringLiteral("&Automatically"));
    QAction* autoTile = MenuItem(automatic, "mnuAutoTile", QStringLiteral("&Tile"), {}, {},
                                 QStringLiteral("Tile whenever a window opens"));
    QAction* autoCascade = MenuItem(automatic, "mnuAutoCascade", QStringLiteral("&Cascade"), {}, {},
                                    QStringLiteral("Cascade whenever a window opens"));
    for (QAction* a : {autoTile, autoCascade}) {
        a->setEnabled(true);
        a->setCheckable(true);
    }
    autoTile->setChecked(FForm->Layout.AutoTile);
    autoCascade->setChecked(FForm->Layout.AutoCascade);
    // Auto tile and auto cascade exclude each other. Ticking tile calls SetAutoArrange(true,
    // false). Unticking it passes cascade's current check unchanged. Both checks are then set
    // again from the form's layout, so they show what the form accepted.
    connect(autoTile, &QAction::triggered, this, [this, autoTile, autoCascade](bool on) {
        FForm->SetAutoArrange(on, autoCascade->isChecked() && !on);
        autoCascade->setChecked(FForm->Layout.AutoCascade);
        autoTile->setChecked(FForm->Layout.AutoTile);
    });
    connect(autoCascade, &QAction::triggered, this, [this, autoTile, autoCascade](bool on) {
        FForm->SetAutoArrange(autoTile->isChecked() && !on, on);
        autoCascade->setChecked(FForm->Layout.AutoCascade);
        autoTile->setChecked(FForm->Layout.AutoTile);
    });
    QAction* maximized = MenuItem(window, "mnuOpenMaximized", QStringLiteral("Open windows ma&ximised"), {}, {},
                                  QStringLiteral("New windows fill the window area, like tabs"));
    maximized->setEnabled(true);
    maximized->setCheckable(true);
    maximized->setChecked(FForm->Layout.OpenMaximized);
    // Turning it on maximises the active frame at once. Turning it off leaves the open frames as
    // they are.
    connect(maximized, &QAction::triggered, this, [this](bool on) {
        FForm->SetOpenMaximized(on);
        if (QMdiSubWindow* active = FMdi->activeSubWindow(); on && active)
            active->showMaximized();
    });
    // Minimised windows are hidden here, so there are never icons to line up.
    MenuItem(window, "mnuArrangeIcons", QStringLiteral("Arrange &icons"), {}, nullptr, QString());
    window->addSeparator();
    // Hides the active window rather than minimising it, as the frames do.
    MenuItem(window, "mnuMinimize", QStringLiteral("&Minimize"), {}, [this] {
        if (TNimbalForm* f = FForm->ActiveWindow())
            f->HideWindow();
    }, QStringLiteral("Hide the active window (its tab brings it back)"));
    MenuItem(window, "mnuMinimizeAll", QStringLiteral("Minimize a&ll"), {}, [this] {
        for (TNimbalForm* f : FForm->Windows())
            f->HideWindow();
    }, QStringLiteral("Hide every window"));
    MenuItem(window, "mnuClose", QStringLiteral("Cl&ose"), {}, [this] {
        if (TNimbalForm* f = FForm->ActiveWindow())
            f->Close();
    }, QStringLiteral("Close the active window"));
    // Only server windows are named; closing them is left to the form.
    MenuItem(window, "mnuCloseAll", QStringLiteral("Close &all"), {}, [this] { FForm->CloseAllServers(); },
             QStringLiteral("Close every server window"));
    window->addSeparator();
    MenuItem(window, "mnuSearchLogs", QStringLiteral("&Search logs..."), {}, [this] {
        // The logs of the active channel or query, to begin with.
        TNimbalForm* active = FForm->ActiveWindow();
        // Only channel and query windows (child forms) supply their name; any other window starts
        // the search with no name. SetName is called as well, because the constructor arguments
        // count only when the dialog is first made.
        const QString name = qobject_cast<TChildForm*>(active) ? QString::fromStdString(active->WindowName) : QString();
        ShowTool<TLogSearchDialog>(this, QStringLiteral("LogSearchDialog"), QString::fromStdString(LogPath()), name)
            ->SetName(name);
    }, QStringLiteral("Find text in the logs of a channel or nick"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    // The three help items share one help window, opened at different sections. The empty section
    // is the start of the guide.
    MenuItem(help, "mnuContents", QStringLiteral("&Contents"), QKeySequence(QStringLiteral("F1")),
             [this] { ShowTool<THelpWindow>(this, QStringLiteral("HelpWindow"))->ShowSection(QString()); },
             QStringLiteral("The user guide"))
        ->setIcon(NimbalIcon(icHelp));
    MenuItem(help, "mnuCommandReference", QStringLiteral("Co&mmand reference"), {},
             [this] { ShowTool<THelpWindow>(this, QStringLiteral("HelpWindow"))->ShowSection(QStringLiteral("commands")); },
             QStringLiteral("Every command"));
    MenuItem(help, "mnuScriptingReference", QStringLiteral("&Scripting reference"), {},
             [this] { ShowTool<THelpWindow>(this, QStringLiteral("HelpWindow"))->ShowSection(QStringLiteral("scripts")); },
             QStringLiteral("The script language"));
    MenuItem(help, "mnuOnTheWeb", QStringLiteral("On the &web"), {},
             [] { Platform().OpenDocument(NIMBAL_URL); }, QStringLiteral("The program's home page"));
    help->addMenu(FTextFiles);
    help->addSeparator();
    MenuItem(help, "mnuAbout", QStringLiteral("&About..."), {}, [this] { About(); },
             QStringLiteral("Version and copyright"));
    // The user's own menus from the main-menu popup file come after the built-in ones.
    FUserMenus = new TUserMenus(this, FForm);
}

void TMainWindow::CreateToolBar()
{
    FToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setIconSize(QSize(24, 24));
    // The bar uses a custom context menu for styles and Customize. Its double-click is caught in
    // eventFilter.
    FToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    FToolBar->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, FToolBar);

    // The built-in icons come first, in id order from icLogin to icExit. The user's pictures are
    // appended after them, and user buttons index into the same list.
    for (int i = icLogin; i <= icExit; ++i)
        FToolbarImages << NimbalIcon(TIconId(i));
    // Pictures of the user's own buttons: PTB_*.BMP in the program folder, in sorted order.
    QDir folder(Q(AppPath()));
    const QStringList pictures =
        folder.entryList({QStringLiteral("PTB_*.BMP")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : pictures) {
        QImage picture(folder.filePath(name));
        if (picture.isNull())
            continue;
        QIcon icon;
        // Each picture is scaled to 24 and 16 pixels square regardless of its shape, so the icon
        // has both sizes ready.
        icon.addPixmap(QPixmap::fromImage(picture.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        icon.addPixmap(QPixmap::fromImage(picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        FToolbarImages << icon;
    }

    // Each built-in button mirrors a menu action. It copies the action's status tip and enabled
    // state, follows later changes of that state, and triggers the menu action, so the menu
    // handler is the only code that runs. Without a matching menu action, the button does nothing.
    auto button = [this](const char* name, const QString& text, int image, const char* menuItem) {
        auto* action = new QAction(FToolbarImages[image], text, this);
        action->setObjectName(QLatin1String(name));
        QAction* item = Action(QLatin1String(menuItem));
        action->setStatusTip(item ? item->statusTip() : QString());
        action->setToolTip(text);
        if (item) {
            action->setEnabled(item->isEnabled());
            connect(item, &QAction::changed, action, [action, item] { action->setEnabled(item->isEnabled()); });
            connect(action, &QAction::triggered, item, &QAction::trigger);
        }
        FToolBar->addAction(action);
        FBuiltInButtons << action;
    };
    // Separators are kept in FBuiltInButtons too, so LoadToolbar shows them along with the
    // built-in buttons.
    auto separator = [this] { FBuiltInButtons << FToolBar->addSeparator(); };

    // Clicking the main part of this button opens the new-connection dialog; its arrow drops the
    // profile menu.
    FProfilesButton = new QToolButton(FToolBar);
    FProfilesButton->setObjectName(QStringLiteral("tbProfiles"));
    FProfilesButton->setText(QStringLiteral("Profiles"));
    FProfilesButton->setIcon(FToolbarImages[icLogin]);
    FProfilesButton->setToolTip(QStringLiteral("New server connection"));
    FProfilesButton->setStatusTip(QStringLiteral("Connect with a profile"));
    FProfilesButton->setMenu(FConnPop);
    FProfilesButton->setPopupMode(QToolButton::MenuButtonPopup);
    FProfilesButton->setAutoRaise(true);
    connect(FProfilesButton, &QToolButton::clicked, this, [this] { FForm->ShowNewConnectionDialog(); });
    // Keeps this widget button in the same style as the action buttons whenever the bar's style
    // changes.
    connect(FToolBar, &QToolBar::toolButtonStyleChanged, FProfilesButton, &QToolButton::setToolButtonStyle);
    FBuiltInButtons << FToolBar->addWidget(FProfilesButton);
    separator();
    button("tbOptions", QStringLiteral("Options"), icOptions, "mnuClientSetup");
    button("tbAliases", QStringLiteral("Aliases"), icAliases, "mnuAliasEditor");
    button("tbPopups", QStringLiteral("Popups"), icPopups, "mnuPopupEditor");
    button("tbEvents", QStringLiteral("Events"), icEvents, "mnuEventsEditor");
    separator();
    button("tbDCC", QStringLiteral("DCC"), icDCCSend, "mnuDCCFileSender");
    button("tbMedia", QStringLiteral("Media"), icMedia, "mnuMediaPlayer");
    button("tbWWW", QStringLiteral("WWW"), icLinks, "mnuURLCatcher");
    separator();
    button("tbNotify", QStringLiteral("Notify"), icNotify, "mnuNotifyList");
    separator();
    button("tbHelp", QStringLiteral("Help"), icHelp, "mnuContents");
    separator();
    button("tbExit", QStringLiteral("Exit"), icExit, "mnuExit");

    // Every item is hidden first. LoadToolbar then shows either the built-in set or appends the
    // user's buttons, and the saved style is applied last.
    HideToolbarButtons();
    LoadToolbar(ToolbarUsesDefault());
    SetToolbarStyle(FForm->Layout.TBStyle);

    connect(FToolBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        auto* group = new QActionGroup(&menu);
        const QString names[] = {QStringLiteral("Icons only"), QStringLiteral("Text only"),
                                 QStringLiteral("Text and icons")};
        for (int style = 0; style < 3; ++style) {
            // Style 0 is icons only, 1 is text only and 2 is text under icons, the same order as
            // the table in SetToolbarStyle.
            QAction* a = menu.addAction(names[style], this, [this, style] { SetToolbarStyle(style); });
            a->setCheckable(true);
            a->setChecked(style == FToolbarStyle);
            group->addAction(a);
        }
        menu.addSeparator();
        menu.addAction(QStringLiteral("Customize..."), this, &TMainWindow::ShowCustomizeForm);
        menu.exec(FToolBar->mapToGlobal(pos));
    });
}

void TMainWindow::LoadToolbar(bool builtIn)
{
    // With builtIn, only the built-in items are shown again. Otherwise they stay hidden, and the
    // buttons from ReadUserButtons are appended after them.
    if (builtIn) {
        for (QAction* a : FBuiltInButtons)
            a->setVisible(true);
        return;
    }
    for (const TUserButton& b : ReadUserButtons())
        AppendUserButton(b);
}

QAction* TMainWindow::AppendUserButton(const TUserButton& button)
{
    auto* action = new QAction(Q(button.Caption), FToolBar);
    // The PTB_ prefix marks user buttons so RemoveUserButtons can find them; the command name
    // follows the prefix.
    action->setObjectName(QStringLiteral("PTB_") + Q(button.Command));
    // An index outside the list, such as -1 or one past the last picture, leaves the button
    // without an icon.
    if (button.Image >= 0 && button.Image < FToolbarImages.size())
        action->setIcon(FToolbarImages[button.Image]);
    action->setToolTip(button.Hint.empty() ? Q(button.Caption) : Q(button.Hint));
    action->setStatusTip(Q(button.Hint));
    const QString command = Q(button.Command);
    connect(action, &QAction::triggered, this, [this, command] { PressUserButton(command); });
    FToolBar->addAction(action);
    return action;
}

// The command is an action's object name, so a button with the command mnuAbout triggers the About
// item. A name with no action does nothing, and an empty one shows a message.
void TMainWindow::PressUserButton(const QString& command)
{
    if (command.isEmpty()) {
        Dialogs().ShowMessage("No command assigned to button!");
        return;
    }
    if (QAction* item = Action(command))
        item->trigger();
}

void TMainWindow::RemoveUserButtons()
{
    // User buttons are removed from the bar and deleted once control returns to the event loop.
    // Every other action is made visible again.
    for (QAction* a : FToolBar->actions()) {
        if (a->objectName().startsWith(QLatin1String("PTB_"))) {
            FToolBar->removeAction(a);
            a->deleteLater();
        } else {
            a->setVisible(true);
        }
    }
}

void TMainWindow::HideToolbarButtons()
{
    for (QAction* a : FToolBar->actions())
        a->setVisible(false);
}

void TMainWindow::SetToolbarStyle(int style)
{
    static const Qt::ToolButtonStyle styles[] = {Qt::ToolButtonIconOnly, Qt::ToolButtonTextOnly,
                                                 Qt::ToolButtonTextUnderIcon};
    // An out-of-range style becomes 2, text under icons. The result goes into the layout and is
    // written straight to the main ini as well.
    FToolbarStyle = style < 0 || style > 2 ? 2 : style;
    FToolBar->setToolButtonStyle(styles[FToolbarStyle]);
    FForm->Layout.TBStyle = FToolbarStyle;
    IniWrite(MainIni(), "Layout", "TBStyle", std::to_string(FToolbarStyle));
}

void TMainWindow::ShowCustomizeForm()
{
    // Only one customize form is used: a visible one is left alone, and a hidden one is reused.
    if (FCustomize && FCustomize->isVisible())
        return;
    if (!FCustomize)
        FCustomize = new TCustomizeForm(this);
    FCustomize->Open();
}

// --- docks ---

void TMainWindow::CreateDocks()
{
    auto makeTree = [this](const char* name) {
        auto* tree = new QTreeWidget(this);
        tree->setObjectName(QLatin1String(name));
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        tree->setIndentation(14);
        tree->setUniformRowHeights(true);
        tree->setIconSize(QSize(16, 16));
        return tree;
    };
    FWindowList = makeTree("WindowList");
    FNotifyList = makeTree("NotifyList");
    // The notify list opens its own menu on right-click (NotifyListMenu).
    FNotifyList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FWindowList, &QTreeWidget::itemPressed, this, &TMainWindow::WindowListPressed);
    connect(FNotifyList, &QWidget::customContextMenuRequested, this, &TMainWindow::NotifyListMenu);
    connect(FNotifyList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Only items two levels down, the nicks under a server's folder, open a query on
        // double-click. The nick item's stored pointer is passed as the server.
        if (item && item->parent() && item->parent()->parent())
            FForm->NotifyAction(static_cast<TServerForm*>(FormOf(item)), item->text(0).toStdString(),
                                TMainForm::naQuery);
    });

    auto makeDock = [this](const char* name, const QString& title, QWidget* content, Qt::DockWidgetAreas areas) {
        auto* dock = new QDockWidget(title, this);
        dock->setObjectName(QLatin1String(name));
        dock->setWidget(content);
        dock->setAllowedAreas(areas);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        return dock;
    };
    FWindowListPanel = makeDock("WindowListPanel", QStringLiteral("Window list"), FWindowList,
                                Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    FNotifyPanel = makeDock("NotifyPanel", QStringLiteral("Notify list"), FNotifyList,
                            Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // The monitor view shows the form's ChannelMonitor buffer directly, and its dock is allowed
    // only at the top.
    auto* monitor = new TTextScrollerWidget(&FForm->ChannelMonitor, this);
    monitor->setObjectName(QStringLiteral("ChannelMonitorOutput"));
    FChannelMonitorPanel = makeDock("ChannelMonitor", QStringLiteral("Channel monitor"), monitor, Qt::TopDockWidgetArea);
    CreateDCCManagerDock(this);
    CreateListWindows(this);

    const std::pair<QDockWidget*, const char*> panels[] = {
        {FWindowListPanel, "mnuWindowList"}, {FNotifyPanel, "mnuNotifyList"}, {FChannelMonitorPanel, "mnuChannelMonitor"}};
    // Links each panel's View item to its dock both ways. Triggering the item shows or hides the
    // dock. Any visibility change sets the check from isHidden, because visibilityChanged also
    // reports false when a tabbed dock is merely covered.
    for (const auto& [dock, item] : panels) {
        QAction* a = Action(QLatin1String(item));
        connect(a, &QAction::triggered, dock, [dock](bool on) {
            dock->setVisible(on);
            if (on)
                dock->raise();
        });
        connect(dock, &QDockWidget::visibilityChanged, a, [a, dock] { a->setChecked(!dock->isHidden()); });
    }
}

void TMainWindow::LoadDockLayout()
{
    // Placement comes from the main ini. A panel with no section there takes its visibility from
    // the profile's Layout key instead; the channel monitor defaults to hidden.
    auto ini = IniCached(MainIni());
    auto profile = IniCached(ActiveProfile());
    struct TPanel
    {
        QDockWidget* Dock;
        const char* Section;
        const char* VisibleKey;
        bool VisibleDefault;
    };
    const TPanel panels[] = {{FWindowListPanel, "WindowList", "WindowListVisible", true},
                             {FNotifyPanel, "NotifyList", "NotifyVisible", true},
                             {FChannelMonitorPanel, "ChannelMonitor", "ChanMonVisible", false}};
    for (const TPanel& p : panels) {
        TDockState s = LoadDockState(*ini, p.Section);
        if (!s.SectionExists)
            s.Visible = profile->ReadBool("Layout", p.VisibleKey, p.VisibleDefault);
        // There are three cases. A saved floating panel is added at its default site, then floated
        // at its saved rectangle with at least 80 by 60. A saved, docked, visible panel goes to
        // its saved site with its saved height at the top or width at a side, at least 60 or 100.
        // Anything else, meaning no section or saved hidden, goes to its default site.
        if (s.SectionExists && !s.Docked) {
            addDockWidget(AreaOf(DefaultDockSite(p.Section)), p.Dock);
            p.Dock->setFloating(true);
            p.Dock->setGeometry(s.Left, s.Top, qMax(s.Width, 80), qMax(s.Height, 60));
        } else if (s.SectionExists && s.Visible) {
            const Qt::DockWidgetArea area = AreaOf(DockSiteFor(p.Section, s.DockHost));
            addDockWidget(area, p.Dock);
            if (area == Qt::TopDockWidgetArea)
                resizeDocks({p.Dock}, {qMax(s.Height, 60)}, Qt::Vertical);
            else
                resizeDocks({p.Dock}, {qMax(s.Width, 100)}, Qt::Horizontal);
        } else {
            // Default places: window list over notify list at the left, monitor at the top.
            addDockWidget(AreaOf(DefaultDockSite(p.Section)), p.Dock,
                          p.Dock == FChannelMonitorPanel ? Qt::Horizontal : Qt::Vertical);
        }
        p.Dock->setVisible(s.Visible);
    }
    // First-run sizes apply only where no section exists: 180 wide for the side lists and 110 high
    // for the monitor.
    if (!ini->SectionExists("WindowList") && !ini->SectionExists("NotifyList"))
        resizeDocks({FWindowListPanel, FNotifyPanel}, {180, 180}, Qt::Horizontal);
    if (!ini->SectionExists("ChannelMonitor"))
        resizeDocks({FChannelMonitorPanel}, {110}, Qt::Vertical);
    // Qt's own record of the docks, when there is a usable one, puts back sizes and splits.
    const std::string data = HexDecode(ini->ReadString("DockSites", "Data", ""));
    // With no saved data, the placement above stands. When data is present, restoreState can
    // change all of it.
    if (!data.empty())
        restoreState(QByteArray::fromStdString(data));
    // restoreState may have changed which docks are visible, so the toggle actions and menu checks
    // are set from the final state.
    for (QDockWidget* dock : {FWindowListPanel, FNotifyPanel, FChannelMonitorPanel})
        dock->toggleViewAction()->setChecked(!dock->isHidden());
    Action(QStringLiteral("mnuWindowList"))->setChecked(!FWindowListPanel->isHidden());
    Action(QStringLiteral("mnuNotifyList"))->setChecked(!FNotifyPanel->isHidden());
    Action(QStringLiteral("mnuChannelMonitor"))->setChecked(!FChannelMonitorPanel->isHidden());
}

void TMainWindow::SaveDockLayout()
{
    // All keys are written into one open file, then committed together at the end.
    TIniFile ini = IniOpen(MainIni());
    const std::pair<QDockWidget*, const char*> panels[] = {
        {FWindowListPanel, "WindowList"}, {FNotifyPanel, "NotifyList"}, {FChannelMonitorPanel, "ChannelMonitor"}};
    // Holds the largest width of the docked, visible panels on each site, indexed by dock-site
    // value. The top site records the main window's width rather than the panel's.
    int widths[4] = {0, 0, 0, 0};
    for (const auto& [dock, section] : panels) {
        TDockState s;
        s.Docked = !dock->isFloating();
        s.DockHost = DockHostOf(dockWidgetArea(dock));
        s.Height = dock->height();
        s.Width = dock->width();
        // A floating panel saves its frame rectangle, including the title bar; a docked one saves
        // its geometry inside the window.
        const QRect where = dock->isFloating() ? dock->frameGeometry() : dock->geometry();
        s.Top = where.top();
        s.Left = where.left();
        s.Visible = !dock->isHidden();
        // Orientation is 1 for a top panel and 2 for a side one.
        s.Orientation = s.DockHost == dsTop ? 1 : 2;
        SaveDockState(ini, section, s);
        if (s.Docked && s.Visible)
            widths[s.DockHost] = qMax(widths[s.DockHost], s.DockHost == dsTop ? width() : s.Width);
    }
    for (TDockSite site : {dsLeft, dsRight, dsTop})
        ini.WriteInteger("DockSites", std::string(DockSiteName(site)) + " Width", widths[site]);
    // Qt's own dock state is stored hex-encoded next to the per-panel keys, and LoadDockLayout
    // restores it last.
    ini.WriteString("DockSites", "Data", HexEncode(saveState().toStdString()));
    IniCommit(ini);
}

// --- status bar, tray, layout ---

void TMainWindow::CreateStatusBar()
{
    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("Status"));
    // The progress bar stays hidden until ProgressChanged gives a positive maximum.
    FChanProg = new QProgressBar(status);
    FChanProg->setObjectName(QStringLiteral("ChanProg"));
    FChanProg->setFixedSize(86, 16);
    FChanProg->setTextVisible(false);
    FChanProg->hide();
    status->addPermanentWidget(FChanProg);
}

void TMainWindow::CreateTray()
{
    FTray = new TTrayIcon(this);
    FTray->setObjectName(QStringLiteral("SysTrayIcon"));
    FTray->SetHint(QStringLiteral(NIMBAL_PRODUCT));
    const QString iconFile = ResolvedFile(FForm->Layout.TrayIconIcon);
    // Uses the icon file from the layout when it resolves to an existing file, and the program
    // icon otherwise.
    FTray->SetIcon(iconFile.isEmpty() ? ProgramIcon() : QIcon(iconFile));
    FTrayPop = new QMenu(this);
    FTrayPop->setObjectName(QStringLiteral("TrayPop"));
    FTrayPop->addAction(QStringLiteral("Hide"), this, &QWidget::hide);
    FTrayPop->addAction(QStringLiteral("Show"), this, [this] {
        show();
        raise();
        activateWindow();
    });
    FTrayPop->addAction(QStringLiteral("Disable Icon"), this, [this] {
        // The window is shown first, so it is not left hidden with no icon to bring it back. The
        // setting goes into the active server window's settings, or into the profile file when
        // there is none.
        show();
        FTray->SetActive(false);
        FForm->TrayActive = false;
        FForm->Layout.TrayIcon = false;
        if (TServerForm* s = FForm->ActiveServerWindow())
            s->Settings.TrayIcon = false;
        else
            IniWrite(ActiveProfile(), "Layout", "TrayIcon", "0");
    });
    FTrayPop->addAction(QStringLiteral("Set \"away\""), this, [this] {
        // Every server window is set away, with the same message.
        for (TServerForm* s : FForm->ServerWindows())
            s->SetAway("Away from IRC");
    });
    FTrayPop->addSeparator();
    FTrayPop->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    FTray->SetPopupMenu(FTrayPop);
    // A single click raises the window. A double click also restores it when minimised or hidden.
    // Each of them, and a click on a tray message, clears the alert.
    connect(FTray, &TTrayIcon::Click, this, [this] {
        raise();
        activateWindow();
        FForm->Alert(false);
    });
    connect(FTray, &TTrayIcon::MessageClicked, this, [this] {
        BringForward();
        FForm->Alert(false);
    });
    connect(FTray, &TTrayIcon::DblClick, this, [this] {
        if (isMinimized() || isHidden())
            showNormal();
        raise();
        activateWindow();
        FForm->Alert(false);
    });
    // The icon is there when the profile says so (a new profile does where the desktop has a
    // notification area); asked for where there is none, it says so.
    if (FForm->Layout.TrayIcon) {
        // Once the event loop runs, so the desktop's notification area can answer.
        QTimer::singleShot(10, this, [this] {
            // A failure is reported. TrayActive records whether the icon actually came up.
            if (!FTray->SetActive(true))
                FForm->ReportError("Cannot create tray icon");
            FForm->TrayActive = FTray->Active();
        });
    }
}

void TMainWindow::ApplyLayout()
{
    const TMainLayout& l = FForm->Layout;
    // setChecked fires the toggled handlers only when the state changes, so the bars are also set
    // directly below.
    Action(QStringLiteral("mnuToolbar"))->setChecked(l.ToolBar);
    Action(QStringLiteral("mnuStatusbar"))->setChecked(l.StatusBar);
    Action(QStringLiteral("mnuSwitchbar"))->setChecked(l.SwitchBar);
    FToolBar->setVisible(l.ToolBar);
    statusBar()->setVisible(l.StatusBar);
    FTabBar->setVisible(l.SwitchBar);
    PlaceTabBar(l.TabBar);
    // The background picture is loaded only when it is enabled and the file exists. Otherwise the
    // picture already in the area is left as it is.
    const QString picture = l.UseBGImage ? ResolvedFile(l.BGImage) : QString();
    if (!picture.isEmpty())
        FMdi->LoadPicture(picture, l.BGImageDM);
    // Style 1 gives the lists a framed panel; any other value gives no frame.
    const QFrame::Shape shape = l.Style == 1 ? QFrame::StyledPanel : QFrame::NoFrame;
    for (QTreeWidget* tree : {FWindowList, FNotifyList}) {
        tree->setFrameShape(shape);
        tree->setFrameShadow(QFrame::Sunken);
        QPalette pal = tree->palette();
        // The lists take their colours from the input slots and the monitor its background from
        // the output slot. A system colour keeps the palette's own.
        pal.setColor(QPalette::Base, SlotColour(clInputBG, pal.color(QPalette::Base)));
        pal.setColor(QPalette::Text, SlotColour(clInputFG, pal.color(QPalette::Text)));
        tree->setPalette(pal);
    }
    QWidget* monitor = FChannelMonitorPanel->widget();
    QPalette pal = monitor->palette();
    pal.setColor(QPalette::Base, SlotColour(clOutputBg, pal.color(QPalette::Base)));
    monitor->setPalette(pal);
}

void TMainWindow::PlaceTabBar(int position)
{
    auto* layout = static_cast<QVBoxLayout*>(FCentre->layout());
    layout->removeWidget(FTabBar);
    // Position 1 puts the bar above the area with its tabs facing up. Any other value puts it
    // below, facing down, at index 1 of the two-item layout.
    layout->insertWidget(position == 1 ? 0 : 1, FTabBar);
    FTabBar->setShape(position == 1 ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
}

void TMainWindow::RestorePlacement()
{
    // Without a primary screen, a 1280 by 800 area is assumed. The default size is 1100 by 720,
    // centred and shrunk to fit: an available area of 1024 by 768 at the origin gives 1024 by 720
    // at x 0, y 24.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 800);
    TWindowPlacement placement;
    placement.Kind = TWindowPlacement::wkMain;
    placement.W = qMin(1100, screen.width());
    placement.H = qMin(720, screen.height());
    placement.X = screen.x() + (screen.width() - placement.W) / 2;
    placement.Y = screen.y() + (screen.height() - placement.H) / 2;
    // Saved values in the main ini replace these defaults. The result then goes to PlaceOnScreen
    // along with 320 and 240.
    RestoreWindowPlacement(placement, MainIni());
    PlaceOnScreen(this, placement, 320, 240);
}

void TMainWindow::SavePlacement()
{
    TWindowPlacement placement;
    placement.Kind = TWindowPlacement::wkMain;
    // Only maximised or normal is recorded, so a minimised main window is saved as normal with its
    // current geometry.
    placement.State = isMaximized() ? TWindowPlacement::wsMaximized : TWindowPlacement::wsNormal;
    const QRect g = geometry();
    placement.X = g.x();
    placement.Y = g.y();
    placement.W = g.width();
    placement.H = g.height();
    SaveWindowPlacement(placement, MainIni());
}

// --- windows ---

QMdiSubWindow* TMainWindow::FrameOf(TNimbalForm* form) const
{
    auto it = FFrames.find(form);
    // Returns null for a form that has no frame, such as one already removed.
    return it == FFrames.end() ? nullptr : it->second;
}

QAction* TMainWindow::Action(const QString& name) const
{
    // Searches every descendant by object name, not only direct children, and the first match
    // wins.
    return findChild<QAction*>(name);
}

void TMainWindow::WindowAdded(TNimbalForm* form)
{
    // A form that already has a frame is ignored, because the constructor adds existing windows
    // and the signal can report them as well.
    if (FFrames.count(form))
        return;
    QWidget* view = nullptr;
    // The newest factory is asked first, and the first one to return a view wins.
    for (auto it = ViewFactories().rbegin(); it != ViewFactories().rend() && !view; ++it)
        view = (*it)(form, nullptr);
    if (!view)
        view = new TTextScrollerWidget(&form->Output);
    auto* frame = new TChildFrame(form, view);
    FFrames[form] = frame;
    // The active frame is remembered before adding, because adding may activate the new frame.
    // QPointer turns null if that frame is deleted meanwhile.
    const QPointer<QMdiSubWindow> before = FMdi->activeSubWindow();
    FMdi->addSubWindow(frame);
    const QSize area = FMdi->viewport()->size();
    // The starting size is three fifths of the area, at least 360 by 220, so a 1000 by 600 area
    // gives 600 by 360. The saved placement may replace it.
    frame->resize(qMax(area.width() * 3 / 5, 360), qMax(area.height() * 3 / 5, 220));
    RestoreFramePlacement(form, frame);
    connect(form, &TNimbalForm::ShowRequested, this, [this, form] { ShowForm(form); });
    // Qt gives a restored window back its old rectangle, which may no longer fit.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [this, frame] {
        // Refitting is deferred until the state change is over. The QPointer skips a frame that
        // was deleted before the timer fired.
        QTimer::singleShot(0, this, [this, later = QPointer<QMdiSubWindow>(frame)] { KeepInsideArea(later); });
    });
    // A form that is not shown gets a hidden frame.
    frame->setVisible(form->Shown());
    // A window someone else opened appears behind the one the user is typing in.
    if (form->OpensInBackground() && before && before != frame && before->isVisible()) {
        FMdi->setActiveSubWindow(before);
        if (before->widget())
            before->widget()->setFocus();
    }
}

namespace {

std::string WinPosIni()
{
    // Placements of these windows are kept in WinPos.ini in the program folder, apart from the
    // main ini.
    return AppPath() + "WinPos.ini";
}

TWindowPlacement PlacementOf(TNimbalForm* form)
{
    TWindowPlacement placement;
    // Server windows and all other windows are stored under different kinds, each with the
    // window's caption.
    placement.Kind = form->TabKind() == TNimbalForm::tkServer ? TWindowPlacement::wkServer : TWindowPlacement::wkOther;
    placement.Caption = form->Caption();
    return placement;
}

} // namespace

void TMainWindow::RestoreFramePlacement(TNimbalForm* form, QMdiSubWindow* frame)
{
    TWindowPlacement placement = PlacementOf(form);
    // The frame's current rectangle serves as the default when nothing is saved.
    const QRect g = frame->geometry();
    placement.X = g.x();
    placement.Y = g.y();
    placement.W = g.width();
    placement.H = g.height();
    RestoreWindowPlacement(placement, WinPosIni(), FForm->ActiveChildMaximized);
    frame->setGeometry(placement.X, placement.Y, placement.W, placement.H);
    // A saved rectangle can lie partly outside the area as it is now, so it is fitted in.
    KeepInsideArea(frame);
    // These windows hide rather than minimise, and a new one is shown: only maximised counts.
    if ((placement.State == TWindowPlacement::wsMaximized || FForm->Layout.OpenMaximized) &&
        !FForm->ActiveChildMaximized)
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

void TMainWindow::SaveFramePlacement(TNimbalForm* form, QMdiSubWindow* frame)
{
    TWindowPlacement placement = PlacementOf(form);
    // A hidden form counts as minimised, so a channel hidden with Minimize saves wsMinimized.
    placement.State = frame->isMaximized()  ? TWindowPlacement::wsMaximized
                      : !form->Shown()      ? TWindowPlacement::wsMinimized
                                            : TWindowPlacement::wsNormal;
    const QRect g = frame->geometry();
    placement.X = g.x();
    placement.Y = g.y();
    placement.W = g.width();
    placement.H = g.height();
    SaveWindowPlacement(placement, WinPosIni());
}

void TMainWindow::KeepInsideArea(QMdiSubWindow* frame)
{
    // Only normal frames of this area are adjusted. A frame lifted out by Stay on top has a
    // different area or none.
    if (!frame || frame->mdiArea() != FMdi || frame->isMaximized() || frame->isMinimized())
        return;
    const QRect area = FMdi->viewport()->rect();
    TWindowPlacement placement;
    const QRect g = frame->geometry();
    placement.X = g.x();
    placement.Y = g.y();
    placement.W = g.width();
    placement.H = g.height();
    // The frame is only moved when KeepInside changed the rectangle.
    KeepInside(placement, area.x(), area.y(), area.width(), area.height());
    const QRect inside(placement.X, placement.Y, placement.W, placement.H);
    if (inside != g)
        frame->setGeometry(inside);
}

void TMainWindow::KeepAllInsideArea()
{
    for (const auto& [form, frame] : FFrames)
        KeepInsideArea(frame);
}

void TMainWindow::WindowRemoved(TNimbalForm* form)
{
    auto it = FFrames.find(form);
    if (it == FFrames.end())
        return;
    TChildFrame* frame = it->second;
    FFrames.erase(it);
    // Measured before the frame is hidden and removed, while it can still be the active frame.
    const bool wasMaximized = frame->isMaximized() && FMdi->activeSubWindow() == frame;
    // Saved while the frame still has its geometry and maximised state.
    SaveFramePlacement(form, frame);
    frame->hide();
    // The frame may be the one asking to close; it goes once its event is over.
    FMdi->removeSubWindow(frame);
    frame->deleteLater();
    // Forgets the pressed tab, so a later release cannot show a removed form.
    if (FPressedTab == form)
        FPressedTab = nullptr;
    // Closing a maximised window gives the others their normal rectangles back.
    QTimer::singleShot(0, this, &TMainWindow::KeepAllInsideArea);
    // ... but the window that comes to the front after a maximised one is maximised too.
    if (wasMaximized)
        if (QMdiSubWindow* next = FMdi->activeSubWindow(); next && next->isVisible() && !next->isMaximized()) {
            next->showMaximized();
            FForm->ActiveChildMaximized = true;
        }
}

void TMainWindow::ShowForm(TNimbalForm* form)
{
    QMdiSubWindow* frame = FrameOf(form);
    if (!frame)
        return;
    frame->show();
    frame->raise();
    // The frame is activated only when it is not already active, then its view takes focus so
    // typing goes there.
    if (FMdi->activeSubWindow() != frame)
        FMdi->setActiveSubWindow(frame);
    if (frame->widget())
        frame->widget()->setFocus();
}

void TMainWindow::WindowActivated(TNimbalForm* form)
{
    QMdiSubWindow* frame = FrameOf(form);
    // A hidden frame is never activated here.
    if (frame && frame->isVisible() && FMdi->activeSubWindow() != frame)
        FMdi->setActiveSubWindow(frame);
    // Selects the form's row in the window list and, for a server window, its server row in the
    // notify list.
    for (QTreeWidgetItemIterator it(FWindowList); *it; ++it)
        if (FormOf(*it) == form) {
            FWindowList->setCurrentItem(*it);
            break;
        }
    if (form->TabKind() == TNimbalForm::tkServer)
        for (int i = 0; i < FNotifyList->topLevelItemCount(); ++i)
            if (FormOf(FNotifyList->topLevelItem(i)) == form)
                FNotifyList->setCurrentItem(FNotifyList->topLevelItem(i));
}

void TMainWindow::SyncTabs()
{
    // Guards against this method being entered again from signals raised while it changes the bar.
    if (FSyncingTabs)
        return;
    FSyncingTabs = true;
    const std::vector<TTabButton>& tabs = FForm->Tabs();
    // Trims or pads the bar to the form's tab count, then changes each tab only where its text or
    // image differs.
    while (FTabBar->count() > int(tabs.size()))
        FTabBar->removeTab(FTabBar->count() - 1);
    while (FTabBar->count() < int(tabs.size()))
        FTabBar->addTab(QString());
    int pressed = -1;
    for (size_t i = 0; i < tabs.size(); ++i) {
        const int index = int(i);
        const QString caption = Q(tabs[i].Caption);
        if (FTabBar->tabText(index) != caption) {
            FTabBar->setTabText(index, caption);
            FTabBar->setTabToolTip(index, caption);
        }
        const int image = FForm->TabImage(i);
        // The tab's data holds the image it shows now, so an unchanged image is not set again.
        const QVariant shown = FTabBar->tabData(index);
        if (!shown.isValid() || shown.toInt() != image) {
            // The blink's dark phase shows an empty picture of the same size: the tab keeps
            // its width and the tabs after it stay put.
            static const QIcon blank = [] {
                QPixmap empty(64, 64);
                empty.fill(Qt::transparent);
                return QIcon(empty);
            }();
            FTabBar->setTabIcon(index, image < 0 ? blank : KindIcon(image));
            FTabBar->setTabData(index, image);
        }
        // A hidden window's tab text uses the placeholder colour; a shown one uses the default.
        FTabBar->setTabTextColor(index, tabs[i].Window->Shown() ? QColor() : palette().color(QPalette::PlaceholderText));
        // The first pressed tab becomes the bar's current tab.
        if (tabs[i].Pressed && pressed < 0)
            pressed = index;
    }
    if (pressed >= 0 && FTabBar->currentIndex() != pressed)
        FTabBar->setCurrentIndex(pressed);
    SyncTreeActivity();
    FSyncingTabs = false;
}

void TMainWindow::SyncTreeActivity()
{
    // Windows with unseen text stand out in the window list as on the tab bar: the alert
    // picture and bold text, until they are looked at.
    for (QTreeWidgetItemIterator it(FWindowList); *it; ++it) {
        // Rows without a form, the folders, are skipped.
        TNimbalForm* form = FormOf(*it);
        if (!form)
            continue;
        const bool active = form->Activity();
        // UserRole+2 holds whether the row is marked now, so a row is touched only when its
        // activity flips. UserRole+1 holds the image that comes back afterwards.
        if ((*it)->data(0, Qt::UserRole + 2).toBool() == active)
            continue;
        (*it)->setData(0, Qt::UserRole + 2, active);
        (*it)->setIcon(0, KindIcon(active ? TNimbalForm::AlertImage : (*it)->data(0, Qt::UserRole + 1).toInt()));
        QFont font = (*it)->font(0);
        font.setBold(active);
        (*it)->setFont(0, font);
    }
}

void TMainWindow::TabPressed(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                             const QPoint& globalPos)
{
    // A press outside any tab, such as index -1 or one past the last, only offers alignment with
    // the right button: 1 for top, 2 for bottom.
    if (index < 0 || index >= int(FForm->Tabs().size())) {
        if (button == Qt::RightButton) {
            QMenu menu(this);
            QMenu* align = menu.addMenu(QStringLiteral("Align..."));
            align->addAction(QStringLiteral("Top"), this, [this] { FForm->SetTabBarPosition(1); });
            align->addAction(QStringLiteral("Bottom"), this, [this] { FForm->SetTabBarPosition(2); });
            menu.exec(globalPos);
        }
        return;
    }
    TNimbalForm* form = FForm->Tabs()[size_t(index)].Window;
    // Remembered for TabReleased. Right-click instead shows the frame's system menu, and Ctrl with
    // the left button closes the window.
    FPressedTab = form;
    if (button == Qt::RightButton) {
        FPressedTab = nullptr;
        ShowSystemMenu(form, globalPos);
        return;
    }
    if (button == Qt::LeftButton && (modifiers & Qt::ControlModifier)) {
        FPressedTab = nullptr;
        form->Close();
        return;
    }
    // With a single tab, the window is shown on press. Otherwise it is activated now and shown on
    // release.
    if (FForm->Tabs().size() == 1)
        ShowForm(form);
    FForm->ActivateWindow(form, true);
    if (QMdiSubWindow* frame = FrameOf(form); frame && frame->widget())
        frame->widget()->setFocus();
}

void TMainWindow::TabReleased(int index, Qt::MouseButton button)
{
    TNimbalForm* form = FPressedTab;
    FPressedTab = nullptr;
    // Shows the window only when the release lands on the same tab that was pressed and is not a
    // right-button release.
    if (!form || button == Qt::RightButton || index < 0 || index >= int(FForm->Tabs().size()) ||
        FForm->Tabs()[size_t(index)].Window != form)
        return;
    form->ShowWindow();
}

void TMainWindow::ShowSystemMenu(TNimbalForm* form, const QPoint& globalPos)
{
    QMdiSubWindow* frame = FrameOf(form);
    // exec blocks until the menu closes; nothing happens for a form without a frame or menu.
    if (frame && frame->systemMenu())
        frame->systemMenu()->exec(globalPos);
}

void TMainWindow::RebuildWindowTree()
{
    // Signals are blocked, so clearing and rebuilding raise no selection signals.
    const QSignalBlocker block(FWindowList);
    FWindowList->clear();
    // Recursive: each node's children become items under their parent's item. Each item stores the
    // node's data pointer and its image for SyncTreeActivity.
    std::function<void(const TTreeNode&, QTreeWidgetItem*)> add = [&](const TTreeNode& node, QTreeWidgetItem* parent) {
        for (const auto& child : node.Children) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FWindowList);
            item->setText(0, Q(child->Text));
            item->setIcon(0, KindIcon(child->Image));
            item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(child->Data));
            item->setData(0, Qt::UserRole + 1, child->Image);
            add(*child, item);
        }
    };
    add(FForm->WindowTree(), nullptr);
    FWindowList->expandAll();
    SyncTreeActivity();
    // Clearing lost the selection, so the active window is selected again.
    if (TNimbalForm* active = FForm->ActiveWindow())
        WindowActivated(active);
}

void TMainWindow::RebuildNotifyTree()
{
    const QSignalBlocker block(FNotifyList);
    FNotifyList->clear();
    for (const auto& server : FForm->NotifyTree().Children) {
        // Three levels: server, then its folders, then nicks.
        auto* serverItem = new QTreeWidgetItem(FNotifyList, {Q(server->Text)});
        serverItem->setIcon(0, NimbalIcon(icServer));
        serverItem->setData(0, Qt::UserRole, QVariant::fromValue<void*>(server->Data));
        for (const auto& folder : server->Children) {
            auto* folderItem = new QTreeWidgetItem(serverItem, {Q(folder->Text)});
            // Only a folder named exactly "Online" gets the online icon; any other name gets the
            // offline one. Its nicks share their folder's icon.
            const QIcon icon = NimbalIcon(folder->Text == "Online" ? icOnline : icOffline);
            folderItem->setIcon(0, icon);
            // Folder items store the server's pointer.
            folderItem->setData(0, Qt::UserRole, QVariant::fromValue<void*>(server->Data));
            for (const auto& nick : folder->Children) {
                auto* nickItem = new QTreeWidgetItem(folderItem, {Q(nick->Text)});
                nickItem->setIcon(0, icon);
                nickItem->setData(0, Qt::UserRole, QVariant::fromValue<void*>(nick->Data));
            }
        }
    }
    FNotifyList->expandAll();
}

void TMainWindow::WindowListPressed(QTreeWidgetItem* item)
{
    TNimbalForm* form = FormOf(item);
    if (!form)
        return; // a folder
    // With the right button, the system menu runs first (exec blocks), and the window is shown
    // after it closes.
    if (QApplication::mouseButtons() & Qt::RightButton)
        ShowSystemMenu(form, QCursor::pos());
    form->ShowWindow();
}

void TMainWindow::NotifyListMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = FNotifyList->itemAt(pos);
    // Only nicks, not the server or its "Online"/"Offline" folders.
    if (!item || !item->parent() || !item->parent()->parent())
        return;
    auto* server = static_cast<TServerForm*>(FormOf(item));
    const std::string nick = item->text(0).toStdString();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("NotifyPop"));
    const std::pair<const char*, TMainForm::TNotifyAction> items[] = {
        {"/whois", TMainForm::naWhois},     {"/msg ...", TMainForm::naMsg},        {"/notice ...", TMainForm::naNotice},
        {"DCC Chat", TMainForm::naDCCChat}, {"DCC Send...", TMainForm::naDCCSend}};
    // Each entry passes the server, the nick and its action to the form's NotifyAction.
    for (const auto& [text, action] : items)
        menu.addAction(QLatin1String(text), this,
                       [this, server, nick, action = action] { FForm->NotifyAction(server, nick, action); });
    // pos is in viewport coordinates, so it is mapped from the viewport to the screen.
    menu.exec(FNotifyList->viewport()->mapToGlobal(pos));
}

void TMainWindow::Arrange(int arrangement, int x, int y, int w, int h)
{
    switch (arrangement) {
    case TMainForm::arTile:
        FMdi->tileSubWindows();
        break;
    case TMainForm::arCascade:
        FMdi->cascadeSubWindows();
        break;
    // arPlace gives every frame the same rectangle; any other value does nothing.
    case TMainForm::arPlace:
        for (const auto& [form, frame] : FFrames)
            frame->setGeometry(x, y, w, h);
        break;
    default:
        break;
    }
}

// --- menus filled on demand ---

void TMainWindow::FillProfileMenu()
{
    FConnPop->clear();
    FConnPop->addAction(QStringLiteral("New connection dialog..."), this, [this] { FForm->ShowNewConnectionDialog(); });
    FConnPop->addSeparator();
    // Paths are compared in absolute form, so the active profile is ticked however its path was
    // given.
    const QString active = QFileInfo(Q(ActiveProfile())).absoluteFilePath();
    QDir folder(Q(AppPath()));
    // Lists the .npf files in the program folder, sorted by name without regard to case; each one
    // opens that profile.
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.npf")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QAction* a = FConnPop->addAction(file.completeBaseName());
        a->setCheckable(true);
        a->setChecked(file.absoluteFilePath() == active);
        const std::string path = file.absoluteFilePath().toStdString();
        connect(a, &QAction::triggered, this, [this, path] { FForm->OpenProfile(path); });
    }
}

void TMainWindow::FillTextFilesMenu()
{
    FTextFiles->clear();
    QDir folder(Q(AppPath()));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Lists the .txt files in the program folder; each opens with the desktop's handler.
    for (const QFileInfo& file : files) {
        const std::string path = file.absoluteFilePath().toStdString();
        FTextFiles->addAction(file.fileName(), this, [path] { Platform().OpenDocument(path); });
    }
    // An empty folder gives one disabled "(none)" item, so the submenu is never empty.
    if (files.isEmpty())
        FTextFiles->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

// --- printing ---

void TMainWindow::PrinterSetup()
{
    PrintPageSetup(this);
}

void TMainWindow::Print()
{
    // Printing does nothing without an active window.
    if (FForm->ActiveWindow())
        PrintJob(this, ActiveWindowPrintJob());
}

TPrintJob TMainWindow::ActiveWindowPrintJob() const
{
    TPrintJob job;
    job.Layout = TPrintJob::plTranscript;
    TNimbalForm* form = FForm->ActiveWindow();
    if (!form)
        return job;
    QMdiSubWindow* frame = FrameOf(form);
    // The view's font, or the main window's when there is no view.
    job.Font = frame && frame->widget() ? frame->widget()->font() : font();
    std::string name = form->WindowName;
    // A server window is named by its host and any other window by its window name.
    if (form->TabKind() == TNimbalForm::tkServer)
        name = static_cast<TServerForm*>(form)->Connection.Host;
    // The heading is the name, then ".log ", then the current time as day/month/year
    // hours:minutes.
    job.Heading = Q(name) + QStringLiteral(".log ") +
                  QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy hh:mm"));
    // Each stored line is read as UTF-8.
    for (const std::string& line : form->Output.Lines().ToVector())
        job.Lines << QString::fromUtf8(line);
    return job;
}

void TMainWindow::About()
{
    TAboutDialog about(this);
    about.exec();
}

// --- window events ---

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FFirstShown makes the first-show step run once, however often the window is shown again.
    if (FFirstShown)
        return;
    FFirstShown = true;
    // After the window is on screen, so the start-up connections open inside it.
    QTimer::singleShot(0, this, [this] { FForm->FirstShow(FLaunchFile); });
}

void TMainWindow::BringForward()
{
    // Clears only the minimised flag and keeps the maximised or full-screen state.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

bool TMainWindow::TrayOnMinimise() const
{
    // The active server window's setting wins over the main layout's.
    if (TServerForm* s = FForm->ActiveServerWindow())
        return s->Settings.TrayIconOnMin;
    return FForm->Layout.TrayIconOnMin;
}

void TMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Becoming the active window clears the alert.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FForm->Alert(false);
    // Applies only with the tray icon up and tray-on-minimise set. The hide is deferred until the
    // state change is over.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FTray->Active() && TrayOnMinimise())
        QTimer::singleShot(0, this, &QWidget::hide); // lives on in the tray alone
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // A close after shutdown has begun is accepted at once, without asking again or saving twice.
    if (FClosing) {
        event->accept();
        return;
    }
    // The form can refuse, and then the window stays open.
    if (!FForm->CloseQuery()) {
        event->ignore();
        return;
    }
    // Set before saving, so frames closing during shutdown no longer reactivate windows.
    FClosing = true;
    if (FCustomize)
        FCustomize->close();
    SaveDockLayout();
    SavePlacement();
    // The menu checks are taken as the final state of the three bars.
    FForm->Layout.ToolBar = Action(QStringLiteral("mnuToolbar"))->isChecked();
    FForm->Layout.StatusBar = Action(QStringLiteral("mnuStatusbar"))->isChecked();
    FForm->Layout.SwitchBar = Action(QStringLiteral("mnuSwitchbar"))->isChecked();
    FForm->Shutdown();
    // The tray icon is removed after the form has shut down.
    FTray->SetActive(false);
    event->accept();
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The refit is deferred until the resize and its layout are done.
    if (watched == FMdi->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &TMainWindow::KeepAllInsideArea);
    // A double-click on the tool bar opens Customize and is consumed there.
    if (watched == FToolBar && event->type() == QEvent::MouseButtonDblClick) {
        ShowCustomizeForm();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const int k = key->key();
        // Covers F2 to F12 in widgets of this window or of windows whose parent is this one,
        // leaving F1 to the Contents shortcut. The number passed is the key minus F1 plus 1, so F5
        // gives 5. The key is consumed only when the form handles it.
        if (widget && k >= Qt::Key_F2 && k <= Qt::Key_F12 &&
            (widget->window() == this || widget->window()->parentWidget() == this)) {
            const Qt::KeyboardModifiers m = key->modifiers();
            if (FForm->FunctionKey(k - Qt::Key_F1 + 1, m & Qt::AltModifier, m & Qt::ControlModifier,
                                   m & Qt::ShiftModifier))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
