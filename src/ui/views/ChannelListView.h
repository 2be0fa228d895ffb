#pragma once

#include <QPointer>
#include <QTreeView>

class QMenu;
class TChannelListFilter;
class TServerForm;

// The table of a server window's channel list, as its search leaves it: sorting by header
// clicks, joining by double click and the list's menu (join, users, mode, topic, web address,
// clear, reload, save, load, listing filter).
class TChannelListView : public QTreeView
{
    Q_OBJECT
public:
    TChannelListView(TServerForm* form, TChannelListFilter* rows, QWidget* parent = nullptr);

    // The menu as it opens over the current row (tests look at and trigger its items).
    QMenu* Menu() const { return FMenu; }

private:
    void CreateMenu();
    // The channel list's row of the current (or given) shown row; -1 for none.
    int ListRow(const QModelIndex& index) const;

    QPointer<TServerForm> FForm;
    TChannelListFilter* FRows;
    QMenu* FMenu = nullptr;
};
