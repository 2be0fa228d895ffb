/*
 * Shows a server form's channel list through a filtering proxy as a sortable table with one
 * selectable row at a time, and sends user actions back to that form. A header click hands the
 * column to the channel list, which does the sorting, and the sort indicator is then read back
 * from the list. Double clicks and menu items map the shown row to a row of the unfiltered list
 * before calling the form's channel-list action. The form is held by a guarded pointer, so each
 * handler checks it first and does nothing once the form is gone.
 */
#include "ui/views/ChannelListView.h"

#include "session/ServerForm.h"
#include "ui/dialogs/ChannelFilterDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>

TChannelListView::TChannelListView(TServerForm* form, TChannelListFilter* rows, QWidget* parent)
    : QTreeView(parent), FForm(form), FRows(rows)
{
    setObjectName(QStringLiteral("ChanList"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(rows);
    // Wide enough for the names and counts of busy networks; the topic takes the rest.
    const QFontMetrics metrics = fontMetrics();
    // Each column takes the larger of a fixed floor and the width the current font needs for a
    // sample text, so a large font widens it but a small one never shrinks it below the floor (90
    // pixels for names).
    setColumnWidth(TChannelList::colChannel, std::max(90, metrics.horizontalAdvance(QStringLiteral("#a-long-channel-name"))));
    setColumnWidth(TChannelList::colMembers, std::max(30, metrics.horizontalAdvance(QStringLiteral("Members")) + 24));
    setColumnWidth(TChannelList::colMode, std::max(60, metrics.horizontalAdvance(QStringLiteral("[+ntlk]")) + 12));
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!FForm)
            return;
        FForm->ChannelList->HeaderClick(column);
        // The indicator is set from the list's Descending() after HeaderClick rather than toggled
        // here, so it shows whatever direction the list chose, including on a second click on the
        // same column.
        header()->setSortIndicator(column, FForm->ChannelList->Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (FForm && index.isValid())
            FForm->ChannelListAction(ListRow(index), TServerForm::claJoin);
    });
    CreateMenu();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FMenu->exec(viewport()->mapToGlobal(pos)); });
}

int TChannelListView::ListRow(const QModelIndex& index) const
{
    // The view shows proxy rows, but the form's actions take rows of the unfiltered list, hence
    // mapToSource; an invalid index, as with no current row, becomes -1.
    return index.isValid() ? FRows->mapToSource(index).row() : -1;
}

void TChannelListView::CreateMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("ChanListMenu"));
    const auto item = [this](const char* name, const QString& text, TServerForm::TChannelListAction action) {
        QAction* a = FMenu->addAction(text, this, [this, action] {
            if (FForm)
                FForm->ChannelListAction(ListRow(currentIndex()), action);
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
        // The dialog starts from the form's stored filter; the form is checked again after exec
        // because it can be destroyed while the modal loop runs.
        TChannelFilterDialog dialog(FForm->ChannelFilter, this);
        if (dialog.exec() == QDialog::Accepted && FForm)
            FForm->SetChannelFilter(dialog.Filter());
    })->setObjectName(QStringLiteral("mnuFilterList"));
}
