/*
 * These tests check the commands that act on windows and the client itself (/min, /max, /detach,
 * /chanmode, /setup, /debug, /?, /login, /saveversioninfo, /whereis, /find) and /help with its
 * command reference. Anything that would open a frame or a dialog goes through LocalCommandSeams
 * hooks. A test replaces those hooks and TSeamsGuard puts the saved set back when the test ends.
 * Type runs a line as if typed in the window named by target, where empty means the server window.
 * Most results are read back from the text shown in a window or from Sent.
 */
#include "app/MainForm.h"
#include "commands/CommandReference.h"
#include "commands/Interpreter.h"
#include "commands/LocalCommands.h"
#include "services/UpdateCheck.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

void Type(TSessionHarness& h, const std::string& line, const std::string& target = "")
{
    h.Server->Interpreter->ExecuteLine(target, line, false);
}

// Installs seams for one test and takes them away again.
struct TSeamsGuard
{
    // Copied when the guard is built. The destructor writes it back even when an ASSERT ends the
    // test early, so later tests get the original hooks.
    TLocalCommandSeams saved = LocalCommandSeams();
    ~TSeamsGuard() { LocalCommandSeams() = saved; }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(WindowCommands, MinHidesMaxAndDetachAskTheFrameAndDialogsGoThroughTheirSeams)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    TNimbalForm* chan = h.Window("#chan");
    ASSERT_NE(chan, nullptr);
    h.Main->ActivateWindow(chan, true);
    TSeamsGuard guard;
    // With no hook set, each command shows an error instead of doing nothing.
    LocalCommandSeams().WindowRequest = nullptr;
    LocalCommandSeams().ChannelSettings = nullptr;
    LocalCommandSeams().Setup = nullptr;

    // Without the parts that own them, the user learns why nothing happens.
    Type(h, "/detach #chan");
    Type(h, "/chanmode", "#chan");
    Type(h, "/setup Connection");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Detaching windows is not available"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "The channel settings dialog is not available"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "The settings dialog is not available"));

    std::vector<std::string> asked;
    // The request kind is printed as its int value: in the expected list, /max gives 0, plain
    // /detach gives 1, and /detach with -r gives 2.
    LocalCommandSeams().WindowRequest = [&](TNimbalForm* w, TLocalCommandSeams::TWindowRequest r) {
        asked.push_back(w->WindowName + " " + std::to_string(int(r)));
    };
    LocalCommandSeams().ChannelSettings = [&](TChildForm* c) { asked.push_back("chanmode " + c->WindowName); };
    LocalCommandSeams().Setup = [&](TServerForm*, const std::string& page) { asked.push_back("setup " + page); };
    Type(h, "/max", "#chan");
    // With no target there is no window, so no hook is called. The same holds for "#nowhere" and a
    // bare "/chanmode".
    Type(h, "/max"); // no window: nothing
    // The window name matches regardless of case, and the -r switch is accepted in either case and
    // in either position.
    Type(h, "/detach #CHAN");
    Type(h, "/detach #chan -R");
    Type(h, "/detach -r #chan");
    Type(h, "/detach #nowhere");
    Type(h, "/chanmode", "#chan");
    Type(h, "/chanmode");
    // A bare /setup passes an empty page name, hence "setup " with a trailing space.
    Type(h, "/setup");
    Type(h, "/setup Connection");
    EXPECT_EQ(asked, (std::vector<std::string>{"#chan 0", "#chan 1", "#chan 2", "#chan 2", "chanmode #chan",
                                               "setup ", "setup Connection"}));

    // CHANMODE only for the active child window.
    h.Main->ActivateWindow(h.Server, true);
    asked.clear();
    Type(h, "/chanmode", "#chan");
    EXPECT_TRUE(asked.empty());

    EXPECT_TRUE(chan->Shown());
    Type(h, "/min", "#chan");
    EXPECT_FALSE(chan->Shown());
}

