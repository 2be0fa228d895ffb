#include "ui/views/FileServerView.h"

#include "dcc/FileServerForm.h"
#include "platform/Dialogs.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/TextScrollerWidget.h"
#include "ui/views/ViewParts.h"

#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

QWidget* TFileServerView::Create(TNimbalForm* form, QWidget* parent)
{
    auto* server = qobject_cast<TFileServerForm*>(form);
    return server ? new TFileServerView(server, parent) : nullptr;
}

TFileServerView::TFileServerView(TFileServerForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("FileServerWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    FOutput = new TTextScrollerWidget(&form->Output, splitter);
    FOutput->setObjectName(QStringLiteral("Output"));
    FUsers = new QListView(splitter);
    FUsers->setObjectName(QStringLiteral("NickList"));
    FUsers->setModel(&form->Users);
    FUsers->setSelectionModel(form->Users.Selection());
    FUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    FUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FUsers->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(FOutput);
    splitter->addWidget(FUsers);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({400, 120});
    layout->addWidget(splitter, 1);
    FInput = new TInputLineWidget(&form->Input, this);
    layout->addWidget(FInput);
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
}

QMenu* TFileServerView::UserMenu()
{
    const bool selected = FForm && FForm->Users.Selected();
    FStatus->setEnabled(selected);
    FDisconnect->setEnabled(selected);
    return FMenu;
}
