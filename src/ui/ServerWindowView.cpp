/*
 * Builds a server window's widget: a toolbar, a splitter holding the text output and a four-column
 * channel list, a bevel and the input line, all bound to one TServerForm. Buttons and menu items
 * only forward to that form after checking that it is still set, and menus fill or enable their
 * entries each time they open, from the form's current state. When the main form reports this
 * window active, the Server menu joins the main window's menu bar. When the view lands in an MDI
 * sub-window, the Logging and Background menus and a stay-on-top toggle join that sub-window's
 * system menu.
 */
#include "ui/ServerWindowView.h"

#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "ui/Colours.h"
#include "ui/InputLineWidget.h"
#include "ui/OutputFont.h"
#include "ui/TextScrollerWidget.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A colour of the profile's "Colors", the current slot colour where it has none.
QColor ProfileColour(const std::string& profile, TColourSlot slot, const QPalette& palette)
{
    return ResolveColour(IniCached(profile)->ReadColour("Colors", TColourScheme::SlotName(slot), ColourOf(slot)),
                         palette);
}

} // namespace

QWidget* TServerWindowView::Create(TNimbalForm* form, QWidget* parent)
{
    // Returns null for any other kind of window, and also when the kind says server but the object
    // is not a TServerForm.
    if (form->TabKind() != TNimbalForm::tkServer)
        return nullptr;
    auto* server = qobject_cast<TServerForm*>(form);
    return server ? new TServerWindowView(server, parent) : nullptr;
}

TServerWindowView::TServerWindowView(TServerForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("ServerWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The menus must exist before the toolbar, because its Connect, Server and Favorites buttons
    // take FConnectMenu and FFavoritesMenu.
    CreateMenus();
    CreateToolBar();
    layout->addWidget(FToolBar);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    // Neither pane can be dragged down to nothing, and the stretch factors below give any extra
    // width to the output while the channel list keeps its size.
    FSplitter->setChildrenCollapsible(false);
    FOutput = new TTextScrollerWidget(&form->Output, FSplitter);
    FOutput->setObjectName(QStringLiteral("Output"));
    // Wheel events over the output reach eventFilter first, which handles them when MouseFix is
    // on.
    FOutput->viewport()->installEventFilter(this);
    FChanList = new QTreeWidget(FSplitter);
    FChanList->setObjectName(QStringLiteral("ChanList"));
    FChanList->setRootIsDecorated(false);
    FChanList->setUniformRowHeights(true);
    FChanList->setSortingEnabled(false);
    FChanList->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Members"), QStringLiteral("Mode"),
                                QStringLiteral("Topic")});
    FChanList->setColumnWidth(0, 90);
    FChanList->setColumnWidth(1, 30);
    FChanList->setColumnWidth(3, 300);
    FSplitter->addWidget(FOutput);
    FSplitter->addWidget(FChanList);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setSizes({400, 145});
    layout->addWidget(FSplitter, 1);

    // A bevel between the output and the input line, as every window has.
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    FInput = new TInputLineWidget(&form->Input, this);
    layout->addWidget(FInput);
    // Focus given to the view passes on to the input line.
    setFocusProxy(FInput);

    // ApplyProfile styles the input line and the channel list, so it must run after both exist.
    ApplyProfile();
    UpdateButtons();
    connect(form, &TServerForm::ButtonsChanged, this, &TServerWindowView::UpdateButtons);
    // Without a main form the view never receives WindowActivated, so the Server menu never joins
    // a menu bar.
    if (TMainForm* main = form->MainForm())
        connect(main, &TMainForm::WindowActivated, this, &TServerWindowView::FormActivated);
}

QAction* TServerWindowView::Action(const QString& name) const
{
    // findChild searches recursively, so it also finds actions owned by the menus, which are
    // themselves children of the view.
    return findChild<QAction*>(name);
}

QAction* TServerWindowView::Item(QMenu* menu, const char* name, const QString& text, std::function<void()> run)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    // An item without a callback is shown disabled.
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    else
        action->setEnabled(false);
    return action;
}

