/*
 * Checks that server replies and configured actions are not lost. AutoExec still runs on a server
 * without a MOTD, replies to an unknown command and an unknown nick are printed, and a client that
 * exits sends its profile's quit message, which another client then sees in the shared channel.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <gtest/gtest.h>

TEST(HeadlessNothingVanishes, AServerWithoutMotdStillRunsAutoExec)
{
    TNgircdOptions options;
    // An empty MotdPhrase gives a server without a MOTD, so "End of MOTD" never arrives and
    // AutoExec has to start some other way.
    options.MotdPhrase.clear();
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    // AutoExec holds a single command, joining #auto.
    client.WriteFile("default.npf", "[Main]\nNick1=nomotd\nNick2=nomotd_\n[AutoExec]\nCount=1\n1=/join #auto\n");
    ASSERT_TRUE(client.Start({client.WriteLaunchFile(server.Host(), server.Port())}));
    EXPECT_TRUE(client.WaitFor("You are now logged on as nomotd")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("You joined #auto", "#auto")) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}

TEST(HeadlessNothingVanishes, AMistypedCommandAndAnUnknownNickAreAnswered)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    client.WriteFile("default.npf", "[Main]\nNick1=typo\nNick2=typo_\n");
    ASSERT_TRUE(client.Start({client.WriteLaunchFile(server.Host(), server.Port())}));
    ASSERT_TRUE(client.WaitFor("End of MOTD")) << client.Transcript();
    client.Type("/foobar now");
    // The expected text is the server's reply to a command it does not know.
    EXPECT_TRUE(client.WaitFor("foobar Unknown command")) << client.Transcript();
    // The raw PRIVMSG goes to a nick that is not connected, so the server must answer with an
    // error.
    client.Type("/privmsg nobodyhere :are you there?");
    EXPECT_TRUE(client.WaitFor("nobodyhere No such nick or channel name")) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}

TEST(HeadlessNothingVanishes, ClosingTheProgramQuitsWithTheQuitMessage)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    // Only bob's profile sets a quit message, so that text in ann's window can only come from bob.
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\nQuitMsg=off to bed\n");
    ASSERT_TRUE(ann.Start({ann.WriteLaunchFile(server.Host(), server.Port(), "#night")}));
    ASSERT_TRUE(ann.WaitFor("You joined #night", "#night")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.WriteLaunchFile(server.Host(), server.Port(), "#night")}));
    ASSERT_TRUE(ann.WaitFor("@127.0.0.1) joined #night", "#night")) << ann.Transcript();

    // bob leaves through /exit, and ann must see his quit message in #night.
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
    EXPECT_TRUE(ann.WaitFor("off to bed", "#night")) << ann.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
}
