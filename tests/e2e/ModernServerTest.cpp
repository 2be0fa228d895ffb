// A server that negotiates capabilities and waits for CAP END before registering.

#include "HeadlessClient.h"
#include "support/InspircdServer.h"

#include <gtest/gtest.h>

TEST(ModernServer, TwoClientsNegotiateCapabilitiesRegisterAndTalk)
{
    TInspircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");
    bob.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");

    // The server holds registration until the negotiation ends: logging in at all shows it ended.
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("You are now logged on as ann")) << ann.Transcript();
    EXPECT_TRUE(ann.Has("extended-join")) << ann.Transcript();
    ASSERT_TRUE(ann.WaitFor("#nimbal", "#nimbal")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    ASSERT_TRUE(bob.WaitFor("You are now logged on as bob")) << bob.Transcript();
    // A join with the account and real name (extended-join) is still shown as a join.
    EXPECT_TRUE(ann.WaitFor("bob", "#nimbal")) << ann.Transcript();

    bob.Type("#nimbal\thello from bob");
    EXPECT_TRUE(ann.WaitFor("<bob> hello from bob", "#nimbal")) << ann.Transcript();
    ann.Type("#nimbal\t/nick ann2");
    EXPECT_TRUE(bob.WaitFor("ann is now called ann2", "#nimbal")) << bob.Transcript();

    ann.Type("/quit see you");
    EXPECT_TRUE(ann.WaitFor("*** Disconnected ***")) << ann.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
}
