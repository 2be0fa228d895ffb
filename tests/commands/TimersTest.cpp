/*
 * These tests check /timer and the /playfile commands in a session that is logged in and has
 * joined #chan. TSession builds the harness with a Flood Interval of 1, sends the JOIN and clears
 * Sent, so each test sees only its own traffic. Timers and playback tick on the Qt event loop. The
 * tests therefore block in QTest::qWaitFor with long limits, and a one-second interval makes each
 * run last several seconds. TPlayFile keeps its Playing and Paused state in static functions,
 * shared by the whole process rather than by one session.
 */
#include "commands/CommandTimers.h"
#include "commands/Interpreter.h"
#include "commands/PlayFile.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TSession
{
    TSession() : H("[Flood]\nInterval=1\n")
    {
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Sent.clear();
    }
    // Runs one typed line in the window named target, where empty means the server window, with
    // false as the third argument of ExecuteLine.
    void Run(const std::string& line, const std::string& target = "") { H.Server->Interpreter->ExecuteLine(target, line, false); }
    TCommandTimers& Timers() { return H.Server->Interpreter->Timers(); }
    // Counts exact matches, so a line sent three times counts 3.
    size_t CountSent(const std::string& line) const { return size_t(std::count(H.Sent.begin(), H.Sent.end(), line)); }
    size_t CountShown(const std::string& text) const
    {
        const auto texts = H.ShownTexts();
        return size_t(std::count(texts.begin(), texts.end(), text));
    }

    TSessionHarness H;
};

} // namespace

TEST(Timers, ARepeatingTimerRunsItsCountThenExpiresAndErrorsDoNotStopIt)
{
    TSession s;
    // Syntax is /timer NAME COUNT SECONDS COMMAND; here that means three runs one second apart.
    // Names are shown in upper case.
    s.Run("/timer ping 3 1 /quote PING $me");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "Timer PING is active"));
    // Each tick of BAD runs a /timer with a bad interval. The error appears twice (as checked
    // below), and the outer timer still reaches its count.
    s.Run("/timer bad 2 1 /timer x 1 y");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.CountShown("Timer PING has expired") == 1 && s.CountShown("Timer BAD has expired") == 1; }, 30000))
        << ::testing::PrintToString(s.H.ShownTexts());
    // $me is evaluated when the timer fires, not when it is created.
    EXPECT_EQ(s.CountSent("PING me"), 3u); // evaluated at each tick
    EXPECT_EQ(s.CountShown("Timer X: the interval 'y' is not a number of seconds (/timer NAME COUNT SECONDS COMMAND)"), 2u);
    // An expired timer is removed from the table.
    EXPECT_EQ(s.Timers().Count(), 0u);
}

TEST(Timers, NamesListingSwitchesAndKilling)
{
    TSession s;
    // A name made only of digits is stored with a leading underscore: 5 becomes _5.
    s.Run("/timer 5 9 10 /quote x");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "Timer _5 is active"));
    s.Run("/timer t 5 100 /quote a");
    // Names ignore case, so T changes the timer made as t instead of adding a second one.
    s.Run("/timer T 2 200 /quote b");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "Timer T has been modified"));
    s.Run("/timer huge 1 999999999999999999 /quote x"); // more seconds than a timer can wait
    // The huge interval is capped at 2147483000.
    EXPECT_EQ(s.Timers().Find("HUGE")->Interval, 2147483000);
    s.Run("/timer huge die");
    // "off" keeps the timer in the list but stops it, as the listing below shows.
    s.Run("/timer _5 off");
    s.H.ClearShown();
    s.Run("/timer");
    // Intervals are listed in milliseconds (10 seconds is 10000), and the list ends with a "-"
    // line.
    EXPECT_EQ(s.H.ShownTexts(), (std::vector<std::string>{"Status of timers:",
                                                           "Timer T is on : Interval=100000 : Iterations=5 : Remaining=2",
                                                           "Timer _5 is off : Interval=10000 : Iterations=9 : Remaining=9",
                                                           "-"}));
    EXPECT_EQ(s.Timers().Find("T")->Command, "/quote b");
    // "5" finds "_5", the same mapping as when the timer was made.
    s.Run("/timer 5 die");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "Timer _5 has been killed"));
    EXPECT_EQ(s.Timers().Find("_5"), nullptr);

    for (const char* line : {"/timer nosuch off", "/timer nosuch"}) {
        s.H.ClearShown();
        s.Run(line);
        EXPECT_EQ(s.H.ShownTexts(), (std::vector<std::string>{"Timer NOSUCH not found", "-"})) << line;
    }
}

TEST(Timers, ABadIntervalLeavesNoTimerAndAbandonsTheRestOfTheLine)
{
    TSession s;
    // The third argument is true here, and the bad interval also drops "/quote after" after the
    // "|", so nothing is sent.
    s.H.Server->Interpreter->ExecuteLine("", "/timer ping 1 x /quote y | /quote after", true);
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError,
                                "Timer PING: the interval 'x' is not a number of seconds (/timer NAME COUNT SECONDS COMMAND)"));
    EXPECT_EQ(s.Timers().Find("PING"), nullptr);
    // A name with a hyphen makes no timer.
    s.Run("/timer bad-name 1 1 /quote y");
    EXPECT_EQ(s.Timers().Count(), 0u);
    EXPECT_TRUE(s.H.Sent.empty());
}

