/*
 * Keeps the list of partly received files as the lines of one INI section in incomplete.ini. Each
 * change loads every record, edits the vector and rewrites the whole section, while
 * LeftIncompleteByUs reads through a cached INI. A path is held at most once, the latest record
 * comes last, and at most MaxIncompleteFiles records are kept.
 */
#include "dcc/IncompleteFiles.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

constexpr const char* kSection = "Files";

std::string ListFile()
{
    return AppPath() + "incomplete.ini";
}

// One line per file: "<offered size> <bytes on disk or -1> <path>".
struct TRecord
{
    int64_t Size = 0;
    int64_t Reached = -1;
    std::string Path;
};

// Two decimal numbers, each followed by exactly one space, then a non-empty path that may itself
// contain spaces: "100 -1 a b.bin" gives size 100, reached -1 and path "a b.bin". Load skips lines
// that fail.
bool ParseRecord(const std::string& line, TRecord& record)
{
    const char* p = line.data();
    const char* end = p + line.size();
    auto number = [&](int64_t& value) {
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || next == end || *next != ' ')
            return false;
        p = next + 1;
        return true;
    };
    if (!number(record.Size) || !number(record.Reached) || p == end)
        return false;
    record.Path.assign(p, end);
    return true;
}

std::vector<TRecord> Load(const TIniFile& ini)
{
    std::vector<TRecord> records;
    for (const std::string& line : ini.ReadList(kSection)) {
        TRecord r;
        if (ParseRecord(line, r))
            records.push_back(std::move(r));
    }
    return records;
}

void Store(TIniFile& ini, const std::vector<TRecord>& records)
{
    std::vector<std::string> lines;
    lines.reserve(records.size());
    for (const TRecord& r : records)
        lines.push_back(std::to_string(r.Size) + " " + std::to_string(r.Reached) + " " + r.Path);
    ini.EraseSection(kSection);
    ini.WriteList(kSection, "", lines);
    IniCommit(ini);
}

bool Storable(const std::string& path)
{
    // A line of the list cannot hold a line break.
    return !path.empty() && std::none_of(path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r'; });
}

} // namespace

void RememberIncomplete(const std::string& path, int64_t size, int64_t reached)
{
    if (!Storable(path))
        return;
    TIniFile ini = IniOpen(ListFile());
    std::vector<TRecord> records = Load(ini);
    // Remembering a path again moves its record to the end, so the newest records survive the trim
    // below.
    std::erase_if(records, [&](const TRecord& r) { return r.Path == path; });
    records.push_back({size, reached, path});
    // With 201 records the first one is dropped, which keeps the 200 newest.
    if (records.size() > MaxIncompleteFiles)
        records.erase(records.begin(), records.end() - MaxIncompleteFiles);
    Store(ini, records);
}

void ForgetIncomplete(const std::string& path)
{
    // The file is not created just to forget a path.
    if (!QFileInfo::exists(QString::fromStdString(ListFile())))
        return;
    TIniFile ini = IniOpen(ListFile());
    std::vector<TRecord> records = Load(ini);
    if (std::erase_if(records, [&](const TRecord& r) { return r.Path == path; }) > 0)
        Store(ini, records);
}

bool LeftIncompleteByUs(const std::string& path, int64_t size)
{
    const QFileInfo file(QString::fromStdString(path));
    // Links, and files already at least as long as the offer, are never continued.
    if (!file.isFile() || file.isSymLink() || file.size() >= size)
        return false;
    const auto ini = IniCached(ListFile());
    for (const TRecord& r : Load(*ini))
        if (r.Path == path)
            return r.Size == size && (r.Reached < 0 || r.Reached == file.size());
    return false;
}
