#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TServerForm;

// Popup menu files (".pop"): one item a line, "dots caption[,[image]:command]"; the dots give
// the depth, a caption "-" is a separator, an item without ":" after its "," has no command.

enum class TPopupKind { Server, Channel, Query, DCC, NickList, Main };

struct TPopupItem
{
    std::string Caption;
    int Image = -1; // -1: no image
    bool HasCommand = false;
    std::string Command;
    int Index = -1; // in TPopupMenuModel::Hash, for items with a command
    std::vector<TPopupItem> Children;
    bool IsSeparator() const { return Caption == "-"; }
};

struct TPopupMenuModel
{
    std::vector<TPopupItem> Items;
    // caption "=" command of every item with a command, in file order.
    std::vector<std::string> Hash;
    // The command of the last item with this caption (without regard to case); empty if none.
    std::string CommandOfCaption(std::string_view caption) const;
};

TPopupMenuModel ParsePopupLines(const std::vector<std::string>& lines);

// The profile's file for a menu kind (relative names are in the program folder).
std::string PopupFilePath(const std::string& profile, TPopupKind kind);
// The profile key of a menu kind: "Server", "Channel", "Query", "DCC", "NickList", "Main".
const char* PopupKey(TPopupKind kind);
// Creates the file empty when it does not exist; false when that failed.
bool EnsurePopupFile(const std::string& path);

// The parsed file, shared; parsed again only when the file changed on disk or this program
// wrote it (PopupFileWritten). A missing file is an empty menu.
std::shared_ptr<const TPopupMenuModel> PopupCached(const std::string& path);
void PopupFileWritten(const std::string& path);

// Runs a clicked item's command as the menu of its kind does. window: the window the menu
// belongs to (empty for the server window); nicks: the selected nick-list entries without
// their status prefix (the nick-list menu runs only with at least one).
void RunPopupCommand(TServerForm* server, TPopupKind kind, const std::string& window, const std::string& command,
                     const std::vector<std::string>& nicks = {});
// A main-menu item: "$$1" and "$1" become the active window's name, then the command runs in
// the active window of the active server window.
void RunMainMenuCommand(TServerForm* active, const std::string& activeName, const std::string& command);
