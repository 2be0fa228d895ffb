#pragma once

#include <QPointer>
#include <QTreeView>

class QMenu;
class TServerForm;

// The channel list beside a server window's output: the server window's TChannelList with
// sorting by header clicks, joining by double click and the list's menu (join, users, mode,
// topic, web address, zoom, clear, reload, save, load, filter).
class TChannelListView : public QTreeView
{
    Q_OBJECT
public:
    explicit TChannelListView(TServerForm* form, QWidget* parent = nullptr);

    // The menu as it opens over the current row (tests look at and trigger its items).
    QMenu* Menu() const { return FMenu; }
    bool Zoomed() const;

Q_SIGNALS:
    // "Zoom channel list": the list is to fill the window (or give the output its place back).
    void ZoomToggled(bool zoomed);

private:
    void CreateMenu();
    int CurrentRow() const;

    QPointer<TServerForm> FForm;
    QMenu* FMenu = nullptr;
    QAction* FZoom = nullptr;
};
