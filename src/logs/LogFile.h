#pragma once

#include <QFile>

#include <string>
#include <string_view>

class QDateTime;

// One open log file. Windows whose logs resolve to the same name (without regard to case)
// share one record: the file is opened once and each line says which window it came from.
class TLogFile
{
public:
    explicit TLogFile(std::string fileName);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    int RefCount() const { return FRefCount; }
    // More than one window writes here: lines carry their source.
    bool Shared() const { return FRefCount > 1; }

    // Appends text and CR LF, on disk at once. False when the write failed (ErrorString says why).
    bool WriteText(std::string_view text);
    std::string ErrorString() const;

private:
    friend TLogFile* OpenLogFile(const std::string& fileName, std::string* error);
    friend void CloseLogFile(TLogFile* log);
    friend bool WriteLogLine(TLogFile& log, std::string_view source, std::string_view text, const QDateTime& when);

    bool Open(std::string* error);
    bool Write(const std::string& bytes);

    int FRefCount = 1;
    std::string FFileName;
    QFile FFile;
    std::string FLine; // keeps its capacity from line to line
    std::string FWriteError;
};

// The record of a full file name: a registered one gets one more reference; otherwise the file
// is opened for appending (created when missing) and registered. nullptr when it cannot be
// opened; nothing is registered then and error says why.
TLogFile* OpenLogFile(const std::string& fileName, std::string* error = nullptr);
// One reference less; the last one unregisters the name and closes the file.
void CloseLogFile(TLogFile* log);
// "(source) " when the file is shared, "[hh:nn] ", the text, CR LF. False when the write failed.
bool WriteLogLine(TLogFile& log, std::string_view source, std::string_view text, const QDateTime& when);
// How many log files are open in the process.
size_t OpenLogFileCount();

enum class TLogKind { Server, Channel, Query, DCCChat };

// A window or network name made safe as one file-name component: the characters SafeFileName
// replaces, control bytes too, a name of dots only and the device names Windows reserves
// (CON, NUL, COM1 ...) can never address anything but a plain file inside the log folder.
std::string SafeLogName(std::string_view name);

// The full name of a window's log: logFolder [+ network + "/"] + name [+ ".yyyymmdd"] +
// ".log" (".dcc" for DCC chats). name is the host for a server window, else the window name;
// network is empty unless logs are sorted by network.
std::string LogFileName(std::string_view logFolder, TLogKind kind, std::string_view name, std::string_view network,
                        bool dateLogs, const QDateTime& now);
