// The notify list on a server that offers MONITOR: arrivals and departures are reported by the
// server as they happen, not found by polling.

#include "HeadlessClient.h"
#include "support/InspircdServer.h"

#include <gtest/gtest.h>

TEST(MonitorServer, ArrivalsAndDeparturesAreReportedWithoutPolling)
{
    TInspircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    // Polling once an hour: within this test only MONITOR can report bob.
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n[Notify]\nEnabled=1\nInterval=3600\nCount=1\n1=bob\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteLaunchFile(server.Host(), server.Port());
    bob.WriteLaunchFile(server.Host(), server.Port());

    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("No one on your notify list is on IRC", "", 60000)) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    ASSERT_TRUE(bob.WaitFor("You are now logged on as bob", "", 60000)) << bob.Transcript();
    EXPECT_TRUE(ann.WaitFor("bob is on IRC", "", 60000)) << ann.Transcript();

    bob.Type("/quit later");
    EXPECT_TRUE(ann.WaitFor("bob has left IRC", "", 60000)) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
}
