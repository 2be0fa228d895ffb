/*
 * Finds a window's log files and searches them without blocking the window. LogFilesOf collects
 * matching files from a folder and its direct subfolders and orders them newest first. Start takes
 * that list with a query; a zero-interval timer then calls Slice on each turn of the event loop.
 * Slice reads a batch of lines from the current file, matches each line's text without its prefix
 * and appends the hits. Finished is emitted once per search: false after the last file, true when
 * stopped or full.
 */
#include "output/LogSearch.h"

#include "logs/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// "name.yyyymmdd.log" gives the day; "name.log" none.
bool DayOf(const QString& fileName, const QString& base, std::string& day)
{
    // For the undated name this returns true and leaves day as passed, which LogFilesOf passes
    // empty.
    if (fileName.compare(base + QStringLiteral(".log"), Qt::CaseInsensitive) == 0)
        return true;
    if (!fileName.startsWith(base + QLatin1Char('.'), Qt::CaseInsensitive) ||
        !fileName.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive))
        return false;
    // Drops "base." in front and ".log" at the end: for base "chan", "chan.12345678.log" gives
    // "12345678", which becomes "1234-56-78".
    const QString middle = fileName.mid(base.size() + 1, fileName.size() - base.size() - 5);
    if (middle.size() != 8 || !std::all_of(middle.begin(), middle.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    day = (middle.left(4) + QLatin1Char('-') + middle.mid(4, 2) + QLatin1Char('-') + middle.right(2)).toStdString();
    return true;
}

} // namespace

std::vector<TLogFileRef> LogFilesOf(const std::string& logFolder, const std::string& name)
{
    std::vector<TLogFileRef> files;
    // File names are compared with SafeLogName of the name, ignoring case.
    const QString base = QString::fromStdString(SafeLogName(name));
    // The folder itself and the network folders one level down.
    QStringList folders{QString::fromStdString(logFolder)};
    // Without the subdirectories flag, the iterator lists only the direct subfolders.
    QDirIterator sub(folders.front(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (sub.hasNext())
        folders << sub.next();
    for (const QString& folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo& info : entries) {
            std::string day;
            if (DayOf(info.fileName(), base, day))
                files.push_back({info.filePath().toStdString(), day, info.lastModified().toMSecsSinceEpoch()});
        }
    }
    std::sort(files.begin(), files.end(), [](const TLogFileRef& a, const TLogFileRef& b) {
        // A dated file holds its day; an undated one runs up to when it was last written.
        const std::string da = a.Day.empty() ? QDateTime::fromMSecsSinceEpoch(a.Modified).toString(QStringLiteral("yyyy-MM-dd")).toStdString() : a.Day;
        const std::string db = b.Day.empty() ? QDateTime::fromMSecsSinceEpoch(b.Modified).toString(QStringLiteral("yyyy-MM-dd")).toStdString() : b.Day;
        // Undated files sort by the local day they were last written; on equal days the more
        // recently written file comes first.
        return da != db ? da > db : a.Modified > b.Modified;
    });
    return files;
}

std::string_view LogLineText(std::string_view line)
{
    // Only one trailing carriage return is removed; Slice has already stripped line ends.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string_view rest = line;
    if (!rest.empty() && rest.front() == '(') {
        const size_t close = rest.find(") ");
        if (close != std::string_view::npos)
            rest.remove_prefix(close + 2);
    }
    // The stamp must be exactly six characters in brackets followed by a space. "(#a) [12:34] hi"
    // gives "hi"; without a stamp the whole line, source included, is returned.
    if (rest.size() >= 8 && rest.front() == '[' && rest[6] == ']' && rest[7] == ' ')
        return rest.substr(8);
    return line;
}

TLogSearch::TLogSearch(QObject* parent) : QObject(parent)
{
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, &TLogSearch::Slice);
}

bool TLogSearch::Start(std::vector<TLogFileRef> files, const TFindQuery& query, std::string* error)
{
    // Stopping first emits Finished(true) for a search still running.
    Stop();
    auto matcher = std::make_unique<TFindMatcher>(query);
    // On an invalid query the previous hits stay as they were and no timer runs.
    if (!matcher->Valid()) {
        if (error)
            *error = matcher->Error();
        return false;
    }
    FMatcher = std::move(matcher);
    FFiles = std::move(files);
    FFile = 0;
    FLine = 0;
    FDone = 0;
    FTotal = 0;
    FHits.clear();
    // The progress total is the files' sizes at start; a path that cannot be read counts as 0.
    for (const TLogFileRef& f : FFiles)
        FTotal += QFileInfo(QString::fromStdString(f.Path)).size();
    FTimer.start();
    return true;
}

void TLogSearch::Stop()
{
    // Only a running search emits Finished, so each search reports it just once.
    if (!FTimer.isActive())
        return;
    FTimer.stop();
    FCurrent.close();
    Q_EMIT Finished(true);
}

void TLogSearch::Slice()
{
    // A few milliseconds of work per turn of the event loop keep the window responsive.
    QElapsedTimer budget;
    budget.start();
    // Work continues while under 8 ms, checked only after each batch of up to 2000 lines, so one
    // batch can run past it.
    while (budget.elapsed() < 8) {
        if (!FCurrent.isOpen()) {
            if (FFile >= FFiles.size()) {
                FTimer.stop();
                // At the end the progress is filled to the total, however much was read.
                Q_EMIT Progress(FTotal, FTotal);
                Q_EMIT Finished(false);
                return;
            }
            FCurrent.setFileName(QString::fromStdString(FFiles[FFile].Path));
            FLine = 0;
            // A file that cannot be opened is skipped without a hit or an error.
            if (!FCurrent.open(QIODevice::ReadOnly)) {
                ++FFile;
                continue;
            }
        }
        for (int n = 0; n < 2000; ++n) {
            if (FCurrent.atEnd()) {
                FCurrent.close();
                ++FFile;
                break;
            }
            // Reads one line, with each read capped at 64 KiB.
            const QByteArray raw = FCurrent.readLine(64 * 1024);
            FDone += raw.size();
            ++FLine;
            std::string_view line(raw.constData(), size_t(raw.size()));
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            const std::string_view text = LogLineText(line);
            FScratch.clear();
            // The line's hits are collected into FScratch, and any hit at all means the line
            // matches. The stored hit keeps the whole line with its prefix.
            FMatcher->Match(0, text, FScratch);
            if (FScratch.empty())
                continue;
            FHits.push_back({FFiles[FFile].Path, FFiles[FFile].Day, FLine, std::string(line)});
            Q_EMIT Found(int(FHits.size()) - 1);
            // Stop ends the search here with Finished(true).
            if (FHits.size() >= MaxHits) {
                Stop();
                return;
            }
        }
    }
    Q_EMIT Progress(FDone, FTotal);
}
