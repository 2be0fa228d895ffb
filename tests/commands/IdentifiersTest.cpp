/*
 * Checks how identifier evaluation rewrites a typed line before it runs. It covers whole-word
 * replacement of identifiers and user variables, joining with $+, backslash escapes, halting on
 * required or cancelled input, file and prompt dialogs, $read and $readini, event pre-substitution
 * and the time identifiers. Each test builds a context with Context and calls EvaluateIdentifiers
 * through Evaluate, which returns both the rewritten line and the halted flag. Dialog answers come
 * from a TScriptedDialogs filled before the call, and files live in a TTempHome. User variables
 * sit in a shared singleton, so tests that define them clear it before and after.
 */
#include "commands/CommandLine.h"
#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "commands/UserVariables.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "text/DateTimeFormat.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <set>

namespace {

// A line's context without a server window: what the identifiers of the line itself give.
TVarInfo Context(const std::string& nick = "bob", const std::string& audience = "#chan")
{
    // Only Me, Nick, Audience and Server are set, and the cases depend on exactly these for $me,
    // $nick, $audience, a lone # and $server.
    TVarInfo context;
    context.Me = "me";
    context.Nick = nick;
    context.Audience = audience;
    context.Server = "TestNet";
    return context;
}

// Pairs the rewritten line with the flag that says the line must not run.
struct TResult
{
    std::string Line;
    // When this is true, the tests do not compare Line.
    bool Halted;
};

TResult Evaluate(const std::string& line, const TVarInfo& context = Context())
{
    // The flag starts false, so a line the evaluator never stops reads as not halted.
    bool halted = false;
    std::string result = EvaluateIdentifiers(line, context, halted);
    return {result, halted};
}

} // namespace

TEST(Identifiers, WordPassReplacesWholeWordsOnly)
{
    TTempHome home;
    // The singleton is cleared first so that variables left by another test cannot change the
    // expected lines.
    TUserVariables::Instance().Clear();
    TUserVariables::Instance().Define("greeting", "hi there");
    // An identifier that evaluates to nothing takes one neighbouring space with it ("hello
    // $undefined world" becomes "hello world"). When it was the whole line, the line stays as
    // typed. A lone # becomes the audience, $# glues # onto the next word, and an escape counts
    // only as its own word of a backslash and digits.
    struct TCase
    {
        const char* Line;
        std::string Expected;
    } cases[] = {
        {"hello $undefined world", "hello world"},
        {"$undefined", "$undefined"}, // evaluates to nothing: left as it was
        {"/msg $nick $+ , hi", "/msg bob, hi"},
        {"$+ x", "x"},
        {"x $+", "x"},
        {"$# test", "#test"},
        {"/join $# $nick", "/join #bob"},
        {"/kick # $nick", "/kick #chan bob"},
        {"$ME and $Nick on $server", "me and bob on TestNet"},
        {"$nick: hi", "hi"}, // glued punctuation makes a variable name
        {"$greeting   world", "hi there world"},
        {"\\002bold", "\\002bold"}, // six characters: no escape
        {"x \\002", "x  \x02"},
        {"x \\-002 y", "x \x02 y"},
        {"x \\abc", "x \\abc"},
        {"x \\010 QUIT", "x \\010 QUIT"}, // a line break would run QUIT as a command of its own
        {"x \\-013", "x \\-013"},
        {"\\9731", " \xE2\x98\x83"},
        {"a $audience b", "a #chan b"},
        {"$+", "$+"}, // joins nothing: the result is empty, the line stays
    };
    // Each line is streamed into the failure message so the broken case can be found in the table.
    for (const TCase& c : cases) {
        const TResult r = Evaluate(c.Line);
        EXPECT_FALSE(r.Halted) << c.Line;
        EXPECT_EQ(r.Line, c.Expected) << c.Line;
    }
    // Cleared again so the greeting variable does not reach later tests that share the singleton.
    TUserVariables::Instance().Clear();
}

TEST(Identifiers, ASelectedNobodyLeavesTwoSpacesAndAnEmptyAudienceDropsTheHash)
{
    // The nick is a single space, so "$nick" becomes " " between the two kept spaces: "/op" +
    // three spaces + "now".
    EXPECT_EQ(Evaluate("/op $nick now", Context(" ")).Line, "/op   now");
    // With an empty audience the lone # goes away together with one of its spaces.
    EXPECT_EQ(Evaluate("/names # x", Context("bob", "")).Line, "/names x");
}

