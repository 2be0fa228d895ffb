/*
 * Keeps a channel's members as owned TNickItem pointers in FRows, in CompareNickDisplay order,
 * with FByNick mapping each lower-cased nick to its entry for lookups that ignore case; Find adds
 * an exact-case check on top. Changes go through Insert, RemoveRow and Reposition, which find
 * places by binary search and announce single-row inserts, removals and moves to the views. During
 * a NAMES sequence AddNames only appends and clears FSorted if the order broke, and EndNames sorts
 * once and reads the own status. A member's shown status is the highest of its Modes bits and
 * HadVoice, rebuilt into Display when a mode changes. Rows must be looked up before Display is
 * edited, because RowOf searches by Display.
 */
#include "windows/NickList.h"

#include "output/DisplayText.h"
#include "settings/IniFile.h"
#include "text/Masks.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace {

// Where the first character puts a display string: owners, operators, half-operators, voiced
// users, other non-letters, letters.
int SortRank(std::string_view display)
{
    // An empty string ranks with the non-letters, ahead of every letter.
    if (display.empty())
        return 4;
    switch (display[0]) {
    case '.': return 0;
    case '@': return 1;
    case '%': return 2;
    case '+': return 3;
    default: break;
    }
    const unsigned char c = static_cast<unsigned char>(display[0]);
    // Only ASCII letters rank 5; digits, symbols and bytes of 0x80 and up rank 4, so "[bot]" comes
    // before "alice".
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 5 : 4;
}

// The highest status the member holds, voice included.
uint8_t HighestStatus(const TNickItem& item)
{
    // Checks owner (4), operator (3) and half-operator (2) from the top, so the first bit found is
    // the highest; with none set, the voice mark decides.
    for (uint8_t status = 4; status >= 2; --status)
        if (item.Modes & (1u << status))
            return status;
    return item.HadVoice ? 1 : 0;
}

std::string WithStatus(uint8_t status, std::string_view nick)
{
    std::string display;
    display.reserve(nick.size() + 1);
    // Status 0 has no character, so the display is the bare nick.
    if (const char c = NickStatusChar(status))
        display += c;
    display += nick;
    return display;
}

} // namespace

TColourSlot TNickItem::ColourSlot() const
{
    switch (Status) {
    case 1: return clNickListVoice;
    case 2: return clNickListHalfOps;
    case 3: return clNickListOps;
    case 4: return clNickListOwner;
    default: return clNickListFG;
    }
}

uint8_t NickStatusOf(char statusChar)
{
    switch (statusChar) {
    case '+': return 1;
    case '%': return 2;
    case '@': return 3;
    case '.': return 4;
    default: return 0;
    }
}

char NickStatusChar(uint8_t status)
{
    static constexpr char kChars[] = {0, '+', '%', '@', '.'};
    return status < 5 ? kChars[status] : 0;
}

void SetNickStatus(TNickItem& item, uint8_t status)
{
    item.Status = status;
    // Other statuses leave HadVoice as it was, so a voice once held survives later changes.
    if (status == 1)
        item.HadVoice = true;
}

