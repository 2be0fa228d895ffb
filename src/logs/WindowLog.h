#pragma once

#include "logs/LogFile.h"
#include "settings/ColourScheme.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <string_view>

class TSettings;

// The logging of one window (server, channel, query or DCC chat): which shared log file it
// writes, the open, ident and close lines, the per-line format, stripping of formatting codes
// and the daily change of file with [Logs] DateLogs. The window shows what this reports
// (OnShow) and mirrors the logging state into its output's Logging flag (OnLoggingChanged),
// and hands every line its output logs to LogLine.
class TWindowLog
{
public:
    using TShowEvent = std::function<void(int glyph, TColourSlot slot, const std::string& text)>;

    // settings is the server window's record and must outlive this object. Child windows take
    // their copy of [Logs] StripLogs now; a server window follows the setting as it changes.
    TWindowLog(TLogKind kind, const TSettings* settings);
    // Closes the log without telling anyone (the window is gone); windows call
    // StopLogging(true) in their own destruction first.
    ~TWindowLog();
    TWindowLog(const TWindowLog&) = delete;
    TWindowLog& operator=(const TWindowLog&) = delete;

    TLogKind Kind() const { return FKind; }

    // The host the connection uses (server window) or the window name (channel or nick): names
    // the file when logging starts, and tags lines of a shared file.
    std::string Name;
    // user@host the query or DCC chat was opened with, for its ident line; may be empty.
    std::string Address;
    // Child windows: [Logs] StripLogs as it was when the window was created.
    bool StripCodes = false;

    // The network sub-folder used with [Logs] SortByNet; unset or empty means none.
    std::function<std::string()> Network;
    // Now; tests put a clock of their own here.
    std::function<QDateTime()> Clock;

    // A line for the window's output: glyph 12 clStatus for news, glyph 13 clError for failures.
    TShowEvent OnShow;
    // The output's Logging flag should follow.
    std::function<void(bool logging)> OnLoggingChanged;

    bool Logging() const { return FLog != nullptr; }
    // The file of the running log, or of the last one (for "View log").
    const std::string& FileName() const { return FFileName; }
    TLogFile* File() const { return FLog; }

    // Opens (or joins) the log and writes its open and ident lines. True when logging, also
    // when it was already; false with "Cannot open log file" shown when the file cannot be opened.
    bool StartLogging();
    // Writes the close line and leaves the file; destroying shows nothing in the window.
    void StopLogging(bool destroying = false);
    // The settings record is about to go (a DCC chat outlives its server window): what this
    // reads of it, and the network, are kept as they are now.
    void DetachSettings();
    // One line the output added while logging: changes file after midnight with DateLogs,
    // strips codes when asked, and writes it. A failed write is shown once per opened log and
    // logging goes on.
    void LogLine(std::string_view text);

private:
    QDateTime Now() const;
    bool SortByNet() const;
    bool DateLogs() const;
    void Show(int glyph, TColourSlot slot, const std::string& text);
    void WriteFailed(const TLogFile& log);

    TLogKind FKind;
    const TSettings* FSettings;
    bool FSortByNet = false; // after DetachSettings
    bool FDateLogs = false;
    TLogFile* FLog = nullptr;
    std::string FFileName;
    QDateTime FEndOfDay;
    bool FWriteFailed = false;
    std::string FStripped;
};
