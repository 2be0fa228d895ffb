/*
 * Reads popup menu files into a tree of items and runs a clicked item's command. ParsePopupLines
 * turns each non-empty line into a flat item with a depth, then Build nests the items. Each item
 * with a command also gets an entry in the model's Hash, and its Index points to that entry.
 * PopupCached keeps parsed models in one program-wide TFileCache keyed by path, and
 * PopupFileWritten drops an entry so the next read parses the file again. RunPopupCommand and
 * RunMainMenuCommand hand the command to the server window's interpreter in the way each menu kind
 * needs.
 */
#include "commands/Popups.h"

#include "commands/CommandLine.h"
#include "commands/CommandSeams.h"
#include "commands/HeldWords.h"
#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/FileCache.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/NimbalForm.h"
#include "windows/WindowHost.h"

#include <QFile>
#include <QFileInfo>

#include <map>

namespace {

struct TFlatItem
{
    // The number of leading dots on the line.
    int Depth;
    TPopupItem Item;
};

// Example: "..Join,3:/join #a" gives depth 2, caption "Join", image 3 and command "/join #a". A
// line without a comma is a caption alone. With a comma but no ':', the whole rest is read as the
// image and the item has no command.
TFlatItem ParseLine(std::string_view line, std::vector<std::string>& hash)
{
    TFlatItem flat{0, {}};
    while (flat.Depth < int(line.size()) && line[size_t(flat.Depth)] == '.')
        ++flat.Depth;
    line.remove_prefix(size_t(flat.Depth));
    TPopupItem& item = flat.Item;
    const size_t comma = line.find(',');
    item.Caption = std::string(line.substr(0, comma));
    if (comma == std::string_view::npos)
        return flat;
    const std::string_view rest = line.substr(comma + 1);
    const size_t colon = rest.find(':');
    const std::string_view image = rest.substr(0, colon);
    // An image that is not a whole number from 0 to 99999 leaves Image at -1.
    if (auto n = ParseInteger(image); n && *n >= 0 && *n < 100000)
        item.Image = int(*n);
    if (colon == std::string_view::npos)
        return flat;
    item.HasCommand = true;
    item.Command = std::string(rest.substr(colon + 1));
    // Index is the position of this item's Hash entry, which is pushed right after.
    item.Index = int(hash.size());
    hash.push_back(item.Caption + "=" + item.Command);
    return flat;
}

// Items of one depth under parent; deeper items go under the last created one.
void Build(std::vector<TFlatItem>& flat, size_t& pos, int depth, std::vector<TPopupItem>& parent)
{
    // An item shallower than depth ends this level and returns to the caller. An item deeper than
    // depth goes into the last item's children, or straight into this level when there is no item
    // yet to hang it under. Example: "A", "..B", ".C" make B and C both children of A.
    while (pos < flat.size() && flat[pos].Depth >= depth) {
        if (flat[pos].Depth == depth || parent.empty()) {
            parent.push_back(std::move(flat[pos].Item));
            ++pos;
        } else {
            Build(flat, pos, depth + 1, parent.back().Children);
        }
    }
}

TFileCache<TPopupMenuModel>& Cache()
{
    // One cache for the whole program, built on first use.
    static TFileCache<TPopupMenuModel> cache;
    return cache;
}

// Replaces every occurrence of from (without regard to case) by to.
void ReplaceAllNoCase(std::string& text, std::string_view from, const std::string& to)
{
    const std::string lowerFrom = LowerAscii(from);
    std::string out;
    size_t pos = 0;
    // Matches are replaced left to right without overlap, and replaced text is not searched again.
    while (pos < text.size()) {
        if (SameTextAscii(std::string_view(text).substr(pos, from.size()), lowerFrom)) {
            out += to;
            pos += from.size();
        } else {
            out += text[pos++];
        }
    }
    text = std::move(out);
}

} // namespace

std::string TPopupMenuModel::CommandOfCaption(std::string_view caption) const
{
    std::string found;
    // Every entry is checked so that a later item with the same caption wins. Each entry is split
    // at its first '='.
    for (const std::string& entry : Hash) {
        const size_t eq = entry.find('=');
        if (SameTextAscii(std::string_view(entry).substr(0, eq), caption))
            found = entry.substr(eq + 1);
    }
    return found;
}

TPopupMenuModel ParsePopupLines(const std::vector<std::string>& lines)
{
    TPopupMenuModel model;
    std::vector<TFlatItem> flat;
    for (const std::string& line : lines)
        if (!line.empty())
            flat.push_back(ParseLine(line, model.Hash));
    size_t pos = 0;
    Build(flat, pos, 0, model.Items);
    return model;
}

