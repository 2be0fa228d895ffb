/*
 * Exercises window logging from the file name to the bytes on disk. LogFileName keeps names inside
 * the log folder. TWindowLog opens a file, writes open, ident and close lines, and timestamps each
 * line with a clock the test controls. Windows whose names differ only in case share one
 * reference-counted file and tag their lines while they share it. A change of day can switch to a
 * new dated file from inside a text output's logging hook. Failures to open or write are shown
 * through OnShow while logging goes on.
 */
#include "logs/LogFile.h"
#include "logs/WindowLog.h"
#include "output/TextScroller.h"
#include "settings/DataFolders.h"
#include "settings/Settings.h"
#include "support/TempHome.h"
#include "text/DateTimeFormat.h"
#include "text/MessageFormats.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace
{

// Built in local time, the default for QDateTime.
QDateTime At(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A program folder with its log folder and known open, ident and close lines, and a clock the
// test moves.
struct TLogFixture
{
    // A temporary program folder; Read and the log path both point inside it.
    TTempHome Home;
    TSettings Settings;
    // Every window's clock reads this field through the fixture, so assigning Now moves time for
    // all windows at once.
    QDateTime Now = At(2024, 1, 31, 10, 0);
    std::vector<std::string> Shown; // "glyph|text"

    TLogFixture()
    {
        // Resets the format settings before the format file is loaded, so settings from other
        // tests cannot leak in.
        SetFormatSettings(TFormatSettings{});
        // The trailing slash matters: the tests build expected names as LogPath() + file.
        SetLogPath(Home.File("Logs/"));
        // A time format and the three session lines, each with %s where the time or name goes.
        Home.Write("nimbal.fmt", "General Time Format=yyyy-mm-dd hh:nn\n"
                                 "Log Open=Session Start: %s\n"
                                 "Log Ident=Session Ident: %s\n"
                                 "Log Close=Session Close: %s\n");
        EXPECT_TRUE(LoadFormats());
    }
    // Clears the log path, so nothing after this test writes into the removed temporary folder.
    ~TLogFixture() { SetLogPath({}); }

    std::unique_ptr<TWindowLog> Window(TLogKind kind, std::string name, std::string address = {})
    {
        auto log = std::make_unique<TWindowLog>(kind, &Settings);
        log->Name = std::move(name);
        log->Address = std::move(address);
        log->Clock = [this] { return Now; };
        // The network name is only used when the settings sort logs by network.
        log->Network = [] { return std::string("Libera.Chat"); };
        // Records the glyph number together with the text; later checks use 12 for open and close
        // notices and 13 for failures.
        log->OnShow = [this](int glyph, TColourSlot, const std::string& text) {
            Shown.push_back(std::to_string(glyph) + "|" + text);
        };
        return log;
    }

    std::string Read(const std::string& relative) const { return Home.Read("Logs/" + relative); }
};

} // namespace

// Each case: a name, a network, date logs on or off, and the path expected under "/logs".
TEST(LogFile, NamesStayInsideTheLogFolder)
{
    const QDateTime now = At(2024, 1, 31, 10, 0);
    struct
    {
        TLogKind kind;
        std::string name, network;
        // When set, the date is inserted before the extension as yyyyMMdd, for example
        // "irc.example.org.20240131.log".
        bool dateLogs;
        std::string expected;
    } cases[] = {
        {TLogKind::Server, "irc.example.org", "", false, "irc.example.org.log"},
        {TLogKind::Server, "irc.example.org", "", true, "irc.example.org.20240131.log"},
        {TLogKind::Server, "::1", "", false, "__1.log"},
        {TLogKind::Channel, "#chat", "", false, "#chat.log"},
        {TLogKind::Channel, "#chat", "Libera", true, "Libera/#chat.20240131.log"},
        {TLogKind::Query, "a|b", "", false, "a_b.log"},
        {TLogKind::DCCChat, "zed", "", false, "zed.dcc"},
        {TLogKind::DCCChat, "zed", "", true, "zed.20240131.dcc"},
        {TLogKind::Channel, "#../../etc/passwd", "", false, "#.._.._etc_passwd.log"},
        {TLogKind::Channel, "#a\\b:c*d?e\"f<g>h", "", false, "#a_b_c_d_e_f_g_h.log"},
        {TLogKind::Channel, "#tab\there\x01", "", false, "#tab_here_.log"},
        {TLogKind::Query, "..", "", false, "___.log"},
        {TLogKind::Query, "con", "", false, "con_.log"},
        {TLogKind::Query, "Com1", "", true, "Com1_.20240131.log"},
        {TLogKind::Query, "console", "", false, "console.log"},
        // A network named by the server itself must not lead out of the log folder either.
        {TLogKind::Channel, "#c", "..", false, "___/#c.log"},
        {TLogKind::Channel, "#c", "../../tmp", false, ".._.._tmp/#c.log"},
        {TLogKind::Channel, "#c", "net.", false, "net_/#c.log"},
    };
    // The folder is given without a trailing slash, and the function adds the '/' itself.
    for (const auto& c : cases)
        EXPECT_EQ(LogFileName("/logs", c.kind, c.name, c.network, c.dateLogs, now), "/logs/" + c.expected)
            << c.name << " in " << c.network;
}

// The open line, the ident line, timestamped lines and the close line, all ending in CRLF. The
// ident shows the address in parentheses for queries and DCC chats (empty here, so "()"), and only
// the name otherwise.
TEST(LogFile, WindowWritesOpenIdentLinesAndCloseLine)
{
    TLogFixture f;
    struct
    {
        TLogKind kind;
        std::string name, address, file, ident;
    } cases[] = {
        {TLogKind::Server, "irc.example.org", "", "irc.example.org.log", "Session Ident: irc.example.org"},
        {TLogKind::Channel, "#chat", "", "#chat.log", "Session Ident: #chat"},
        {TLogKind::Query, "zed", "jq@pc7.example.org", "zed.log", "Session Ident: zed (jq@pc7.example.org)"},
        {TLogKind::DCCChat, "zed", "", "zed.dcc", "Session Ident: zed ()"},
    };
    for (const auto& c : cases) {
        // Both are reset, so each case starts at 10:00 with nothing shown.
        f.Shown.clear();
        f.Now = At(2024, 1, 31, 10, 0);
        auto log = f.Window(c.kind, c.name, c.address);
        bool flag = false;
        log->OnLoggingChanged = [&](bool on) { flag = on; };
        ASSERT_TRUE(log->StartLogging()) << c.name;
        EXPECT_TRUE(flag);
        EXPECT_EQ(log->FileName(), LogPath() + c.file);
        log->LogLine("<zed> hello");
        // The close line takes the time of StopLogging, so it reads 10:05.
        f.Now = At(2024, 1, 31, 10, 5);
        log->LogLine("* zed waves");
        log->StopLogging();
        EXPECT_FALSE(flag);
        EXPECT_FALSE(log->Logging());
        EXPECT_EQ(f.Read(c.file), "Session Start: 2024-01-31 10:00\r\n" + c.ident +
                                      "\r\n"
                                      "[10:00] <zed> hello\r\n"
                                      "[10:05] * zed waves\r\n"
                                      "Session Close: 2024-01-31 10:05\r\n");
        EXPECT_EQ(f.Shown, (std::vector<std::string>{"12|Opened log file: " + c.name, "12|Closed log file: " + c.name}));
    }

    // A second session appends to the same file; lines after stopping are not written.
    auto log = f.Window(TLogKind::Channel, "#chat");
    // Written before StartLogging, so it must not appear in the file.
    log->LogLine("not logging");
    ASSERT_TRUE(log->StartLogging());
    log->StopLogging();
    EXPECT_TRUE(f.Read("#chat.log").ends_with("[10:05] * zed waves\r\n"
                                              "Session Close: 2024-01-31 10:05\r\n"
                                              "Session Start: 2024-01-31 10:05\r\n"
                                              "Session Ident: #chat\r\n"
                                              "Session Close: 2024-01-31 10:05\r\n"));
    // Every window here has stopped, so no file may remain open.
    EXPECT_EQ(OpenLogFileCount(), 0u);
}

// "#Chat" opens the file first and names it. Once "#chat" joins, lines carry a "(name) " tag so
// their source stays clear, and the tag goes once only one window is left.
TEST(LogFile, WindowsNamedAlikeShareOneTaggedFile)
{
    TLogFixture f;
    auto upper = f.Window(TLogKind::Channel, "#Chat");
    auto lower = f.Window(TLogKind::Channel, "#chat");
    ASSERT_TRUE(upper->StartLogging());
    upper->LogLine("alone");
    ASSERT_TRUE(lower->StartLogging());
    EXPECT_EQ(OpenLogFileCount(), 1u);
    EXPECT_EQ(upper->File(), lower->File());
    // Two windows now hold the file, so it stays open until both have stopped.
    EXPECT_EQ(upper->File()->RefCount(), 2);
    upper->LogLine("from upper");
    lower->LogLine("from lower");
    lower->StopLogging(true); // being destroyed: the close line, but nothing shown
    // The file is still open for the remaining window.
    EXPECT_EQ(OpenLogFileCount(), 1u);
    upper->LogLine("alone again");
    upper->StopLogging();
    EXPECT_EQ(OpenLogFileCount(), 0u);

    EXPECT_EQ(f.Read("#Chat.log"), "Session Start: 2024-01-31 10:00\r\n"
                                   "Session Ident: #Chat\r\n"
                                   "[10:00] alone\r\n"
                                   "Session Start: 2024-01-31 10:00\r\n"
                                   "Session Ident: #chat\r\n"
                                   "(#Chat) [10:00] from upper\r\n"
                                   "(#chat) [10:00] from lower\r\n"
                                   "Session Close: 2024-01-31 10:00\r\n"
                                   "[10:00] alone again\r\n"
                                   "Session Close: 2024-01-31 10:00\r\n");
    EXPECT_EQ(f.Shown, (std::vector<std::string>{"12|Opened log file: #Chat", "12|Opened log file: #chat",
                                                 "12|Closed log file: #Chat"}));

    // A destroyed window closes its share of the file without calling back into the window.
    auto gone = f.Window(TLogKind::Channel, "#gone");
    ASSERT_TRUE(gone->StartLogging());
    // Installed after StartLogging, so any call made while the window is being destroyed fails the
    // test.
    gone->OnShow = [](int, TColourSlot, const std::string&) { FAIL() << "called after destruction"; };
    gone.reset();
    EXPECT_EQ(OpenLogFileCount(), 0u);
    EXPECT_NE(f.Read("#gone.log").find("Session Close: "), std::string::npos);
}

// Wired to a real output the way the windows do it: the change of file happens inside the
// output's logging hook, and its status lines come before the line that caused it.
TEST(LogFile, FirstLineAfterMidnightGoesToTheNextDaysFile)
{
    // Date logs together with sorting by network give "network/#chat.date.log".
    TLogFixture f;
    f.Settings.DateLogs = true;
    f.Settings.SortByNet = true;
    f.Now = At(2024, 1, 31, 23, 59);
    TTextScroller output;
    auto log = f.Window(TLogKind::Channel, "#chat");
    // OnShow feeds the output and OnLoggingChanged switches the output's logging flag. Every line
    // the output logs comes back into LogLine, which is where the date is checked.
    log->OnShow = [&](int glyph, TColourSlot slot, const std::string& text) {
        output.AddBmp(glyph, ColourOf(slot), text);
    };
    log->OnLoggingChanged = [&](bool on) { output.Logging = on; };
    output.OnLogging = [&](TTextScroller*, const std::string& text) { log->LogLine(text); };

    ASSERT_TRUE(log->StartLogging());
    output.AddFg(0, "<zed> late");
    f.Now = At(2024, 2, 1, 0, 1);
    // This line's time is past midnight, so LogLine closes the old file, opens the next day's file
    // and then writes the line there.
    output.AddFg(0, "<zed> early");
    EXPECT_TRUE(output.Logging);
    EXPECT_EQ(log->FileName(), LogPath() + "Libera.Chat/#chat.20240201.log");
    log->StopLogging();

    // The old file's close line already carries the new time, 00:01.
    EXPECT_EQ(f.Read("Libera.Chat/#chat.20240131.log"), "Session Start: 2024-01-31 23:59\r\n"
                                                        "Session Ident: #chat\r\n"
                                                        "[23:59] <zed> late\r\n"
                                                        "Session Close: 2024-02-01 00:01\r\n");
    EXPECT_EQ(f.Read("Libera.Chat/#chat.20240201.log"), "Session Start: 2024-02-01 00:01\r\n"
                                                        "Session Ident: #chat\r\n"
                                                        "[00:01] <zed> early\r\n"
                                                        "Session Close: 2024-02-01 00:01\r\n");
    // The close and open notices sit before "<zed> early" in the output, because they are shown
    // while that line is being logged.
    EXPECT_EQ(output.GetBufferText(), "Opened log file: #chat\r\n<zed> late\r\nClosed log file: #chat\r\n"
                                      "Opened log file: #chat\r\n<zed> early\r\nClosed log file: #chat");

    // Without DateLogs the day changes and the file stays.
    f.Settings.DateLogs = false;
    // Started again after the stop above, this time without a date in the name, so the next day's
    // line stays in the same file.
    ASSERT_TRUE(log->StartLogging());
    f.Now = At(2024, 2, 2, 0, 1);
    output.AddFg(0, "<zed> next day");
    EXPECT_EQ(log->FileName(), LogPath() + "Libera.Chat/#chat.log");
}

TEST(LogFile, FormattingCodesAreStrippedWhenAsked)
{
    TLogFixture f;
    // Bold, colour (with the foreground and background digits), underline and reset codes,
    // expected to strip down to "<zed> red under".
    const std::string coloured = "\x02<zed>\x02 \x03"
                                 "4,1red\x03 \x1Funder\x1F\x0F";
    f.Settings.StripLogs = true;
    // Channel windows read StripLogs once, when they are created. Server windows read it at each
    // write, which the writes at the end show.
    auto channel = f.Window(TLogKind::Channel, "#chat"); // takes its copy now
    auto server = f.Window(TLogKind::Server, "irc.example.org");
    f.Settings.StripLogs = false;
    auto query = f.Window(TLogKind::Query, "zed");
    ASSERT_TRUE(channel->StartLogging() && server->StartLogging() && query->StartLogging());
    for (auto* log : {channel.get(), server.get(), query.get()})
        log->LogLine(coloured);
    f.Settings.StripLogs = true; // the server window follows the setting
    server->LogLine(coloured);

    EXPECT_NE(f.Read("#chat.log").find("] <zed> red under\r\n"), std::string::npos);
    EXPECT_NE(f.Read("zed.log").find("] " + coloured + "\r\n"), std::string::npos);
    const std::string serverLog = f.Read("irc.example.org.log");
    // The server's first line was written unstripped and its second, after the setting changed,
    // stripped.
    EXPECT_NE(serverLog.find("] " + coloured + "\r\n[10:00] <zed> red under\r\n"), std::string::npos);
}

TEST(LogFile, FailuresAreShownAndLeaveTheWindowWorking)
{
    TLogFixture f;
    // A log that cannot be opened: nothing registered, not logging.
    f.Home.Write("Blocked", "a file where a folder should be");
    SetLogPath(f.Home.File("Blocked/"));
    auto blocked = f.Window(TLogKind::Channel, "#chat");
    bool flag = false;
    blocked->OnLoggingChanged = [&](bool on) { flag = on; };
    EXPECT_FALSE(blocked->StartLogging());
    EXPECT_FALSE(blocked->Logging());
    EXPECT_FALSE(flag);
    EXPECT_EQ(OpenLogFileCount(), 0u);
    // Only the failure is shown, with glyph 13, and no "Opened" notice.
    EXPECT_EQ(f.Shown, (std::vector<std::string>{"13|Cannot open log file"}));

    // A log on a full disk: the first failed write is shown, later ones are not, and the
    // window keeps logging (the space may come back).
    SetLogPath(f.Home.File("Logs/"));
    QDir().mkpath(QString::fromStdString(f.Home.File("Logs")));
    // /dev/full reports a full disk on every write, so opening succeeds and each write fails.
    ASSERT_TRUE(QFile::link("/dev/full", QString::fromStdString(f.Home.File("Logs/#full.log"))));
    f.Shown.clear();
    auto full = f.Window(TLogKind::Channel, "#full");
    ASSERT_TRUE(full->StartLogging());
    for (int i = 0; i < 3; ++i)
        full->LogLine("lost line");
    EXPECT_TRUE(full->Logging());
    // Three failed writes give one failure notice.
    ASSERT_EQ(f.Shown.size(), 2u);
    EXPECT_EQ(f.Shown[0], "12|Opened log file: #full");
    EXPECT_EQ(f.Shown[1], "13|Cannot write to log file " + LogPath() + "#full.log: the disk is full");
    full->StopLogging();
    EXPECT_EQ(f.Shown.back(), "12|Closed log file: #full");
    EXPECT_EQ(f.Shown.size(), 3u);
}

TEST(LogFile, AWriteTheSystemCutsShortIsReportedInItsOwnWords)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs a file size limit";
#else
    TLogFixture f;
    auto log = f.Window(TLogKind::Channel, "#big");
    ASSERT_TRUE(log->StartLogging());
    // The size after the open and ident lines, so the limit below leaves room for five more bytes.
    const qint64 have = QFileInfo(QString::fromStdString(log->FileName())).size();
    // The file may grow by five bytes only: the system takes part of the next line and
    // refuses the rest, as a disk that fills up does.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. While it is
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(have + 5);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    log->LogLine("a line longer than five bytes");
    // Both are restored before any ASSERT can leave the test, so later tests run without the
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(f.Shown.empty());
    // The text after the file name is the system's own message for the error.
    EXPECT_EQ(f.Shown.back(), "13|Cannot write to log file " + log->FileName() + ": File too large");
#endif
}
