#pragma once

#include "session/BatchedTableModel.h"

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
