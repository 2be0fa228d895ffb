#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The alias file: one entry per line, NAME ":" body, the body's lines each ended by byte 255.
// A NAME in square brackets is a stored script (run by RUNSCRIPT, never as a command).

struct TAliasEntry
{
    std::string Name; // as stored
    std::string Body; // the text after the first ":", byte 255 still in it
};

// The parsed entries of one alias file, in file order.
class TAliasTable
{
public:
    explicit TAliasTable(std::vector<TAliasEntry> entries) : FEntries(std::move(entries)) {}
    // The first entry of the name, without regard to case; nullptr when none.
    const TAliasEntry* Find(std::string_view name) const;
    const std::vector<TAliasEntry>& Entries() const { return FEntries; }

private:
    std::vector<TAliasEntry> FEntries;
};

// The profile's alias file ([Aliases] "AliasFile", a name without folder in the program folder).
std::string AliasFileOf(const std::string& profile);

// The parsed alias file, shared; parsed again only when the file changed on disk or this
// program wrote it. nullptr when the file does not exist.
std::shared_ptr<const TAliasTable> AliasesCached(const std::string& path);
// Tells the cache the program has just written the file.
void AliasFileWritten(const std::string& path);

// The body's lines: the pieces before each byte 255 (text after the last one is dropped); a
// body without any byte 255 is one line.
std::vector<std::string> AliasBodyLines(std::string_view body);

// One entry while the alias editor works on it: the body with CR LF between its lines.
struct TAliasStruct
{
    std::string Name;
    std::string Body;
    bool Modified = false;
};

// The lines of an editor's text (LF or CR LF between them; a last line end adds no line).
std::vector<std::string> EditorTextLines(const std::string& text);

// The entries of a file for editing, sorted by name (without regard to case).
std::vector<TAliasStruct> LoadAliasEntries(const std::string& path, bool& exists);
// Writes the entries in the given order, every CR LF of a body turned into byte 255 and each
// body ended by one. A failed write keeps the old file whole.
bool SaveAliasEntries(const std::string& path, const std::vector<TAliasStruct>& entries);
// The name an entry gets from a typed name or a script file name.
std::string AliasNameOf(std::string_view typed);
std::string ScriptEntryNameOf(std::string_view fileName);
