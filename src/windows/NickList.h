#pragma once

#include "settings/ColourScheme.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One member of a channel's nick list.
struct TNickItem
{
    // The text the list shows: the nick as the server sent it, possibly behind one status
    // character ("." owner, "@" operator, "%" half-operator, "+" voice, or what NAMES sent).
    std::string Display;
    std::string Nick;    // without status character
    std::string Address; // user@host when the entry came from a JOIN, else empty
    uint8_t Status = 0;  // 0 none, 1 voice, 2 half-operator, 3 operator, 4 owner
    // The entry had voice at some time: losing a higher status shows "+" again.
    bool HadVoice = false;
    bool Ignored = false; // matched the ignore list when it joined
    bool Notify = false;  // matched the notify list when it joined
    // The statuses the member is known to hold (bit n for status n), so taking one of them
    // leaves the others shown; HadVoice is bit 1.
    uint8_t Modes = 0;

    // The slot of the entry's status colour (clNickListFG for none).
    TColourSlot ColourSlot() const;
    // The status colour as the scheme has it now.
    uint32_t Colour() const { return ColourOf(ColourSlot()); }
};

// 0 none, 1 "+", 2 "%", 3 "@", 4 "." (anything else 0).
uint8_t NickStatusOf(char statusChar);
// The character of a status 1-4, or 0.
char NickStatusChar(uint8_t status);
// Stores a status; status 1 also marks the voice.
void SetNickStatus(TNickItem& item, uint8_t status);
// The nick list's order of two display strings: owners, operators, half-operators, voiced
// users, nicks starting with another non-letter, nicks starting with a letter; each group
// alphabetically without regard to ASCII case.
int CompareNickDisplay(std::string_view a, std::string_view b);

// The user's own status in a channel, taken from the nick list.
struct TOwnStatus
{
    bool IsOp = false;
    bool IsVoice = false;
    bool IsHalfop = false;
    bool IsOwner = false;

    // The operators-only buttons are shown.
    bool OperatorButtons() const { return IsOp || IsHalfop || IsOwner; }
    bool operator==(const TOwnStatus&) const = default;
};

