/*
 * A process-wide INI layer over TIniFile: parsed files are cached by path and checked against size
 * and modification time, writes go through IniOpen, a change, then IniCommit, and failures are
 * reported once per file. IniCommit refuses to overwrite a file named as a profile when its
 * contents on disk do not parse as one. After a save it puts the saved model into the cache, so
 * the next IniCached call sees the write without reading the file again. Also holds the reversible
 * scrambling used for stored passwords.
 */
#include "settings/Ini.h"

#include "settings/DataFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QtGlobal>

#include <map>
#include <set>

namespace {

struct TCacheEntry
{
    std::shared_ptr<const TIniFile> Ini;
    // These are the values FileStamp gives for a missing file, so a missing file stays cached
    // until it appears.
    qint64 Size = -1;
    qint64 Stamp = 0;
};

std::map<std::string, TCacheEntry>& Cache()
{
    static std::map<std::string, TCacheEntry> cache;
    return cache;
}

// Counts successful commits only.
uint64_t gCommits = 0;

std::set<std::string>& FailedFiles()
{
    static std::set<std::string> failed;
    return failed;
}

std::function<void(const std::string&)>& ErrorHandler()
{
    static std::function<void(const std::string&)> handler = [](const std::string& text) {
        qWarning("%s", text.c_str());
    };
    return handler;
}

void Report(const std::string& file, const std::string& text)
{
    // insert fails for a file that has already failed, so only its first failure is reported; a
    // successful commit, or a new handler, clears the mark.
    if (!FailedFiles().insert(file).second)
        return;
    // An empty handler silences reports, but files are still marked as failed.
    if (ErrorHandler())
        ErrorHandler()(text);
}

void FileStamp(const std::string& file, qint64& size, qint64& stamp)
{
    QFileInfo info(QString::fromUtf8(file));
    if (!info.exists()) {
        size = -1;
        stamp = 0;
        return;
    }
    size = info.size();
    stamp = info.lastModified().toMSecsSinceEpoch();
}

} // namespace

std::string IniPathInAppFolder(std::string_view file)
{
    QString name = QString::fromUtf8(file.data(), qsizetype(file.size()));
    // "aliases.ini" becomes AppPath() + "aliases.ini", "sub/x.ini" becomes AppPath() +
    // "sub/x.ini", and an absolute path is unchanged.
    if (QDir::isAbsolutePath(name))
        return std::string(file);
    return AppPath() + std::string(file);
}

std::shared_ptr<const TIniFile> IniCached(std::string_view file)
{
    std::string key(file);
    qint64 size = 0, stamp = 0;
    FileStamp(key, size, stamp);
    // The key is the path text as given, so two spellings of one file are cached separately.
    TCacheEntry& e = Cache()[key];
    if (e.Ini && e.Size == size && e.Stamp == stamp)
        return e.Ini;
    auto ini = std::make_shared<TIniFile>(key);
    // A failed load is not reported here; the model's Unreadable flag carries it to IniCommit.
    ini->Load();
    e.Ini = ini;
    e.Size = size;
    e.Stamp = stamp;
    return e.Ini;
}

uint64_t IniCommitCount()
{
    return gCommits;
}

TIniFile IniOpen(std::string_view file)
{
    TIniFile ini(std::string{file});
    // A missing file loads as an empty model and succeeds.
    if (!ini.Load())
        Report(ini.FileName(), ini.LastError());
    return ini;
}

bool IniCommit(TIniFile& ini)
{
    if (IsProfilePath(ini.FileName())) {
        // The check looks at the file on disk, not at the changed model. An unreadable file passes
        // here because Save refuses it anyway.
        const auto onDisk = IniCached(ini.FileName());
        if (!onDisk->Unreadable() && !ParsesAsProfile(*onDisk)) {
            Report(ini.FileName(), ini.FileName() + " is not a profile: settings are not written to it");
            return false;
        }
    }
    if (!ini.Save()) {
        Report(ini.FileName(), ini.LastError());
        // Dropped from the cache so that the next read goes to the disk.
        Cache().erase(ini.FileName());
        return false;
    }
    FailedFiles().erase(ini.FileName());
    ++gCommits;
    TCacheEntry& e = Cache()[ini.FileName()];
    e.Ini = std::make_shared<TIniFile>(ini);
    // The stamp is taken after the save, so the next IniCached call matches it and does not parse
    // again.
    FileStamp(ini.FileName(), e.Size, e.Stamp);
    return true;
}

void SetIniErrorHandler(std::function<void(const std::string&)> handler)
{
    ErrorHandler() = std::move(handler);
    // Cleared so that failures seen before the new handler are reported to it again.
    FailedFiles().clear();
}

std::string IniRead(std::string_view file, std::string_view section, std::string_view key, std::string_view def)
{
    return IniCached(IniPathInAppFolder(file))->ReadString(section, key, def);
}

bool IniWrite(std::string_view file, std::string_view section, std::string_view key, std::string_view value)
{
    TIniFile ini = IniOpen(IniPathInAppFolder(file));
    ini.WriteString(section, key, value);
    return IniCommit(ini);
}

bool IniErase(std::string_view file, std::string_view section, std::string_view key)
{
    TIniFile ini = IniOpen(IniPathInAppFolder(file));
    if (key.empty())
        ini.EraseSection(section);
    else
        ini.DeleteKey(section, key);
    return IniCommit(ini);
}

void IniLoad(std::vector<std::string>& list, std::string_view file, std::string_view section,
             std::string_view prefix)
{
    list = IniCached(file)->ReadList(section, prefix);
}

bool IniSave(const std::vector<std::string>& list, std::string_view file, std::string_view section,
             std::string_view prefix)
{
    TIniFile ini = IniOpen(file);
    ini.WriteList(section, prefix, list);
    return IniCommit(ini);
}

std::string XorCrypt(std::string_view text)
{
    std::string out(text);
    // Byte i from 0 is XORed with i + 1: "ab" becomes 'a'^1, 'b'^2. Applying it twice gives the
    // text back.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char(uint8_t(out[i]) ^ uint8_t(i + 1));
    return out;
}

namespace {

bool KeptByAProfileLine(std::string_view value)
{
    // A profile line loses blanks at either end when read, and control characters or DEL would
    // break the line.
    if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
        return false;
    for (const char c : value)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            return false;
    return true;
}

} // namespace

std::string StoredPassword(std::string_view password)
{
    const std::string scrambled = XorCrypt(password);
    // A plain scramble never starts with "~": that would be a password beginning with DEL.
    if (KeptByAProfileLine(scrambled) && (scrambled.empty() || scrambled.front() != '~'))
        return scrambled;
    // Base64 has only letters, digits, '+', '/' and '=', so any line can hold it.
    return "~" + QByteArray(scrambled.data(), qsizetype(scrambled.size())).toBase64().toStdString();
}

std::string PasswordOfStored(std::string_view stored)
{
    if (!stored.empty() && stored.front() == '~') {
        // A value that starts with "~" but is not valid base64 is unscrambled as a plain scramble.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(stored.data() + 1, qsizetype(stored.size() - 1)), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return XorCrypt(std::string_view(decoded.decoded.constData(), size_t(decoded.decoded.size())));
    }
    return XorCrypt(stored);
}
