#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A real server, a bot whose events file holds the lines, and amy; both join #nimbal when
// started.
struct TBotAndAmy
{
    TNgircdServer Server;
    THeadlessClient Bot, Amy;

    bool Prepare(const std::vector<std::string>& events)
    {
        if (!Server.Start())
            return false;
        std::string file = "[Levels]\nEnabled=1\nCount=1\nLevel1=Everybody\nEverybodyEnabled=1\n"
                           "[Everybody]\nUserCount=1\nUser1=*!*@*\nEventCount=" +
                           std::to_string(events.size()) + "\n";
        for (size_t i = 0; i < events.size(); ++i)
            file += "Event" + std::to_string(i + 1) + "=" + events[i] + "\n";
        Bot.WriteFile("default.npf", "[Main]\nNick1=bot\nNick2=bot_\n");
        Bot.WriteFile("events.ini", file);
        Amy.WriteFile("default.npf", "[Main]\nNick1=amy\nNick2=amy_\n");
        Bot.WriteLaunchFile(Server.Host(), Server.Port(), "#nimbal");
        Amy.WriteLaunchFile(Server.Host(), Server.Port(), "#nimbal");
        return true;
    }
    // Starts one of them and waits until it is in #nimbal.
    static bool Join(THeadlessClient& client)
    {
        return client.Start({client.Home() + "go.nil"}) && client.WaitFor("#nimbal", "#nimbal");
    }
};

} // namespace

TEST(HeadlessEvents, AnEventLineAnswersHelloAndKeepsFilesToItself)
{
    TBotAndAmy c;
    ASSERT_TRUE(c.Prepare({"ON TEXT:*hello*:#:/msg # Hi $nick $+ , nice to see you",
                           "ON TEXT:!say *:#:/msg # you said *2"}))
        << c.Server.Error();
    THeadlessClient& bot = c.Bot;
    THeadlessClient& amy = c.Amy;
    ASSERT_TRUE(TBotAndAmy::Join(bot)) << bot.Transcript();
    ASSERT_TRUE(TBotAndAmy::Join(amy)) << amy.Transcript();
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

// A topic set by another user reaches the bot's event lines as text, and another user's words
// where a command would stand are said: the bot reads no file, runs nothing and stays.
TEST(HeadlessEvents, AHostileTopicAndCommandWordsAreSaidWordForWord)
{
    TBotAndAmy c;
    ASSERT_TRUE(c.Prepare({"ON TEXT:!topic:#:/msg # topic is $topic", "ON TEXT:!all *:#:/achan *2"})) << c.Server.Error();
    THeadlessClient& bot = c.Bot;
    THeadlessClient& amy = c.Amy;
    ASSERT_TRUE(TBotAndAmy::Join(amy)) << amy.Transcript();
    const std::string topic = "$read -l1 default.npf | /quote PRIVMSG amy :leaked";
    amy.Type("#nimbal\t/topic #nimbal " + topic);
    ASSERT_TRUE(TBotAndAmy::Join(bot)) << bot.Transcript();
    ASSERT_TRUE(amy.WaitFor("bot", "#nimbal")) << amy.Transcript();

    amy.Type("#nimbal\t!topic");
    EXPECT_TRUE(amy.WaitFor("<bot> topic is " + topic, "#nimbal")) << amy.Transcript();
    amy.Type("#nimbal\t!all /quit pwned");
    EXPECT_TRUE(amy.WaitFor("<bot> /quit pwned", "#nimbal")) << amy.Transcript();
    // Still there: the text did not make it quit.
    amy.Type("#nimbal\t!topic");
    EXPECT_TRUE(QTest::qWaitFor([&] { return amy.Count("<bot> topic is ") == 2; }, 30000)) << amy.Transcript();
    EXPECT_FALSE(amy.Has("[Main]")) << amy.Transcript();
    EXPECT_FALSE(amy.Has("leaked", "bot")) << amy.Transcript();

    EXPECT_TRUE(amy.Exit()) << amy.Transcript();
    EXPECT_TRUE(bot.Exit()) << bot.Transcript();
}
