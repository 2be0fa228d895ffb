/*
 * Runs two headless clients on one test server. It checks that a script from ann's alias file,
 * once registered for PRIVMSG lines with /callback, answers channel messages in place of showing
 * them, and that unregistering it brings the normal display back. Each client gets its own home
 * folder with a profile and a launch file that connects and joins #nimbal.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <gtest/gtest.h>

namespace {

std::string LaunchFile(const TNgircdServer& server)
{
    return "SERVER=" + server.Host() + "\nPORT=" + std::to_string(server.Port()) + "\nCHANNEL=#nimbal\n";
}

} // namespace

TEST(HeadlessScript, CallbackScriptAnswersChannelLines)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();

    THeadlessClient ann, bob;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
    ann.WriteFile("go.nil", LaunchFile(server));
    bob.WriteFile("go.nil", LaunchFile(server));
    // A named script in ann's alias file: ScriptEvent gets every PRIVMSG line.
    const std::string end(1, char(0xFF));
    // Each script line is followed by the byte held in end, and the entry closes with CRLF. The
    // nick is cut from the raw line: for ":bob!b@h PRIVMSG ...", Pos('!') is 5, so Copy(line, 2,
    // 3) gives "bob". Answered lives between calls, so the replies count up 1, 2.
    ann.WriteFile("Aliases.naf", "[PONGER]:var Answered: Integer;" + end +
                                     "function ScriptEvent(line: string): Integer;" + end + "var nick: string;" + end +
                                     "begin" + end + "  if Pos(' :!ping', line) > 0 then" + end + "  begin" + end +
                                     "    nick := Copy(line, 2, Pos('!', line) - 2);" + end + "    Inc(Answered);" + end +
                                     "    Say('#nimbal', 'pong ' + IntToStr(Answered) + ' for ' + nick);" + end + "  end;" +
                                     end + "end;" + end + "begin" + end + "  Answered := 0;" + end +
                                     "  Print('ponger loaded');" + end + "end." + end + "\r\n");

    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));
    // Ann must be in #nimbal before bob starts, or bob's join and his later lines would not reach
    // her window.
    ASSERT_TRUE(ann.WaitFor("#nimbal", "#nimbal")) << ann.Transcript();
    ASSERT_TRUE(bob.Start({bob.Home() + "go.nil"}));
    ASSERT_TRUE(ann.WaitFor("bob", "#nimbal")) << ann.Transcript();

    // The script runs first so its main block sets Answered to 0 and prints the marker; only then
    // is it hooked to PRIVMSG.
    ann.Type("/runscript [PONGER]");
    ASSERT_TRUE(ann.WaitFor("ponger loaded")) << ann.Transcript();
    ann.Type("/callback PRIVMSG [PONGER]");

    bob.Type("#nimbal\t!ping");
    EXPECT_TRUE(bob.WaitFor("<ann> pong 1 for bob", "#nimbal")) << bob.Transcript() << ann.Transcript();
    bob.Type("#nimbal\t!ping");
    EXPECT_TRUE(bob.WaitFor("<ann> pong 2 for bob", "#nimbal")) << bob.Transcript();
    // The script took the lines: ann's channel window did not show them.
    EXPECT_FALSE(ann.Has("<bob> !ping", "#nimbal")) << ann.Transcript();

    // Unregistered, channel lines reach the window again.
    ann.Type("/callback -d PRIVMSG");
    // This line reaches ann's window only because the callback was removed just before.
    bob.Type("#nimbal\tjust talking");
    EXPECT_TRUE(ann.WaitFor("<bob> just talking", "#nimbal")) << ann.Transcript();

    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
    EXPECT_TRUE(bob.Exit()) << bob.Transcript();
}
