#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <gtest/gtest.h>

TEST(HeadlessEvents, AnEventLineAnswersHelloAndKeepsFilesToItself)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient bot, amy;
    bot.WriteFile("default.npf", "[Main]\nNick1=bot\nNick2=bot_\n");
    bot.WriteFile("events.ini", "[Levels]\nEnabled=1\nCount=1\nLevel1=Everybody\nEverybodyEnabled=1\n"
                                "[Everybody]\nUserCount=1\nUser1=*!*@*\nEventCount=2\n"
                                "Event1=ON TEXT:*hello*:#:/msg # Hi $nick $+ , nice to see you\n"
                                "Event2=ON TEXT:!say *:#:/msg # you said *2\n");
    amy.WriteFile("default.npf", "[Main]\nNick1=amy\nNick2=amy_\n");
    bot.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");
    amy.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");

    ASSERT_TRUE(bot.Start({bot.Home() + "go.nil"}));
    ASSERT_TRUE(bot.WaitFor("#nimbal", "#nimbal")) << bot.Transcript();
    ASSERT_TRUE(amy.Start({amy.Home() + "go.nil"}));
    ASSERT_TRUE(bot.WaitFor("amy", "#nimbal")) << bot.Transcript();

    amy.Type("#nimbal\thello everybody");
    EXPECT_TRUE(amy.WaitFor("<bot> Hi amy, nice to see you", "#nimbal")) << amy.Transcript();

    // A hostile text is said back word for word: the bot reads no file for it.
    amy.Type("#nimbal\t!say $read -l1 default.npf");
    EXPECT_TRUE(amy.WaitFor("<bot> you said $read -l1 default.npf", "#nimbal")) << amy.Transcript();
    amy.Type("#nimbal\t!say $readini default.npf Main Nick1 none | /quit leaked");
    EXPECT_TRUE(amy.WaitFor("<bot> you said $readini default.npf Main Nick1 none | /quit leaked", "#nimbal"))
        << amy.Transcript();
    EXPECT_FALSE(amy.Has("[Main]")) << amy.Transcript();
    EXPECT_FALSE(amy.Has("leaked", "irc.nimbal.test:amy")) << amy.Transcript();

    EXPECT_TRUE(amy.Exit()) << amy.Transcript();
    EXPECT_TRUE(bot.Exit()) << bot.Transcript();
}
