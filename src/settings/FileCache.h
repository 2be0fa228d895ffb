#pragma once

#include <QDateTime>
#include <QFileInfo>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Parsed files kept until the file changes on disk (size or time stamp) or the program says it
// wrote it: files read on every command or event are parsed once, not on every use.
template <class T> class TFileCache
{
public:
    // The parsed file; parse gets the path and is called only when the file changed. A missing
    // file is parsed too (as missing), so callers decide what it means.
    std::shared_ptr<const T> Get(const std::string& path, const std::function<T(const std::string&)>& parse)
    {
        const QFileInfo info(QString::fromStdString(path));
        const qint64 size = info.isFile() ? info.size() : -1;
        const qint64 stamp = info.isFile() ? info.lastModified().toMSecsSinceEpoch() : 0;
        TEntry& e = FEntries[path];
        if (!e.Parsed || e.Size != size || e.Stamp != stamp) {
            e.Parsed = std::make_shared<const T>(parse(path));
            e.Size = size;
            e.Stamp = stamp;
        }
        return e.Parsed;
    }
    void Forget(const std::string& path) { FEntries.erase(path); }

private:
    struct TEntry
    {
        std::shared_ptr<const T> Parsed;
        qint64 Size = -1;
        qint64 Stamp = 0;
    };
    std::map<std::string, TEntry> FEntries;
};
