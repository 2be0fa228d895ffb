#pragma once

#include "output/TextFind.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

// One log file of a window, with the day it holds when the name carries one.
struct TLogFileRef
{
    std::string Path;
    std::string Day; // "yyyy-mm-dd" from a dated name, else empty
    int64_t Modified = 0;
};

// The log files of a channel or nick in a log folder (and its network folders), newest first:
// dated files by their date, the undated one by when it was last written.
std::vector<TLogFileRef> LogFilesOf(const std::string& logFolder, const std::string& name);

// Searches the log files of a window over the days, newest first, a slice at a time on the
// event loop: hits are announced as they are found, so a big folder shows its first results at
// once, shows its progress and can be stopped. Log lines are matched without their
// "[hh:nn] " stamp, so "only lines from nick" works as in the find bar.
class TLogSearch : public QObject
{
    Q_OBJECT
public:
    struct THit
    {
        std::string Path;
        std::string Day;
        int Line; // from 1
        std::string Text;
    };
    // A search ends on its own after this many hits.
    static constexpr size_t MaxHits = 5000;

    explicit TLogSearch(QObject* parent = nullptr);

    // Starts a search (stopping one under way). False, with the reason, when the query cannot run.
    bool Start(std::vector<TLogFileRef> files, const TFindQuery& query, std::string* error = nullptr);
    void Stop();
    bool Running() const { return FTimer.isActive(); }
    const std::vector<THit>& Hits() const { return FHits; }
    // Bytes read so far and in all.
    int64_t Done() const { return FDone; }
    int64_t Total() const { return FTotal; }

Q_SIGNALS:
    void Found(int index);
    void Progress(qint64 done, qint64 total);
    // stopped: ended by Stop or by MaxHits, not by reaching the end.
    void Finished(bool stopped);

private:
    void Slice();

    std::vector<TLogFileRef> FFiles;
    std::unique_ptr<TFindMatcher> FMatcher;
    size_t FFile = 0;
    QFile FCurrent;
    int FLine = 0;
    int64_t FDone = 0;
    int64_t FTotal = 0;
    std::vector<THit> FHits;
    std::vector<TFindHit> FScratch;
    QTimer FTimer;
};

// The text of a log line without its "(source) [hh:nn] " front.
std::string_view LogLineText(std::string_view line);