TEST(WindowCommands, DebugWindowShowsTheLinesBothWaysUntilItCloses)
{
    TSessionHarness h;
    h.LogIn();
    // Opens a window named "(Debug)" with the caption "Debug".
    Type(h, "/debug");
    TNimbalForm* debug = h.Window("(Debug)");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->Caption(), "Debug");
    EXPECT_TRUE(debug->IsDebugWindow);
    h.Recv(":zed!z@h PRIVMSG me :hi there");
    Type(h, "/quote PING :x");
    ASSERT_TRUE(h.WaitSent("PING :x"));
    // Received lines are shown with "<- " in front, and sent lines with "-> ".
    EXPECT_TRUE(Contains(h.ShownTexts("(Debug)"), "<- :zed!z@h PRIVMSG me :hi there"));
    EXPECT_TRUE(Contains(h.ShownTexts("(Debug)"), "-> PING :x"));
    // The usual handling goes on: the query window shows the message.
    EXPECT_NE(h.Window("zed"), nullptr);

    // Asked again, the same window comes to the front.
    Type(h, "/debug");
    EXPECT_EQ(h.Window("(Debug)"), debug);

    // The close finishes later, so the test waits until the window is gone.
    debug->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Window("(Debug)") == nullptr; }, 10000));
    // Received while no debug window exists, so the new window must not show it.
    h.Recv(":zed!z@h PRIVMSG me :after");
    Type(h, "/debug");
    ASSERT_NE(h.Window("(Debug)"), nullptr);
    h.Recv(":zed!z@h PRIVMSG me :again");
    // One copy per line: the hooks are not chained twice.
    const auto lines = h.ShownTexts("(Debug)");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<- :zed!z@h PRIVMSG me :again"), 1);
    EXPECT_FALSE(Contains(lines, "<- :zed!z@h PRIVMSG me :after"));
}

TEST(WindowCommands, HelpLoginAndVersionFile)
{
    TSessionHarness h;
    TScriptedPlatform platform;
    h.LogIn();
    // Help pages are looked up as Help/<name>.htm in the home folder and opened through the
    // scripted platform.
    h.Home.Write("Help/Aliases.htm", "<p>aliases</p>");
    Type(h, "/? Aliases");
    ASSERT_EQ(platform.Opened.size(), 1u);
    EXPECT_EQ(platform.Opened[0], h.Home.File("Help/Aliases.htm"));
    Type(h, "/? nothing");
    Type(h, "/? ../../etc/passwd");
    // Neither the unknown page nor the path with "../" opened a file.
    EXPECT_EQ(platform.Opened.size(), 1u);
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "No help page for nothing"));

    h.Home.Write("other.npf", "[Main]\nNick1=other\n");
    const std::string before = ConfiguredProfile();
    // A profile file that does not exist leaves the configured profile unchanged.
    Type(h, "/login missing.npf");
    EXPECT_EQ(ConfiguredProfile(), before);
    Type(h, "/login other.npf");
    EXPECT_EQ(ConfiguredProfile(), h.Home.File("other.npf"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Using the profile " + h.Home.File("other.npf")));
    // Put back so later tests start with the profile that was there before.
    SetConfiguredProfile(before);

    Type(h, "/saveversioninfo");
    const std::string text = h.Home.Read("web/versioninfo.txt");
    // rfind(text, 0) == 0 checks that the file starts with these two CRLF-ended lines.
    EXPECT_EQ(text.rfind("LatestVersion=" + ProgramVersion().Text() + "\r\nUpdateURL=" + DownloadPageAddress() + "\r\n", 0),
              0u);
    EXPECT_NE(text.find("NewVersionInfoURL="), std::string::npos);
}

TEST(WindowCommands, WhereIsListsMatchesInEveryFolderOrOnlyTheFirst)
{
    TSessionHarness h;
    h.LogIn();
    h.Home.Write("Logs/a/chat.log", "x");
    h.Home.Write("Logs/b/deep/other.LOG", "x");
    h.Home.Write("Logs/readme.txt", "x");
    h.ClearShown();
    // The search goes into subfolders, and "*.log" also matches other.LOG, but not readme.txt.
    Type(h, "/whereis " + h.Home.File("Logs/*.log"));
    std::vector<std::string> found = h.ShownTexts();
    // The results are sorted first, so the order of the folders does not matter.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{h.Home.File("Logs/a/chat.log"), h.Home.File("Logs/b/deep/other.LOG")}));

    h.ClearShown();
    // -f stops at the first match.
    Type(h, "/whereis -f *.log");
    EXPECT_EQ(h.ShownTexts().size(), 1u);
    h.ClearShown();
    Type(h, "/whereis nomatch*.xyz");
    EXPECT_TRUE(h.ShownTexts().empty());
}

TEST(HelpCommand, ListsTheCommandsAndShowsAnEntryOfTheGuideWhereTyped)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Sent.clear();
    Type(h, "/help join", "#chan");
    // The syntax line is shown in the window where /help was typed.
    EXPECT_TRUE(h.ExpectShown("#chan", 12, clStatus, "/join #channel[,#other] [key]"));
    // A leading slash and upper case still find the entry.
    Type(h, "/help /CTCP", "#chan");
    EXPECT_TRUE(h.ExpectShown("#chan", 12, clStatus, "/ctcp nick type [text]"));

    h.ClearShown("#chan");
    Type(h, "/help", "#chan");
    const std::vector<std::string> shown = h.ShownTexts("#chan");
    // Each line is padded with spaces, so " CTCP " matches only as a whole word.
    std::string all;
    for (const std::string& line : shown)
        all += " " + line + " ";
    for (const char* name : {" CTCP ", " HELP ", " RUNSCRIPT ", " SET "})
        EXPECT_NE(all.find(name), std::string::npos) << name;

    Type(h, "/help frobnicate", "#chan");
    EXPECT_EQ(h.ShownTexts("#chan").back().rfind("No help for frobnicate", 0), 0u);
    // Nothing of this went to the server; -s asks it.
    EXPECT_TRUE(h.Sent.empty());
    // -s sends HELP to the server, with the topic when one is given.
    Type(h, "/help -s", "#chan");
    Type(h, "/help -s join", "#chan");
    EXPECT_TRUE(h.WaitSent("HELP"));
    EXPECT_TRUE(h.WaitSent("HELP join"));
}