void TServerWindowView::CreateMenus()
{
    FConnectMenu = new QMenu(this);
    FConnectMenu->setObjectName(QStringLiteral("ConnectMenu"));
    connect(FConnectMenu, &QMenu::aboutToShow, this, &TServerWindowView::FillConnectMenu);
    FFavoritesMenu = new QMenu(this);
    FFavoritesMenu->setObjectName(QStringLiteral("FavoritesMenu"));
    connect(FFavoritesMenu, &QMenu::aboutToShow, this, &TServerWindowView::FillFavoritesMenu);

    FLoggingMenu = new QMenu(QStringLiteral("Logging"), this);
    // The callback checks FForm before using it, like the other callbacks here.
    QAction* start = Item(FLoggingMenu, "mnuStartLogging", QStringLiteral("Start logging"), [this] {
        if (FForm)
            FForm->StartLoggingClick();
    });
    QAction* stop = Item(FLoggingMenu, "mnuStopLogging", QStringLiteral("Stop logging"), [this] {
        if (FForm)
            FForm->StopLoggingClick();
    });
    Item(FLoggingMenu, "mnuSaveBuffer", QStringLiteral("Save buffer..."), [this] {
        if (FForm)
            FForm->SaveBufferClick();
    });
    connect(FLoggingMenu, &QMenu::aboutToShow, this, [this, start, stop] {
        // Start and Stop are set from the form's log state each time the menu opens, so only one
        // of them is enabled.
        const bool logging = FForm && FForm->Log->Logging();
        start->setEnabled(!logging);
        stop->setEnabled(logging);
    });

    FBackgroundMenu = new QMenu(QStringLiteral("Background"), this);
    FBackgroundMenu->setObjectName(QStringLiteral("BackgroundMenu"));
    Item(FBackgroundMenu, "mnuSelectImage", QStringLiteral("Select image..."), [this] {
        if (FForm)
            FForm->Background.SelectImage();
    });
    // Tile is style 2 and Stretch is style 1. The checks are set from Background.Style() when the
    // menu opens, so any other style leaves both unchecked.
    QAction* tile = Item(FBackgroundMenu, "mnuTile", QStringLiteral("Tile"), [this] {
        if (FForm)
            FForm->Background.SetStyle(2);
    });
    QAction* stretch = Item(FBackgroundMenu, "mnuStretch", QStringLiteral("Stretch"), [this] {
        if (FForm)
            FForm->Background.SetStyle(1);
    });
    tile->setCheckable(true);
    stretch->setCheckable(true);
    Item(FBackgroundMenu, "mnuNoBackground", QStringLiteral("None"), [this] {
        if (FForm)
            FForm->Background.None();
    });
    Item(FBackgroundMenu, "mnuUseWallpaper", QStringLiteral("Use wallpaper"), [this] {
        if (FForm && FForm->MainForm())
            FForm->Background.UseWallpaper(FForm->MainForm()->Layout.BGImage);
    });
    connect(FBackgroundMenu, &QMenu::aboutToShow, this, [this, tile, stretch] {
        const int style = FForm ? FForm->Background.Style() : 0;
        tile->setChecked(style == 2);
        stretch->setChecked(style == 1);
    });

    FServerMenu = new QMenu(QStringLiteral("&Server"), this);
    FServerMenu->setObjectName(QStringLiteral("ServerMainMenu"));
    const std::pair<const char*, const char*> queries[] = {
        {"Get server administration info", "ADMIN"}, {"Get server information", "INFO"},
        {"Get server links information", "LINKS"},   {"Get server time", "TIME"},
        {"Get server version", "VERSION"}};
    // Each query item gets the object name mnu plus its command, such as mnuADMIN, and keeps its
    // own copy of the command for the callback.
    for (const auto& [text, command] : queries)
        Item(FServerMenu, "", QLatin1String(text), [this, command = std::string(command)] {
            if (FForm)
                FForm->ServerQuery(command);
        })->setObjectName(QStringLiteral("mnu") + QLatin1String(command));
    Item(FServerMenu, "mnuMOTD", QStringLiteral("Get message of the day (MOTD)"), [this] {
        if (FForm)
            FForm->RequestMotd();
    });
    Item(FServerMenu, "mnuLUSERS", QStringLiteral("List users"), [this] {
        if (FForm)
            FForm->ServerQuery("LUSERS");
    });
    FServerMenu->addSeparator();
    FServerMenu->addMenu(FLoggingMenu);
    FServerMenu->addMenu(FBackgroundMenu);
    // Only while connected do the queries reach anyone.
    connect(FServerMenu, &QMenu::aboutToShow, this, [this] {
        const bool connected = FForm && FForm->ConnState() != 0;
        // Submenus and separators are left alone, so Logging and Background stay usable while not
        // connected.
        for (QAction* a : FServerMenu->actions())
            if (!a->menu() && !a->isSeparator())
                a->setEnabled(connected);
    });

    // FStayOnTop is in no menu here; AttachSystemMenu adds it to the sub-window's system menu.
    FStayOnTop = new QAction(QStringLiteral("Toggle \"Stay on top\""), this);
    FStayOnTop->setObjectName(QStringLiteral("mnuStayOnTop"));
    connect(FStayOnTop, &QAction::triggered, this, &TServerWindowView::ToggleStayOnTop);
}

