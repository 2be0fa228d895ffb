/*
 * Drives the command interpreter of a session harness and checks what reaches the server. It
 * covers splitting at bars, dispatch by the form of a line, parameter substitution, aliases read
 * from the home folder, failing and duplicate handlers, /server argument parsing, user variables,
 * and /nick while disconnected. Tests log in where a connection is needed and clear Sent so login
 * traffic is not compared. They then call ExecuteLine or ExecuteWithParameters on the server's
 * interpreter. Sending can be queued, so results are read through SentAfter.
 */
#include "commands/CommandLine.h"
#include "commands/Interpreter.h"
#include "commands/UserVariables.h"
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The lines that reach the server, queued ones included.
std::vector<std::string> SentAfter(TSessionHarness& h, size_t count)
{
    // Waits up to 15 seconds for at least count lines but returns everything sent, so any extra
    // line also fails the equality.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Sent.size() >= count; }, 15000));
    return h.Sent;
}

} // namespace

TEST(Interpreter, LinesAreSplitAndDispatchedByTheirForm)
{
    // With evaluation off, only a line opening with "//" splits at bars. "//x" and "/[stored]
    // script" send nothing, and plain text in a channel or query window becomes a PRIVMSG to that
    // target.
    struct TCase
    {
        const char* Target;
        const char* Line;
        bool Evaluate;
        std::vector<std::string> Sent;
    } cases[] = {
        {"", "/WHOIS nick", false, {"whois nick"}},
        {"", "/away", false, {"AWAY"}},
        {"", "/join #a |/join #b", false, {"join #a |/join #b"}}, // evaluation off: one command
        {"", "// /join #a | /join #b", false, {"join #a", "join #b"}},
        {"", "/join #a | /join #b | /join #c", true, {"join #a", "join #b", "join #c"}},
        {"", "//x", false, {}},
        {"", "/[stored] script", false, {}},
        {"#chan", "hello", false, {"PRIVMSG #chan :hello"}},
        {"zed", "hi there", false, {"PRIVMSG zed :hi there"}},
    };
    for (const TCase& c : cases) {
        TSessionHarness h;
        h.LogIn();
        h.Sent.clear();
        h.Server->Interpreter->ExecuteLine(c.Target, c.Line, c.Evaluate);
        EXPECT_EQ(SentAfter(h, c.Sent.size()), c.Sent) << c.Line;
    }
}

TEST(Interpreter, PlainTextInTheServerWindowIsRefused)
{
    TSessionHarness h;
    h.LogIn();
    h.Sent.clear();
    // An empty target is the server window, where text that is not a command is refused.
    h.Server->Interpreter->ExecuteLine("", "hello", false);
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Cannot talk in a status window!"));
    EXPECT_TRUE(h.Sent.empty());
}

TEST(Interpreter, ParameterListsReplaceWordsPerCommand)
{
    TSessionHarness h;
    h.LogIn();
    h.Sent.clear();
    // The first argument supplies $1 and $2, and each bar-separated command gets the words
    // substituted.
    h.Server->Interpreter->ExecuteWithParameters("nick1 nick2", "#chan", "/msg $1 hi|/msg $2 hi");
    EXPECT_EQ(SentAfter(h, 2), (std::vector<std::string>{"PRIVMSG nick1 :hi", "PRIVMSG nick2 :hi"}));

    const std::vector<std::string> one{"nick1"};
    // With one parameter, a missing required $$2 leaves a lone "$".
    EXPECT_EQ(SubstituteParameterWords("/kick # $$2", one), "/kick # $");
    // A missing optional $2 becomes empty, leaving two spaces before "$".
    EXPECT_EQ(SubstituteParameterWords("$$1 $1 $2 $$3", one), "nick1 nick1  $");
    // An empty piece between two bars is kept.
    EXPECT_EQ(SplitAtBars("a|b||c"), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(Interpreter, AliasesRunTheirBodyWithParametersAndStopAtAMissingRequiredOne)
{
    TSessionHarness h;
    // Written before LogIn; the three lines define GREET, WHOLE and a LOOP alias that calls
    // itself.
    h.Home.Write("Aliases.naf", "GREET:/quote one $1\xff /quote two $$2\xff/quote three\xff ignored\r\n"
                                "WHOLE:/quote whole line\r\n"
                                "LOOP:/loop\r\n");
    h.LogIn();
    h.Sent.clear();
    // Only "one bob" is expected here, since GREET stops at $$2 when the second parameter is
    // missing; alias names match regardless of case.
    h.Server->Interpreter->ExecuteLine("", "/greet bob", false);
    h.Server->Interpreter->ExecuteLine("", "/Whole", false);
    EXPECT_EQ(SentAfter(h, 2), (std::vector<std::string>{"one bob", "whole line"}));

    h.Sent.clear();
    h.Server->Interpreter->ExecuteLine("", "/greet bob amy", false);
    EXPECT_EQ(SentAfter(h, 3), (std::vector<std::string>{"one bob", "two amy", "three"}));

    // An alias calling itself ends in an error line, not a crash.
    h.Server->Interpreter->ExecuteLine("", "/loop", false);
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Commands nested too deeply (an alias that calls itself?)"));
}

TEST(Interpreter, AFailingHandlerAbandonsTheRestOfItsLine)
{
    TSessionHarness h;
    h.LogIn();
    // The handler receives the context, a string and the argument text, and throws to report a
    // failure.
    h.Server->Interpreter->RegisterCommand("FAIL", [](TVarInfo&, const std::string&, const std::string& a) {
        throw ECommandError{"'" + a + "' is not a valid integer value"};
    });
    // The name differs only in case, so registering it fails before the null handler matters.
    EXPECT_FALSE(h.Server->Interpreter->RegisterCommand("fail", nullptr));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "FAIL already defined"));
    h.Sent.clear();
    // Evaluation is on, so the bars split the line. The throw in /fail drops "/quote after".
    h.Server->Interpreter->ExecuteLine("", "/quote before | /fail x | /quote after", true);
    EXPECT_EQ(SentAfter(h, 1), (std::vector<std::string>{"before"}));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "'x' is not a valid integer value"));
}

