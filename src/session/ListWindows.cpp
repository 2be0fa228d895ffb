/*
 * Three table models (a channel's ban list, the network links and a channel's properties) share
 * one base that stores each reply as a row of strings and can be bound to one server window and
 * channel. Each subclass decides when a reply starts the rows anew, when the list ends and the
 * batched rows are flushed, and whether to ask for a plain or modal window. There is one instance
 * of each for the program, created on first use as a child of the application object.
 */
#include "session/ListWindows.h"

#include "output/DisplayText.h"
#include "session/ServerForm.h"

#include <QCoreApplication>

// --- the common part ---

TListWindow::TListWindow(std::vector<std::string> headers, QObject* parent)
    : TBatchedTableModel(parent), FHeaders(std::move(headers))
{
}

void TListWindow::Clear()
{
    // FDropped is reset with the rows, so Dropped() counts only what the current list lost.
    BeginClear();
    FRows.clear();
    FDropped = 0;
    EndClear();
}

void TListWindow::AddRow(std::vector<std::string> row)
{
    // Once MaxRows rows are stored, later rows only raise FDropped; the 200001st row is counted,
    // not kept.
    if (FRows.size() >= MaxRows) {
        ++FDropped;
        return;
    }
    // Short rows are padded with empty strings and long ones cut to the header count, so data()
    // can index any column below FHeaders.size().
    row.resize(FHeaders.size());
    FRows.push_back(std::move(row));
    RowStored();
}

TServerForm* TListWindow::Server() const
{
    return FServer;
}

void TListWindow::Bind(TServerForm* server, const std::string& channel)
{
    FServer = server;
    FChannel = channel;
}

int TListWindow::columnCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children, so it reports no columns.
    return parent.isValid() ? 0 : int(FHeaders.size());
}

QVariant TListWindow::data(const QModelIndex& index, int role) const
{
    // The tooltip shows the same decoded text as the cell itself.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= int(FHeaders.size()) ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return DecodeDisplayText(FRows[size_t(index.row())][size_t(index.column())]);
}

QVariant TListWindow::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(FHeaders.size()))
        return {};
    return QString::fromStdString(FHeaders[size_t(section)]);
}

// --- ban list ---

TBanList::TBanList() : TListWindow({"Mask", "Set by", "Date"}, QCoreApplication::instance()) {}

void TBanList::AddEntry(TServerForm* server, const std::string& channel, const std::string& mask,
                        const std::string& setter, const std::string& date)
{
    // FComplete starts true, so the first 367 always clears; so does the first entry after a 368,
    // or one for another server or channel.
    if (FComplete || FServer != server || FChannel != channel) {
        Clear();
        Bind(server, channel);
        FComplete = false;
    }
    // Without an attached view FVisible stays false, so ShowRequested is emitted again for every
    // entry.
    if (!FVisible) {
        FVisible = FViewAttached;
        Q_EMIT ShowRequested();
    }
    AddRow({mask, setter, date});
}

void TBanList::EndOfList()
{
    // Marking the list complete makes the next 367 start a fresh list.
    FComplete = true;
    Flush();
}

QVariant TBanList::data(const QModelIndex& index, int role) const
{
    // Only the first column (the mask) carries the ban picture.
    if (role == ImageRole)
        return index.isValid() && index.column() == 0 ? QVariant(BanImage) : QVariant();
    return TListWindow::data(index, role);
}

// --- links ---

TLinksWindow::TLinksWindow() : TListWindow({"Server", "Linked to", "Hops", "Description"}, QCoreApplication::instance()) {}

void TLinksWindow::Start(TServerForm* server)
{
    // Links belong to the whole network, so the binding has an empty channel.
    Clear();
    Bind(server, "");
    FCollecting = true;
}

void TLinksWindow::Receive(std::string_view content)
{
    // mask server :hops description
    const size_t first = content.find(' ');
    // For "a.net b.net :2 Some server" the fields are "a.net", "b.net", "2" and "Some server"; a
    // part that is missing becomes an empty string.
    const std::string_view server = content.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : content.substr(first + 1);
    const size_t second = rest.find(' ');
    const std::string_view uplink = rest.substr(0, second);
    rest = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    if (!rest.empty() && rest.front() == ':')
        rest.remove_prefix(1);
    const size_t third = rest.find(' ');
    const std::string_view hops = rest.substr(0, third);
    const std::string_view description = third == std::string_view::npos ? std::string_view() : rest.substr(third + 1);
    AddRow({std::string(server), std::string(uplink), std::string(hops), std::string(description)});
}

void TLinksWindow::ShowCollected()
{
    FCollecting = false;
    Flush();
    FVisible = FViewAttached;
    Q_EMIT ShowRequested();
}

// --- properties ---

TPropertyWindow::TPropertyWindow() : TListWindow({"Property", "Value"}, QCoreApplication::instance()) {}

void TPropertyWindow::Receive(TServerForm* server, const std::string& channel, const std::string& name,
                              const std::string& value)
{
    // FWaiting starts true and 819 sets it again, so the old rows stay until the first property of
    // the next list arrives.
    if (FWaiting) {
        Clear();
        Bind(server, channel);
        FWaiting = false;
    }
    AddRow({name, value});
}

void TPropertyWindow::EndOfList(TServerForm* server, const std::string& channel)
{
    Bind(server, channel);
    FWaiting = true;
    Flush();
    // Without a view nothing asks for the modal dialog.
    if (FViewAttached)
        Q_EMIT ModalRequested();
}

// --- the program's instances ---

namespace {

template <typename T> T& Instance(QPointer<T>& slot)
{
    // The object is created again if the QPointer went null because it was deleted.
    if (!slot)
        slot = new T();
    return *slot;
}

QPointer<TBanList> gBanList;
QPointer<TLinksWindow> gLinks;
QPointer<TPropertyWindow> gProperties;

} // namespace

TBanList& BanList()
{
    return Instance(gBanList);
}

TLinksWindow& LinksWindow()
{
    return Instance(gLinks);
}

TPropertyWindow& PropertyWindow()
{
    return Instance(gProperties);
}
