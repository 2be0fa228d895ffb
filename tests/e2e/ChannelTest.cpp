/*
 * Starts two clients on a local ngircd server in one channel and walks through a message, an op
 * mode, a topic, a nick change, a kick and a quit as each side sees them. At the end it reads
 * ann's channel log. Each step waits for the other client's view before the next line is typed, so
 * the server events come in a fixed order.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(HeadlessChannel, TwoClientsTalkOpTopicKickNickAndQuit)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    // Channel=1 under [Logs] turns channel logging on for ann only; the log file is checked at the
    // end.
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n[Logs]\nChannel=1\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");
    bob.WriteLaunchFile(server.Host(), server.Port(), "#nimbal");

    // ann joins first and gets operator status from the server.
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("#nimbal", "#nimbal")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    // Waiting for bob to show in ann's channel window makes sure he has joined before he types.
    ASSERT_TRUE(ann.WaitFor("bob", "#nimbal")) << ann.Transcript();

    bob.Type("#nimbal\thello from bob");
    EXPECT_TRUE(ann.WaitFor("<bob> hello from bob", "#nimbal")) << ann.Transcript();
    EXPECT_TRUE(bob.WaitFor("<bob> hello from bob", "#nimbal")) << bob.Transcript();

    ann.Type("#nimbal\t/mode #nimbal +o bob");
    EXPECT_TRUE(bob.WaitFor("ann sets mode +o bob on #nimbal", "#nimbal")) << bob.Transcript();

    bob.Type("#nimbal\t/topic #nimbal tested by bob");
    EXPECT_TRUE(ann.WaitFor("tested by bob", "#nimbal")) << ann.Transcript();

    ann.Type("#nimbal\t/nick ann2");
    EXPECT_TRUE(bob.WaitFor("ann is now called ann2", "#nimbal")) << bob.Transcript();
    // ann's own notice lands in the server window, whose caption still carries the old nick ann.
    EXPECT_TRUE(ann.WaitFor("You are now called ann2", "irc.nimbal.test:ann")) << ann.Transcript();

    bob.Type("#nimbal\t/kick #nimbal ann2 bye now");
    // By now the server window caption has the new nick, ann2.
    EXPECT_TRUE(ann.WaitFor("bob kicked you out of #nimbal (bye now)", "irc.nimbal.test:ann2")) << ann.Transcript();
    EXPECT_TRUE(bob.WaitFor("ann2 was kicked by bob (bye now)", "#nimbal")) << bob.Transcript();

    ann.Type("/quit see you");
    EXPECT_TRUE(ann.WaitFor("*** Disconnected ***")) << ann.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();

    // ann logged the channel: the log holds what the window showed.
    const QStringList logs = QDir(QString::fromStdString(ann.Home() + "Logs")).entryList({QStringLiteral("*nimbal*")}, QDir::Files);
    // Exactly one file whose name contains "nimbal" must be in ann's Logs folder.
    ASSERT_EQ(logs.size(), 1) << ann.Transcript();
    QFile log(QString::fromStdString(ann.Home() + "Logs/") + logs[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    for (const char* line : {"<bob> hello from bob", "ann sets mode +o bob on #nimbal", "bob changed the topic to: tested by bob",
                             "ann is now called ann2"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();

}