TEST(HelpCommand, EveryCommandHasAnEntryInTheReference)
{
    TSessionHarness h;
    // Every registered command must have an entry in docs/guide/commands.html.
    for (const std::string& name : h.Server->Interpreter->Commands().Names())
        EXPECT_NE(FindCommandHelp(name), nullptr) << name << " is missing from docs/guide/commands.html";
    const TCommandHelp* set = FindCommandHelp("SET");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Syntax, "/set option value");
    EXPECT_FALSE(set->Text.empty());
    // Entities and tags of the page come out as text.
    const auto parsed = ParseCommandReference("<dt><a name=\"display\"></a>/display [&gt; window] <b>text</b></dt>"
                                              "<dd>Shows &quot;text&quot; &amp; more.</dd>\n");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].Syntax, "/display [> window] text");
    EXPECT_EQ(parsed[0].Text, "Shows \"text\" & more.");
}

TEST(WindowCommands, FindPrintsTheMatchingLinesOfTheWindowWithTheirTimes)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Recv("@time=2026-01-02T03:04:05.000Z :zed!jq@pc7 PRIVMSG #chan :the build is green");
    h.Recv(":amy!a@b PRIVMSG #chan :is the BUILD done?");
    h.Recv(":amy!a@b PRIVMSG #chan :rebuilding now");
    // The server-time tag is converted to local time through fromMSecsSinceEpoch, so the expected
    // text matches the stamp in any time zone.
    const std::string dated =
        "[" + QDateTime::fromMSecsSinceEpoch(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()).toMSecsSinceEpoch())
                  .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                  .toStdString() +
        "] <zed> the build is green";
    // What a command printed into the channel: the lines after the ones there before.
    size_t before = h.ShownTexts("#chan").size();
    // Returns the lines added since the last call and moves the mark forward.
    auto printed = [&] {
        const std::vector<std::string> all = h.ShownTexts("#chan");
        std::vector<std::string> tail(all.begin() + std::ptrdiff_t(before), all.end());
        before = all.size();
        return tail;
    };

    // -w matches whole words only, so "rebuilding" is left out. Matching ignores case, so "BUILD"
    // counts.
    Type(h, "/find -w build", "#chan");
    std::vector<std::string> shown = printed();
    ASSERT_EQ(shown.size(), 3u) << testing::PrintToString(shown);
    EXPECT_EQ(shown[0], "Find \"build\": 2 match(es) in 2 line(s)");
    EXPECT_EQ(shown[1], dated);
    EXPECT_NE(shown[2].find("] <amy> is the BUILD done?"), std::string::npos);

    // -c makes the match case-sensitive and -n amy keeps only amy's lines, leaving the header and
    // one line.
    Type(h, "/find -c -n amy BUILD", "#chan");
    shown = printed();
    ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
    EXPECT_NE(shown[1].find("<amy> is the BUILD done?"), std::string::npos);

    // A pattern is only a pattern with -r, and a bad one says so.
    Type(h, "/find build|green", "#chan");
    EXPECT_EQ(printed(), std::vector<std::string>{"Find \"build|green\": 0 match(es) in 0 line(s)"});
    // The bad pattern is reported in the server window, and the channel gets nothing.
    Type(h, "/find -r (unclosed", "#chan");
    EXPECT_TRUE(printed().empty());
    const std::vector<std::string> server = h.ShownTexts("");
    EXPECT_TRUE(std::any_of(server.begin(), server.end(), [](const std::string& t) {
        return t.rfind("FIND: Not a valid regular expression: ", 0) == 0;
    })) << testing::PrintToString(server);
    Type(h, "/find", "#chan");
    EXPECT_TRUE(Contains(h.ShownTexts(""), "FIND: what to find is missing (/find [-c] [-w] [-r] [-n nick] text)"));
}
