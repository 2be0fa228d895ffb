/*
 * Holds an in-memory copy of a profile's alias entries for the editor window and applies edits to
 * that copy. Adding, renaming and changing bodies mark entries Modified and keep the list sorted
 * by name, and nothing reaches disk until Save or SaveAs. Saving writes the file and has the
 * server window's interpreter drop the cached compiled copies of modified scripts. It then clears
 * every Modified flag and records the file in the profile, while Load swaps in another file's
 * entries. The indices the editing methods return are positions after the re-sort.
 */
#include "scripting/AliasEditor.h"

#include "commands/Interpreter.h"
#include "platform/Dialogs.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"

#include "text/TextUtils.h"

#include <QFile>

#include <algorithm>

namespace {

// The argument text CheckScript substitutes into each body line: the words 1 to 9 separated by
// spaces.
const char* const kCheckArguments = "1 2 3 4 5 6 7 8 9";

} // namespace

bool TAliasEditor::IsStorableName(const std::string& name)
{
    // The first ":" of a line ends the name and a line end ends the entry.
    return !name.empty() && name.find_first_of(":\r\n") == std::string::npos;
}

TAliasEditor::TAliasEditor(TServerForm* server)
    : FServer(server), FProfile(server ? server->Profile : ActiveProfile())
{
    // Whether the file exists is ignored here; a missing file simply gives an empty list to fill.
    FFile = AliasFileOf(FProfile);
    bool exists = false;
    FEntries = LoadAliasEntries(FFile, exists);
}

int TAliasEditor::IndexOf(const std::string& name) const
{
    // Names match without regard to ASCII case, and the first match wins.
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (SameTextAscii(FEntries[i].Name, name))
            return int(i);
    return -1;
}

void TAliasEditor::Sort()
{
    // The sort is stable and ignores case, so names that differ only in case keep their relative
    // order.
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TAliasStruct& a, const TAliasStruct& b) {
        return LowerAscii(a.Name) < LowerAscii(b.Name);
    });
}

int TAliasEditor::Add(const std::string& typedName)
{
    const std::string name = AliasNameOf(typedName);
    if (!IsStorableName(name))
        return -1;
    // When the user agrees to replace, the existing entry's index is returned with the entry as it
    // is: body kept, and not marked Modified.
    if (IndexOf(name) >= 0) {
        if (Dialogs().Ask("Replace alias definition...", "Alias \"" + name + "\" already exists. Replace?", false) !=
            TDialogs::mrYes)
            return -1;
        return IndexOf(name);
    }
    // A new entry starts Modified with an empty body. Its index is looked up again because sorting
    // moves it.
    FEntries.push_back({name, "", true});
    Sort();
    return IndexOf(name);
}

int TAliasEditor::AddScript(const std::string& file)
{
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    std::string body = in.readAll().toStdString();
    // Each 0xFF byte in the file becomes a line end before the text is stored as the body.
    std::replace(body.begin(), body.end(), char(0xFF), '\n');
    // The file's last line end is no empty line of the script.
    if (!body.empty() && body.back() == '\n')
        body.pop_back();
    // At most one trailing line end is dropped, so "a\r\nb\r\n" becomes "a\r\nb" and "a\n\n"
    // becomes "a\n".
    if (!body.empty() && body.back() == '\r')
        body.pop_back();
    const std::string name = ScriptEntryNameOf(file);
    int index = IndexOf(name);
    if (index >= 0) {
        if (Dialogs().Ask("Add Script", "Script \"" + name + "\" already exists. Replace?", false) != TDialogs::mrYes)
            return -1;
        // Replacing in place keeps the name, so the list needs no re-sort.
        FEntries[size_t(index)].Body = body;
        FEntries[size_t(index)].Modified = true;
        return index;
    }
    FEntries.push_back({name, body, true});
    Sort();
    return IndexOf(name);
}

void TAliasEditor::Delete(int index)
{
    if (index >= 0 && index < int(FEntries.size()))
        FEntries.erase(FEntries.begin() + index);
}