TEST(Identifiers, RequiredAnswersAndPromptsHaltOrRun)
{
    TTempHome home;
    // Per these cases, $$ needs an answered dialog on the same line: "$$nick" alone halts, but it
    // runs with bob once a prompt was answered. An empty answer halts only a $$? prompt, and a
    // cancel (nullopt) halts either kind. An unclosed quote still prompts.
    struct TCase
    {
        const char* Line;
        std::vector<std::optional<std::string>> Answers;
        std::string Expected; // when it runs
        bool Halted;
    } cases[] = {
        {"$$me", {}, "", true},
        {"/msg $$nick hi", {}, "", true},
        {"/msg $$nick $?=\"Text\"", {"hello"}, "/msg bob hello", false},
        {"/nick $$?=\"New nick\"", {""}, "", true},
        {"/nick $?=\"New nick\"", {""}, "/nick ", false},
        {"/nick $?=\"New nick\"", {std::nullopt}, "", true},
        {"/msg $?=\"To\" $?=\"Text\"", {"amy", "hi amy"}, "/msg amy hi amy", false},
        {"/say $?=\"never closed", {"ok"}, "/say ok", false},
    };
    for (const TCase& c : cases) {
        TScriptedDialogs dialogs;
        for (const auto& a : c.Answers)
            dialogs.Inputs.push_back(a);
        const TResult r = Evaluate(c.Line);
        EXPECT_EQ(r.Halted, c.Halted) << c.Line;
        if (!c.Halted) {
            EXPECT_EQ(r.Line, c.Expected) << c.Line;
        }
        // Every queued answer must be used up, so a case that prompts fewer times than listed
        // fails here.
        EXPECT_TRUE(dialogs.Inputs.empty()) << c.Line;
    }

    // The second prompt of a line starts with the first one's answer.
    struct TRecordingDialogs : TScriptedDialogs
    {
        std::vector<std::string> Initial;
        // Records the text the dialog starts with before the scripted answer replaces it.
        bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override
        {
            Initial.push_back(value);
            return TScriptedDialogs::InputQuery(title, prompt, value);
        }
    } dialogs;
    dialogs.Inputs = {std::string("first"), std::string("second")};
    EXPECT_EQ(Evaluate("$?=\"A\" $?=\"B\"").Line, "first second");
    // Each prompt is logged as its title and prompt text; with no title given, the title is
    // "Input".
    EXPECT_EQ(dialogs.Log, (std::vector<std::string>{"Input: Input | A", "Input: Input | B"}));
    // The first prompt starts empty and the second starts with "first", the answer to the first.
    EXPECT_EQ(dialogs.Initial, (std::vector<std::string>{"", "first"}));
}

TEST(Identifiers, FileChoiceInsertsThePathOrNameAndACancelHalts)
{
    TTempHome home;
    {
        TScriptedDialogs dialogs;
        // The quoted mask and title after $file are consumed, and the title shows in the log; only
        // the chosen path replaces them.
        dialogs.FileNames = {std::string("/data/songs/tune.wav")};
        EXPECT_EQ(Evaluate("/dcc send bob $file \"/data/songs/*.wav\",\"Pick a tune\" now").Line,
                  "/dcc send bob /data/songs/tune.wav now");
        EXPECT_EQ(dialogs.Log, (std::vector<std::string>{"Open: Pick a tune"}));
    }
    {
        TScriptedDialogs dialogs;
        dialogs.FileNames = {std::string("/data/songs/tune.wav")};
        // $-file inserts only the file name, and the dialog falls back to the title "Select a
        // file...".
        EXPECT_EQ(Evaluate("/sound # $-file").Line, "/sound #chan tune.wav");
        EXPECT_EQ(dialogs.Log, (std::vector<std::string>{"Open: Select a file..."}));
    }
    {
        // No FileNames are queued, so the dialog reports a cancel and both $file and $$file halt.
        TScriptedDialogs dialogs; // cancelled
        EXPECT_TRUE(Evaluate("/dcc send bob $file").Halted);
        EXPECT_TRUE(Evaluate("/dcc send bob $$file").Halted);
    }
    {
        TScriptedDialogs dialogs;
        dialogs.FileNames = {std::string("/x/y.txt")};
        // A chosen file answers what "$$" asked for.
        EXPECT_EQ(Evaluate("/play $$nick $$file").Line, "/play bob /x/y.txt");
    }
}

