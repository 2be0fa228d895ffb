#pragma once

#include "session/BatchedTableModel.h"

#include <QSortFilterProxyModel>

#include <string>
#include <string_view>
#include <vector>

// What a channel listing keeps: masks for the channel and the topic (active when not empty and
// not "**") and a member range (each bound active above 0). Kept in the profile's [Filters].
struct TChannelFilter
{
    std::string Channel;
    std::string Topic;
    int MemLow = 0;
    int MemHigh = 0;

    void Load(const std::string& profile);
    void Save(const std::string& profile) const;
    // Whether a channel with this topic and member count stays in the list.
    bool Passes(std::string_view channel, std::string_view topic, int members) const;
};

// The channel list of a server window: rows of channel, members, modes and topic, filled by a
// listing (LIST or LISTX), sorted by any column, saved to and loaded from text files. The same
// model serves the view beside the server window's output and the headless program.
class TChannelList : public TBatchedTableModel
{
    Q_OBJECT
public:
    enum TColumn { colChannel, colMembers, colMode, colTopic, ColumnCount };
    struct TRow
    {
        std::string Channel;
        std::string Members; // as the server sent it
        std::string Modes;
        std::string Topic;   // without formatting codes
        int Count = 0;       // Members as a number, for sorting
    };

    explicit TChannelList(QObject* parent = nullptr);

    // A listing can make the list grow only this far; later channels are counted as left out.
    size_t MaxRows = 500000;

    const std::vector<TRow>& Rows() const { return FRows; }
    void Clear();
    void AddRow(TRow row);
    // The data of a 322 reply (after our nick) through the filter; false when left out.
    bool AddListReply(std::string_view data, const TChannelFilter& filter);
    // The data of a LISTX entry (812); no filter applies.
    bool AddListxReply(std::string_view data);
    // 813: more of the last row's modes.
    void AppendModes(std::string_view text);
    // Rows a full list could not take since the last Clear.
    size_t Dropped() const { return FDropped; }

    // Sorting: a click on the sort column reverses it, on another column sorts by that one
    // ascending.
    int SortColumn() const { return FSortColumn; }
    bool Descending() const { return FDescending; }
    void HeaderClick(int column);
    void Sort(int column, bool descending);

    // One line per row: the channel, then each further column after a TAB.
    bool SaveToFile(const std::string& path, std::string& error) const;
    // Replaces the rows with the lines of a file saved that way.
    bool LoadFromFile(const std::string& path, std::string& error);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

protected:
    int StoredRows() const override { return int(FRows.size()); }

private:
    std::vector<TRow> FRows;
    size_t FDropped = 0;
    int FSortColumn = 0;
    bool FDescending = false;
};

// What the channel list window shows of a listing, changed while the user types: a text found
// in the channel name or the topic (without regard to case; a mask when it holds * or ?) and a
// member range (each bound active above 0). It never touches the listing's own filter.
struct TChannelListSearch
{
    std::string Text;
    bool InName = true;
    bool InTopic = true;
    int MinMembers = 0;
    int MaxMembers = 0;

    bool operator==(const TChannelListSearch&) const = default;
};

// The rows of a channel list that pass a search, in the list's own order (the list sorts
// itself; this model only leaves rows out).
class TChannelListFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TChannelListFilter(TChannelList* list, QObject* parent = nullptr);

    TChannelList* List() const { return FList; }
    const TChannelListSearch& Search() const { return FSearch; }
    void SetSearch(const TChannelListSearch& search);
    // The channel list's row that a shown row stands for; -1 for none.
    int ListRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TChannelList* FList;
    TChannelListSearch FSearch;
    // The text as shown (for texts beyond ASCII) and whether it is a mask.
    QString FWide;
    bool FMask = false;
    bool FAscii = true;
};
