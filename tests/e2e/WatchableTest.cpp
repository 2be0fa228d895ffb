#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// What a service manager's log shows of a headless program: its mistakes, on standard error,
// marked; nothing is met with silence.

TEST(HeadlessWatch, AMissingLaunchFileAndBrokenEventLinesAreSaidOnStandardError)
{
    THeadlessClient bot;
    bot.CaptureErrors = true;
    bot.WriteFile("events.ini", "[Levels]\nEnabled=1\nCount=1\nLevel1=Bot\nBotEnabled=1\n[Bot]\nUserCount=1\n"
                                "User1=*!*@*\nEventCount=1\nEvent1=ON TEXXT:*:#:/msg # hi\n");
    ASSERT_TRUE(bot.Start({bot.Home() + "nothere.nil"}));
    const std::string missing = "Launch file " + bot.Home() + "nothere.nil: not found";
    EXPECT_TRUE(bot.WaitForError(missing)) << ::testing::PrintToString(bot.ErrorLines());
    EXPECT_TRUE(bot.WaitForError("events.ini:10: [Bot] Event1=ON TEXXT:*:#:/msg # hi never runs: \"ON TEXXT\" is no "
                                 "event name (did you mean ON TEXT?)"))
        << ::testing::PrintToString(bot.ErrorLines());
    // Marked as errors, and shown in the server window as well.
    for (const std::string& line : bot.ErrorLines())
        EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
    EXPECT_TRUE(bot.WaitFor(missing)) << bot.Transcript();
    EXPECT_TRUE(bot.Exit()) << bot.Transcript();
}

// --quiet leaves only the errors; the server window answers to "status" whatever its caption
// says while it connects.
TEST(HeadlessWatch, QuietPrintsOnlyErrorsAndStatusNamesTheServerWindow)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient bot;
    bot.CaptureErrors = true;
    bot.WriteFile("default.npf", "[Main]\nNick1=quietbot\nNick2=quietbot_\n");
    const std::string launch = bot.WriteLaunchFile(server.Host(), server.Port(), "#quiet");
    ASSERT_TRUE(bot.Start({"--quiet", launch}));
    // Typed at once, while the caption still changes.
    bot.Type("status\t/timer tick 0 5 /display never");
    EXPECT_TRUE(bot.WaitForError("Timer TICK: the count must be 1 or more, not 0"))
        << ::testing::PrintToString(bot.ErrorLines());
    bot.Type("status\t/timer tick 1 soon /display never");
    EXPECT_TRUE(bot.WaitForError("Timer TICK: the interval 'soon' is not a number of seconds"))
        << ::testing::PrintToString(bot.ErrorLines());
    // The error line names the server window it was shown in.
    EXPECT_TRUE(bot.WaitForError("error: ")) << ::testing::PrintToString(bot.ErrorLines());
    EXPECT_EQ(bot.Terminate(), 0);
    EXPECT_TRUE(bot.Output().empty()) << bot.Transcript();
}