void TServerWindowView::CreateToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setIconSize(QSize(16, 16));
    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(FToolBar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        FToolBar->addWidget(b);
        return b;
    };
    FConnect = button("btnConnect", QStringLiteral("Connect"), QStringLiteral("Connect to the server"));
    FConnect->setMenu(FConnectMenu);
    // Clicking the Connect button connects, while its arrow opens the same menu that the Server
    // button opens on any click.
    FConnect->setPopupMode(QToolButton::MenuButtonPopup);
    connect(FConnect, &QToolButton::clicked, this, [this] {
        if (FForm)
            FForm->ConnectButtonClick();
    });
    FDisconnect = button("btnDisconnect", QStringLiteral("Disconnect"), QStringLiteral("Quit with the quit message"));
    connect(FDisconnect, &QToolButton::clicked, this, [this] {
        if (FForm)
            FForm->DisconnectButtonClick();
    });
    FToolBar->addSeparator();
    FServer = button("btnServer", QStringLiteral("Server"), QStringLiteral("Server list"));
    FServer->setMenu(FConnectMenu);
    FServer->setPopupMode(QToolButton::InstantPopup);
    // SEAM(user modes): the user-mode dialog comes with the other dialogs.
    FUsermode = button("btnUsermode", QStringLiteral("Usermode"), QStringLiteral("Change your user modes"));
    FUsermode->setEnabled(false);
    FList = button("btnList", QStringLiteral("List channels"), QStringLiteral("List channels"));
    connect(FList, &QToolButton::clicked, this, [this] {
        if (FForm)
            FForm->ListButtonClick();
    });
    FFavorites = button("btnFavorites", QStringLiteral("Favorites"), QStringLiteral("Join a favourite channel"));
    FFavorites->setMenu(FFavoritesMenu);
    FFavorites->setPopupMode(QToolButton::InstantPopup);
}

void TServerWindowView::ApplyProfile()
{
    if (!FForm)
        return;
    const std::string& profile = FForm->Profile;
    // The input line's font and colours, and the channel list's colours.
    TFontDesc font;
    ReadFontSetting(font, profile, "Input");
    FInput->setFont(OutputQFont(font, font.Style));
    // Each palette starts from the widget's current one, which is passed to ResolveColour along
    // with the profile colour.
    QPalette input = FInput->palette();
    input.setColor(QPalette::Base, ProfileColour(profile, clInputBG, input));
    input.setColor(QPalette::Text, ProfileColour(profile, clInputFG, input));
    FInput->setPalette(input);
    FInput->SetHeightAdjust(FForm->Settings.EditHeightAdjust);
    QPalette list = FChanList->palette();
    list.setColor(QPalette::Base, ProfileColour(profile, clNickListBG, list));
    list.setColor(QPalette::Text, ProfileColour(profile, clNickListFG, list));
    FChanList->setPalette(list);
    // The main window's flat or sunken look.
    const bool sunken = FForm->MainForm() && FForm->MainForm()->Layout.Style == 1;
    for (QFrame* frame : {static_cast<QFrame*>(FInput), static_cast<QFrame*>(FChanList)}) {
        frame->setFrameShape(sunken ? QFrame::StyledPanel : QFrame::NoFrame);
        frame->setFrameShadow(QFrame::Sunken);
    }
}

void TServerWindowView::UpdateButtons()
{
    if (!FForm)
        return;
    // Mirrors the form's enabled flags and runs again on each ButtonsChanged.
    FConnect->setEnabled(FForm->ConnectEnabled);
    FDisconnect->setEnabled(FForm->DisconnectEnabled);
    FList->setEnabled(FForm->ListEnabled);
}