int TAliasEditor::Rename(int index, const std::string& typedName)
{
    const std::string name = AliasNameOf(typedName);
    // An invalid index or name leaves the entry untouched and returns the index it was given.
    if (index < 0 || index >= int(FEntries.size()) || !IsStorableName(name))
        return index;
    FEntries[size_t(index)].Name = name;
    FEntries[size_t(index)].Modified = true;
    // The renamed entry may move; the returned index is its new position.
    Sort();
    return IndexOf(name);
}

void TAliasEditor::SetBody(int index, const std::string& body)
{
    // An unchanged body leaves Modified as it was, so saving does not clear that script's cached
    // copy.
    if (index < 0 || index >= int(FEntries.size()) || FEntries[size_t(index)].Body == body)
        return;
    FEntries[size_t(index)].Body = body;
    FEntries[size_t(index)].Modified = true;
}

void TAliasEditor::Record(const std::string& file)
{
    FFile = file;
    // Stores the file under Aliases/AliasFile in the profile's settings and commits that at once.
    TIniFile profile = IniOpen(FProfile);
    profile.WriteString("Aliases", "AliasFile", file);
    IniCommit(profile);
}

bool TAliasEditor::Save()
{
    return SaveAs(FFile);
}

bool TAliasEditor::SaveAs(const std::string& file)
{
    // A failed write returns before any flag is cleared or the file is recorded, so the same edits
    // can be saved again.
    if (!SaveAliasEntries(file, FEntries))
        return false;
    TScriptHost* host = FServer ? TScriptHost::Of(FServer) : nullptr;
    for (TAliasStruct& e : FEntries) {
        // Only modified scripts that the host has cached get a /clearcache command, run in the
        // active window. Without a server window, the flags are just cleared.
        if (e.Modified && host && host->IsCached(e.Name))
            FServer->Interpreter->ExecuteInActiveWindow("/clearcache " + e.Name);
        e.Modified = false;
    }
    Record(file);
    return true;
}

bool TAliasEditor::Load(const std::string& file)
{
    bool exists = false;
    std::vector<TAliasStruct> entries = LoadAliasEntries(file, exists);
    // A missing file keeps the current entries, their Modified flags and the recorded file
    // unchanged.
    if (!exists)
        return false;
    FEntries = std::move(entries);
    Record(file);
    return true;
}

bool TAliasEditor::SaveScript(int index, const std::string& file) const
{
    if (index < 0 || index >= int(FEntries.size()))
        return false;
    return WriteTextLines(file, EditorTextLines(FEntries[size_t(index)].Body));
}

std::optional<EScriptError> TAliasEditor::CheckScript(int index) const
{
    if (index < 0 || index >= int(FEntries.size()))
        return std::nullopt;
    std::string source;
    // Each body line has its parameters substituted before compiling, and the lines are joined
    // with "\n".
    for (const std::string& line : EditorTextLines(FEntries[size_t(index)].Body))
        source += SubstituteScriptParams(line, kCheckArguments) + "\n";
    return TScriptHost::Check(TScriptHost::PrepareSource(source));
}

void TAliasEditor::RunScript(int index, const std::string& parameters) const
{
    if (index < 0 || index >= int(FEntries.size()) || !FServer)
        return;
    const TAliasStruct& e = FEntries[size_t(index)];
    const std::vector<std::string> lines = EditorTextLines(e.Body);
    TScriptHost* host = FServer ? TScriptHost::Of(FServer) : nullptr;
    // The text being edited runs, not an older compiled copy.
    if (host->IsCached(e.Name))
        host->ClearScriptCache(e.Name);
    host->RunNamedScript(&lines, e.Name, parameters);
}

std::string TAliasEditor::PrintHeading(int index) const
{
    if (index < 0 || index >= int(FEntries.size()))
        return {};
    const std::string& name = FEntries[size_t(index)].Name;
    return (IsScript(name) ? "Script: " : "Alias: ") + name;
}
