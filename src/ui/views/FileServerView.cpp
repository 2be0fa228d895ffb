/*
 * Builds the file server window over a TFileServerForm: an explanation header, the form's output
 * beside its user list, and the form's input line underneath. The list uses the form's own model
 * and selection model, so the user the view selects is the one Users.Selected() returns to the
 * menu actions. The header text is filled from the form at construction and again whenever the
 * form emits AccessChanged. The form is held through a QPointer, so every action first checks that
 * it still exists.
 */
#include "ui/views/FileServerView.h"

#include "dcc/FileServerForm.h"
#include "platform/Dialogs.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/TextScrollerWidget.h"
#include "ui/views/ViewParts.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

QWidget* TFileServerView::Create(TNimbalForm* form, QWidget* parent)
{
    // Returns null for any form that is not a file server form.
    auto* server = qobject_cast<TFileServerForm*>(form);
    return server ? new TFileServerView(server, parent) : nullptr;
}

TFileServerView::TFileServerView(TFileServerForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("FileServerWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Never a blank page: what this is, who may use it and how to let someone in.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlAbout"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::AlternateBase);
    auto* about = new QVBoxLayout(header);
    auto* title = new QLabel(QStringLiteral("File Server"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    about->addWidget(title);
    // Plain text keeps names and addresses from being read as rich text markup, and mouse
    // selection lets the user copy them.
    const auto text = [header](const char* name) {
        auto* label = new QLabel(header);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    FAbout = text("lblAbout");
    FAccess = text("lblAccess");
    about->addWidget(FAbout);
    auto* accessTitle = new QLabel(QStringLiteral("Who has access:"), header);
    accessTitle->setFont(bold);
    about->addWidget(accessTitle);
    about->addWidget(FAccess);
    layout->addWidget(header);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    FOutput = new TTextScrollerWidget(&form->Output, splitter);
    FOutput->setObjectName(QStringLiteral("Output"));
    FUsers = new QListView(splitter);
    FUsers->setObjectName(QStringLiteral("NickList"));
    FUsers->setModel(&form->Users);
    // With a shared selection model, selecting a nick here sets the selection that the form reads
    // back through Users.Selected().
    FUsers->setSelectionModel(form->Users.Selection());
    FUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    FUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(FOutput);
    splitter->addWidget(FUsers);
    // The output takes all extra width. The list starts at 120 pixels next to 400 for the output,
    // and neither side can be collapsed away.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({400, 120});
    layout->addWidget(splitter, 1);
    FInput = new TInputLineWidget(&form->Input, this);
    layout->addWidget(FInput);
    // Focusing the window puts the caret in the input line.
    setFocusProxy(FInput);

    FMenu = new QMenu(this);
    FStatus = AddMenuItem(FMenu, "mnuUserStatus", QStringLiteral("User status..."), this, [this] {
        if (FForm && FForm->Users.Selected())
            Dialogs().ShowMessage(FForm->UserStatus(FForm->Users.Selected()));
    });
    FDisconnect = AddMenuItem(FMenu, "mnuDisconnectUser", QStringLiteral("Disconnect user"), this, [this] {
        if (FForm)
            FForm->DisconnectUser(FForm->Users.Selected());
    });
    AddMenuItem(FMenu, "mnuServerShutdown", QStringLiteral("Server shutdown"), this, [this] {
        if (FForm)
            FForm->ServerShutdown();
    });
    // The settings dialog's file-server page: kept out of sight as before.
    AddMenuItem(FMenu, "mnuServerSetup", QStringLiteral("Server setup..."), this, nullptr)->setVisible(false);
    connect(FUsers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { UserMenu()->popup(FUsers->viewport()->mapToGlobal(at)); });
    connect(form, &TFileServerForm::AccessChanged, this, &TFileServerView::UpdateAccess);
    // Fills the header once now; later changes arrive through AccessChanged.
    UpdateAccess();
}

void TFileServerView::UpdateAccess()
{
    // The view can outlive the form; in that case the labels keep their last text.
    if (!FForm)
        return;
    FAbout->setText(QString::fromStdString(FForm->Introduction()));
    // A few lines at most above the traffic; the list beside it has everybody.
    constexpr size_t shown = 6;
    const std::vector<std::string> access = FForm->AccessLines();
    QStringList lines;
    for (size_t i = 0; i < access.size() && i < shown; ++i)
        lines << QString::fromStdString(access[i]);
    if (access.size() > shown)
        lines << QStringLiteral("... and %1 more (in the list on the right)").arg(access.size() - shown);
    FAccess->setText(lines.join(QLatin1Char('\n')));
}

QMenu* TFileServerView::UserMenu()
{
    // Status and disconnect need a selected user; shutdown needs none and stays enabled.
    const bool selected = FForm && FForm->Users.Selected();
    FStatus->setEnabled(selected);
    FDisconnect->setEnabled(selected);
    return FMenu;
}
