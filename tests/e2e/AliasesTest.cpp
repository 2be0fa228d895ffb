/*
 * Runs two clients against a local ngircd server. It checks that an alias loaded from ann's alias
 * file expands its parameter and sends both of its commands, /msg and /notice. It also checks that
 * /set changes reach ann's profile file once she exits.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

std::string ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file yields an empty string, so the later finds fail and print the
    // empty profile instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

TEST(HeadlessAliases, AnAliasFromTheFileSendsItsLinesAndSetIsStoredInTheProfile)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteFile("Aliases.naf", "GREET:/msg $1 Hello $1!\xff/notice $1 welcome\xff\r\n");
    ASSERT_TRUE(ann.Start({ann.WriteLaunchFile(server.Host(), server.Port(), "#al")}));
    ASSERT_TRUE(ann.WaitFor("#al", "#al")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.WriteLaunchFile(server.Host(), server.Port(), "#al")}));
    ASSERT_TRUE(ann.WaitFor("bob", "#al")) << ann.Transcript();

    // The whole word "$1!" is the parameter, so the exclamation mark goes with it.
    ann.Type("#al\t/greet bob");
    EXPECT_TRUE(bob.WaitFor("<ann> Hello bob")) << bob.Transcript();
    EXPECT_TRUE(bob.WaitFor("welcome")) << bob.Transcript();
    // Has does not wait, so this runs only after "welcome" has arrived, when the first alias line
    // is already shown.
    EXPECT_FALSE(bob.Has("Hello bob!"));

    // SET changes the setting in memory; the profile holds it once the settings are saved.
    ann.Type("/set hiliteown on");
    ann.Type("/set ctcp off");
    // No answer to hiliteown is checked; waiting for the CTCP answer keeps Exit from running
    // before the typed SET lines are handled.
    EXPECT_TRUE(ann.WaitFor("CTCP is set OFF")) << ann.Transcript();
    ASSERT_TRUE(ann.Exit()) << ann.Transcript();
    const std::string profile = ReadFile(ann.Home() + "default.npf");
    EXPECT_NE(profile.find("[Highlight]"), std::string::npos) << profile;
    EXPECT_NE(profile.find("Own=1"), std::string::npos) << profile;
}
