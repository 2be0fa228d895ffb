#include "logs/LogFile.h"

#include "settings/DataFolders.h"
#include "settings/WriteBytes.h"
#include "text/DateTimeFormat.h"
#include "text/HashTable.h"
#include "text/TextUtils.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace
{

// Every open log of the process, by full file name without regard to case.
THashTable<std::unique_ptr<TLogFile>>& Registry()
{
    static THashTable<std::unique_ptr<TLogFile>> registry(true);
    return registry;
}

// The name the file system is asked for: a name that is not valid UTF-8 reaches the same file
// as its converted form, so both must share one record.
std::string RegistryKey(const std::string& fileName)
{
    return QString::fromUtf8(fileName.data(), qsizetype(fileName.size())).toStdString();
}

bool IsReservedDeviceName(std::string_view stem)
{
    std::string upper;
    for (char c : stem)
        upper += char(UpperByte(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

} // namespace

TLogFile::TLogFile(std::string fileName) : FFileName(std::move(fileName))
{
    FFile.setFileName(QString::fromUtf8(FFileName.data(), qsizetype(FFileName.size())));
}

bool TLogFile::Open(std::string* error)
{
    // Unbuffered: every line is on disk when the write returns, and a full disk shows at once.
    if (FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    if (error)
        *error = ErrorString();
    return false;
}

bool TLogFile::WriteText(std::string_view text)
{
    FLine.assign(text);
    FLine += "\r\n";
    return Write(FLine);
}

bool TLogFile::Write(const std::string& bytes)
{
    int64_t written = 0;
    FWriteError.clear();
    return WriteBytes(FFile, bytes.data(), int64_t(bytes.size()), written, FWriteError);
}

std::string TLogFile::ErrorString() const
{
    return FWriteError.empty() ? FFile.errorString().toStdString() : FWriteError;
}

TLogFile* OpenLogFile(const std::string& fileName, std::string* error)
{
    const std::string key = RegistryKey(fileName);
    if (std::unique_ptr<TLogFile>* found = Registry().Get(key)) {
        ++(*found)->FRefCount;
        return found->get();
    }
    auto log = std::make_unique<TLogFile>(fileName);
    if (!log->Open(error))
        return nullptr;
    TLogFile* result = log.get();
    Registry().Put(key, std::move(log));
    return result;
}

void CloseLogFile(TLogFile* log)
{
    if (!log || --log->FRefCount > 0)
        return;
    Registry().Remove(RegistryKey(log->FFileName)); // frees the record and closes the file
}

bool WriteLogLine(TLogFile& log, std::string_view source, std::string_view text, const QDateTime& when)
{
    std::string& line = log.FLine;
    line.clear();
    if (log.Shared()) {
        line += '(';
        line += source;
        line += ") ";
    }
    line += '[';
    line += FormatDateTime("hh:nn", when);
    line += "] ";
    line += text;
    line += "\r\n";
    return log.Write(line);
}

size_t OpenLogFileCount()
{
    return Registry().Count();
}

std::string SafeLogName(std::string_view name)
{
    std::string out = SafeFileName(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    if (out.find_first_not_of('.') == std::string::npos) // "", "." and ".." name folders
        return std::string(out.size() + 1, '_');
    const size_t dot = out.find('.');
    if (IsReservedDeviceName(std::string_view(out).substr(0, dot)))
        out.insert(dot == std::string::npos ? out.size() : dot, "_");
    return out;
}

std::string LogFileName(std::string_view logFolder, TLogKind kind, std::string_view name, std::string_view network,
                        bool dateLogs, const QDateTime& now)
{
    std::string path = WithTrailingSeparator(std::string(logFolder));
    if (!network.empty()) {
        std::string folder = SafeLogName(network);
        // Windows drops trailing dots and spaces from folder names; keep the name we chose.
        while (!folder.empty() && (folder.back() == '.' || folder.back() == ' '))
            folder.back() = '_';
        path += folder;
        path += '/';
    }
    path += SafeLogName(name);
    if (dateLogs) {
        path += '.';
        path += FormatDateTime("yyyymmdd", now);
    }
    path += kind == TLogKind::DCCChat ? ".dcc" : ".log";
    return path;
}
