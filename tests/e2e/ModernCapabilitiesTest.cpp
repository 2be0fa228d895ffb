// Capabilities a current server offers, end to end between two real clients.

#include "HeadlessClient.h"
#include "support/InspircdServer.h"

#include <gtest/gtest.h>

TEST(ModernCapabilities, OwnLinesAppearOnceOwnRequestsAreNotAnsweredAndAwayNewsArrives)
{
    TInspircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteLaunchFile(server.Host(), server.Port(), "#caps");
    bob.WriteLaunchFile(server.Host(), server.Port(), "#caps");
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("#caps", "#caps")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    ASSERT_TRUE(bob.WaitFor("#caps", "#caps")) << bob.Transcript();
    ASSERT_TRUE(ann.WaitFor("bob", "#caps")) << ann.Transcript();

    // The server echoes ann's line (echo-message); the mode change after it comes back after
    // the echo, so by then a doubled line would show.
    ann.Type("#caps\thello once");
    ASSERT_TRUE(bob.WaitFor("<ann> hello once", "#caps")) << bob.Transcript();
    ann.Type("#caps\t/mode #caps +v bob");
    ASSERT_TRUE(ann.WaitFor("sets mode +v", "#caps")) << ann.Transcript();
    EXPECT_EQ(ann.Count("<ann> hello once"), 1u) << ann.Transcript();

    // A request to the channel comes back to ann too; only bob answers it.
    ann.Type("#caps\t/ctcp #caps VERSION");
    ASSERT_TRUE(ann.WaitFor("[bob VERSION Reply]")) << ann.Transcript();
    ann.Type("#caps\t/mode #caps -v bob");
    ASSERT_TRUE(ann.WaitFor("sets mode -v", "#caps")) << ann.Transcript();
    EXPECT_EQ(ann.Count("[CTCP VERSION] ann"), 0u) << ann.Transcript();
    EXPECT_EQ(ann.Count("[ann VERSION Reply]"), 0u) << ann.Transcript();

    // away-notify: ann hears of bob's absence and return without asking.
    bob.Type("/away gone fishing");
    EXPECT_TRUE(ann.WaitFor("bob is away: gone fishing")) << ann.Transcript();
    bob.Type("/away");
    EXPECT_TRUE(ann.WaitFor("bob is back")) << ann.Transcript();

    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
}
