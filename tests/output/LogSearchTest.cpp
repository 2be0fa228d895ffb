// Searching the log files of a channel: its files over the days (and network folders) newest
// first, hits streamed as they are found with the line number, stamps left out of matching,
// and a search that can be stopped.
#include "output/LogSearch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, because QFile::open does not create directories. The bytes are
// written as given, with no newline translation. A failed ASSERT here only leaves this helper, so
// the test goes on.
void Write(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

// Turns each found file into a path relative to the temporary root, keeping the order LogFilesOf
// returned. That lets the expectations name files without knowing the temp path, and still check
// the order.
std::vector<std::string> Names(const std::vector<TLogFileRef>& files, const QString& root)
{
    std::vector<std::string> names;
    for (const TLogFileRef& f : files)
        names.push_back(QDir(root).relativeFilePath(QString::fromStdString(f.Path)).toStdString());
    return names;
}

} // namespace

// The files of a channel are matched by name without regard to case. Dated files come newest day
// first, whether they sit in the root or in a network subfolder, and the undated file comes last.
// A longer channel name, a stamp one digit short and an unrelated file are all left out.
TEST(LogSearch, FindsTheFilesOfAWindowNewestDayFirst)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    Write(root + "/#nimbal.20261211.log", "");
    Write(root + "/#nimbal.20261213.log", "");
    Write(root + "/othernet/#nimbal.20261212.log", "");
    Write(root + "/#nimbal.log", "");
    Write(root + "/#nimbal-dev.20261213.log", "");
    Write(root + "/#nimbal.2026121.log", "");
    Write(root + "/zed.log", "");
    {
        // The scope closes the file before it is listed. The modification time set here is earlier
        // than every dated name, and the undated file is expected last.
        QFile undated(root + "/#nimbal.log");
        ASSERT_TRUE(undated.open(QIODevice::ReadWrite));
        ASSERT_TRUE(undated.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(Names(LogFilesOf(root.toStdString() + "/", "#Nimbal"), root),
              (std::vector<std::string>{"#nimbal.20261213.log", "othernet/#nimbal.20261212.log", "#nimbal.20261211.log",
                                        "#nimbal.log"}));
    // The Day field comes from the name's eight digits, written with dashes.
    EXPECT_EQ(LogFilesOf(root.toStdString() + "/", "#nimbal")[0].Day, "2026-12-13");
    EXPECT_TRUE(LogFilesOf(root.toStdString() + "/", "nobody").empty());
}

TEST(LogSearch, HitsStreamInWithTheirLinesAndTheSearchCanBeStopped)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    Write(root + "/#nimbal.20261213.log", "Session Start: today\r\n[10:00] <zed> the build is green\r\n"
                                           "[10:01] <amy> zed: thanks\r\n(#nimbal) [10:02] * zed builds again\r\n");
    Write(root + "/#nimbal.20261212.log", "[09:00] <amy> build broke\r\n");
    TLogSearch search;
    QSignalSpy found(&search, &TLogSearch::Found);
    QSignalSpy finished(&search, &TLogSearch::Finished);
    TFindQuery query;
    query.Text = "build";
    ASSERT_TRUE(search.Start(LogFilesOf(root.toStdString(), "#nimbal"), query));
    // The search runs in the background, and wait() spins the event loop until Finished arrives or
    // ten seconds pass.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_EQ(search.Hits().size(), 3u);
    EXPECT_EQ(found.size(), 3);
    EXPECT_EQ(search.Hits()[0].Line, 2);
    EXPECT_EQ(search.Hits()[0].Text, "[10:00] <zed> the build is green");
    EXPECT_EQ(search.Hits()[0].Day, "2026-12-13");
    EXPECT_EQ(search.Hits()[2].Text, "[09:00] <amy> build broke");
    EXPECT_EQ(search.Done(), search.Total());

    // Only zed's lines, actions and shared files included; the stamp is not part of the text.
    query.Nick = "ZED";
    ASSERT_TRUE(search.Start(LogFilesOf(root.toStdString(), "#nimbal"), query));
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(search.Hits().size(), 2u);
    EXPECT_EQ(search.Hits()[1].Line, 4);
    // Resetting the query clears the nick so it does not narrow the next search.
    query = {};
    // Matching sees the line after its stamp is dropped, so a pattern anchored on the stamp finds
    // nothing.
    query.Text = "^\\[10";
    query.Regex = true;
    ASSERT_TRUE(search.Start(LogFilesOf(root.toStdString(), "#nimbal"), query));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(search.Hits().empty());

    std::string error;
    query.Text = "(";
    EXPECT_FALSE(search.Start(LogFilesOf(root.toStdString(), "#nimbal"), query, &error));
    EXPECT_FALSE(error.empty());

    // A big log: stopped half-way, the search says so and keeps what it found.
    std::string big;
    // The log has enough lines that the search is still running when the first hit comes in.
    for (int i = 0; i < 200000; ++i)
        big += "[11:11] <bob> line " + std::to_string(i) + " of many\r\n";
    Write(root + "/#big.log", big);
    query = {};
    query.Text = "of many";
    // The old signals are cleared so that index 0 below belongs to this run.
    finished.clear();
    ASSERT_TRUE(search.Start(LogFilesOf(root.toStdString(), "#big"), query));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Hits().empty(); }, 10000));
    // Stop emits Finished (with true) before it returns, since the spy counts it right away
    // without waiting. The hits found so far are kept.
    search.Stop();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(search.Running());
    EXPECT_LE(search.Hits().size(), TLogSearch::MaxHits);
}

// LogLineText drops the bracketed stamp, an optional "(channel) " prefix and a trailing CR. A line
// with no stamp is returned whole.
TEST(LogSearch, LogLineTextDropsTheFront)
{
    EXPECT_EQ(LogLineText("[10:00] <zed> hi"), "<zed> hi");
    EXPECT_EQ(LogLineText("(#chan) [10:00] <zed> hi\r"), "<zed> hi");
    EXPECT_EQ(LogLineText("Session Start: x"), "Session Start: x");
}
