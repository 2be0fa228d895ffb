/*
 * Tests for alias and stored-script entries in Aliases.naf. Each test writes the file into the
 * harness's home folder, then either runs typed lines through the server's interpreter and checks
 * what was sent, or calls the parsing and saving functions directly. WaitSentPrefix polls the sent
 * lines while Qt processes events, for up to 15 seconds. In the entries, "\xff" ends a body line
 * and "\r\n" ends an entry.
 */
#include "commands/Aliases.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// True as soon as any line sent so far starts with the prefix; rfind with position 0 can only
// match at the start.
bool WaitSentPrefix(TSessionHarness& h, const std::string& prefix)
{
    return QTest::qWaitFor([&] {
        for (const std::string& line : h.Sent)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }, 15000);
}

} // namespace

// A lookup of "bye" also finds "BYE" here, and a ":" inside a body is just text.
TEST(Aliases, CallsSubstituteWholeParameterWordsOnlyInBodiesEndedByLineMarks)
{
    struct TCase
    {
        const char* Entry;
        const char* Line;
        const char* Sent; // a prefix of the line that must go out
    } cases[] = {
        // $1! is one word: replaced as a whole, the exclamation mark is lost.
        {"GREET:/msg $1 Hello $1!\xff", "/greet nick", "PRIVMSG nick :Hello nick"},
        {"J:/join $# $1\xff", "/j chat", "join #chat"},
        // #$1 does not begin with "$": no parameter.
        {"J:/join #$1\xff", "/j chat", "join #$1"},
        // Without a line mark the body runs once, unsubstituted; $1 is then an unknown variable.
        {"BYE:/quit $1", "/bye now", "QUIT :"},
        {"bye:/quote first: $1\xff", "/BYE now", "first: now"},
    };
    for (const TCase& c : cases) {
        // Each case gets a fresh harness, so an alias from one case cannot answer another.
        TSessionHarness h("[Flood]\nInterval=1\n");
        h.Home.Write("Aliases.naf", std::string(c.Entry) + "\r\n");
        h.LogIn();
        // Cleared after login, so login traffic cannot match a case's prefix.
        h.Sent.clear();
        h.Server->Interpreter->ExecuteLine("", c.Line, false);
        EXPECT_TRUE(WaitSentPrefix(h, c.Sent)) << c.Entry;
        // For the unmarked BYE body, also check that the argument never reached a QUIT.
        if (std::string(c.Entry).rfind("BYE:", 0) == 0)
            EXPECT_TRUE(h.ExpectNotSent("QUIT :now"));
    }
}

// "/hello a" has no alias of that name, so it goes out raw as "hello a". "/[hello]" names the
// stored script and is not sent as a raw line.
TEST(Aliases, StoredScriptsAreNoCommandsAndUnknownWordsGoToTheServer)
{
    TSessionHarness h;
    h.Home.Write("Aliases.naf", "[HELLO]:begin end;\xff\r\n");
    h.LogIn();
    h.Sent.clear();
    h.Server->Interpreter->ExecuteLine("", "/[hello] a b", false);
    h.Server->Interpreter->ExecuteLine("", "/hello a", false);
    EXPECT_TRUE(WaitSentPrefix(h, "hello a"));
    EXPECT_TRUE(h.ExpectNotSent("[hello]"));
}

TEST(Aliases, TheFileIsParsedOnceAndAgainWhenItChangesOrTheProgramWritesIt)
{
    TSessionHarness h;
    const std::string path = h.Home.File("Aliases.naf");
    h.Home.Write("Aliases.naf", "ONE:/quote one\xff\r\n");
    // While the file is unchanged, a second call returns the very same parsed object, which the
    // pointer equality below checks.
    const auto first = AliasesCached(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(AliasesCached(path), first);

    // Changed on disk by someone else.
    h.Home.Write("Aliases.naf", "ONE:/quote uno\xff\r\nTWO:/quote two\xff\r\n");
    const auto second = AliasesCached(path);
    ASSERT_TRUE(second && second->Find("two"));
    EXPECT_EQ(AliasBodyLines(second->Find("one")->Body), std::vector<std::string>{"/quote uno"});

    // Written by the program: the next call sees the new entry at once.
    h.Home.Write("Scripts/greet.ops", "begin end;\r\n");
    h.LogIn();
    h.Server->Interpreter->ExecuteLine("", "/addscript greet.ops", false);
    const auto third = AliasesCached(path);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->Find("[GREET]"));
    EXPECT_FALSE(AliasesCached(h.Home.File("missing.naf")));
}

TEST(Aliases, EditorEntriesRoundTripThroughTheFile)
{
    TSessionHarness h;
    const std::string path = h.Home.File("Aliases.naf");
    // Three entries out of order. AB has a trailing "tail" with no line mark, and HAND has no mark
    // at all.
    h.Home.Write("Aliases.naf", "ZED:/quote z\xff\r\nAB:/quote a\xff/quote b\xfftail\r\nHAND:/quote x\r\n");
    bool exists = false;
    std::vector<TAliasStruct> entries = LoadAliasEntries(path, exists);
    ASSERT_TRUE(exists);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, "AB");
    // Loading sorts the entries by name and joins body lines with CRLF; an unmarked last line is
    // kept.
    EXPECT_EQ(entries[0].Body, "/quote a\r\n/quote b\r\ntail");
    EXPECT_EQ(entries[1].Body, "/quote x");
    ASSERT_TRUE(SaveAliasEntries(path, entries));
    // Saving writes the entries sorted and ends every body line, including the last, with "\xff".
    EXPECT_EQ(h.Home.Read("Aliases.naf"),
              "AB:/quote a\xff/quote b\xfftail\xff\r\nHAND:/quote x\xff\r\nZED:/quote z\xff\r\n");
    EXPECT_EQ(AliasNameOf(" /greet "), "GREET");
    EXPECT_EQ(ScriptEntryNameOf("/x/My.Script.ops"), "[MY.SCRIPT]");
}
