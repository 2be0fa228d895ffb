#include "HeadlessClient.h"
#include "RawIrcPeer.h"
#include "TwoClients.h"
#include "settings/Settings.h"
#include "support/NgircdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every example of the user guide, copied as it stands into a fresh program folder and run
// headless against a real server: what the guide promises of it must happen. The examples are
// the <pre class="example" data-example="NAME" data-file="FILE"> blocks of docs/guide; the only
// change made is the server's address and port in place of irc.example.net and 6667.

namespace {

struct TExampleFile
{
    std::string Name; // a file of the program folder, or "command" (a command line), "shell" (run there)
    std::string Text;
};
using TExamples = std::map<std::string, std::vector<TExampleFile>>;

std::string Unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.toStdString();
}

TExamples GuideExamples()
{
    TExamples examples;
    const QDir guide(QStringLiteral(NIMBAL_SOURCE_DIR "/docs/guide"));
    const QRegularExpression block(
        QStringLiteral("<pre class=\"example\" data-example=\"([^\"]+)\" data-file=\"([^\"]+)\">(.*?)</pre>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QString& name : guide.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile file(guide.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(file.readAll());
        for (auto it = block.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            examples[m.captured(1).toStdString()].push_back({m.captured(2).toStdString(), Unescaped(m.captured(3))});
        }
    }
    return examples;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One example in a fresh program folder, against the server.
struct TExampleRun
{
    TNgircdServer& Server;
    THeadlessClient Bot;
    std::vector<std::string> Arguments;

    explicit TExampleRun(TNgircdServer& server) : Server(server) {}

    std::string ForServer(const std::string& text) const
    {
        const std::string port = std::to_string(Server.Port());
        return Replaced(Replaced(text, "irc.example.net", Server.Host()), "6667", port);
    }

    // Copies the files (and runs the shell lines) of the example; a command line gives the arguments.
    ::testing::AssertionResult Copy(const std::vector<TExampleFile>& files)
    {
        for (const TExampleFile& f : files) {
            const std::string text = ForServer(f.Text);
            if (f.Name == "command") {
                // "nimbal --headless --home DIR ARGUMENTS": the arguments, the launch file in this folder.
                const QStringList words = QString::fromStdString(text).simplified().split(QLatin1Char(' '));
                const qsizetype home = words.indexOf(QStringLiteral("--home"));
                if (home < 0)
                    return ::testing::AssertionFailure() << "no --home in " << text;
                for (qsizetype i = home + 2; i < words.size(); ++i)
                    Arguments.push_back(Replaced(words[i].toStdString(), "~/nimbal-bot/", Bot.Home()));
                continue;
            }
            if (f.Name == "shell") {
                QProcess shell;
                shell.setWorkingDirectory(QString::fromStdString(Bot.Home()));
                shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(text)});
                if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
                    return ::testing::AssertionFailure() << "the shell lines failed: " << text;
                continue;
            }
            const QString path = QString::fromStdString(Bot.Home() + f.Name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            Bot.WriteFile(f.Name, text);
        }
        return ::testing::AssertionSuccess();
    }
    bool Start() { return Bot.Start(Arguments); }
};

// A raw client in #nimbal before the bot comes: it sees exactly what the bot sends.
struct TWitness
{
    TRawIrcPeer Peer;
    bool Join(TNgircdServer& server, const std::string& nick)
    {
        if (!Peer.Register(server.Host(), server.Port(), nick, nick))
            return false;
        Peer.Send("JOIN #nimbal\r\n");
        return Peer.WaitFor(" 366 " + nick + " #nimbal ");
    }
};

// Whether the peer saw nick join #nimbal.
bool Joined(TRawIrcPeer& peer, const std::string& nick)
{
    return QTest::qWaitFor(
        [&] {
            return std::any_of(peer.Lines().begin(), peer.Lines().end(), [&](const std::string& l) {
                return l.rfind(":" + nick + "!", 0) == 0 && l.find(" JOIN :#nimbal") != std::string::npos;
            });
        },
        30000);
}

// amy in #nimbal first, then the example's program, until it joined there too.
::testing::AssertionResult AmySeesTheBotJoin(TWitness& amy, TExampleRun& run, TNgircdServer& server,
                                             const std::string& bot = "nimbot")
{
    if (!amy.Join(server, "amy"))
        return ::testing::AssertionFailure() << "amy could not join";
    if (!run.Start())
        return ::testing::AssertionFailure() << "the program did not start";
    if (!Joined(amy.Peer, bot))
        return ::testing::AssertionFailure() << "no join of " << bot << ":\n" << run.Bot.Transcript();
    return ::testing::AssertionSuccess();
}

// What each example promises. Examples checked in another test are listed with an empty check.
struct TScenario
{
    bool NeedsProfile; // runs beside the profile example's default.npf
    std::function<void(TExampleRun& run, TNgircdServer& server)> Check;
};

const std::map<std::string, TScenario>& Scenarios()
{
    // A launch file or a link alone: the program connects and joins, with the nick a new
    // profile suggests (the login name it runs under, which this test shares).
    const auto joinsWithTheDefaultNick = [](TExampleRun& run, TNgircdServer& server) {
        TWitness amy;
        ASSERT_TRUE(AmySeesTheBotJoin(amy, run, server, DefaultNick(1)));
    };
    static const std::map<std::string, TScenario> scenarios = {
        {"profile", {false, [](TExampleRun& run, TNgircdServer& server) {
             TWitness amy;
             ASSERT_TRUE(AmySeesTheBotJoin(amy, run, server));
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG #nimbal :Good morning, I am nimbot")) << run.Bot.Transcript();
         }}},
        {"launch", {false, joinsWithTheDefaultNick}},
        {"link", {false, joinsWithTheDefaultNick}},
        {"events", {true, [](TExampleRun& run, TNgircdServer& server) {
             TWitness amy;
             ASSERT_TRUE(AmySeesTheBotJoin(amy, run, server));
             TWitness kim;
             ASSERT_TRUE(kim.Join(server, "kim"));
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG #nimbal :Welcome kim!")) << run.Bot.Transcript();
             kim.Peer.Send("PRIVMSG #nimbal :hello there\r\n");
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG #nimbal :Hi kim, nice to see you")) << run.Bot.Transcript();
         }}},
        {"aliases", {true, [](TExampleRun& run, TNgircdServer& server) {
             TWitness amy;
             ASSERT_TRUE(AmySeesTheBotJoin(amy, run, server));
             run.Bot.Type("status\t/greet amy");
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG amy :Hello amy!")) << run.Bot.Transcript();
             run.Bot.Type("status\t/here");
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG #nimbal :I am nimbot and it is ")) << run.Bot.Transcript();
         }}},
        {"script", {true, [](TExampleRun& run, TNgircdServer& server) {
             TWitness amy;
             ASSERT_TRUE(AmySeesTheBotJoin(amy, run, server));
             run.Bot.Type("status\t/runscript hello #nimbal amy");
             EXPECT_TRUE(amy.Peer.WaitFor("PRIVMSG #nimbal :Hello amy! Counting for you: 1 2 3")) << run.Bot.Transcript();
         }}},
        // Menus need the windows: the commands tests load this file and click its items.
        {"popup", {false, nullptr}},
        // The whole bot: GuideExamples.TheBotOfRunningABotWorksEndToEnd.
        {"bot", {false, nullptr}},
    };
    return scenarios;
}

} // namespace

