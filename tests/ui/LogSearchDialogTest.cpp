// "Search logs...": results of a channel's logs come in newest day first, the status says how
// many, and a result opens that day's log with the line selected.
#include "ui/dialogs/LogSearchDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

TEST(LogSearchDialog, ResultsComeNewestDayFirstAndOpenTheLogAtTheLine)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Two days of one channel, each with one line containing "build". The date in each file name
    // reappears at the front of its result, and together they give the count of 2.
    write(QStringLiteral("#nimbal.20261212.log"), "[09:00] <amy> the build broke\r\n");
    write(QStringLiteral("#nimbal.20261213.log"),
          "Session Start\r\n[10:00] <zed> morning\r\n[10:05] <zed> the build is green\r\n");
    TLogSearchDialog dialog(dir.path(), QStringLiteral("#nimbal"));
    dialog.TextField()->setText(QStringLiteral("build"));
    // The search runs in the background, so the spy is attached before Search starts and the test
    // waits for Finished before reading results.
    QSignalSpy finished(&dialog.Searcher(), &TLogSearch::Finished);
    dialog.Search();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(dialog.Results()->count(), 2);
    EXPECT_EQ(dialog.Results()->item(0)->text(), QStringLiteral("2026-12-13  [10:05] <zed> the build is green"));
    EXPECT_EQ(dialog.Results()->item(1)->text(), QStringLiteral("2026-12-12  [09:00] <amy> the build broke"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LogStatus"))->text(), QStringLiteral("2 line(s) found"));

    QPlainTextEdit* viewer = dialog.OpenResult(0);
    ASSERT_NE(viewer, nullptr);
    // Block 2 is the third line of that day's file, after "Session Start" and the morning line.
    // The selection covers the whole line without its CRLF.
    EXPECT_EQ(viewer->textCursor().block().blockNumber(), 2);
    EXPECT_EQ(viewer->textCursor().selectedText(), QStringLiteral("[10:05] <zed> the build is green"));

    // A name with no log files gets a status text instead of results, and the status is read right
    // after Search returns, without waiting for Finished.
    dialog.SetName(QStringLiteral("nobody"));
    dialog.Search();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LogStatus"))->text(), QStringLiteral("There are no logs of nobody."));
}
