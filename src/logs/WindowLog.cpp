/*
 * Writes one window's log through a shared TLogFile record. StartLogging builds the file name from
 * the settings, creates the folder, opens or shares the record and writes the open and ident
 * lines. LogLine appends timestamped lines and moves to a new dated file after midnight when dated
 * logs are on. StopLogging writes the close line and drops the reference. Settings are read live
 * until DetachSettings copies them, and write errors are shown once per opened file through
 * OnShow.
 */
#include "logs/WindowLog.h"

#include "settings/DataFolders.h"
#include "settings/Settings.h"
#include "text/DateTimeFormat.h"
#include "text/LineTime.h"
#include "text/MessageFormats.h"
#include "text/TextUtils.h"

#include <QDir>
#include <QFileInfo>

TWindowLog::TWindowLog(TLogKind kind, const TSettings* settings)
    : StripCodes(settings && settings->StripLogs), FKind(kind), FSettings(settings)
{
}

TWindowLog::~TWindowLog()
{
    // Without an open log there is nothing to close, and the callbacks are left as they are.
    if (!FLog)
        return;
    // The owner is being torn down: no callbacks into it any more.
    OnShow = nullptr;
    OnLoggingChanged = nullptr;
    // destroying is true, so there is no "Closed" status line and no write-failure report.
    StopLogging(true);
}

QDateTime TWindowLog::Now() const
{
    // Clock, when set, replaces the wall clock; it decides the file dates and the midnight
    // rollover.
    return Clock ? Clock() : QDateTime::currentDateTime();
}

void TWindowLog::Show(int glyph, TColourSlot slot, const std::string& text)
{
    if (OnShow)
        OnShow(glyph, slot, text);
}

void TWindowLog::WriteFailed(const TLogFile& log)
{
    // Once per opened log: a full disk must not turn every line into an error line.
    if (FWriteFailed)
        return;
    FWriteFailed = true;
    Show(13, clError, "Cannot write to log file " + FFileName + ": " + log.ErrorString());
}

bool TWindowLog::SortByNet() const
{
    return FSettings ? FSettings->SortByNet : FSortByNet;
}

bool TWindowLog::DateLogs() const
{
    return FSettings ? FSettings->DateLogs : FDateLogs;
}

void TWindowLog::DetachSettings()
{
    if (!FSettings)
        return;
    // Copies the values so SortByNet and DateLogs keep working after the settings are gone;
    // StripCodes is copied only for server windows, because only they read StripLogs from the
    // settings in LogLine.
    FSortByNet = FSettings->SortByNet;
    FDateLogs = FSettings->DateLogs;
    if (FKind == TLogKind::Server)
        StripCodes = FSettings->StripLogs;
    if (Network) {
        const std::string network = Network();
        // Network is frozen to its current value, so the folder no longer follows later changes.
        Network = [network] { return network; };
    }
    FSettings = nullptr;
}

bool TWindowLog::StartLogging()
{
    if (FLog)
        return true;
    const QDateTime now = Now();
    // The last millisecond of today: for example, after opening at 22:10 on the 5th, a line at
    // 00:01 on the 6th goes to the file dated the 6th.
    FEndOfDay = QDateTime(now.date(), QTime(23, 59, 59, 999));

    const bool sortByNet = SortByNet();
    const bool dateLogs = DateLogs();
    const std::string network = sortByNet && Network ? Network() : std::string();
    const std::string fileName = LogFileName(LogPath(), FKind, Name, network, dateLogs, now);
    // absolutePath is the file's folder, so the network subfolder exists before the open.
    QDir().mkpath(QFileInfo(QString::fromUtf8(fileName.data(), qsizetype(fileName.size()))).absolutePath());

    TLogFile* log = OpenLogFile(fileName);
    if (!log) {
        Show(13, clError, "Cannot open log file");
        return false;
    }
    FFileName = fileName;
    // A newly opened log gets its own single write-failure report.
    FWriteFailed = false;
    // Not logging yet: the status line below stays out of the log.
    Show(12, clStatus, "Opened log file: " + Name);

    const std::string when = FormatDateTime(MessageFormat(TMessageFormat::GeneralTimeFormat), now);
    bool written = log->WriteText(FormatText(TMessageFormat::LogOpen, when));
    if (FKind == TLogKind::Server || FKind == TLogKind::Channel)
        written = log->WriteText(FormatText(TMessageFormat::LogIdent, Name)) && written;
    else
        written = log->WriteText(Format("Session Ident: %s (%s)", Name, Address)) && written;
    FLog = log;
    if (!written)
        WriteFailed(*log);
    if (OnLoggingChanged)
        OnLoggingChanged(true);
    return true;
}

void TWindowLog::StopLogging(bool destroying)
{
    if (!FLog)
        return;
    TLogFile* log = FLog;
    FLog = nullptr;
    if (OnLoggingChanged)
        OnLoggingChanged(false);
    if (!destroying)
        Show(12, clStatus, "Closed log file: " + Name);
    const std::string when = FormatDateTime(MessageFormat(TMessageFormat::GeneralTimeFormat), Now());
    if (!log->WriteText(FormatText(TMessageFormat::LogClose, when)) && !destroying)
        WriteFailed(*log);
    CloseLogFile(log);
}

void TWindowLog::LogLine(std::string_view text)
{
    if (!FLog)
        return;
    const QDateTime now = Now();
    if (DateLogs() && now > FEndOfDay) {
        // The first line of a new day goes into the file named with the new date.
        StopLogging();
        if (!StartLogging())
            return;
    }
    // Server windows read StripLogs live while settings are attached; other windows use
    // StripCodes.
    const bool strip = FKind == TLogKind::Server && FSettings ? FSettings->StripLogs : StripCodes;
    if (strip) {
        StripAttrs(text, FStripped);
        text = FStripped;
    }
    // A line the server dated is logged with its time; the file still follows the clock.
    const int64_t lineTime = LineTimeMs();
    // A LineTimeMs of 0 means the server gave no time, so the clock's time is used.
    if (!WriteLogLine(*FLog, Name, text, lineTime ? QDateTime::fromMSecsSinceEpoch(lineTime) : now))
        WriteFailed(*FLog);
}