int CompareNickDisplay(std::string_view a, std::string_view b)
{
    // The rank settles different groups first: "@bob" against "+amy" is 1 against 3, so "@bob"
    // comes first whatever the letters.
    const int ra = SortRank(a);
    const int rb = SortRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The status character is compared too, but within ranks 0 to 3 it is the same for both
        // strings.
        const unsigned char ca = UpperByte(static_cast<unsigned char>(a[i]));
        const unsigned char cb = UpperByte(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // A prefix comes first: "ann" before "anna".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Equal but for case: a fixed order keeps sorting deterministic.
    const int raw = a.compare(b);
    // Byte order breaks ties, so "Bob" (0x42) sorts before "bob" (0x62), and only identical
    // strings give 0.
    return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

// The selection model works on this model and is parented to it, so it sees every row insert,
// removal and move.
TNickList::TNickList(QObject* parent)
    : QAbstractListModel(parent)
    , FSelection(new QItemSelectionModel(this, this))
{
}

TNickList::~TNickList()
{
    // FRows owns the entries; FByNick only points at them.
    for (TNickItem* item : FRows)
        delete item;
}

uint32_t TNickList::PaintColour(const TNickItem& item) const
{
    // With Coloured off, ignore and notify matches are not shown either.
    if (!Coloured)
        return ColourOf(clNickListFG);
    // Asked with the bare Nick; an entry without Address is tested as "nick!".
    if (IgnoreMatch && IgnoreMatch(item.Nick + "!" + item.Address))
        return ColourOf(clNickListIgnored);
    if (NotifyMatch && NotifyMatch(item.Nick))
        return ColourOf(clNickListNotify);
    return item.Colour();
}

void TNickList::RefreshColours()
{
    // An empty list has no valid range, so nothing is sent.
    if (!FRows.empty())
        Q_EMIT dataChanged(index(0), index(Count() - 1), {PaintColourRole});
}

// --- The operations ------------------------------------------------------------------------

void TNickList::AddNames(std::string_view text)
{
    // Only the first reply of a sequence empties the list; later ones add until EndNames or Clear
    // resets FNamesInProgress.
    if (!FNamesInProgress)
        Clear();
    std::vector<TNickItem*> added;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Split at single spaces; two spaces in a row give an empty word, which the check below
        // skips.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // With multi-prefix a member holding several statuses comes as "@+nick": the first
        // (highest) is shown, the others are known, so taking one leaves the next shown.
        std::string_view nick = StripNick(word);
        // StripNick is repeated until it removes nothing more, so all leading status characters
        // go.
        while (!nick.empty() && StripNick(nick).size() != nick.size())
            nick = StripNick(nick);
        // IsOnChannel also sees entries indexed from this same reply, so a nick repeated in one
        // reply is added once.
        if (nick.empty() || IsOnChannel(nick))
            continue;
        auto* item = new TNickItem;
        // The prefix is what stripping removed, and only its first character is kept. Example
        // "@+zed": Display "@zed", Status 3 from '@', Modes bit 3 (value 8), HadVoice from '+', so
        // taking "@" later shows "+zed".
        item->Display = std::string(word.substr(0, std::min<size_t>(1, word.size() - nick.size()))).append(nick);
        item->Nick = std::string(nick);
        const uint8_t status = NickStatusOf(word[0]);
        SetNickStatus(*item, status);
        for (const char c : word.substr(0, word.size() - nick.size())) {
            const uint8_t held = NickStatusOf(c);
            if (held == 1)
                item->HadVoice = true;
            else if (held >= 2)
                item->Modes = uint8_t(item->Modes | (1u << held));
        }
        Index(item);
        added.push_back(item);
    }
    // Set even when every word was skipped, so the next reply does not clear the list again.
    FNamesInProgress = true;
    if (added.empty())
        return;
    // Entries are appended as they come; the sequence is sorted once at its end.
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
    for (TNickItem* item : added) {
        // FSorted survives only while each new display sorts at or after the last row; once false
        // it stays so until SortNickList.
        if (FSorted && !FRows.empty() && CompareNickDisplay(FRows.back()->Display, item->Display) > 0)
            FSorted = false;
        FRows.push_back(item);
    }
    endInsertRows();
    Q_EMIT CountChanged(Count());
}

void TNickList::EndNames(std::string_view myNick)
{
    FNamesInProgress = false;
    SortNickList();
    UpdateOwnStatus(myNick);
}

bool TNickList::AddJoined(std::string_view nick, std::string_view address)
{
    // A status character in nick stays in Display and is stripped for Nick and the lookup.
    const std::string_view bare = StripNick(nick);
    if (bare.empty() || IsOnChannel(bare))
        return false;
    auto* item = new TNickItem;
    item->Display = std::string(nick);
    item->Nick = std::string(bare);
    item->Address = std::string(address);
    // Tested with nick as given, status character included, unlike PaintColour, which uses the
    // bare Nick.
    if (IgnoreMatch)
        item->Ignored = IgnoreMatch(std::string(nick) + "!" + std::string(address));
    if (NotifyMatch)
        item->Notify = NotifyMatch(nick);
    Insert(item);
    return true;
}

bool TNickList::RemoveNick(std::string_view nick)
{
    // Exact case: "Zed" does not remove "zed".
    const TNickItem* item = Find(nick);
    if (!item)
        return false;
    RemoveRow(RowOf(item));
    return true;
}

bool TNickList::RenameNick(std::string_view oldNick, std::string_view newNick)
{
    TNickItem* item = Find(oldNick);
    if (!item || newNick.empty())
        return false;
    // The stale entry goes before the renamed entry's row is taken, because removing shifts later
    // rows.
    const auto stale = FByNick.find(LowerAscii(newNick));
    if (stale != FByNick.end() && stale->second != item)
        RemoveRow(RowOf(stale->second));

    // Taken before Display changes, for RowOf's binary search; Unindex comes before Nick changes,
    // since it looks up the old nick's key.
    const int row = RowOf(item);
    Unindex(item);
    // A display starting with any other character keeps no status character.
    const uint8_t status = NickStatusOf(item->Display.empty() ? '\0' : item->Display[0]);
    item->Display = WithStatus(status, newNick);
    // Skipped for status 0, which leaves Status and HadVoice as they were.
    if (status)
        SetNickStatus(*item, status);
    item->Nick = std::string(newNick);
    Index(item);
    Reposition(row);
    return true;
}

bool TNickList::SetNickMode(std::string_view nick, bool set, char statusChar, std::string_view myNick)
{
    TNickItem* item = Find(nick);
    if (!item)
        return false;
    const uint8_t status = NickStatusOf(statusChar);
    // Taking a non-status mode falls through and only rebuilds the display from the known
    // statuses.
    if (set && status == 0)
        return true; // other mode letters give no status
    const bool own = nick == myNick;
    if (own)
        SetOwnFlag(statusChar, set);

    // A member may hold several statuses at once; the list shows the highest, so giving or
    // taking a lower one (voice from an operator) leaves "@" in place.
    if (status == 1)
        item->HadVoice = set;
    else if (status >= 2)
        item->Modes = set ? uint8_t(item->Modes | (1u << status)) : uint8_t(item->Modes & ~(1u << status));
    const uint8_t highest = HighestStatus(*item);
    // Taken while Display still holds the old text, for RowOf's binary search.
    const int row = RowOf(item);
    item->Display = WithStatus(highest, item->Nick);
    // Left with only the voice after losing a higher status, the entry sorts with the voiced
    // users but keeps the plain colour until its status changes again.
    SetNickStatus(*item, !set && status != 1 && highest == 1 ? 0 : highest);
    Reposition(row);
    if (own)
        Q_EMIT OwnStatusChanged();
    return true;
}

bool TNickList::SetNickStatuses(std::string_view nick, std::string_view statusChars, std::string_view myNick)
{
    TNickItem* item = Find(nick);
    if (!item)
        return false;
    // Unlike SetNickMode, the listed statuses replace Modes and HadVoice entirely; "" clears every
    // status.
    uint8_t modes = 0;
    bool voice = false;
    for (const char c : statusChars) {
        const uint8_t status = NickStatusOf(c);
        if (status == 1)
            voice = true;
        else if (status >= 2)
            modes = uint8_t(modes | (1u << status));
    }
    const bool own = nick == myNick;
    if (own)
        for (const char c : {'+', '%', '@', '.'})
            SetOwnFlag(c, statusChars.find(c) != std::string_view::npos);
    const int row = RowOf(item);
    item->Modes = modes;
    item->HadVoice = voice;
    const uint8_t highest = HighestStatus(*item);
    item->Display = WithStatus(highest, item->Nick);
    // No plain-colour exception here, unlike SetNickMode.
    SetNickStatus(*item, highest);
    Reposition(row);
    if (own)
        Q_EMIT OwnStatusChanged();
    return true;
}

bool TNickList::SetNickAddress(std::string_view nick, std::string_view address)
{
    TNickItem* item = Find(nick);
    if (!item)
        return false;
    item->Address = std::string(address);
    const int row = RowOf(item);
    // Only PaintColourRole is announced, since the ignore match of the paint colour reads the
    // address.
    Q_EMIT dataChanged(index(row), index(row), {PaintColourRole});
    return true;
}

void TNickList::SortNickList()
{
    if (FSorted)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is tied to the entry at its row before sorting and pointed at that
    // entry's row after.
    const QModelIndexList before = persistentIndexList();
    std::vector<const TNickItem*> held;
    held.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        held.push_back(index.isValid() ? FRows[size_t(index.row())] : nullptr);
    std::stable_sort(FRows.begin(), FRows.end(), [](const TNickItem* a, const TNickItem* b) {
        return CompareNickDisplay(a->Display, b->Display) < 0;
    });
    // Set before the remapping so RowOf can binary search the sorted rows.
    FSorted = true;
    QModelIndexList after;
    after.reserve(before.size());
    for (const TNickItem* item : held)
        after.push_back(item ? index(RowOf(item)) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TNickList::UpdateOwnStatus(std::string_view myNick)
{
    OwnNick.assign(myNick);
    // When myNick is not listed, Own keeps its old flags, but OwnStatusChanged is still emitted.
    if (const TNickItem* item = Find(myNick)) {
        const char c = item->Display.empty() ? '\0' : item->Display[0];
        Own.IsOwner = c == '.';
        Own.IsOp = c == '@';
        Own.IsHalfop = c == '%';
        Own.IsVoice = c == '+';
    }
    Q_EMIT OwnStatusChanged();
}

bool TNickList::IsOnChannel(std::string_view nick) const
{
    // The key ignores case, so "Zed" and "zed" count as the same member here, unlike Find.
    return FByNick.find(LowerAscii(nick)) != FByNick.end();
}

void TNickList::Clear()
{
    // Reset even on an empty list, so a NAMES sequence starts over.
    FNamesInProgress = false;
    if (FRows.empty())
        return;
    beginResetModel();
    for (TNickItem* item : FRows)
        delete item;
    FRows.clear();
    FByNick.clear();
    // An empty list is sorted, so later inserts use binary placement again.
    FSorted = true;
    endResetModel();
    Q_EMIT CountChanged(0);
}

// --- Reading -------------------------------------------------------------------------------

std::string TNickList::CountText() const
{
    // "1 member"; every other count, 0 included, takes the plural.
    return std::to_string(Count()) + (Count() == 1 ? " member" : " members");
}

const TNickItem* TNickList::FindNick(std::string_view nick) const
{
    return Find(nick);
}

int TNickList::RowOfNick(std::string_view nick) const
{
    const TNickItem* item = Find(nick);
    return item ? RowOf(item) : -1;
}

int TNickList::RowOfDisplay(std::string_view display) const
{
    // The exact comparison rejects a stale status: "@zed" gives -1 when zed now shows "+zed".
    const TNickItem* item = Find(StripNick(display));
    return item && item->Display == display ? RowOf(item) : -1;
}

int TNickList::SearchNick(std::string_view text) const
{
    // A linear scan in list order, so a match in a higher-ranked group wins.
    for (size_t row = 0; row < FRows.size(); ++row)
        if (StartsTextNoCase(FRows[row]->Nick, text))
            return int(row);
    return -1;
}

std::vector<std::string> TNickList::SelectedNicks() const
{
    std::vector<int> rows;
    // Sorting and deduplicating puts the nicks in list order, each once, whatever order the
    // selection holds.
    for (const QModelIndex& index : FSelection->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> nicks;
    nicks.reserve(rows.size());
    for (int row : rows)
        nicks.push_back(FRows[size_t(row)]->Nick);
    return nicks;
}

std::string TNickList::SelectedNickText() const
{
    std::string text;
    for (const std::string& nick : SelectedNicks()) {
        if (!text.empty())
            text += ' ';
        text += nick;
    }
    return text;
}

bool TNickList::SelectNick(std::string_view nick)
{
    const int row = RowOfNick(nick);
    if (row < 0)
        return false;
    FSelection->setCurrentIndex(index(row), QItemSelectionModel::ClearAndSelect);
    return true;
}

int TNickList::CurrentRow() const
{
    const QModelIndex current = FSelection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// --- Model ---------------------------------------------------------------------------------

int TNickList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TNickList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TNickItem& item = Entry(index.row());
    switch (role) {
    case Qt::DisplayRole: return DecodeDisplayText(item.Display);
    case Qt::ToolTipRole:
        return item.Address.empty() ? QVariant() : DecodeDisplayText(item.Nick + "!" + item.Address);
    case NickRole: return DecodeDisplayText(item.Nick);
    case StatusRole: return int(item.Status);
    case PaintColourRole: return uint(PaintColour(item));
    // True only with NickColours on, no status colour to keep (or Coloured off), not the own nick
    // (ASCII case ignored), and no ignore or notify match now.
    case NickColourRole:
        // Owners, operators, half-operators and voiced members keep their status colours.
        return NickColours && (!Coloured || item.Status == 0) && !SameTextAscii(item.Nick, OwnNick) &&
               !(IgnoreMatch && IgnoreMatch(item.Nick + "!" + item.Address)) && !(NotifyMatch && NotifyMatch(item.Nick));
    default: return {};
    }
}

Qt::ItemFlags TNickList::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- Keeping the order ---------------------------------------------------------------------

TNickItem* TNickList::Find(std::string_view nick) const
{
    // Case-free lookup, then an exact check: with "Zed" listed, Find("zed") is null.
    const auto it = FByNick.find(LowerAscii(nick));
    return it != FByNick.end() && it->second->Nick == nick ? it->second : nullptr;
}

int TNickList::RowOf(const TNickItem* item) const
{
    // The entry lies among those whose display compares equal to its own; if its Display changed
    // since it was placed, this misses and the linear scan finds it.
    if (FSorted) {
        const auto first = std::lower_bound(FRows.begin(), FRows.end(), item, [](const TNickItem* a, const TNickItem* b) {
            return CompareNickDisplay(a->Display, b->Display) < 0;
        });
        for (auto it = first; it != FRows.end() && CompareNickDisplay((*it)->Display, item->Display) == 0; ++it)
            if (*it == item)
                return int(it - FRows.begin());
    }
    const auto it = std::find(FRows.begin(), FRows.end(), item);
    return it != FRows.end() ? int(it - FRows.begin()) : -1;
}

int TNickList::PlaceFor(const TNickItem* item, int skipRow) const
{
    int low = 0;
    // With a skipped row the search covers Count minus one virtual positions.
    int high = Count() - (skipRow >= 0 ? 1 : 0);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // Virtual positions at or after skipRow map to the next real row, so the entry never
        // compares with itself.
        const int row = skipRow >= 0 && mid >= skipRow ? mid + 1 : mid;
        // Equal entries are passed over, so the result lies after all of them.
        if (CompareNickDisplay(FRows[size_t(row)]->Display, item->Display) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    // Example: rows [a, b, c, d], skipRow 1 (b), b now between c and d: virtual rows [a, c, d]
    // give 2, b's real row after the move.
    return low;
}

void TNickList::Insert(TNickItem* item)
{
    Index(item);
    // Appended at the end while the rows are unsorted.
    const int row = FSorted ? PlaceFor(item, -1) : Count();
    beginInsertRows(QModelIndex(), row, row);
    FRows.insert(FRows.begin() + row, item);
    endInsertRows();
    Q_EMIT CountChanged(Count());
}

void TNickList::RemoveRow(int row)
{
    if (row < 0)
        return;
    // The entry is unindexed and deleted only after the views have seen the removal.
    TNickItem* item = FRows[size_t(row)];
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
    Unindex(item);
    delete item;
    if (FRows.empty())
        FSorted = true;
    Q_EMIT CountChanged(Count());
}

void TNickList::Reposition(int row)
{
    if (row < 0)
        return;
    TNickItem* item = FRows[size_t(row)];
    // While unsorted the entry stays put; only its data change is announced.
    const int place = FSorted ? PlaceFor(item, row) : row;
    if (place != row) {
        // Qt counts the destination before the move, so moving row 1 down to place 2 passes 3.
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), place > row ? place + 1 : place);
        // Moving down rotates rows row..place so the entry ends at place; moving up rotates
        // place..row.
        if (place > row)
            std::rotate(FRows.begin() + row, FRows.begin() + row + 1, FRows.begin() + place + 1);
        else
            std::rotate(FRows.begin() + place, FRows.begin() + row, FRows.begin() + row + 1);
        endMoveRows();
    }
    Q_EMIT dataChanged(index(place), index(place));
}

void TNickList::Index(TNickItem* item)
{
    // Overwrites any entry under the same lower-cased key.
    FByNick[LowerAscii(item->Nick)] = item;
}

void TNickList::Unindex(const TNickItem* item)
{
    const auto it = FByNick.find(LowerAscii(item->Nick));
    // Only when the key still points at this entry, so another item holding the same key keeps it.
    if (it != FByNick.end() && it->second == item)
        FByNick.erase(it);
}

void TNickList::SetOwnFlag(char statusChar, bool set)
{
    switch (statusChar) {
    case '%': Own.IsHalfop = set; break;
    case '+': Own.IsVoice = set; break;
    case '.': Own.IsOwner = set; break;
    case '@': Own.IsOp = set; break;
    default: break;
    }
}
