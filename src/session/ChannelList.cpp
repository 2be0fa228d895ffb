/*
 * Turns listing replies into rows held by TChannelList. The list announces rows to views in
 * batches through its base class, sorts them in place while moving persistent indexes along, and
 * reads and writes them as TAB-separated lines. TChannelFilter uses profile masks and a member
 * range to decide which 322 replies are kept at all. TChannelListFilter is a proxy that hides
 * stored rows not matching the window's search, reading rows straight from the list by source row.
 * Clear, and therefore LoadFromFile, resets views through BeginClear and EndClear; AddRow stops at
 * MaxRows and counts what it refuses.
 */
#include "session/ChannelList.h"

#include "output/DisplayText.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "text/Masks.h"
#include "text/TextUtils.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <numeric>

namespace {

std::string_view Trim(std::string_view text)
{
    // Only spaces are trimmed, not TABs.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool ReadCount(std::string_view text, int& count)
{
    text = Trim(text);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // " 42 " gives 42, while "", "12a" and values out of int's range give false. Callers that
    // ignore the result still get 12 in count for "12a"; text that is no number at all leaves
    // count as it was.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool Active(const std::string& mask)
{
    // "**" counts as no mask, just like an empty one.
    return !mask.empty() && mask != "**";
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = LowerByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = LowerByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// --- filter ---

void TChannelFilter::Load(const std::string& profile)
{
    auto ini = IniCached(profile);
    Channel = ini->ReadString("Filters", "Channel", "");
    Topic = ini->ReadString("Filters", "Topic", "");
    // A missing key reads as 0, which leaves that bound inactive.
    MemLow = ini->ReadInteger("Filters", "MemLow", 0);
    MemHigh = ini->ReadInteger("Filters", "MemHigh", 0);
}

void TChannelFilter::Save(const std::string& profile) const
{
    TIniFile ini = IniOpen(profile);
    ini.WriteString("Filters", "Channel", Channel);
    ini.WriteString("Filters", "Topic", Topic);
    ini.WriteInteger("Filters", "MemLow", MemLow);
    ini.WriteInteger("Filters", "MemHigh", MemHigh);
    IniCommit(ini);
}

bool TChannelFilter::Passes(std::string_view channel, std::string_view topic, int members) const
{
    // strmatch takes the mask first and the text second.
    if (Active(Channel) && !strmatch(Channel, channel))
        return false;
    if (Active(Topic) && !strmatch(Topic, topic))
        return false;
    // With MemLow 10 and MemHigh 0, a channel of 5 members fails and one of 5000 passes.
    if (MemLow > 0 && members < MemLow)
        return false;
    if (MemHigh > 0 && members > MemHigh)
        return false;
    return true;
}

// --- rows ---

TChannelList::TChannelList(QObject* parent) : TBatchedTableModel(parent) {}

void TChannelList::Clear()
{
    BeginClear();
    FRows.clear();
    // Releases the memory of a large listing, not just its rows.
    FRows.shrink_to_fit();
    FDropped = 0;
    EndClear();
}

void TChannelList::AddRow(TRow row)
{
    // At the default MaxRows of 500000, the 500001st row is only counted in FDropped.
    if (FRows.size() >= MaxRows) {
        ++FDropped;
        return;
    }
    FRows.push_back(std::move(row));
    RowStored();
}

bool TChannelList::AddListReply(std::string_view data, const TChannelFilter& filter)
{
    // Hidden channels carry nothing to list.
    if (!data.empty() && data.front() == '*')
        return false;
    const size_t space = data.find(' ');
    const std::string_view channel = data.substr(0, space);
    // rest keeps its leading space. "#c 42 :[+nt] hi" gives channel "#c", count text " 42 "
    // (trimmed by ReadCount), modes "[+nt]" and topic "hi".
    std::string_view rest = space == std::string_view::npos ? std::string_view() : data.substr(space);
    const size_t colon = rest.find(':');
    const std::string_view countText = rest.substr(0, colon);
    std::string_view topic = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    int count = 0;
    // A count that is no number cannot be filtered or sorted: the channel is left out.
    if (!ReadCount(countText, count))
        return false;
    std::string_view modes;
    // Only a topic that starts with "[+" carries a modes word.
    if (topic.substr(0, 2) == "[+") {
        const size_t end = topic.find(' ');
        modes = topic.substr(0, end);
        topic = end == std::string_view::npos ? std::string_view() : topic.substr(end + 1);
    }
    // The filter sees the topic without its modes word but still with its formatting codes.
    if (!filter.Passes(channel, topic, count))
        return false;
    TRow row;
    row.Channel.assign(Trim(channel));
    row.Members.assign(Trim(countText));
    row.Modes.assign(Trim(modes));
    StripAttrs(topic, row.Topic);
    row.Count = count;
    AddRow(std::move(row));
    return true;
}

bool TChannelList::AddListxReply(std::string_view data)
{
    if (!data.empty() && data.front() == '*')
        return false;
    // channel modes members limit :topic
    std::string_view words[3];
    std::string_view rest = data;
    // Each step takes one word and drops one space, so two spaces in a row give an empty word.
    for (std::string_view& word : words) {
        const size_t space = rest.find(' ');
        word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    const size_t colon = rest.find(':');
    const std::string_view limit = rest.substr(0, colon);
    const std::string_view topic = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    TRow row;
    row.Channel.assign(Trim(words[0]));
    row.Members.assign(Trim(words[2]));
    // The Mode column joins the modes word and the limit, such as "+nt 50".
    row.Modes.assign(words[1]).append(" ").append(limit);
    StripAttrs(topic, row.Topic);
    // Unlike AddListReply, a member text that is no number at all still stores the row, with Count
    // 0.
    ReadCount(row.Members, row.Count);
    AddRow(std::move(row));
    return true;
}

void TChannelList::AppendModes(std::string_view text)
{
    if (FRows.empty())
        return;
    // The first character of text is dropped; a text of one character or less appends nothing.
    FRows.back().Modes.append(text.size() > 1 ? text.substr(1) : std::string_view());
    const int row = int(FRows.size()) - 1;
    // Only a row that views already know gets dataChanged; an unannounced row shows its modes once
    // it is flushed.
    if (row < rowCount())
        Q_EMIT dataChanged(index(row, colMode), index(row, colMode));
}

// --- sorting ---

void TChannelList::HeaderClick(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // A click on the current column reverses it; any other column sorts ascending.
    Sort(column, column == FSortColumn ? !FDescending : false);
}

void TChannelList::sort(int column, Qt::SortOrder order)
{
    Sort(column, order == Qt::DescendingOrder);
}

void TChannelList::Sort(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return;
    FSortColumn = column;
    FDescending = descending;
    // Flushing first makes the views' row count equal FRows.size(), so the layout change covers
    // every stored row.
    Flush();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(FRows.size());
    std::iota(order.begin(), order.end(), 0);
    // Members compare by Count, not as text; the other columns compare without regard to case.
    const auto compare = [this, column](int a, int b) {
        const TRow& x = FRows[size_t(a)];
        const TRow& y = FRows[size_t(b)];
        switch (column) {
        case colMembers: return x.Count < y.Count ? -1 : (x.Count > y.Count ? 1 : 0);
        case colMode: return CompareNoCase(x.Modes, y.Modes);
        case colTopic: return CompareNoCase(x.Topic, y.Topic);
        default: return CompareNoCase(x.Channel, y.Channel);
        }
    };
    // A stable sort keeps the earlier order among equal rows. Descending swaps the arguments
    // instead of reversing, so equal rows keep that order in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return descending ? compare(b, a) < 0 : compare(a, b) < 0; });
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    for (int i : order)
        sorted.push_back(std::move(FRows[size_t(i)]));
    FRows = std::move(sorted);
    // Selections and current rows follow their channels.
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // where maps an old row to its new row. With order {2,0,1}, where[2]=0, where[0]=1 and
        // where[1]=2.
        std::vector<int> where(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            where[size_t(order[i])] = int(i);
        QModelIndexList after;
        for (const QModelIndex& i : before)
            after.push_back(index(where[size_t(i.row())], i.column()));
        changePersistentIndexList(before, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- files ---

bool TChannelList::SaveToFile(const std::string& path, std::string& error) const
{
    std::string bytes;
    // Members is written as received, not as Count. Topic goes last so that TABs inside it survive
    // loading.
    for (const TRow& row : FRows)
        bytes.append(row.Channel)
            .append("\t")
            .append(row.Members)
            .append("\t")
            .append(row.Modes)
            .append("\t")
            .append(row.Topic)
            .append("\r\n");
    return SaveWholeFile(path, bytes, error);
}

bool TChannelList::LoadFromFile(const std::string& path, std::string& error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    // Cleared only once the file is open, so a failed open keeps the current rows.
    Clear();
    while (!file.atEnd()) {
        // A line longer than the read limit comes back in parts, each taken as a row of its own.
        std::string line = file.readLine(64 * 1024).toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Blank lines give no row.
        if (line.empty())
            continue;
        TRow row;
        std::string_view rest = line;
        std::string* fields[] = {&row.Channel, &row.Members, &row.Modes};
        for (std::string* field : fields) {
            const size_t tab = rest.find('\t');
            field->assign(rest.substr(0, tab));
            rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
        }
        // A topic may hold TABs of its own: the rest of the line is the topic.
        row.Topic.assign(rest);
        ReadCount(row.Members, row.Count);
        // Going through AddRow applies MaxRows and batching to files too.
        AddRow(std::move(row));
    }
    return true;
}

// --- model ---

int TChannelList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TChannelList::data(const QModelIndex& index, int role) const
{
    // Rows stored but not yet announced are not served; only the display and tooltip roles have
    // data.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const TRow& row = FRows[size_t(index.row())];
    switch (index.column()) {
    case colChannel: return DecodeDisplayText(row.Channel);
    case colMembers: return DecodeDisplayText(row.Members);
    case colMode: return DecodeDisplayText(row.Modes);
    case colTopic: return DecodeDisplayText(row.Topic);
    default: return {};
    }
}

QVariant TChannelList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Channel", "Members", "Mode", "Topic"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

// --- the window's search ---

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool HasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// Whether the search text is in one column's text.
bool Found(std::string_view text, std::string_view needle, const QString& wide, bool mask, bool ascii)
{
    if (mask)
        return strmatch(needle, text);
    // ASCII search texts avoid decoding each column into a QString.
    if (ascii)
        return FastPosNoCase(text, needle) != 0;
    // For other texts, every column is decoded and compared as Unicode, allocating on each row.
    return DecodeDisplayText(text).contains(wide, Qt::CaseInsensitive);
}

} // namespace

TChannelListFilter::TChannelListFilter(TChannelList* list, QObject* parent) : QSortFilterProxyModel(parent), FList(list)
{
    setSourceModel(list);
}

void TChannelListFilter::SetSearch(const TChannelListSearch& search)
{
    // An unchanged search does not refilter the rows.
    if (search == FSearch)
        return;
    FSearch = search;
    FMask = HasWildcard(search.Text);
    FAscii = IsAscii(search.Text);
    // FWide is needed only when the ASCII path cannot be used.
    FWide = FAscii ? QString() : QString::fromStdString(search.Text);
    // filterAcceptsRow runs again for every source row.
    invalidateFilter();
}

int TChannelListFilter::ListRow(int row) const
{
    const QModelIndex shown = index(row, 0);
    // A shown row that does not exist gives -1.
    return shown.isValid() ? mapToSource(shown).row() : -1;
}

bool TChannelListFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Rows are read straight from the list, so a source row past its stored rows is rejected here.
    if (sourceParent.isValid() || sourceRow < 0 || size_t(sourceRow) >= FList->Rows().size())
        return false;
    const TChannelList::TRow& row = FList->Rows()[size_t(sourceRow)];
    const TChannelListSearch& s = FSearch;
    // Runs for every row of a listing on each change of the search: nothing is allocated for
    // a text of plain ASCII.
    if (s.MinMembers > 0 && row.Count < s.MinMembers)
        return false;
    if (s.MaxMembers > 0 && row.Count > s.MaxMembers)
        return false;
    // With no text, or with neither column chosen, only the member range decides.
    if (s.Text.empty() || (!s.InName && !s.InTopic))
        return true;
    return (s.InName && Found(row.Channel, s.Text, FWide, FMask, FAscii)) ||
           (s.InTopic && Found(row.Topic, s.Text, FWide, FMask, FAscii));
}
