/*
 * Reads, caches, edits and writes alias files, where each line is NAME:body and each body line
 * ends with byte 255. Command lookups use AliasesCached, which keeps one shared parsed TAliasTable
 * per path in a process-wide TFileCache. SaveAliasEntries calls AliasFileWritten after every
 * write, so the next lookup reads the new file. The editor gets its entries from LoadAliasEntries,
 * which turns byte 255 into CR LF and sorts by name, and SaveAliasEntries reverses that. The other
 * helpers build entry names from typed names and script files, find the profile's file and split
 * editor text into lines.
 */
#include "commands/Aliases.h"

#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/FileCache.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

constexpr char kLineEnd = char(0xFF);

// The parsed file, or nullptr for a missing one.
using TParsedAliases = std::shared_ptr<const TAliasTable>;

TFileCache<TParsedAliases>& Cache()
{
    // A function-local static, built on first use and shared by every caller for the rest of the
    // run.
    static TFileCache<TParsedAliases> cache;
    return cache;
}

std::vector<TAliasEntry> ParseEntries(const std::vector<std::string>& lines)
{
    std::vector<TAliasEntry> entries;
    entries.reserve(lines.size());
    for (const std::string& line : lines) {
        // Only the first colon splits, so a body may hold colons: "GREET:/msg a:b" gives the name
        // "GREET" and the body "/msg a:b".
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue; // no name: never matched by a lookup
        entries.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
    return entries;
}

} // namespace

const TAliasEntry* TAliasTable::Find(std::string_view name) const
{
    // A linear scan in file order, so when a name appears twice, the first entry wins.
    for (const TAliasEntry& e : FEntries)
        if (SameTextAscii(e.Name, name))
            return &e;
    return nullptr;
}

std::shared_ptr<const TAliasTable> AliasesCached(const std::string& path)
{
    // The lambda is the parser the cache calls for this path; a missing file yields nullptr, and
    // that result is shared like a parsed table.
    return *Cache().Get(path, [](const std::string& file) -> TParsedAliases {
        bool exists = false;
        std::vector<std::string> lines = ReadTextLines(file, exists);
        return exists ? std::make_shared<const TAliasTable>(ParseEntries(lines)) : nullptr;
    });
}

void AliasFileWritten(const std::string& path)
{
    Cache().Forget(path);
}

std::vector<std::string> AliasBodyLines(std::string_view body)
{
    std::vector<std::string> lines;
    if (body.find(kLineEnd) == std::string_view::npos) {
        lines.emplace_back(body);
        return lines;
    }
    // Each piece ends at a byte 255: "a\xFFb\xFF" gives "a" and "b", while "a\xFFb" gives only
    // "a".
    size_t start = 0, end;
    while ((end = body.find(kLineEnd, start)) != std::string_view::npos) {
        lines.emplace_back(body.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<TAliasStruct> LoadAliasEntries(const std::string& path, bool& exists)
{
    std::vector<TAliasStruct> entries;
    for (const TAliasEntry& e : ParseEntries(ReadTextLines(path, exists))) {
        std::string body = e.Body;
        // The editor shows every stored line; text after the last byte 255 is kept as a line
        // of its own so that saving loses nothing.
        if (!body.empty() && body.back() == kLineEnd)
            body.pop_back();
        std::string shown;
        for (char c : body) {
            if (c == kLineEnd)
                shown += "\r\n";
            else
                shown += c;
        }
        entries.push_back({e.Name, shown, false});
    }
    // A stable sort keeps file order among names that differ only in case.
    std::stable_sort(entries.begin(), entries.end(), [](const TAliasStruct& a, const TAliasStruct& b) {
        return LowerAscii(a.Name) < LowerAscii(b.Name);
    });
    return entries;
}

bool SaveAliasEntries(const std::string& path, const std::vector<TAliasStruct>& entries)
{
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const TAliasStruct& e : entries) {
        std::string body = e.Body;
        size_t at;
        // CR LF is replaced before lone LF. Done the other way round, every CR would be left in
        // the body. For example, "a\r\nb\nc" becomes "a\xFFb\xFFc", and then a final byte 255 is
        // added.
        while ((at = body.find("\r\n")) != std::string::npos)
            body.replace(at, 2, 1, kLineEnd);
        std::replace(body.begin(), body.end(), '\n', kLineEnd);
        lines.push_back(e.Name + ":" + body + kLineEnd);
    }
    const bool ok = WriteTextLines(path, lines);
    // The cache is cleared even after a failed write, so the next lookup rereads whatever is on
    // disk.
    AliasFileWritten(path);
    return ok;
}

std::string AliasNameOf(std::string_view typed)
{
    std::string name(typed);
    // On an all-space name, find_first_not_of returns npos, and the min with size erases the whole
    // string. For example, "  /join  " becomes "JOIN".
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    return UpperAscii(name);
}

std::string ScriptEntryNameOf(std::string_view fileName)
{
    // QFileInfo drops the folder and rfind removes only the last extension: "/s/greet.old.txt"
    // gives "[GREET.OLD]".
    std::string name = QFileInfo(QString::fromStdString(std::string(fileName))).fileName().toStdString();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return "[" + UpperAscii(name) + "]";
}

std::string AliasFileOf(const std::string& profile)
{
    std::string file = IniCached(profile)->ReadString("Aliases", "AliasFile", "Aliases.naf");
    // A bare file name is put in the program folder; a name with any separator, even a relative
    // one, is used as given.
    if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos)
        file = AppPath() + file;
    return file;
}

std::vector<std::string> EditorTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop stops when start reaches the end, so "a\r\nb\n" gives "a" and "b" with no empty
    // third line. "a\n\nb" keeps its empty middle line, and empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}
