#pragma once

#include "commands/Aliases.h"

#include "scripting/ScriptValue.h"

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class TServerForm;

// What the alias editor window edits: a copy of the alias file's entries, sorted by name,
// written back only by Save or SaveAs.
class TAliasEditor
{
public:
    // Opens the profile's alias file (when it exists); without a server window, the active
    // profile's.
    explicit TAliasEditor(TServerForm* server);

    const std::string& FileName() const { return FFile; }
    const std::vector<TAliasStruct>& Entries() const { return FEntries; }
    int IndexOf(const std::string& name) const;

    // Add: a new name gets an empty entry; an existing one is kept when the user agrees.
    // The entry's index, or -1 when abandoned.
    int Add(const std::string& typedName);
    // Add Script: the entry "[NAME]" with the file's text; an existing one is replaced when the
    // user agrees. -1 when the file cannot be read or the user declines.
    int AddScript(const std::string& file);
    void Delete(int index);
    int Rename(int index, const std::string& typedName);
    void SetBody(int index, const std::string& body);

    // Writes the entries to the current file, clears the compiled copies of changed scripts and
    // records the file in the profile. False (and nothing recorded) when the write failed.
    bool Save();
    bool SaveAs(const std::string& file);
    // Lists another file's entries and records it in the profile.
    bool Load(const std::string& file);

    // Stored scripts (names in square brackets): write the body to a script file, compile it
    // as a call with the arguments 1 to 9 would, run it through the server window's host.
    // A name the file can hold (no ":", no line end).
    static bool IsStorableName(const std::string& name);
    static bool IsScript(const std::string& name) { return !name.empty() && name[0] == '['; }
    bool SaveScript(int index, const std::string& file) const;
    std::optional<EScriptError> CheckScript(int index) const;
    void RunScript(int index, const std::string& parameters) const;
    // The heading a printed body gets: "Script: NAME" or "Alias: NAME".
    std::string PrintHeading(int index) const;

private:
    void Sort();
    void Record(const std::string& file);

    QPointer<TServerForm> FServer; // the editor may outlive its server window
    std::string FProfile;
    std::string FFile;
    std::vector<TAliasStruct> FEntries;
};