TEST(Interpreter, ServerCommandParsesHostsPortsAndTls)
{
    struct TCase
    {
        const char* Arguments;
        const char* Host;
        int Port;
        const char* PortList;
        bool Tls;
    } cases[] = {
        {"irc.example.org", "irc.example.org", 6667, "", false},
        {"irc.example.org:6697,7000", "irc.example.org", 6697, "6697,7000", false},
        {"-S irc.example.org 6697", "irc.example.org", 6697, "6697", true},
        {"irc.example.org:x", "irc.example.org", 6667, "x", false},
    };
    for (const TCase& c : cases) {
        // ConnectAttempts=0 is set in the settings the harness starts with, and each case gets a
        // fresh harness.
        TSessionHarness h("[Main]\nConnectAttempts=0\n");
        h.Server->Interpreter->ExecuteLine("", std::string("/server ") + c.Arguments, false);
        // Port 6667 is used when no port is given or the list starts with "x". The first port of a
        // list is used, and -S switches on InterceptEnabled.
        EXPECT_EQ(h.Server->FSock->Host, c.Host) << c.Arguments;
        EXPECT_EQ(h.Server->FSock->Port, c.Port) << c.Arguments;
        EXPECT_EQ(h.Server->PortList, c.PortList) << c.Arguments;
        EXPECT_EQ(h.Server->FSock->InterceptEnabled, c.Tls) << c.Arguments;
        EXPECT_TRUE(h.ExpectShown("", 12, clStatus,
                                  std::string("Connecting to ") + c.Host + " on port " + std::to_string(c.Port)));
    }
}

TEST(UserVariables, SortedCaseInsensitiveAndTheLastSortedEntryWins)
{
    TUserVariables& v = TUserVariables::Instance();
    v.Clear();
    v.Define("X", "1");
    // "x=1" equals "X=1" ignoring case, so the entry is not added again, while "x=2" is a new
    // entry.
    v.Define("x", "1"); // same string ignoring case: not added again
    v.Define("x", "2");
    EXPECT_EQ(v.Entries(), (std::vector<std::string>{"x=1", "x=2"}));
    std::string value;
    ASSERT_TRUE(v.Lookup("X", value));
    // "X" matches both entries, and the later one in sort order, "2", is returned.
    EXPECT_EQ(value, "2");
    // Undefine returns how many entries it removed, here both.
    EXPECT_EQ(v.Undefine("x"), 2);
    EXPECT_FALSE(v.Lookup("x", value));
    v.Clear();
}

// NICK while no connection is there is kept for the next one, and the window says so.
TEST(Interpreter, NickWhileDisconnectedIsKeptForTheNextConnection)
{
    TSessionHarness h;
    h.Server->Interpreter->ExecuteLine("", "/nick newbie", false);
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Not connected: the next connection will use the nick newbie"));
    EXPECT_EQ(h.Server->MyNick(), "newbie");
    // Logging in with the stored nick sends NICK newbie at registration.
    h.LogIn("newbie");
    EXPECT_NE(std::find(h.Sent.begin(), h.Sent.end(), "NICK newbie"), h.Sent.end()) << ::testing::PrintToString(h.Sent);
    // Connected, it goes to the server as before.
    h.Sent.clear();
    h.Server->Interpreter->ExecuteLine("", "/nick other", false);
    EXPECT_EQ(SentAfter(h, 1), (std::vector<std::string>{"nick other"}));
}
