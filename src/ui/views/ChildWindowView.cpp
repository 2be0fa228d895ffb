/*
 * Builds the widget for a channel, query or custom child form: a tool bar, a splitter holding the
 * output and the nick panel, a separator line and the input line, plus the Channel menu and the
 * system-menu entries. The menus are created before the tool bar because the Channel button takes
 * FChannelMenu. After that the constructor applies the profile, the form's kind, the member count
 * and the first-showing mode, in that order. Later, the form's kind, label and nick-count signals
 * and the main form's profile and activation signals each rerun the matching step. The form is
 * guarded, so every handler does nothing once it is destroyed.
 */
#include "ui/views/ChildWindowView.h"
#include "ui/views/FileDrops.h"

#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/FontSetting.h"
#include "ui/frame/FrameMenus.h"
#include "ui/platform/OutputFont.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/SpellHighlighter.h"
#include "ui/views/NickListView.h"
#include "ui/views/OpsPanelWidget.h"
#include "ui/views/PopupMenus.h"
#include "ui/views/TextScrollerWidget.h"
#include "ui/views/ViewParts.h"
#include "windows/NickList.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shorthand used to turn the form's std::string labels and counts into QString.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

QWidget* TChildWindowView::Create(TNimbalForm* form, QWidget* parent)
{
    // Anything that is not a child form, and any DCC chat, gets nullptr, meaning this factory
    // makes no view for it.
    auto* child = qobject_cast<TChildForm*>(form);
    // DCC chats have a window of their own.
    if (!child || child->Kind() == TChildForm::ckDCCChat)
        return nullptr;
    return new TChildWindowView(child, parent);
}

