/*
 * Builds the Qt view of an IRC server window around a TServerForm: from top to bottom, a tool bar,
 * the text output, a bevel and the input line. The form holds the state. The view reads it in
 * UpdateButtons, ApplyProfile and the menu fillers, and sends clicks back through the form's
 * methods, checking FForm each time because the form can be gone. The server menu goes into the
 * main menu bar only while this form is the active window, and the channel list window is made the
 * first time it is needed.
 */
#include "ui/views/ServerWindowView.h"

#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "ui/dialogs/ModeDialogs.h"
#include "ui/frame/FrameMenus.h"
#include "ui/views/ChannelListView.h"
#include "ui/views/ChannelListWindow.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/PopupMenus.h"
#include "ui/views/TextScrollerWidget.h"
#include "ui/views/ViewParts.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// Returns null for any form that is not a server form, so callers can try several view factories
// in turn.
QWidget* TServerWindowView::Create(TNimbalForm* form, QWidget* parent)
{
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

    // Menus are made before the tool bar, because the tool bar's buttons take FConnectMenu and
    // FFavoritesMenu.
    CreateMenus();
    CreateToolBar();
    layout->addWidget(FToolBar);

    FOutput = new TTextScrollerWidget(&form->Output, this);
    AddFindShortcut(this, FOutput);
    FOutput->setObjectName(QStringLiteral("Output"));
    // The viewport, which receives the wheel events, is filtered so that eventFilter can apply the
    // mouse wheel fix.
    FOutput->viewport()->installEventFilter(this);
    // A stretch of 1 gives the output all the spare height.
    layout->addWidget(FOutput, 1);
    // The channel list window goes with this one; it is built at the first listing.
    connect(form, &TServerForm::ListingChanged, this, [this](bool busy) {
        // Only the first busy listing goes through here; once the list window exists, this handler
        // does nothing.
        if (busy && !FChanListWindow)
            ChannelListWindow()->ListingChanged(true);
    });

    // A bevel between the output and the input line, as every window has.
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    FInput = new TInputLineWidget(&form->Input, this);
    layout->addWidget(FInput);
    // Focusing the view moves focus to the input line.
    setFocusProxy(FInput);
    // Built after CreateMenus, because it takes the logging and background menus.
    FFrameMenus = new TFrameMenus(this, {FLoggingMenu->menuAction(), FBackgroundMenu->menuAction()});
    AttachServerPopup(form, FOutput);

    // Applied once now and again on each profile change of the main form.
    ApplyProfile();
    if (TMainForm* main = MainFormOf(form->MainForm()))
        connect(main, &TMainForm::ProfileChanged, this, &TServerWindowView::ApplyProfile);
    UpdateButtons();
    connect(form, &TServerForm::ButtonsChanged, this, &TServerWindowView::UpdateButtons);
    if (TMainForm* main = MainFormOf(form->MainForm()))
        connect(main, &TMainForm::WindowActivated, this, &TServerWindowView::FormActivated);
}

TChannelListWindow* TServerWindowView::ChannelListWindow()
{
    // Made at most once and owned by this view; it gets its colours at once, because ApplyProfile
    // skips it while it does not exist.
    if (!FChanListWindow && FForm) {
        FChanListWindow = new TChannelListWindow(FForm, this);
        StyleChannelList();
    }
    return FChanListWindow;
}

TChannelListView* TServerWindowView::ChanList()
{
    TChannelListWindow* window = ChannelListWindow();
    return window ? window->List() : nullptr;
}

QAction* TServerWindowView::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

QAction* TServerWindowView::Item(QMenu* menu, const char* name, const QString& text, std::function<void()> run)
{
    return AddMenuItem(menu, name, text, this, std::move(run));
}

