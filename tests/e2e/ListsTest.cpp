/*
 * Starts an IRC server and one or two headless clients, each with its own profile, and checks how
 * list-type replies are printed: a full WHOIS and the error for an unknown nick, the notify list
 * reporting a second client arriving and leaving, and a LIST trimmed by the profile's channel
 * filter.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <gtest/gtest.h>

TEST(HeadlessLists, WhoisIsShownWholeAndAnUnknownNickIsAnswered)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=annw\nNick2=annw_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bobw\nNick2=bobw_\nRealName=Bob Example\n");
    // bob is already in the channel before ann asks, so the WHOIS reply has a channel to show.
    ASSERT_TRUE(bob.Start({bob.WriteLaunchFile(server.Host(), server.Port(), "#whois")}));
    ASSERT_TRUE(bob.WaitFor("You joined #whois", "#whois")) << bob.Transcript();
    ASSERT_TRUE(ann.Start({ann.WriteLaunchFile(server.Host(), server.Port())}));
    // "End of MOTD" is taken as the sign that registration has finished before any command is
    // typed.
    ASSERT_TRUE(ann.WaitFor("End of MOTD")) << ann.Transcript();

    // Without a tab, the line goes to whichever window is active.
    ann.Type("/whois bobw");
    // The first line with the address, the full name, the channels and server lines, the end.
    EXPECT_TRUE(ann.WaitFor("@127.0.0.1)")) << ann.Transcript();
    EXPECT_TRUE(ann.WaitFor("bobw \"Bob Example\"")) << ann.Transcript();
    EXPECT_TRUE(ann.WaitFor("#whois")) << ann.Transcript();
    EXPECT_TRUE(ann.WaitFor("End of WHOIS list")) << ann.Transcript();

    ann.Type("/whois nobodyhere");
    EXPECT_TRUE(ann.WaitFor("nobodyhere No such nick or channel name")) << ann.Transcript();
    // Exit also checks that each program stops on its own with code 0.
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
}

TEST(HeadlessLists, NotifyReportsASecondClientArrivingAndLeaving)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient ann, bob;
    // The notify list holds one nick, notifybob, checked at the shortest interval, so changes show
    // up quickly.
    ann.WriteFile("default.npf", "[Main]\nNick1=watcher\nNick2=watcher_\n"
                                 "[Notify]\nEnabled=1\nInterval=1\nCount=1\n1=notifybob\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=notifybob\nNick2=notifybob_\n");
    ASSERT_TRUE(ann.Start({ann.WriteLaunchFile(server.Host(), server.Port())}));
    // This first report comes before bob has connected.
    EXPECT_TRUE(ann.WaitFor("No one on your notify list is on IRC")) << ann.Transcript();

    ASSERT_TRUE(bob.Start({bob.WriteLaunchFile(server.Host(), server.Port())}));
    EXPECT_TRUE(ann.WaitFor("notifybob is on IRC")) << ann.Transcript();
    // bob's exit is what the notify check must then report as a departure.
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
    EXPECT_TRUE(ann.WaitFor("notifybob has left IRC")) << ann.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
}

TEST(HeadlessLists, ListFillsTheChannelList)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    // The filter pattern "#keep*" matches two of the three channels joined below.
    client.WriteFile("default.npf", "[Main]\nNick1=lister\nNick2=lister_\n[Filters]\nChannel=#keep*\n");
    ASSERT_TRUE(client.Start({client.WriteLaunchFile(server.Host(), server.Port())}));
    ASSERT_TRUE(client.WaitFor("End of MOTD")) << client.Transcript();
    for (const char* channel : {"#keep-one", "#keep-two", "#other"}) {
        client.Type(std::string("/join ") + channel);
        // Passing the channel as the window confirms each join before the next command is typed.
        ASSERT_TRUE(client.WaitFor("You joined", channel)) << client.Transcript();
    }
    client.Type("/list");
    EXPECT_TRUE(client.WaitFor("Listing channels")) << client.Transcript();
    // The filter of the profile keeps two of the three.
    EXPECT_TRUE(client.WaitFor("2 channels listed")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("End of list")) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}