void TServerWindowView::FillConnectMenu()
{
    // The menu is rebuilt each time it opens, so it shows the hosts and the connection state of
    // that moment.
    FConnectMenu->clear();
    if (!FForm)
        return;
    QAction* list = FConnectMenu->addAction(QStringLiteral("Server list..."), this, [this] {
        if (FForm)
            FForm->ServerListClick();
    });
    list->setObjectName(QStringLiteral("mnuServerList"));
    // The server list can be opened only while ConnState is 0.
    list->setEnabled(FForm->ConnState() == 0);
    if (!FForm->ConnectedHosts.empty())
        FConnectMenu->addSeparator();
    for (const std::string& host : FForm->ConnectedHosts)
        FConnectMenu->addAction(Q(host), this, [this, host] {
            if (FForm)
                FForm->ConnectToListed(host);
        });
}

void TServerWindowView::FillFavoritesMenu()
{
    FFavoritesMenu->clear();
    if (!FForm)
        return;
    const std::vector<std::string> favorites = FForm->Favorites();
    for (const std::string& channel : favorites)
        FFavoritesMenu->addAction(Q(channel), this, [this, channel] {
            if (FForm)
                FForm->FavoriteClick(channel);
        });
    // An empty list shows a disabled placeholder instead of an empty menu.
    if (favorites.empty())
        FFavoritesMenu->addAction(QStringLiteral("(no favourite channels)"))->setEnabled(false);
}

void TServerWindowView::FormActivated(TNimbalForm* active)
{
    auto* main = qobject_cast<QMainWindow*>(window());
    QAction* entry = FServerMenu->menuAction();
    // When another form becomes active, this view's Server menu leaves the menu bar, so only the
    // active server window's menu stays there.
    if (active != FForm) {
        if (main)
            main->menuBar()->removeAction(entry);
        return;
    }
    // The contains test stops repeated activations from adding the menu twice. Without a "&Window"
    // entry, before stays null and insertAction appends at the end; with several such entries, the
    // last one wins.
    if (main && !main->menuBar()->actions().contains(entry)) {
        // Beside the main window's own menus, before "Window".
        QAction* before = nullptr;
        for (QAction* a : main->menuBar()->actions())
            if (a->text() == QStringLiteral("&Window"))
                before = a;
        main->menuBar()->insertAction(before, entry);
    }
    FInput->setFocus();
}

bool TServerWindowView::event(QEvent* event)
{
    // Reparenting is when the view may land in a QMdiSubWindow, whose system menu it then extends.
    if (event->type() == QEvent::ParentChange)
        AttachSystemMenu();
    return QWidget::event(event);
}

void TServerWindowView::AttachSystemMenu()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Remembering the frame stops a second ParentChange into the same frame from adding the
    // entries twice.
    if (!frame || frame == FSystemMenuFrame || !frame->systemMenu())
        return;
    FSystemMenuFrame = frame;
    QMenu* system = frame->systemMenu();
    system->addSeparator();
    system->addMenu(FLoggingMenu);
    system->addMenu(FBackgroundMenu);
    system->addAction(FStayOnTop);
}

void TServerWindowView::ToggleStayOnTop()
{
    QMdiSubWindow* frame = FSystemMenuFrame;
    // Stay on top works only after AttachSystemMenu has recorded the frame.
    if (!frame)
        return;
    if (!FOnTop) {
        FArea = frame->mdiArea();
        if (!FArea)
            return;
        // The screen position is taken before removal, so the freed window appears where the
        // sub-window was.
        const QPoint at = frame->mapToGlobal(QPoint(0, 0));
        FArea->removeSubWindow(frame);
        // setWindowFlags reparents and hides the frame, hence the show() call after each change.
        frame->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        frame->move(at);
        frame->show();
        FOnTop = true;
    } else {
        if (!FArea)
            return;
        frame->setWindowFlags(Qt::SubWindow);
        // The frame goes back to the area it was taken from, remembered in FArea, and becomes the
        // active sub-window.
        FArea->addSubWindow(frame);
        frame->show();
        FArea->setActiveSubWindow(frame);
        FOnTop = false;
    }
}

bool TServerWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // [Misc] MouseFix: the wheel over the output moves it two rows a notch.
    if (watched == FOutput->viewport() && event->type() == QEvent::Wheel && FForm && FForm->Settings.MouseFix) {
        // Deltas add up, so wheels sending less than 120 per event still step: two events of 60
        // make one step, one event of 240 makes two, and any remainder waits for the next event.
        FWheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
        while (FWheelRest >= 120 || FWheelRest <= -120) {
            const int step = FWheelRest > 0 ? 120 : -120;
            FForm->Output.Wheel(step, 2);
            FWheelRest -= step;
        }
        // Returning true consumes the event, so the output's own scrolling does not also run.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