void TServerWindowView::CreateMenus()
{
    FConnectMenu = new QMenu(this);
    FConnectMenu->setObjectName(QStringLiteral("ConnectMenu"));
    // Both pop-up menus are filled anew each time they open, from the form's current state.
    connect(FConnectMenu, &QMenu::aboutToShow, this, &TServerWindowView::FillConnectMenu);
    FFavoritesMenu = new QMenu(this);
    FFavoritesMenu->setObjectName(QStringLiteral("FavoritesMenu"));
    connect(FFavoritesMenu, &QMenu::aboutToShow, this, &TServerWindowView::FillFavoritesMenu);

    FLoggingMenu = CreateLoggingMenu(this, FForm);
    FBackgroundMenu = CreateBackgroundMenu(this, FForm);

    FServerMenu = new QMenu(QStringLiteral("&Server"), this);
    FServerMenu->setObjectName(QStringLiteral("ServerMainMenu"));
    const std::pair<const char*, const char*> queries[] = {
        {"Get server administration info", "ADMIN"}, {"Get server information", "INFO"},
        {"Get server links information", "LINKS"},   {"Get server time", "TIME"},
        {"Get server version", "VERSION"}};
    // Each query item is named "mnu" plus its command, for example mnuADMIN.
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
    Item(FServerMenu, "mnuChannelList", QStringLiteral("Channel list"), [this] {
        if (TChannelListWindow* window = ChannelListWindow())
            window->Present();
    });
    FServerMenu->addSeparator();
    FServerMenu->addMenu(FLoggingMenu);
    FServerMenu->addMenu(FBackgroundMenu);
    // Only while connected do the queries reach anyone.
    connect(FServerMenu, &QMenu::aboutToShow, this, [this] {
        // A connection state other than 0 counts as connected. Submenus and separators keep their
        // state.
        const bool connected = FForm && FForm->ConnState() != 0;
        for (QAction* a : FServerMenu->actions())
            if (!a->menu() && !a->isSeparator())
                a->setEnabled(connected);
    });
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
    // Clicking Connect connects, and its arrow opens the menu; the Server button opens the same
    // menu on any click.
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
    FUsermode = button("btnUsermode", QStringLiteral("Usermode"), QStringLiteral("Change your user modes"));
    connect(FUsermode, &QToolButton::clicked, this, [this] { ShowUserModeDialog(FForm, this); });
    FList = button("btnList", QStringLiteral("List channels"), QStringLiteral("List channels"));
    connect(FList, &QToolButton::clicked, this, [this] {
        if (!FForm)
            return;
        // Starts the listing on the form, then brings up the list window.
        FForm->ListButtonClick();
        if (TChannelListWindow* window = ChannelListWindow())
            window->Present();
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
    StyleInputLine(FInput, profile, FForm->Settings.EditHeightAdjust, FForm->MainForm());
    StyleChannelList();
}

void TServerWindowView::StyleChannelList()
{
    if (!FForm || !FChanListWindow)
        return;
    const std::string& profile = FForm->Profile;
    // The list's background and text take the profile's nick list colours, with the current
    // palette as the fallback.
    QPalette list = FChanListWindow->List()->palette();
    list.setColor(QPalette::Base, ProfileColour(profile, clNickListBG, list));
    list.setColor(QPalette::Text, ProfileColour(profile, clNickListFG, list));
    FChanListWindow->List()->setPalette(list);
}

void TServerWindowView::UpdateButtons()
{
    if (!FForm)
        return;
    // Each button follows the form's own flag.
    FConnect->setEnabled(FForm->ConnectEnabled);
    FDisconnect->setEnabled(FForm->DisconnectEnabled);
    FList->setEnabled(FForm->ListEnabled);
    // Modes can be asked for once the server has let us in.
    FUsermode->setEnabled(FForm->ListEnabled && FForm->ConnState() != 0);
}

void TServerWindowView::FillConnectMenu()
{
    // Cleared first because the menu is rebuilt on every showing.
    FConnectMenu->clear();
    if (!FForm)
        return;
    QAction* list = FConnectMenu->addAction(QStringLiteral("Server list..."), this, [this] {
        if (FForm)
            FForm->ServerListClick();
    });
    list->setObjectName(QStringLiteral("mnuServerList"));
    // The server list can only be opened while disconnected.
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
    // An empty list shows a disabled line, so the menu is not blank.
    if (favorites.empty())
        FFavoritesMenu->addAction(QStringLiteral("(no favourite channels)"))->setEnabled(false);
}

void TServerWindowView::FormActivated(TNimbalForm* active)
{
    // The server menu is in the menu bar only while this form is the active one, which also gets
    // keyboard focus in its input line.
    ShowInMenuBar(this, FServerMenu, active == FForm);
    if (active == FForm)
        FInput->setFocus();
}

bool TServerWindowView::StaysOnTop() const
{
    return FFrameMenus->StaysOnTop();
}

void TServerWindowView::ToggleStayOnTop()
{
    FFrameMenus->ToggleStayOnTop();
}

bool TServerWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // The fix applies only to the output's viewport and only when the MouseFix setting is on. A
    // true result from MouseFixWheel consumes the event, and FWheelRest is passed to it on every
    // call.
    if (watched == FOutput->viewport() && FForm && FForm->Settings.MouseFix &&
        MouseFixWheel(event, FForm->Output, FWheelRest))
        return true;
    return QWidget::eventFilter(watched, event);
}