TChildWindowView::TChildWindowView(TChildForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("ChildWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CreateMenus();
    CreateToolBar();
    layout->addWidget(FToolBar);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FSplitter->setChildrenCollapsible(false);
    FOutput = new TTextScrollerWidget(&form->Output, FSplitter);
    AddFindShortcut(this, FOutput);
    FOutput->setObjectName(QStringLiteral("Output"));
    // The filter on the output's viewport lets eventFilter take its wheel events when the server's
    // MouseFix setting is on.
    FOutput->viewport()->installEventFilter(this);
    // The panel is created as a child of the splitter first; the two addWidget calls then put the
    // output before the panel, the order PlaceNickList starts from.
    CreateNickPanel();
    FSplitter->addWidget(FOutput);
    FSplitter->addWidget(FNickPanel);
    const TServerForm* server = form->ServerWindow();
    // With no server window the nick list goes on the right.
    PlaceNickList(server && server->Settings.NickListOnLeft);
    layout->addWidget(FSplitter, 1);

    FBevel = new QFrame(this);
    FBevel->setObjectName(QStringLiteral("Bevel1"));
    FBevel->setFrameShape(QFrame::HLine);
    FBevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(FBevel);
    FInput = new TInputLineWidget(&form->Input, this);
    // The channel's nicks are names, not misspellings.
    FInput->Spelling()->IsNick = [form = QPointer<TChildForm>(form)](const QString& word) {
        return form && form->NickList && form->NickList->FindNick(word.toStdString());
    };
    layout->addWidget(FInput);
    setFocusProxy(FInput);

    QList<QAction*> systemItems{FLoggingMenu->menuAction(), FBackgroundMenu->menuAction()};
    if (form->Kind() == TChildForm::ckChannel)
        systemItems << FSystemChannelMenu->menuAction();
    // The Channel submenu joins the system menu only for channels; the kind is read once here, so
    // a later kind change neither adds nor removes it.
    FFrameMenus = new TFrameMenus(this, systemItems);

    AttachChildPopups(form, FOutput, FNickList);
    AcceptFileDrops(this, [form = FForm](const std::vector<std::string>& files) {
        if (form)
            form->FilesDropped(files);
    });
    ApplyProfile();
    ApplyKind();
    UpdateMemberCount();
    ApplyFirstShowing();
    connect(form, &TChildForm::KindChanged, this, &TChildWindowView::ApplyKind);
    if (TMainForm* main = MainFormOf(form->MainForm()))
        connect(main, &TMainForm::ProfileChanged, this, [this] {
            ApplyProfile();
            ApplyKind();
        });
    connect(form, &TChildForm::WindowLabelChanged, this, [this] {
        if (FForm)
            FWindowLabel->setText(Q(FForm->WindowLabel));
    });
    if (form->NickList)
        connect(form->NickList, &TNickList::CountChanged, this, &TChildWindowView::UpdateMemberCount);
    if (TMainForm* main = MainFormOf(form->MainForm()))
        connect(main, &TMainForm::WindowActivated, this, &TChildWindowView::FormActivated);
}

void TChildWindowView::PlaceNickList(bool left)
{
    // The panel's width is read from whichever side it is on before it is moved; a panel not laid
    // out yet reports 0, and the next line raises that to 130.
    const int nicks = FSplitter->indexOf(FNickPanel) == 0 ? FSplitter->sizes().value(0) : FSplitter->sizes().value(1);
    const int width = qMax(nicks, 130);
    FSplitter->insertWidget(left ? 0 : 1, FNickPanel);
    FSplitter->setStretchFactor(left ? 0 : 1, 0);
    FSplitter->setStretchFactor(left ? 1 : 0, 1);
    // Before the splitter has a real width, as in the constructor, 600 is assumed: with the panel
    // on the right and width 130 the sizes become 470 and 130, and the stretch factors give any
    // later extra width to the output only.
    const int total = qMax(FSplitter->width(), 600);
    FSplitter->setSizes(left ? QList<int>{width, total - width} : QList<int>{total - width, width});
}

QAction* TChildWindowView::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

bool TChildWindowView::StaysOnTop() const
{
    return FFrameMenus->StaysOnTop();
}

void TChildWindowView::ToggleStayOnTop()
{
    FFrameMenus->ToggleStayOnTop();
}

void TChildWindowView::CreateMenus()
{
    const QPointer<TChildForm> form = FForm;
    FChannelMenu = new QMenu(QStringLiteral("&Channel"), this);
    FChannelMenu->setObjectName(QStringLiteral("ChannelMainMenu"));
    AddMenuItem(FChannelMenu, "mnuPartChannel", QStringLiteral("Part channel"), this, [form] {
        if (form)
            form->Close();
    });
    AddMenuItem(FChannelMenu, "mnuChannelMode", QStringLiteral("Channel mode..."), this, [form] {
        if (form)
            form->ChannelModeClick();
    });
    QAction* viewLog = AddMenuItem(FChannelMenu, "mnuViewLog", QStringLiteral("View log"), this, [form] {
        if (form)
            form->ViewLogClick();
    });
    // Only a window that has logged has a file to show.
    connect(FChannelMenu, &QMenu::aboutToShow, this, [form, viewLog] {
        // Enablement is worked out each time the menu opens, so it follows logging starting or
        // stopping without needing any signal.
        viewLog->setEnabled(form && form->Log && !form->Log->FileName().empty());
    });

    FLoggingMenu = CreateLoggingMenu(this, form);
    FBackgroundMenu = CreateBackgroundMenu(this, form);

    FSystemChannelMenu = new QMenu(QStringLiteral("Channel"), this);
    FSystemChannelMenu->setObjectName(QStringLiteral("SystemChannelMenu"));
    AddMenuItem(FSystemChannelMenu, "mnuChannelProperties", QStringLiteral("Channel properties"), this, [form] {
        if (form)
            form->ChannelPropertiesClick();
    });
    AddMenuItem(FSystemChannelMenu, "mnuChannelBanList", QStringLiteral("Channel ban list"), this, [form] {
        if (form)
            form->ChannelBanListClick();
    });
}

void TChildWindowView::CreateToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setIconSize(QSize(16, 16));
    FChannelButton = new QToolButton(FToolBar);
    FChannelButton->setObjectName(QStringLiteral("ToolButton1"));
    FChannelButton->setText(QStringLiteral("Channel"));
    FChannelButton->setToolTip(FForm ? Q(FForm->WindowName) : QString());
    FChannelButton->setAutoRaise(true);
    FChannelButton->setMenu(FChannelMenu);
    FChannelButton->setPopupMode(QToolButton::InstantPopup);
    FChannelButtonAction = FToolBar->addWidget(FChannelButton);
    FToolSeparator = FToolBar->addSeparator();
    FToolSeparator->setObjectName(QStringLiteral("ToolButton2"));
    FWindowLabel = new QLabel(FToolBar);
    FWindowLabel->setObjectName(QStringLiteral("WindowLabel"));
    FWindowLabel->setContentsMargins(6, 0, 6, 0);
    FWindowLabel->setText(FForm ? Q(FForm->WindowLabel) : QString());
    FToolBar->addWidget(FWindowLabel);
}

