#pragma once

#include "session/BatchedTableModel.h"

#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

class TServerForm;

// The program's list windows that servers fill: the ban list of a channel, the network links
// and a channel's IRCX properties. Each is one model for the whole program; the GUI shows it
// in a window of its own and says so with SetViewAttached. Without a view (headless) what would
// fill the window is shown as text in the server or channel window instead, so no reply goes
// unseen.
class TListWindow : public TBatchedTableModel
{
    Q_OBJECT
public:
    using TBatchedTableModel::TBatchedTableModel;

    // Told by the GUI: a window shows this model, and whether it is visible now.
    void SetViewAttached(bool attached) { FViewAttached = attached; }
    bool ViewAttached() const { return FViewAttached; }
    void SetVisible(bool visible) { FVisible = visible; }
    bool IsOpen() const { return FVisible; }
    // The server window the rows came from (nullptr once it is gone).
    TServerForm* Server() const;
    const std::string& Channel() const { return FChannel; }

    const std::vector<std::vector<std::string>>& Rows() const { return FRows; }
    void Clear();
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A window can hold this many rows; later ones are counted instead.
    static constexpr size_t MaxRows = 200000;
    size_t Dropped() const { return FDropped; }

Q_SIGNALS:
    // The window is to be shown (and raised).
    void ShowRequested();
    // The window is to be shown as a modal dialog (property lists).
    void ModalRequested();

protected:
    TListWindow(std::vector<std::string> headers, QObject* parent);
    int StoredRows() const override { return int(FRows.size()); }
    void AddRow(std::vector<std::string> row);
    void Bind(TServerForm* server, const std::string& channel);

    std::vector<std::string> FHeaders;
    std::vector<std::vector<std::string>> FRows;
    QPointer<TServerForm> FServer;
    std::string FChannel;
    size_t FDropped = 0;
    bool FViewAttached = false;
    bool FVisible = false;
};

// "Banlist": mask, setter and date of the bans of one channel.
class TBanList : public TListWindow
{
    Q_OBJECT
public:
    TBanList();
    enum TRole { ImageRole = Qt::UserRole + 1 };
    // The picture of a mask: image 47 of the main image list.
    static constexpr int BanImage = 47;
    // A 367 entry: the window opens if it is not open; a list of another channel or server,
    // or one after the end of the last, starts the rows anew.
    void AddEntry(TServerForm* server, const std::string& channel, const std::string& mask,
                  const std::string& setter, const std::string& date);
    // 368: the list is complete.
    void EndOfList();
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bool FComplete = true;
};

// The network links: one row per server (name, the server it is linked to, hops and its
// description), collected from LINKS replies after a LINKS asked for them.
class TLinksWindow : public TListWindow
{
    Q_OBJECT
public:
    TLinksWindow();
    bool Collecting() const { return FCollecting; }
    // LINKS typed or chosen: the rows go and the replies of server are collected.
    void Start(TServerForm* server);
    // One 364 (after our nick): "mask server :hops description".
    void Receive(std::string_view content);
    // 365: collecting ends and the window is shown.
    void ShowCollected();

private:
    bool FCollecting = false;
};

// The IRCX properties of one channel: name and value, for the server window that asked.
class TPropertyWindow : public TListWindow
{
    Q_OBJECT
public:
    TPropertyWindow();
    // 818: a property; a window waiting for a new list empties first.
    void Receive(TServerForm* server, const std::string& channel, const std::string& name, const std::string& value);
    // 819: bound to the server window and channel, waiting for a new list, shown modally.
    void EndOfList(TServerForm* server, const std::string& channel);
    bool WaitingForNewList() const { return FWaiting; }

private:
    bool FWaiting = true;
};

TBanList& BanList();
TLinksWindow& LinksWindow();
TPropertyWindow& PropertyWindow();