const char* PopupKey(TPopupKind kind)
{
    switch (kind) {
    case TPopupKind::Server: return "Server";
    case TPopupKind::Channel: return "Channel";
    case TPopupKind::Query: return "Query";
    case TPopupKind::DCC: return "DCC";
    case TPopupKind::NickList: return "NickList";
    case TPopupKind::Main: return "Main";
    }
    // A value outside the enumeration falls back to the server key.
    return "Server";
}

std::string PopupFilePath(const std::string& profile, TPopupKind kind)
{
    const char* def = "server.pop";
    switch (kind) {
    case TPopupKind::Server: def = "server.pop"; break;
    case TPopupKind::Channel: def = "channel.pop"; break;
    case TPopupKind::Query:
    // Query and DCC menus share one default file but keep separate profile keys.
    case TPopupKind::DCC: def = "message.pop"; break;
    case TPopupKind::NickList: def = "nicklist.pop"; break;
    case TPopupKind::Main: def = "mainmenu.pop"; break;
    }
    std::string file = IniCached(profile)->ReadString("Popups", PopupKey(kind), def);
    // An empty profile value means the default name.
    if (file.empty())
        file = def;
    // A name with no slash of either kind is joined to the program folder. A path containing
    // either slash is used as written.
    if (file.find('\\') == std::string::npos && file.find('/') == std::string::npos)
        file = AppPath() + file;
    return file;
}

bool EnsurePopupFile(const std::string& path)
{
    if (QFileInfo::exists(QString::fromStdString(path)))
        return true;
    QFile file(QString::fromStdString(path));
    // NewOnly fails on an existing file, so the second check also accepts a file that appeared
    // after the first check.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo::exists(QString::fromStdString(path));
}

std::shared_ptr<const TPopupMenuModel> PopupCached(const std::string& path)
{
    return Cache().Get(path, [](const std::string& file) {
        bool exists = false;
        // The found flag is ignored: a missing file gives no lines, and so an empty model.
        return ParsePopupLines(ReadTextLines(file, exists));
    });
}

void PopupFileWritten(const std::string& path)
{
    Cache().Forget(path);
}

void RunPopupCommand(TServerForm* server, TPopupKind kind, const std::string& window, const std::string& command,
                     const std::vector<std::string>& nicks)
{
    if (!server || !server->Interpreter)
        return;
    TInterpreter& interpreter = *server->Interpreter;
    switch (kind) {
    case TPopupKind::Server:
    case TPopupKind::Main:
        // Server and main menus run the command with no window name.
        interpreter.ExecuteLine("", command, true);
        return;
    case TPopupKind::Channel:
    case TPopupKind::Query:
        // The menu's window is passed both as the parameters and as the target window.
        interpreter.ExecuteWithParameters(window, window, command);
        return;
    case TPopupKind::NickList: {
        // With no nick selected, the nick-list command does not run.
        if (nicks.empty())
            return;
        std::string parameters;
        // Example: the nicks "a" and "b" give the parameters "a b".
        for (const std::string& nick : nicks)
            parameters += (parameters.empty() ? "" : " ") + nick;
        interpreter.ExecuteWithParameters(parameters, window, command);
        return;
    }
    case TPopupKind::DCC: {
        TNimbalForm* chat = server->MainForm() ? server->MainForm()->FindDCCChat(window) : nullptr;
        // A '/' anywhere in the text makes it a command. Text without one is sent to the chat as a
        // line.
        if (command.find('/') != std::string::npos) {
            // In the chat, not in a query of the same nick.
            if (chat)
                interpreter.ExecuteInWindow(chat, command, true);
            else
                interpreter.ExecuteLine(window, command, true);
            return;
        }
        std::string text = command;
        // "$$1" is replaced first. The other order would turn "$$1" into "$" followed by the name.
        ReplaceAllNoCase(text, "$$1", window);
        ReplaceAllNoCase(text, "$1", window);
        if (!chat || !CommandSeams().SendChatLine) {
            server->ShowError("DCC: No DCC established with " + window);
            return;
        }
        // The chat's own sending echoes the text as ours.
        CommandSeams().SendChatLine(chat, text);
        return;
    }
    }
}

void RunMainMenuCommand(TServerForm* active, const std::string& activeName, const std::string& command)
{
    if (!active || !active->Interpreter)
        return;
    // The window's name (a channel name is the server's text) goes in held, as plain text.
    THeldWords held;
    // The replacements below insert what Hold returns, not activeName itself.
    const std::string name = held.Hold(activeName);
    std::string text = command;
    ReplaceAllNoCase(text, "$$1", name);
    ReplaceAllNoCase(text, "$1", name);
    active->Interpreter->ExecuteHolding(ActiveWindowName(active->MainForm()), text, held);
}