TEST(Identifiers, ReadAndReadIniTakeFilesFromTheProgramFolder)
{
    TTempHome home;
    home.Write("lines.txt", "one\r\ntwo\r\nthree\r\n");
    home.Write("empty.txt", "");
    // Eleven bytes with a NUL and a CR inside the first line. The expected "ab\x01\x02" shows both
    // are dropped and the line ends at the LF.
    home.Write("binary.bin", std::string("a\0b\r\x01\x02\ntail", 11));
    home.Write("cfg.ini", "[Greet]\nText=hello all\n");
    EXPECT_EQ(Evaluate("/say $read -l2 lines.txt").Line, "/say two");
    // The upper-case option works the same, and an absolute path into the home folder is accepted.
    EXPECT_EQ(Evaluate("/say $read -L3 " + home.File("lines.txt")).Line, "/say three");
    EXPECT_EQ(Evaluate("/say $read -l1 binary.bin").Line, "/say ab\x01\x02");
    EXPECT_EQ(Evaluate("/say $read empty.txt").Line, "/say ");
    // Outside the file, or without a number, a line is picked at random.
    const std::set<std::string> all{"/say one", "/say two", "/say three"};
    std::set<std::string> seen;
    // Sixty rounds of each random form make it very unlikely that one of the three lines is never
    // picked.
    for (int i = 0; i < 60; ++i) {
        seen.insert(Evaluate("/say $read -l0 lines.txt").Line);
        seen.insert(Evaluate("/say $read -l4 lines.txt").Line);
        seen.insert(Evaluate("/say $read lines.txt").Line);
    }
    EXPECT_EQ(seen, all);
    // A missing file throws ECommandError instead of halting the line.
    EXPECT_THROW(Evaluate("/say $read nothere.txt"), ECommandError);

    EXPECT_EQ(Evaluate("/say $readini cfg.ini Greet Text none").Line, "/say hello all");
    // The default value takes every remaining word, here "none !".
    EXPECT_EQ(Evaluate("/say $readini cfg.ini Greet Other none !").Line, "/say none !");
    // Without section and key the identifier gives an empty value.
    EXPECT_EQ(Evaluate("/say $readini cfg.ini").Line, "/say ");
    // The key exists, yet $$readini halts, since no dialog on the line was answered.
    EXPECT_TRUE(Evaluate("/say $$readini cfg.ini Greet Text none").Halted);
}

// Only exact-case whole words "$nick", "$address" and a lone "#" are replaced. "$Nick" and the
// glued "$nick$nick" stay, and runs of spaces are kept.
TEST(ParameterSchemes, EventActionsGetNickAddressAndTargetBeforeTheirParameters)
{
    struct TCase
    {
        const char* Action;
        const char* Expected;
    } cases[] = {
        {"/msg $nick  hi from #", "/msg zed  hi from #chan"},
        {"/notice $address $Nick #x", "/notice zed@host $Nick #x"}, // exact case, whole words
        {"$nick$nick # #", "$nick$nick #chan #chan"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PreSubstituteEvent(c.Action, "zed", "zed@host", "#chan"), c.Expected) << c.Action;
}

TEST(Identifiers, DayDateAndTimeAreTheCurrentMoment)
{
    // Builds the same day, date and time text the identifiers give, in their order with single
    // spaces.
    const auto format = [](const QDateTime& when) {
        return FormatDateTime("dddd", when) + " " + FormatDateTime("m/dd/yyyy", when) + " " +
               FormatDateTime("h:nn:ss AM/PM", when);
    };
    // The second may turn while the line is evaluated: either side is right.
    const std::string before = format(QDateTime::currentDateTime());
    const std::string value = Evaluate("$day $date $time").Line;
    const std::string after = format(QDateTime::currentDateTime());
    // Comparing against both the moment before and the moment after keeps the test from failing on
    // a second boundary.
    EXPECT_TRUE(value == before || value == after) << value << " / " << before;
}
