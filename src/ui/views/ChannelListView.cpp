#include "ui/views/ChannelListView.h"

#include "session/ServerForm.h"
#include "ui/dialogs/ChannelFilterDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>

TChannelListView::TChannelListView(TServerForm* form, QWidget* parent) : QTreeView(parent), FForm(form)
{
    setObjectName(QStringLiteral("ChanList"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(form->ChannelList);
    setColumnWidth(0, 90);
    setColumnWidth(1, 30);
    setColumnWidth(3, 300);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!FForm)
            return;
        FForm->ChannelList->HeaderClick(column);
        header()->setSortIndicator(column, FForm->ChannelList->Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (FForm && index.isValid())
            FForm->ChannelListAction(index.row(), TServerForm::claJoin);
    });
    connect(form, &TServerForm::ListingChanged, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });
    CreateMenu();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FMenu->exec(viewport()->mapToGlobal(pos)); });
}

bool TChannelListView::Zoomed() const
{
    return FZoom->isChecked();
}

int TChannelListView::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TChannelListView::CreateMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("ChanListMenu"));
    const auto item = [this](const char* name, const QString& text, TServerForm::TChannelListAction action) {
        QAction* a = FMenu->addAction(text, this, [this, action] {
            if (FForm)
                FForm->ChannelListAction(CurrentRow(), action);
        });
        a->setObjectName(QLatin1String(name));
        return a;
    };
    item("mnuJoinChannel", QStringLiteral("Join channel"), TServerForm::claJoin);
    item("mnuShowUsers", QStringLiteral("Show users"), TServerForm::claUsers);
    item("mnuShowMode", QStringLiteral("Show mode"), TServerForm::claMode);
    item("mnuShowTopic", QStringLiteral("Show topic"), TServerForm::claTopic);
    FMenu->addSeparator();
    item("mnuShowWebsite", QStringLiteral("Show website address"), TServerForm::claShowLink);
    item("mnuVisitWebsite", QStringLiteral("Visit website address"), TServerForm::claVisitLink);
    FMenu->addSeparator();
    FZoom = FMenu->addAction(QStringLiteral("Zoom channel list"));
    FZoom->setObjectName(QStringLiteral("mnuZoomList"));
    FZoom->setCheckable(true);
    connect(FZoom, &QAction::toggled, this, &TChannelListView::ZoomToggled);
    item("mnuClearList", QStringLiteral("Clear channel list"), TServerForm::claClear);
    item("mnuReloadList", QStringLiteral("Reload channel list"), TServerForm::claReload);
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Save channel list..."), this, [this] {
        if (FForm)
            FForm->SaveChannelList();
    })->setObjectName(QStringLiteral("mnuSaveList"));
    FMenu->addAction(QStringLiteral("Load channel list..."), this, [this] {
        if (FForm)
            FForm->LoadChannelList();
    })->setObjectName(QStringLiteral("mnuLoadList"));
    FMenu->addAction(QStringLiteral("Channel list filter..."), this, [this] {
        if (!FForm)
            return;
        TChannelFilterDialog dialog(FForm->ChannelFilter, this);
        if (dialog.exec() == QDialog::Accepted && FForm)
            FForm->SetChannelFilter(dialog.Filter());
    })->setObjectName(QStringLiteral("mnuFilterList"));
}