TEST(Timers, WrongArgumentsAreNamedAndMakeNoTimer)
{
    TSession s;
    const std::string usage = " (/timer NAME COUNT SECONDS COMMAND)";
    // Every error below is shown followed by the usage text.
    const struct
    {
        const char* Line;
        std::string Error;
    } cases[] = {
        {"/timer t -1 5 /quote x", "Timer T: the count must be 1 or more, not -1"},
        {"/timer t 0 5 /quote x", "Timer T: the count must be 1 or more, not 0"},
        {"/timer t many 5 /quote x", "Timer T: the count 'many' is not a number"},
        {"/timer t 3 0 /quote x", "Timer T: the interval must be 1 second or more, not 0"},
        {"/timer t 3 -2 /quote x", "Timer T: the interval must be 1 second or more, not -2"},
        {"/timer t 3 soon /quote x", "Timer T: the interval 'soon' is not a number of seconds"},
        {"/timer t 3 5", "Timer T: no command to run"},
    };
    // Each bad line must show its error and leave the table empty.
    for (const auto& c : cases) {
        s.H.ClearShown();
        s.Run(c.Line);
        EXPECT_TRUE(s.H.ExpectShown("", 13, clError, c.Error + usage)) << c.Line << ::testing::PrintToString(s.H.ShownTexts());
        EXPECT_EQ(s.Timers().Count(), 0u) << c.Line;
    }
    // A mistake in a change leaves the running timer as it was.
    s.Run("/timer t 3 5 /quote x");
    s.Run("/timer t 0 5 /quote y");
    ASSERT_NE(s.Timers().Find("T"), nullptr);
    // The failed change kept the original command.
    EXPECT_EQ(s.Timers().Find("T")->Command, "/quote x");
}

TEST(Timers, TenThousandTimersComeAndGoWithTheirWindow)
{
    // A unique_ptr, so the session can be destroyed in the middle of the test.
    auto s = std::make_unique<TSession>();
    for (int i = 0; i < 10000; ++i)
        s->Run("/timer t" + std::to_string(i) + " 1 3600 /quote never");
    EXPECT_EQ(s->Timers().Count(), 10000u);
    // Every timer lasts an hour, so none would fire during the test on its own.
    s.reset(); // the window closes: its timers go with it, none fires afterwards
    // Lets the event loop run once after the teardown.
    QTest::qWait(0);
}

TEST(PlayFile, PlaysOneLineASecondIntoItsWindowAndStops)
{
    TSession s;
    TScriptedDialogs dialogs;
    // The blank line is skipped, and the "/quote" line is run as a command rather than sent as
    // text (see the expected Sent).
    s.H.Home.Write("notes.txt", "line one\r\n\r\nline two\n/quote PING :done\n");
    s.Run("/playfile x notes.txt", "#chan");
    ASSERT_TRUE(TPlayFile::Playing());
    // A second /playfile while one is playing goes to a dialog, and the first playback continues.
    s.Run("/playfile x notes.txt", "#chan");
    EXPECT_EQ(dialogs.Messages, (std::vector<std::string>{"A file is currently being played. Use /PLAYSTOP to reset"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TPlayFile::Playing(); }, 30000));
    EXPECT_EQ(s.H.Sent, (std::vector<std::string>{"PRIVMSG #chan :line one", "PRIVMSG #chan :line two", "PING :done"}));

    // A missing file shows an error and starts nothing.
    s.Run("/playfile x nothere.txt");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "File not found: nothere.txt"));
    EXPECT_FALSE(TPlayFile::Playing());
}

TEST(PlayFile, PauseResumeAndStop)
{
    TSession s;
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    // A thousand lines, so the playback is still running when it is stopped.
    s.H.Home.Write("long.txt", lines);
    s.Run("/playfile x long.txt", "#chan");
    // Waits for the first line before pausing, so the pause lands during playback.
    ASSERT_TRUE(s.H.WaitSent("PRIVMSG #chan :line 0"));
    s.Run("/playpause");
    EXPECT_TRUE(TPlayFile::Paused());
    s.Run("/playresume");
    EXPECT_FALSE(TPlayFile::Paused());
    // After the resume, playback moves on to the next line.
    ASSERT_TRUE(s.H.WaitSent("PRIVMSG #chan :line 1"));
    s.Run("/playstop");
    EXPECT_FALSE(TPlayFile::Playing());
}

TEST(PlayFile, APlayWhoseServerWindowClosedEnds)
{
    auto s = std::make_unique<TSession>();
    s->H.Home.Write("two.txt", "a\nb\n");
    s->Run("/playfile x two.txt", "#chan");
    ASSERT_TRUE(TPlayFile::Playing());
    // Destroying the session with a playback still running; the wait below expects the playback to
    // end.
    s.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TPlayFile::Playing(); }, 30000));
}