// The nick list of a channel window: the members in display order, with their status and
// colours, the NAMES sequence state, the user's own status and the selection. It is the item
// model the nick-list view shows (one column), and it keeps the selection and the focused row
// itself (SelectionModel), so commands read the selected nicks without any widget.
//
// The order is kept on every change by binary insertion and single-row moves, announced as
// row inserts, removals and moves (never a reset), so views keep their selection, focus and
// scroll position and a channel of 10 000+ members stays fast. While a NAMES sequence runs,
// entries are appended as they come and sorted once when it ends.
class TNickList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TRole {
        NickRole = Qt::UserRole + 1, // QString: the nick without status character
        StatusRole,                  // int 0-4
        PaintColourRole,             // uint: the colour to write the entry in (see PaintColour)
        NickColourRole,              // bool: the entry takes its nick's own colour instead
    };

    explicit TNickList(QObject* parent = nullptr);
    ~TNickList() override;

    // --- What decides the colours --------------------------------------------------------
    // "Layout"/"ColorNickList" when the window was made: without it every entry is drawn in
    // clNickListFG.
    bool Coloured = true;
    // "Layout"/"NickColors": entries are drawn in their nick's own colour (the view picks it
    // for its background), except the own nick, ignored or notify entries and, while Coloured,
    // members with a status (they keep its colour).
    bool NickColours = false;
    // Whether nick!user@host matches the ignore list, and whether a nick matches the notify
    // list, as they are now. Asked when an entry joins (its Ignored/Notify marks) and whenever
    // an entry is painted; unset means no match.
    std::function<bool(std::string_view address)> IgnoreMatch;
    std::function<bool(std::string_view nick)> NotifyMatch;

    // The colour an entry is drawn in now: clNickListIgnored when it matches the ignore list,
    // else clNickListNotify when it matches the notify list, else its status colour.
    uint32_t PaintColour(const TNickItem& item) const;
    // The ignore or notify list changed: views repaint every entry.
    void RefreshColours();

    // --- The operations ------------------------------------------------------------------
    // One NAMES reply (353): the first of a sequence empties the list. Each word becomes an
    // entry with its status from the first character; empty words, bare status characters
    // and nicks already listed (without regard to case) are skipped.
    void AddNames(std::string_view text);
    // End of a NAMES sequence (366): sorts and takes the user's own status from the list.
    void EndNames(std::string_view myNick);
    bool NamesInProgress() const { return FNamesInProgress; }

    // A user joined: adds an entry unless IsOnChannel finds the nick. Returns whether it did.
    bool AddJoined(std::string_view nick, std::string_view address);
    // Removes the entry of that nick (exact case). Returns whether there was one.
    bool RemoveNick(std::string_view nick);
    // The entry of oldNick (exact case) takes newNick behind its own status character.
    // Another entry already holding newNick (without regard to case) is stale - the server
    // just gave the nick to this user - and is removed. Returns whether oldNick was listed.
    bool RenameNick(std::string_view oldNick, std::string_view newNick);
    // A channel mode gave (set) or took a status ("@", "%", "+", "." or, when taking, any other
    // mode letter) from nick (exact case). When nick is myNick, the own status follows.
    // Returns whether the nick was listed.
    bool SetNickMode(std::string_view nick, bool set, char statusChar, std::string_view myNick);
    // Every status a member holds now, as a WHO reply lists them ("@+"; "" for none): the
    // highest is shown, the others known. Returns whether the nick was listed.
    bool SetNickStatuses(std::string_view nick, std::string_view statusChars, std::string_view myNick);
    // The member's user@host changed (a host change the server announced).
    bool SetNickAddress(std::string_view nick, std::string_view address);
    // Puts every entry in order (after a NAMES sequence; otherwise the order is always kept).
    void SortNickList();
    // The own status from the first character of the entry whose nick is myNick (exact case).
    void UpdateOwnStatus(std::string_view myNick);
    // An entry holds the nick, without regard to case (the argument is a bare nick).
    bool IsOnChannel(std::string_view nick) const;
    // Empties the list (and ends any NAMES sequence).
    void Clear();

    // --- Reading -------------------------------------------------------------------------
    int Count() const { return int(FRows.size()); }
    // "N members" for the member label.
    std::string CountText() const;
    const TNickItem& Entry(int row) const { return *FRows[size_t(row)]; }
    // The entry of a nick (exact case), or null.
    const TNickItem* FindNick(std::string_view nick) const;
    // The row of a nick (exact case), or -1.
    int RowOfNick(std::string_view nick) const;
    // The row whose display string equals text exactly ("@zed" ...), or -1.
    int RowOfDisplay(std::string_view display) const;
    // The first row (in list order) whose nick begins with text without regard to case, or -1
    // (nick completion).
    int SearchNick(std::string_view text) const;

    // --- Selection and focus -------------------------------------------------------------
    QItemSelectionModel* SelectionModel() const { return FSelection; }
    // The selected entries' nicks (without status character) in list order.
    std::vector<std::string> SelectedNicks() const;
    // The same joined by single spaces: $1 of nick-list popup commands and operator buttons.
    std::string SelectedNickText() const;
    // Makes the entry of nick (exact case) the only selected one and the focused one.
    bool SelectNick(std::string_view nick);
    int CurrentRow() const;

    TOwnStatus Own;
    // The nick UpdateOwnStatus was last given.
    std::string OwnNick;

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The number of entries changed (member label).
    void CountChanged(int count);
    // Own was recomputed (end of NAMES) or changed (a mode on our nick): the window updates
    // its operator panel.
    void OwnStatusChanged();

private:
    TNickItem* Find(std::string_view nick) const;
    int RowOf(const TNickItem* item) const;
    // Where item belongs in the sorted rows, leaving out skipRow (its current row), counted
    // without skipRow.
    int PlaceFor(const TNickItem* item, int skipRow) const;
    void Insert(TNickItem* item);
    void RemoveRow(int row);
    // The display string of the entry at row changed: move it to its place and tell the views.
    void Reposition(int row);
    void Index(TNickItem* item);
    void Unindex(const TNickItem* item);
    void SetOwnFlag(char statusChar, bool set);

    std::vector<TNickItem*> FRows; // owned
    // Lower-cased nick -> entry. The list never holds two nicks equal without regard to case.
    std::unordered_map<std::string, TNickItem*> FByNick;
    bool FSorted = true;
    bool FNamesInProgress = false;
    QItemSelectionModel* FSelection = nullptr;
};