TEST(GuideExamples, EveryExampleWorksCopiedIntoAnEmptyFolder)
{
    const TExamples examples = GuideExamples();
    ASSERT_FALSE(examples.empty());
    std::set<std::string> named;
    for (const auto& [name, scenario] : Scenarios())
        named.insert(name);
    for (const auto& [name, files] : examples)
        EXPECT_TRUE(named.count(name)) << "the guide's example " << name << " is checked nowhere";
    for (const std::string& name : named)
        EXPECT_TRUE(examples.count(name)) << "no example " << name << " in the guide";

    for (const auto& [name, scenario] : Scenarios()) {
        if (!scenario.Check || !examples.count(name))
            continue;
        SCOPED_TRACE("example " + name);
        TNgircdServer server;
        ASSERT_TRUE(server.Start()) << server.Error();
        TExampleRun run(server);
        if (scenario.NeedsProfile)
            ASSERT_TRUE(run.Copy(examples.at("profile")));
        ASSERT_TRUE(run.Copy(examples.at(name)));
        scenario.Check(run, server);
        EXPECT_TRUE(run.Bot.Exit()) << run.Bot.Transcript();
    }
}

// The bot of "Running a bot", end to end: it greets, tells the time, remembers who spoke, ops its
// friend, serves a file, survives a server restart and stops on SIGTERM with exit code 0.
TEST(GuideExamples, TheBotOfRunningABotWorksEndToEnd)
{
    const TExamples examples = GuideExamples();
    ASSERT_TRUE(examples.count("bot"));
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TExampleRun run(server);
    run.Bot.CaptureErrors = true;
    ASSERT_TRUE(run.Copy(examples.at("bot")));
    THeadlessClient& bot = run.Bot;
    ASSERT_TRUE(run.Start());
    // First in the channel, so an operator there.
    ASSERT_TRUE(bot.WaitFor("You joined #nimbal", "#nimbal", 60000)) << bot.Transcript();

    TWitness zed;
    ASSERT_TRUE(zed.Join(server, "zed"));
    EXPECT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :Welcome zed!")) << bot.Transcript();

    // amy is a friend: greeted and made an operator.
    THeadlessClient amy;
    amy.WriteFile("default.npf", "[Main]\nNick1=amy\nNick2=amy_\n[DCC]\nAutoAcceptFile=1\nAutoAcceptChat=1\n");
    ASSERT_TRUE(amy.Start({amy.WriteLaunchFile(server.Host(), server.Port(), "#nimbal")}));
    EXPECT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :Welcome amy!")) << bot.Transcript();
    EXPECT_TRUE(zed.Peer.WaitFor("MODE #nimbal +o amy")) << bot.Transcript();

    // !time: the question is shown before the answer, on screen (and so in the journal).
    zed.Peer.Send("PRIVMSG #nimbal :!time\r\n");
    ASSERT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :It is ")) << bot.Transcript();
    ASSERT_TRUE(bot.WaitFor("<nimbot> It is ", "#nimbal")) << bot.Transcript();
    const std::vector<std::string>& shown = bot.Output();
    const auto question = std::find(shown.begin(), shown.end(), "#nimbal\t<zed> !time");
    const auto answer = std::find_if(shown.begin(), shown.end(),
                                     [](const std::string& l) { return l.rfind("#nimbal\t<nimbot> It is ", 0) == 0; });
    ASSERT_NE(question, shown.end()) << bot.Transcript();
    EXPECT_LT(question - shown.begin(), answer - shown.begin()) << bot.Transcript();

    // !seen: looked up by the script; another user's words stay words.
    amy.Type("#nimbal\tgood morning");
    ASSERT_TRUE(bot.WaitFor("<amy> good morning", "#nimbal")) << bot.Transcript();
    zed.Peer.Send("PRIVMSG #nimbal :!seen amy\r\n");
    EXPECT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :amy was last seen on ")) << bot.Transcript();
    zed.Peer.Send("PRIVMSG #nimbal :!seen nobody\r\n");
    EXPECT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :nobody has not said anything here yet")) << bot.Transcript();
    zed.Peer.Send("PRIVMSG #nimbal :!seen $me|/quit\r\n");
    EXPECT_TRUE(zed.Peer.WaitFor("PRIVMSG #nimbal :$me|/quit has not said anything here yet")) << bot.Transcript();

    // !files: amy fetches the shared file over DCC.
    amy.Type("#nimbal\t!files");
    ASSERT_TRUE(amy.WaitFor("You are connected to FSERV.", "DCC-nimbot")) << amy.Transcript() << bot.Transcript();
    amy.Type("DCC-nimbot\tGET rules.txt");
    ASSERT_TRUE(amy.WaitFor("Downloads/rules.txt from nimbot complete", "", 60000)) << amy.Transcript();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadWholeFile(amy.Home() + "Downloads/rules.txt") ==
                                             ReadWholeFile(bot.Home() + "Uploads/rules.txt"); }, 30000))
        << amy.Transcript();

    // The server restarts: the bot comes back, joins again and answers.
    const size_t joinsBefore = bot.Count("You are now logged on as nimbot");
    ASSERT_TRUE(server.Restart()) << server.Error();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bot.Count("You are now logged on as nimbot") > joinsBefore; }, 120000))
        << bot.Transcript();
    TWitness kim;
    ASSERT_TRUE(kim.Join(server, "kim"));
    // Asked again now and then: the bot may join after kim asked the first time.
    QElapsedTimer asked;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (kim.Peer.Find("PRIVMSG #nimbal :It is "))
                return true;
            if (!asked.isValid() || asked.elapsed() > 3000) {
                kim.Peer.Send("PRIVMSG #nimbal :!time\r\n");
                asked.start();
            }
            return false;
        },
        120000))
        << bot.Transcript();

    // SIGTERM: it says its quit message and exits with 0.
    EXPECT_EQ(bot.Terminate(), 0) << bot.Transcript();
    EXPECT_TRUE(kim.Peer.WaitFor("nimbot signing off")) << bot.Transcript();
    EXPECT_TRUE(amy.Exit()) << amy.Transcript();
}