void TChildWindowView::CreateNickPanel()
{
    FNickPanel = new QWidget(FSplitter);
    FNickPanel->setObjectName(QStringLiteral("NickPanel"));
    auto* layout = new QVBoxLayout(FNickPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FMemberCount = new QLabel(FNickPanel);
    FMemberCount->setObjectName(QStringLiteral("MCount"));
    FMemberCount->setAlignment(Qt::AlignCenter);
    FMemberCount->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(FMemberCount);
    FNickList = new NickListView(FNickPanel);
    FNickList->setObjectName(QStringLiteral("NickList"));
    FNickList->setNickList(FForm ? FForm->NickList : nullptr);
    layout->addWidget(FNickList, 1);
    if (FForm && FForm->Kind() == TChildForm::ckChannel)
        layout->addWidget(new TOpsPanelWidget(FForm, FNickPanel));
    connect(FNickList, &NickListView::nickDoubleClicked, this, [this](int row) {
        if (FForm)
            FForm->NickListDblClick(row);
    });
    // Clicking a nick must not leave the user typing into nothing.
    connect(FNickList, &NickListView::mouseReleased, this, [this] { FInput->setFocus(); });
}

void TChildWindowView::ApplyProfile()
{
    const TServerForm* server = FForm ? FForm->ServerWindow() : nullptr;
    if (!server)
        return;
    StyleInputLine(FInput, server->Profile, server->Settings.EditHeightAdjust, FForm->MainForm());
    TFontDesc font;
    ReadFontSetting(font, server->Profile, "NickList");
    FNickList->setFont(OutputQFont(font, font.Style));
    FNickList->applyColours();
    // Layout style 1 gives the nick list a sunken panel frame and any other style no frame; the
    // shadow is set either way but shows only with a frame.
    const bool sunken = FForm->MainForm() && FForm->MainForm()->Layout.Style == 1;
    FNickList->setFrameShape(sunken ? QFrame::StyledPanel : QFrame::NoFrame);
    FNickList->setFrameShadow(QFrame::Sunken);
}

void TChildWindowView::ApplyKind()
{
    if (!FForm)
        return;
    const TChildForm::TKind kind = FForm->Kind();
    const bool channel = kind == TChildForm::ckChannel;
    const bool custom = kind == TChildForm::ckCustom;
    const TServerForm* server = FForm->ServerWindow();
    // The nick panel shows only for channels that have a nick list, and the member count only when
    // the server's MemberCount setting is also on.
    FNickPanel->setVisible(channel && FForm->NickList);
    FMemberCount->setVisible(channel && server && server->Settings.MemberCount);
    FChannelButtonAction->setVisible(channel);
    FToolSeparator->setVisible(channel);
    // Output-only windows: no input line, no tool bar.
    FToolBar->setVisible(!custom);
    FBevel->setVisible(!custom);
    FInput->setVisible(!custom);
    // A custom window drops its focus proxy, so focusing the view does not send keys to the hidden
    // input line.
    setFocusProxy(custom ? nullptr : FInput);
}

void TChildWindowView::ApplyFirstShowing()
{
    // The frame is shown, and the area makes it the active one, once this view is in it.
    TMainForm* main = FForm ? MainFormOf(FForm->MainForm()) : nullptr;
    if (!main)
        return;
    // fsActivate leaves normal activation alone; fsMinimised hides the form at once; fsBehind
    // waits one event-loop turn and then shows the window that was active before, so the new
    // window ends up behind it.
    switch (FForm->FirstShowing()) {
    case TChildForm::fsActivate:
        break;
    case TChildForm::fsMinimised:
        FForm->SetShown(false);
        break;
    case TChildForm::fsBehind:
        // The previously active window is captured now, before this view becomes active, and
        // guarded in case it closes before the timer fires.
        QTimer::singleShot(0, this, [previous = QPointer<TNimbalForm>(main->ActiveWindow())] {
            if (previous)
                previous->ShowWindow();
        });
        break;
    }
}

void TChildWindowView::UpdateMemberCount()
{
    if (FForm)
        FMemberCount->setText(Q(FForm->MemberCountText()));
}

void TChildWindowView::FormActivated(TNimbalForm* active)
{
    const bool mine = FForm && active == FForm;
    // Each view hears every activation; only the view whose form is the active channel passes true
    // to ShowInMenuBar, every other view passes false.
    ShowInMenuBar(this, FChannelMenu, mine && FForm->Kind() == TChildForm::ckChannel);
    if (mine && FForm->Kind() != TChildForm::ckCustom)
        FInput->setFocus();
}

bool TChildWindowView::eventFilter(QObject* watched, QEvent* event)
{
    const TServerForm* server = FForm ? FForm->ServerWindow() : nullptr;
    // When MouseFix is on and MouseFixWheel takes the event, given FWheelRest which persists
    // across events, returning true stops the viewport's own scrolling.
    if (watched == FOutput->viewport() && server && server->Settings.MouseFix &&
        MouseFixWheel(event, FForm->Output, FWheelRest))
        return true;
    return QWidget::eventFilter(watched, event);
}
