/*
 * Drives the script host end to end through a logged-in session harness. Each test writes script
 * sources into the harness home, either as entries of Aliases.naf or as files under Scripts. It
 * then types commands such as /runscript, /script, /clearcache, /callback and /addscript through
 * the interpreter, and checks the texts shown, the lines sent, the files written and the host's
 * cache. TScriptHarness adds the recording commands NOTE and FAIL so tests can see what scripts
 * hand to commands. Several tests also find the headless script controls among the server form's
 * direct children and drive their Click, SetEvent or CloseWindow themselves.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "platform/Platform.h"
#include "scripting/ScriptForms.h"
#include "scripting/ScriptValue.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A one-character string holding byte 255; it ends every line of an alias-file entry, and the
// /script tests join the separate lines of an inline script with it as well.
const std::string kEnd(1, char(0xFF));

// A named script entry of the alias file: "[NAME]:" and the lines, each ended by byte 255.
std::string Entry(const std::string& name, const std::vector<std::string>& lines)
{
    std::string entry = "[" + name + "]:";
    for (const std::string& line : lines)
        entry += line + kEnd;
    // The trailing CR LF lets several Entry results be concatenated into one alias file. For
    // example, Entry("ONE", {"begin end."}) gives "[ONE]:", then "begin end.", the end byte, and
    // CR LF.
    return entry + "\r\n";
}

// Harness whose session is logged in before any test types. Notes together with Count and Has are
// how tests observe what scripts did.
struct TScriptHarness : TSessionHarness
{
    // profile goes to TSessionHarness unchanged; the memory test passes a [Scripts] section with
    // MemoryLimit=16 through it.
    TScriptHarness(const std::string& profile = "") : TSessionHarness(profile)
    {
        // Logging in first means routines that read the nick or connection state, such as MyNick,
        // Me and Connected, and Say, see a live session.
        LogIn();
        // A command that only records what it was given.
        Server->Interpreter->RegisterCommand("NOTE", [this](TVarInfo&, const std::string&, const std::string& text) {
            // The text is what follows the command name, so "/note from command" records "from
            // command".
            Notes.push_back(text);
        });
        // A command that fails as built-in commands do, ending the rest of its line.
        Server->Interpreter->RegisterCommand("FAIL", [](TVarInfo&, const std::string&, const std::string& text) {
            // The message is "Failed: " plus the text, so "/fail one" shows "Failed: one". The
            // command-error tests look for exactly that in the window the script prints to.
            throw ECommandError{"Failed: " + text};
        });
    }
    // Every text NOTE received, in call order, with duplicates kept.
    std::vector<std::string> Notes;
    // Needs an exact match with a whole recorded text; a partial text does not count.
    bool Noted(const std::string& text) const { return std::find(Notes.begin(), Notes.end(), text) != Notes.end(); }
    // Runs the line through the interpreter under an empty window name, the same name the tests
    // give ExpectShown for output not sent to a channel.
    void Type(const std::string& line) { Server->Interpreter->ExecuteLine("", line, true); }
    // Dereferences what TScriptHost::Of returns without a check.
    TScriptHost& Host() { return *TScriptHost::Of(Server); }
    // Counts exact matches among all texts shown so far. A message shown twice counts 2, which is
    // how the tests tell one compilation from two.
    size_t Count(const std::string& text) const
    {
        const auto shown = ShownTexts();
        return size_t(std::count(shown.begin(), shown.end(), text));
    }
    // Substring search over all shown texts. It is used for messages whose exact surroundings,
    // such as a file path or a line position, the test does not pin down.
    bool Has(const std::string& part) const
    {
        for (const std::string& t : ShownTexts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// The two runs pass different parameters to an entry that has no ScriptEvent, so both compile. Yet
// [HELLO] is still cached afterwards.
TEST(ScriptHost, NamedScriptWithoutScriptEventIsCompiledAndRunAgainEachTime)
{
    TScriptHarness h;
    // zzzAllParam2 is the tail from the second word on: "bob and alice" gives $1 "bob" and "and
    // alice".
    h.Home.Write("Aliases.naf", Entry("HELLO", {"begin", "  Print('hello ' + $1 + ' / ' + zzzAllParam2);", "end."}));
    h.Type("/runscript [HELLO] bob and alice");
    // The lower-case name finds the same entry; the name is matched regardless of case.
    h.Type("/runscript [hello] ann too");
    EXPECT_EQ(h.Count("Compiling script [HELLO]"), 2u);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "hello bob / and alice"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "hello ann / too"));
    EXPECT_TRUE(h.Host().IsCached("[HELLO]"));

    // An unknown bracketed name is reported as an error and nothing is compiled.
    h.Type("/runscript [MISSING] x");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Script not found: [MISSING]"));
}

// Inline /script modules are cached under the name [From Popup]. Only the first of three /script
// calls compiles, and the error message later shows the name in upper case.
TEST(ScriptHost, CachedScriptWithScriptEventIsCalledInsteadOfRunAgain)
{
    TScriptHarness h;
    // /SCRIPT twice with different text: the second finds [FROM POPUP] cached and calls
    // its ScriptEvent.
    h.Type("/script var n: Integer;" + kEnd + "function ScriptEvent(p: string): Integer; begin Inc(n); Print('event ' + IntToStr(n)); end;" +
           kEnd + "begin n := 0; Print('main'); end.");
    // [From Popup] is cached, so its ScriptEvent is called instead of this text. n becomes 1 here
    // and 2 on the next call, so "event 2" is shown, and "second text" is never printed.
    h.Type("/script begin Print('second text'); end.");
    h.Type("/script begin Print('third text'); end.");
    EXPECT_EQ(h.Count("Compiling script [From Popup]"), 1u);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "main"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "event 2"));
    EXPECT_FALSE(h.Has("second text"));

    // A failing ScriptEvent is reported with the module's name.
    h.Type("/clearcache");
    // After /clearcache this text is compiled afresh, and its empty main block runs; it leaves a
    // module whose ScriptEvent divides by its parameter.
    h.Type("/script function ScriptEvent(p: string): Integer; begin Result := 1 div StrToInt(p); end;" + kEnd + "begin end.");
    // No lines are given and the name is cached, so the host calls ScriptEvent with "0". StrToInt
    // gives 0, 1 div 0 fails, and the failure is reported with the module name and function.
    h.Host().RunNamedScript(nullptr, "[From Popup]", "0");
    EXPECT_TRUE(h.Has("Call to function [FROM POPUP]::ScriptEvent failed: Division by zero"));
}

TEST(ScriptHost, ClearCacheDropsOneNameOrEverything)
{
    TScriptHarness h;
    h.Home.Write("Aliases.naf", Entry("ONE", {"begin end."}) + Entry("TWO", {"begin end."}));
    // Running both entries caches both, so the clear commands below have two names to work on.
    h.Type("/runscript [ONE]");
    h.Type("/runscript [TWO]");
    // The name is matched regardless of case. Only [ONE] is dropped, and its status message shows
    // the stored upper-case name.
    h.Type("/clearcache [one]");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Script [ONE] cleared from cache"));
    EXPECT_FALSE(h.Host().IsCached("[ONE]"));
    EXPECT_TRUE(h.Host().IsCached("[TWO]"));
    // Running ONE again caches it again, so the whole-cache clear below reports it a second time;
    // that is why its message count is 2 and TWO's is 1.
    h.Type("/runscript [ONE]");
    h.Type("/clearcache [nothing]"); // an unknown name clears the whole cache
    // The whole-cache clear leaves CachedNames empty.
    EXPECT_TRUE(h.Host().CachedNames().empty());
    EXPECT_EQ(h.Count("Script [TWO] cleared from cache"), 1u);
    EXPECT_EQ(h.Count("Script [ONE] cleared from cache"), 2u);
}

TEST(ScriptHost, ParametersReachTheScriptAsWordsAndTails)
{
    TScriptHarness h;
    // A file script found by its bare name under Scripts with the .ops extension added.
    h.Home.Write("Scripts/params.ops",
                 "begin\n  Print($1 + '|' + $2 + '|' + *2 + '|' + IntToStr(3 *2) + '|' + $5 + '|');\nend.\n");
    // Tracing "one two three": $1 is "one" and $2 is "two". *2 is the tail "two three". "3 *2"
    // follows a digit and stays a product, 6. $5 has no word and is empty.
    h.Type("/runscript params one two three");
    // "3 *2" stays a multiplication; a missing word is empty.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "one|two|two three|6||")) << h.ShownTexts().back();
    EXPECT_FALSE(h.Host().IsCached("params.ops")); // files are not cached
    // A missing file: the user is told where it was looked for.
    h.Type("/runscript nosuchfile x");
    // Only the first looked-for path up to its ';' is checked, because the message goes on to list
    // further places.
    EXPECT_TRUE(h.Has("Script not found: nosuchfile (looked for " + h.Home.File("Scripts/nosuchfile.ops") + ";"));
}

TEST(ScriptHost, NamedAndInlineScriptsKeepMultiplicationsAndTakeParametersApart)
{
    TScriptHarness h;
    // The entry is split across lines as the alias file stores it; x is 3 in this script.
    h.Home.Write("Aliases.naf", Entry("CALC", {"var x: Integer;", "begin x := 3;",
                                               "Print(IntToStr(x*2) + '|' + IntToStr((x) *2) + '|' + *1); end."}));
    // In "x*2" and "(x) *2" the star follows an identifier or a closing parenthesis, so both stay
    // products and give 6. "*1" after "+ " is the tail of all parameters, "seven eight".
    h.Type("/runscript [CALC] seven eight");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "6|6|seven eight")) << h.ShownTexts().back();
    // Inline text gets the same treatment: x*2 with x = 4 prints 8.
    h.Type("/script var x: Integer; begin x := 4; Print(IntToStr(x*2)); end.");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "8")) << h.ShownTexts().back();
}

TEST(ScriptHost, WriteLnShowsInTheActiveWindowAndRelativeNamesAreInTheScriptsFolder)
{
    TScriptHarness h;
    h.Recv(":me!u@h JOIN #chan");
    // With #chan active, WriteLn lines appear in #chan rather than in the window that took the
    // typed line.
    h.Main->ActivateWindow(h.Window("#chan"), true);
    h.Type("/script begin WriteLn('where I am'); end.");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "where I am"));

    // These files are written under Scripts because relative names in LoadFromFile, SaveToFile,
    // ListFiles and whereis resolve against that folder.
    h.Home.Write("Scripts/list.txt", "a\r\nb\r\nc\r\n");
    h.Home.Write("Scripts/sub/deep.txt", "x");
    h.Home.Write("Scripts/files.ops",
                 "var l, f: TStringList;\nbegin\n"
                 "  l := TStringList.Create; l.LoadFromFile('list.txt'); WriteLn('lines ' + IntToStr(l.Count));\n"
                 "  l.SaveToFile('copy.txt');\n"
                 "  f := ListFiles('', '*.txt'); WriteLn('listed ' + IntToStr(f.Count));\n"
                 "  WriteLn('found ' + whereis('deep.txt', ''));\n"
                 "end.\n");
    // LoadFromFile reads the three lines of list.txt. SaveToFile writes copy.txt beside it.
    // ListFiles is called only after the copy exists, so it counts 2.
    h.Type("/runscript files");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "lines 3"));
    EXPECT_EQ(h.Home.Read("Scripts/copy.txt"), h.Home.Read("Scripts/list.txt"));
    // whereis reaches into the sub folder and returns the full path. ListFiles, by contrast,
    // counted only the two .txt files directly in Scripts.
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "found " + h.Home.File("Scripts/sub/deep.txt")));
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "listed 2")); // list.txt and copy.txt

    // SelectDirectory asks for a folder, not for a file.
    TScriptedDialogs dialogs;
    // The scripted dialogs answer the next request with this queued path and log each request by
    // kind and title. The single "Folder:" entry shows that a folder dialog, not a file dialog,
    // was asked for.
    dialogs.FileNames.push_back(h.Home.File("Scripts/sub"));
    h.Type("/script begin WriteLn('chose ' + SelectDirectory('Where to?')); end.");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "chose " + h.Home.File("Scripts/sub")));
    EXPECT_EQ(dialogs.Log, (std::vector<std::string>{"Folder: Where to?"}));
}

TEST(ScriptHost, QuotesInArgumentsReachTheScriptOnce)
{
    TScriptHarness h;
    h.Home.Write("Aliases.naf", Entry("Q", {"begin Print($1 + ' ' + zzzParam1); end."}));
    // The apostrophe reaches the script as typed: $1 and zzzParam1 each give "it's", not a doubled
    // quote.
    h.Type("/runscript [Q] it's");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "it's it's"));
}

TEST(ScriptHost, ErrorsShowMessageLineAndPosition)
{
    TScriptHarness h;
    h.Home.Write("Scripts/bad.ops", "begin\n  Print('a');\n  Print(1 div 0)\nend.\n");
    h.Type("/runscript bad");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "bad.ops: Division by zero (line 3, position 11)")) << h.ShownTexts().back();
    h.Home.Write("Scripts/syntax.ops", "begin\n  Print('a'\nend.\n");
    h.Type("/runscript syntax");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "syntax.ops: ')' expected but 'end' found (line 3, position 1)"))
        << h.ShownTexts().back();
    // A nil Result from the main block is shown as an error whose text contains "Object: nil".
    h.Home.Write("Scripts/nilres.ops", "begin Result := nil; end.");
    h.Type("/runscript nilres");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Object: nil"));
}

TEST(ScriptHost, UnitsAreFoundBesideTheScriptAndInTheProgramFolder)
{
    TScriptHarness h;
    // The uses clause names Helper and Tools, which are looked up in two places.
    h.Home.Write("Scripts/main.ops", "uses Helper, Tools;\nbegin Print(Twice('ab') + Tools_Name); end.\n");
    h.Home.Write("Scripts/helper.ops", "unit Helper;\ninterface\nfunction Twice(s: string): string;\nimplementation\n"
                                       "function Twice(s: string): string; begin Result := s + s; end;\nend.\n");
    h.Home.Write("Tools.ops", "unit Tools;\ninterface\nconst Tools_Name = '!';\nimplementation\nend.\n");
    // Helper is found as helper.ops beside main.ops, whatever its case. Tools is found in the home
    // folder itself. The result is Twice('ab') "abab" plus Tools_Name "!".
    h.Type("/runscript main");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "abab!")) << h.ShownTexts().back();
    h.Home.Write("Scripts/lost.ops", "uses Nowhere;\nbegin end.\n");
    h.Type("/runscript lost");
    // Position 6 is where Nowhere starts, just after the five characters "uses ".
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "lost.ops: Unit 'Nowhere' not found (line 1, position 6)"));
}

TEST(ScriptHost, HandlerTableAndHostRoutinesActOnTheServerWindow)
{
    TScriptHarness h;
    h.Recv(":me!u@h JOIN #room");
    // The 353 reply fills #room with me as operator, vic with voice, and bob, so NickCount gives 3
    // and the first NickList entry is "me".
    h.Recv(":irc.test 353 me = #room :@me +vic bob");
    h.Recv(":irc.test 366 me #room :End of /NAMES list.");
    // Each Print line exercises one group of host routines, and each is checked separately below.
    h.Home.Write("Scripts/table.ops",
                 "var s: string;\nbegin\n"
                 "  Print(MyNick + ' ' + Me + ' ' + BoolToStr(Connected, True));\n"
                 "  Print(IntToStr(NickCount('#room')) + ' ' + BoolToStr(IsOp('#room', 'me'), True) + ' ' + BoolToStr(HasVoice('#room', 'vic'), True) + ' ' + NickList('#room', 1));\n"
                 "  Command('/note from command');\n"
                 "  Say('#room', 'said by script');\n"
                 "  s := 'one two three'; Print(strtoken(s) + '/' + s + '/' + GetToken(s, ' ') + '/' + s);\n"
                 "  Print(IntToStr(strpos('c', 'abc')) + strcopy('hello', 2, 3) + IntToStr(strlen('abcd')) + BoolToStr(strmatch('h*o', 'hello'), True));\n"
                 "  Print('a:to the active window');\n"
                 "  Print('[' + Dll('nolib.so', 'Proc', 'x') + ']');\n"
                 "end.\n");
    // Plug-ins are disabled before the run, so Dll on nolib.so returns an empty text instead of
    // loading anything.
    h.Server->Settings.PluginEnable = false;
    h.Type("/runscript table");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "me me True"));
    // The "3 True True me" line shows the member count, me as operator, vic voiced, and the first
    // nick.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "3 True True me")) << h.ShownTexts().back();
    EXPECT_TRUE(h.Noted("from command"));
    EXPECT_TRUE(h.WaitSent("PRIVMSG #room :said by script"));
    EXPECT_TRUE(h.ExpectShown("#room", 0, clMyText, "<me> said by script"));
    // strtoken returns "one" and leaves s "two three". GetToken(s, ' ') then returns "two" and
    // leaves "three".
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "one/two three/two/three"));
    // strpos('c', 'abc') is 3, strcopy('hello', 2, 3) is "ell", strlen('abcd') is 4, and 'h*o'
    // matches "hello", giving "3ell4True".
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "3ell4True"));
    // "a:" lines go to the active window, without the prefix.
    EXPECT_FALSE(h.Has("a:to the active window"));
    // With plug-ins disabled Dll gives an empty text and loads nothing.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "[]"));
}

TEST(ScriptHost, RegisteredCallbackScriptTakesTheLineInsteadOfTheWindow)
{
    TScriptHarness h;
    h.Home.Write("Aliases.naf", Entry("WATCH", {"function ScriptEvent(line: string): Integer;", "begin",
                                                "  Print('seen: ' + line);", "end;", "begin end."}));
    h.Recv(":me!u@h JOIN #room");
    // Running WATCH first leaves its module cached, so the callback has a ScriptEvent to call.
    h.Type("/runscript [WATCH]");
    // The event and module names are stored upper-cased, as the /callback listing then shows.
    h.Type("/callback privmsg [watch]");
    h.Type("/callback");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "CALLBACK: PRIVMSG [WATCH]"));
    // The ScriptEvent gets the whole raw line including its prefix, and the channel does not show
    // the message.
    h.Recv(":zed!z@h PRIVMSG #room :hello there");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "seen: :zed!z@h PRIVMSG #room :hello there"));
    EXPECT_FALSE(h.ExpectShown("#room", 0, clOutputFg, "<zed> hello there"));
    // Without the registration the line reaches its window again.
    h.Type("/callback -d PRIVMSG");
    // Once PRIVMSG is unregistered with -d, the same kind of line is shown in #room as usual.
    h.Recv(":zed!z@h PRIVMSG #room :back to normal");
    EXPECT_TRUE(h.ExpectShown("#room", 0, clOutputFg, "<zed> back to normal"));
    // A registered name with no loaded module: the line is held back all the same.
    h.Type("/callback NOTICE [NOTLOADED]");
    // NOTICE is registered to a name that was never run, yet the notice is not shown anywhere.
    h.Recv(":zed!z@h NOTICE me :swallowed");
    EXPECT_FALSE(h.Has("swallowed"));
}

TEST(ScriptHost, DllCallsPluginsOnlyWhenTheyAreEnabled)
{
    TScriptHarness h;
    // The script calls Shout in the library named by the macro, then a procedure name the library
    // lacks, inside one bracketed Print.
    h.Home.Write("Scripts/plugin.ops", std::string("begin Print('[' + Dll('") + NIMBAL_TEST_PLUGIN +
                                           "', 'Shout', 'quiet words') + '][' + Dll('" + NIMBAL_TEST_PLUGIN +
                                           "', 'NoSuchProc', 'x') + ']'); end.");
    h.Server->Settings.PluginEnable = true;
    h.Type("/runscript plugin");
    // With plug-ins enabled, Shout gives the upper-cased text and the missing procedure gives an
    // empty text.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "[QUIET WORDS][]")) << h.ShownTexts().back();
    // Disabling plug-ins between runs makes both calls empty, even for the library that answered
    // before.
    h.Server->Settings.PluginEnable = false;
    h.Type("/runscript plugin");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "[][]")) << h.ShownTexts().back();
}

TEST(ScriptHost, AddScriptStoresTheFileInTheAliasFile)
{
    TScriptHarness h;
    h.Home.Write("Aliases.naf", "greet:/say hi\r\n");
    h.Home.Write("Scripts/tool.v2.ops", "begin\r\n  Print('from tool');\r\nend.\r\n");
    // The entry name is the file name up to its first dot, upper-cased, so tool.v2.ops becomes
    // [TOOL]. Its CR LF line ends become the end byte, and the entry goes after the lines already
    // there.
    h.Type("/addscript tool.v2.ops");
    EXPECT_EQ(h.Home.Read("Aliases.naf"), "greet:/say hi\r\n[TOOL]:begin" + kEnd + "  Print('from tool');" + kEnd + "end." + kEnd + "\r\n");
    h.Type("/runscript [TOOL]");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "from tool"));
    // A file that does not exist under Scripts gives an error that quotes the given name.
    h.Type("/addnsl missing.ops");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Script \"missing.ops\" not found"));
}

TEST(ScriptHost, RunawayScriptKeepsTheProgramAliveAndCanBeStopped)
{
    TScriptHarness h;
    bool timerRan = false;
    // The timer fires while the script loops: the script lets the event loop run.
    QTimer::singleShot(50, [&] {
        timerRan = true;
        h.Type("/stopscripts");
    });
    h.Home.Write("Scripts/forever.ops", "var i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend.\n");
    // Type returns only after the script has been stopped, so timerRan is checked right
    // afterwards.
    h.Type("/runscript forever");
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(h.Has("forever.ops: Script stopped by the user")) << h.ShownTexts().back();
    // The stopped script is no longer counted as running.
    EXPECT_EQ(TScriptHost::RunningCount(), 0);

    // F calls itself without end; the host reports a stack overflow for deep.ops, and the test
    // process goes on.
    h.Home.Write("Scripts/deep.ops", "function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1) + 1;\nend;\nbegin F(0); end.\n");
    h.Type("/runscript deep");
    EXPECT_TRUE(h.Has("deep.ops: Stack overflow")) << h.ShownTexts().back();
}

TEST(ScriptHost, AnObjectOfTheWrongKindIsAScriptErrorNotACast)
{
    TScriptHarness h;
    // Each case passes an object of the wrong class where a server is wanted; the error names the
    // class that was passed.
    struct TCase
    {
        const char* Call;
        const char* Error;
    } cases[] = {
        {"TChannel.Create(MainForm, '#x').Name", "A server object expected, not TMainForm"},
        {"BoolToStr(IsIgnored('a!b@c', TStringList.Create), True)", "A server object expected, not TStringList"},
        {"BoolToStr(IsNotify('bob', TChannel.Create(Server, '#x')), True)", "A server object expected, not TChannel"},
    };
    for (const TCase& c : cases) {
        // The same file name is rewritten each time round, so every case runs as cast.ops.
        h.Home.Write("Scripts/cast.ops", std::string("begin Print(") + c.Call + "); end.\n");
        h.Type("/runscript cast");
        EXPECT_TRUE(h.Has(std::string("cast.ops: ") + c.Error)) << c.Call << ": " << h.ShownTexts().back();
    }
    // The objects meant for them are taken as ever; nil is the script's own server.
    h.Home.Write("Scripts/right.ops", "begin Print(TChannel.Create(Server, '#x').Name + TChannel.Create(nil, '#y').Name + "
                                      "BoolToStr(IsIgnored('a!b@c', Server), True)); end.\n");
    // Server, nil and Server again are accepted: the channel names #x and #y followed by
    // IsIgnored's False give "#x#yFalse".
    h.Type("/runscript right");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "#x#yFalse")) << h.ShownTexts().back();
}

TEST(ScriptHost, AScriptGrowingItsDataWithoutEndIsStoppedAtTheBoundAndTheProgramGoesOn)
{
    // The profile sets the script data bound to 16 MB for this harness only.
    TScriptHarness h("[Scripts]\nMemoryLimit=16\n");
    // The baseline before any script runs; every case must return memory use to it.
    const size_t before = ScriptMemoryInUse();
    struct TCase
    {
        const char* Name;
        const char* Source;
    } cases[] = {
        {"list", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  while True do\n    l.Add('a line of text that takes some room');\nend.\n"},
        {"local", "procedure Grow;\nvar l: TStringList;\nbegin\n  l := TStringList.Create;\n  while True do\n"
                  "    l.Add('a line of text that takes some room');\nend;\nbegin\n  Grow;\nend.\n"},
        {"text", "var s: string;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend.\n"},
        {"append", "var s: string;\nbegin\n  while True do\n    s := s + 'abcdefgh';\nend.\n"},
        {"array", "var a: array of string; n: Integer;\nbegin\n  n := 0;\n  while True do begin\n    n := n + 1;\n"
                  "    SetLength(a, n);\n    a[n - 1] := 'item';\n  end;\nend.\n"},
        {"once", "var s: string;\nbegin\n  s := StringOfChar('x', 100000000);\nend.\n"},
    };
    // Each source grows data in its own way: a global or a local list, a string that doubles, a
    // string that appends, a dynamic array, or one StringOfChar of 100000000 characters. Each must
    // be stopped with the same message.
    for (const TCase& c : cases) {
        h.Home.Write(std::string("Scripts/") + c.Name + ".ops", c.Source);
        h.Type(std::string("/runscript ") + c.Name);
        EXPECT_TRUE(h.Has(std::string(c.Name) + ".ops: Out of memory: the data of the scripts would pass 16 MB"))
            << c.Name << ": " << h.ShownTexts().back();
        // What it built is let go.
        EXPECT_EQ(ScriptMemoryInUse(), before) << c.Name;
    }
    // None of the stopped scripts is left counted as running.
    EXPECT_EQ(TScriptHost::RunningCount(), 0);
    // A script kept compiled between runs lets go of the data it held in its globals.
    h.Type("/script var g: TStringList; begin g := TStringList.Create; while True do g.Add('kept in a global'); end.");
    EXPECT_TRUE(h.Has("Out of memory: the data of the scripts would pass 16 MB")) << h.ShownTexts().back();
    EXPECT_EQ(ScriptMemoryInUse(), before);
    // A script within the bound runs as ever.
    h.Home.Write("Scripts/fits.ops", "var l: TStringList; i: Integer;\nbegin\n  l := TStringList.Create;\n"
                                     "  for i := 1 to 10000 do\n    l.Add('line ' + IntToStr(i));\n"
                                     "  Print(IntToStr(l.Count) + ' ' + l[9999]);\nend.\n");
    h.Type("/runscript fits");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "10000 line 10000")) << h.ShownTexts().back();
    // The list the script never freed is released too, so use returns to the baseline.
    EXPECT_EQ(ScriptMemoryInUse(), before);
}

TEST(ScriptHost, ScriptWindowsAndGadgetsExistHeadless)
{
    TScriptHarness h;
    // Kind 7 makes a list, 4 a button, 11 a gadget whose attributes 20 and 22 are read, and 13,
    // used elsewhere, a text output. Kind 12 gives nil.
    h.Home.Write("Scripts/form.ops",
                 "var w, list, button, card: TObject;\nbegin\n"
                 "  w := CreateWindow('Tools', 10, 10, 300, 200);\n"
                 "  list := CreateGadget(w, 7, 5, 5, 100, 80);\n"
                 "  listappend(list, 'b'); listappend(list, 'a'); listinsert(list, 0, 'z');\n"
                 "  Print(IntToStr(listcount(list)) + listget(list, 0) + IntToStr(listsearch(list, 'a')) + IntToStr(listsearch(list, 'q')));\n"
                 "  button := CreateGadget(w, 4, 5, 100, 60, 20);\n"
                 "  setwindowtext(button, 'Go'); setevent(button, 1, '/note clicked');\n"
                 "  setwindowattr(button, 6, 0);\n"
                 "  Print(getwindowtext(button) + IntToStr(GetWindowAttr(button, 6)) + IntToStr(GetWindowAttr(w, 11)));\n"
                 "  card := CreateGadget(w, 11, 0, 0, 70, 90); setwindowattr(card, 20, 99);\n"
                 "  Print(IntToStr(GetWindowAttr(card, 20)) + '/' + IntToStr(GetWindowAttr(card, 22)));\n"
                 "  if CreateGadget(w, 12, 0, 0, 1, 1) = nil then Print('kind 12 is nil');\n"
                 "  Result := button;\n"
                 "end.\n");
    h.Type("/runscript form");
    // Appending b and a, then inserting z at 0, gives z, b, a. That makes count 3, item 0 "z", "a"
    // at 2, and -1 for the absent "q".
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "3z2-1")) << h.ShownTexts().back();
    // The button reads back "Go" and attribute 6 as the 0 just set; the window's attribute 11
    // reads 3.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "Go03"));
    // Attribute 20 of the kind-11 gadget reads 52, not the 99 given, and attribute 22 reads 13.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "52/13"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "kind 12 is nil"));
    // The script's window is the only script control that is a direct child of the server form;
    // its gadgets are below it.
    auto windows = h.Server->findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(windows.size(), 1);
    TScriptControl* window = windows[0];
    EXPECT_EQ(window->Caption, "Tools");
    TScriptControl* button = nullptr;
    for (TScriptControl* c : window->Controls())
        if (c->Kind == TScriptControl::gkButton)
            button = c;
    ASSERT_NE(button, nullptr);
    // Clicking runs event 1's text, "/note clicked", through the interpreter.
    button->Click();
    EXPECT_TRUE(h.Noted("clicked"));
    // Closing the window runs the first part of its event text and frees it.
    window->SetEvent(1, "/note closed");
    QPointer<TScriptControl> gone(window);
    // CloseWindow runs the close event at once but frees the window only through a deferred
    // delete.
    window->CloseWindow();
    EXPECT_TRUE(h.Noted("closed"));
    // Delivering pending deferred deletes frees the window, which is what turns the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(ScriptHost, FormProgramMakesItsFormFromTheFormFileAndCallsItsHandlers)
{
    TScriptHarness h;
    // A program source that only creates TForm1 and runs the application, with its unit named in
    // the uses clause.
    h.Home.Write("Scripts/project.pas", "program Project1;\nuses Forms, Unit1 in 'Unit1.pas' {Form1};\n{$R *.res}\nbegin\n"
                                        "  Application.Initialize;\n  Application.CreateForm(TForm1, Form1);\n  Application.Run;\nend.\n");
    h.Home.Write("Scripts/Unit1.pas",
                 "unit Unit1;\ninterface\nuses Windows, Messages, SysUtils, Classes, Forms, Dialogs, StdCtrls;\n"
                 "type\n  TForm1 = class(TForm)\n    Button1: TButton;\n    Edit1: TEdit;\n"
                 "    procedure Button1Click(Sender: TObject);\n    procedure FormCreate(Sender: TObject);\n"
                 "  private\n    { Private declarations }\n  public\n  end;\n\nvar\n  Form1: TForm1;\n\n"
                 "implementation\n\n{$R *.dfm}\n\n"
                 "procedure TForm1.FormCreate(Sender: TObject);\nbegin\n  Edit1.Text := 'ready';\nend;\n\n"
                 "procedure TForm1.Button1Click(Sender: TObject);\nbegin\n  Print('clicked with ' + Edit1.Text);\n"
                 "  Form1.Caption := 'Clicked';\n  Form1.Button1.Enabled := False;\nend;\n\nend.\n");
    // The form file is unit1.dfm in lower case and is still found for Unit1.pas. Timer1 has no
    // size or caption.
    h.Home.Write("Scripts/unit1.dfm",
                 "object Form1: TForm1\n  Left = 192\n  Top = 107\n  Caption = 'Form'#39's caption'\n  ClientHeight = 120\n"
                 "  ClientWidth = 240\n  Font.Name = 'MS Sans Serif'\n  OnCreate = FormCreate\n  PixelsPerInch = 96\n"
                 "  object Button1: TButton\n    Left = 8\n    Top = 40\n    Width = 75\n    Height = 25\n"
                 "    Caption = 'Go'\n    OnClick = Button1Click\n  end\n"
                 "  object Edit1: TEdit\n    Left = 8\n    Top = 8\n    Width = 120\n    Height = 21\n    Text = 'Edit1'\n  end\n"
                 "  object Timer1: TTimer\n    Interval = 500\n  end\nend\n");
    // Running the program builds one form from the form file and calls its OnCreate handler.
    h.Type("/runscript project.pas");
    auto windows = h.Server->findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(windows.size(), 1) << h.ShownTexts().back();
    TScriptControl* form = windows[0];
    // Caption joins 'Form', the #39 character and 's caption' into "Form's caption". ClientWidth
    // 240 reads back as Width 240.
    EXPECT_EQ(form->Caption, "Form's caption");
    EXPECT_EQ(form->Width, 240);
    TScriptControl* button = form->findChild<TScriptControl*>(QStringLiteral("Button1"));
    TScriptControl* edit = form->findChild<TScriptControl*>(QStringLiteral("Edit1"));
    ASSERT_TRUE(button && edit);
    // FormCreate has replaced the form file's Text 'Edit1' with "ready".
    EXPECT_EQ(edit->Caption, "ready"); // OnCreate ran
    EXPECT_EQ(button->Left, 8);
    button->Click();
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "clicked with ready")) << h.ShownTexts().back();
    EXPECT_EQ(form->Caption, "Clicked");
    // Button1Click printed the edit text and changed the caption. Its Enabled := False reads back
    // as attribute 6 equal to 0.
    EXPECT_EQ(button->Attribute(6), 0);
}

TEST(ScriptHost, FilesWrittenByScriptsKeepTheirLines)
{
    TScriptHarness h;
    h.Home.Write("Scripts/notes.txt", "one\r\ntwo\r\n");
    h.Home.Write("Scripts/files.ops",
                 "var t: string;\nbegin\n"
                 "  filewrite('notes.txt', 2, 'inserted');\n  filewrite('notes.txt', 0, 'last');\n"
                 "  if fileread('notes.txt', 2, t) then Print(t);\n"
                 "  if not fileread('absent.txt', 1, t) then Print('absent');\n"
                 "  Print(IntToStr(filesize('notes.txt')));\n"
                 "end.\n");
    // The file ends up as one, inserted, two, last, each ending in CR LF.
    h.Type("/runscript files");
    EXPECT_EQ(h.Home.Read("Scripts/notes.txt"), "one\r\ninserted\r\ntwo\r\nlast\r\n");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "inserted"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "absent"));
    // The size counts the CR LF ends: 5 + 10 + 5 + 6 = 26 bytes.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "26"));
}


// A failing command a script runs is an answer where the script prints; the script, and the
// line that started it, go on.
TEST(ScriptHost, ErrorsOfCommandsAreShownWhereTheScriptPrintsAndTheScriptGoesOn)
{
    // #chan is made active so that both the script's output and its command errors show there.
    TScriptHarness h;
    h.Recv(":me!u@h JOIN #chan");
    h.Main->ActivateWindow(h.Window("#chan"), true);
    // The script is followed by " | /note after" on the typed line. Both FAIL calls are caught
    // inside the script, so WriteLn still runs, and so does the NOTE after the pipe.
    h.Type("/script begin Command('/fail one'); ChanCommand('#chan', '/fail two'); WriteLn('went on'); end. | /note after");
    EXPECT_TRUE(h.ExpectShown("#chan", 13, clError, "Failed: one"));
    EXPECT_TRUE(h.ExpectShown("#chan", 13, clError, "Failed: two"));
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "went on"));
    EXPECT_TRUE(h.Noted("after"));
    EXPECT_FALSE(h.Has("Failed: one")); // once, where the script prints

    // Not started by a typed line (a raw-line callback, a click): the same.
    std::vector<std::string> lines = {"begin", "  Command('/fail three');", "  Print('still here');", "end."};
    // The lines are given directly under the name [LATER], so nothing is read from the alias file;
    // the failure still shows where the script prints.
    h.Host().RunNamedScript(&lines, "[LATER]", "");
    EXPECT_TRUE(h.ExpectShown("#chan", 13, clError, "Failed: three"));
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "still here"));

    // A host handed to DNS is text: never cut at " |", never evaluated.
    h.Type("/script begin DNS('x.invalid | /note cut $me'); end.");
    // Neither the text after " |" nor an expanded $me reached NOTE, so the host name went to DNS
    // untouched.
    EXPECT_FALSE(h.Noted("cut me"));
    EXPECT_FALSE(h.Noted("cut $me"));
}

TEST(ScriptHost, WriteLnGoesToTheScriptWindowWhileOneIsOpen)
{
    TScriptHarness h;
    h.Recv(":me!u@h JOIN #chan");
    h.Main->ActivateWindow(h.Window("#chan"), true);
    // WriteLn comes once before and once after the kind-13 output gadget exists, to show when
    // output moves into it.
    h.Home.Write("Scripts/log.ops",
                 "var w, o: TObject;\nbegin\n"
                 "  w := CreateWindow('Log', 10, 10, 300, 200);\n"
                 "  WriteLn('before the output');\n"
                 "  o := CreateGadget(w, 13, 0, 0, 300, 200);\n"
                 "  WriteLn('into the window');\n"
                 "  Command('/fail here');\n"
                 "  Print('a: to the active window');\n"
                 "end.\n");
    h.Type("/runscript log");
    // A window without a text output takes nothing.
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "before the output"));
    auto windows = h.Server->findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(windows.size(), 1);
    // The output gadget is the window's first and only control; its buffer holds what the script
    // wrote after it was made.
    TScriptControl* output = windows[0]->Controls().at(0);
    ASSERT_NE(output->Output(), nullptr);
    // Both the WriteLn text and FAIL's message went into the gadget's buffer instead of any
    // channel window.
    const std::string text = output->Output()->GetBufferText();
    EXPECT_NE(text.find("into the window"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed: here"), std::string::npos) << text;
    EXPECT_FALSE(h.Has("into the window"));
    // A Print starting with "a:" still goes to the active window, shown without the prefix and its
    // following space.
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "to the active window"));

    // Closed: the active window again.
    windows[0]->Destroy();
    // The window was destroyed first, so even this statement-only script prints to #chan again.
    h.Type("/script WriteLn('after it closed')");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "after it closed"));
}

TEST(ScriptHost, MainFormOffersTheMainWindowsOperations)
{
    TScriptHarness h;
    // The scripted platform records each address handed to the browser instead of opening one.
    TScriptedPlatform platform;
    h.Recv(":me!u@h JOIN #chan");
    // AutoTile is set so that ArrangeWindows requests an arrangement, which the spy below records.
    h.Main->Layout.AutoTile = true;
    QSignalSpy arranged(h.Main.get(), &TWindowHost::ArrangeRequested);
    h.Home.Write("Scripts/main.ops",
                 "var c: TChannel; s: TServer;\nbegin\n"
                 "  c := TChannel.Create(nil, '#chan');\n"
                 "  MainForm.RenameWindow(c.Window, '#renamed');\n"
                 "  MainForm.ActivateWindow(c.Window);\n"
                 "  Print('active ' + MainForm.ActiveWindow.Name);\n"
                 "  if MainForm.FindDCCChat('nobody') = nil then Print('no chat');\n"
                 "  MainForm.ArrangeWindows;\n"
                 "  MainForm.Alert(False);\n"
                 "  MainForm.RepaintTabs;\n"
                 "  MainForm.RefreshNotifyTree(nil);\n"
                 "  MainForm.OpenLink('#help');\n"
                 "  MainForm.OpenLink('www.example.org');\n"
                 "  s := MainForm.OpenServerWindow('', 6697, '', '', '', False, '', 'e@example.org', 'Real', 'alt', 'scripted', 'irc.example.org', 'Example');\n"
                 "  Print('opened ' + s.Host + ' ' + s.Nick);\n"
                 "  MainForm.RemoveWindow(c.Window);\n"
                 "  MainForm.RenameWindow(nil, 'x');\n"
                 "end.\n");
    // Tab captions change with RenameWindow, but the window's Name stays "#chan", as "active
    // #chan" shows.
    h.Type("/runscript main");
    const auto tab = std::find_if(h.Main->Tabs().begin(), h.Main->Tabs().end(),
                                  [&](const TTabButton& t) { return t.Window == h.Window("#chan"); });
    ASSERT_NE(tab, h.Main->Tabs().end());
    EXPECT_EQ(tab->Caption, "#renamed");
    // What the script prints shows in the window it made active.
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "active #chan"));
    // Printed lines go to #chan because the script made it the active window.
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "no chat"));
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "opened irc.example.org scripted"));
    EXPECT_FALSE(arranged.isEmpty());
    EXPECT_EQ(platform.Opened, (std::vector<std::string>{"http://www.example.org"}));
    const auto servers = h.Main->ServerWindows();
    // OpenServerWindow added a second server window next to the harness's own.
    EXPECT_EQ(servers.size(), 2u);
    // A window passed as nil is the script's mistake, told with its line.
    EXPECT_TRUE(h.Has("main.ops: A window expected, not nil (line 17")) << h.ShownTexts().back();
    // RemoveWindow closes the window (its tab goes with it) once the statement is over.
    QPointer<TNimbalForm> channel(h.Window("#chan"));
    // Waiting for the JOIN also gives pending work a chance to run before the window checks.
    EXPECT_TRUE(h.WaitSent("JOIN #help"));
    QCoreApplication::processEvents();
    // Posted events and deferred deletes are delivered so the window RemoveWindow closed is either
    // gone or marked closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!channel || channel->Closed());
    EXPECT_TRUE(std::none_of(h.Main->Tabs().begin(), h.Main->Tabs().end(),
                             [&](const TTabButton& t) { return t.Caption == "#renamed"; }));
}

// Pages of our own are shown in the browser gadget; other addresses go to the user's browser,
// and without one the user is told how to set one.
TEST(ScriptHost, BrowserGadgetShowsOwnPagesAndHandsWebAddressesToTheBrowser)
{
    TScriptHarness h;
    // Opening succeeds until OpenSucceeds is cleared; the browser calls it received are recorded
    // in Opened.
    TScriptedPlatform platform;
    h.Main->ActivateWindow(h.Server, true);
    h.Home.Write("Scripts/help/page.html", "<html><body><h1>Help</h1></body></html>");
    h.Home.Write("Scripts/web.ops",
                 "var w, b: TObject;\nbegin\n"
                 "  w := CreateWindow('Web', 10, 10, 300, 200);\n"
                 "  b := CreateGadget(w, 18, 0, 0, 300, 200);\n"
                 "  navigateweb(b, $1);\n"
                 "end.\n");
    // The newest script window's first control is the kind-18 browser gadget, or null when no
    // script window exists.
    auto browser = [&] {
        auto windows = h.Server->findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
        return windows.isEmpty() ? nullptr : windows.back()->Controls().at(0);
    };
    // A relative page name resolves under Scripts and is shown in the gadget, so nothing is handed
    // to the browser.
    h.Type("/runscript web help/page.html");
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->Address, h.Home.File("Scripts/help/page.html"));
    EXPECT_TRUE(browser()->Message.empty());
    EXPECT_TRUE(platform.Opened.empty());

    // A full web address goes to the platform browser, and the gadget shows no message.
    h.Type("/runscript web https://example.org/news");
    EXPECT_EQ(platform.Opened, (std::vector<std::string>{"https://example.org/news"}));
    EXPECT_TRUE(browser()->Message.empty());

    // From here the platform reports that it could not open, as if no browser were set.
    platform.OpenSucceeds = false;
    h.Type("/runscript web www.example.org");
    EXPECT_EQ(browser()->Message, NoBrowserMessage("http://www.example.org"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, NoBrowserMessage("http://www.example.org")));

    // A missing local page sets the gadget's message and is not passed on, so Opened still holds
    // only the two web addresses tried before.
    h.Type("/runscript web missing.html");
    EXPECT_EQ(browser()->Message, "No such page: " + h.Home.File("Scripts/missing.html"));
    EXPECT_EQ(platform.Opened.size(), 2u); // a missing file is never handed on
}

// Placement, alignment, borders, colours and window styles read back as set; form files give
// them by name.
TEST(ScriptHost, WindowAttributesReadBackAsSetAndComeFromFormFiles)
{
    TScriptHarness h;
    // A(o, n) turns GetWindowAttr into text, so each Print shows a run of digits to compare.
    h.Home.Write("Scripts/attrs.ops",
                 "var w, p, e, b, c: TObject;\n"
                 "function A(o: TObject; n: Integer): string; begin Result := IntToStr(GetWindowAttr(o, n)); end;\n"
                 "begin\n"
                 "  w := CreateWindow('Attrs', 10, 10, 300, 200);\n"
                 "  p := CreateGadget(w, 10, 0, 0, 300, 40); e := CreateGadget(w, 2, 0, 0, 80, 20);\n"
                 "  b := CreateGadget(w, 4, 0, 0, 80, 20); c := CreateGadget(w, 11, 0, 0, 70, 90);\n"
                 "  Print('defaults ' + A(p, 4) + A(p, 5) + A(e, 5) + A(w, 11) + A(w, 12));\n"
                 "  setwindowattr(p, 3, 1); setwindowattr(p, 1, $0000FF); setwindowattr(p, 4, 1);\n"
                 "  setwindowattr(e, 5, 0); setwindowattr(b, 10, 1); setwindowattr(w, 11, 1); setwindowattr(w, 12, 3);\n"
                 "  setwindowattr(w, 3, 5); setwindowattr(c, 20, -7); setwindowattr(c, 21, 1);\n"
                 "  Print('set ' + A(p, 3) + A(p, 1) + A(p, 4) + A(e, 5) + A(b, 10) + A(w, 11) + A(w, 12) + A(w, 3) + ' ' + A(c, 20) + A(c, 21));\n"
                 "  setwindowattr(w, 11, 2);\n"
                 "  Print('style ' + A(w, 11));\n"
                 "end.\n");
    // The set values read back 1, 255 for $0000FF, 1, 0, 1, 1 and 3. The window's attribute 3, set
    // to 5, reads 0. The card gives -7 and 1.
    h.Type("/runscript attrs");
    // A panel's caption is centred and has a line around it, as does an edit box; a script
    // window stays on top and can be sized.
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "defaults 21135")) << h.ShownTexts().back();
    // The digits concatenate with no separator; only a space divides the window's values from the
    // card's "-71".
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "set 1255101130 -71")) << h.ShownTexts().back();
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "style 3")); // anything but 1 stays on top

    // Named values in the form file become the same attribute numbers the script setters use.
    // bsDialog gives 3 for attribute 12, fsMDIChild 1 for 11, and clNavy 0x800000 for 1.
    TScriptControl* form = BuildForm("object Form1: TForm1\n  Caption = 'F'\n  BorderStyle = bsDialog\n"
                                     "  FormStyle = fsMDIChild\n  Color = clNavy\n"
                                     "  object Panel1: TPanel\n    Align = alTop\n    Alignment = taRightJustify\n"
                                     "    BorderStyle = bsNone\n    Font.Color = $000080FF\n  end\nend\n",
                                     nullptr, nullptr);
    ASSERT_NE(form, nullptr);
    // BuildForm's result is owned here and deleted when the test ends.
    const std::unique_ptr<TScriptControl> owned(form);
    TScriptControl* panel = form->Controls().at(0);
    const struct
    {
        TScriptControl* Control;
        int Attribute;
        int64_t Value;
    } cases[] = {{form, 12, 3}, {form, 11, 1}, {form, 1, 0x800000}, {panel, 3, 1}, {panel, 4, 1}, {panel, 5, 0}, {panel, 2, 0x80FF}};
    // Panel values come from alTop, taRightJustify, bsNone and Font.Color, read as attributes 3,
    // 4, 5 and 2.
    for (const auto& c : cases)
        EXPECT_EQ(c.Control->Attribute(c.Attribute), c.Value) << "attribute " << c.Attribute;
}
} // namespace

// A cached script run again with the same text is not compiled (nor announced) again; a changed
// one is. /script takes statements alone as the main block.
TEST(ScriptHost, CachedScriptsAreCompiledAgainOnlyWhenChangedAndStatementsAloneRun)
{
    // The first two runs pass the same parameter, so the second finds identical cached text and is
    // neither compiled nor announced.
    TScriptHarness h;
    h.Home.Write("Aliases.naf", Entry("COUNT", {"begin", "  Print('run ' + $1);", "end."}));
    h.Type("/runscript [COUNT] 1");
    h.Type("/runscript [COUNT] 1");
    EXPECT_EQ(h.Count("Compiling script [COUNT]"), 1u);
    EXPECT_EQ(h.Count("run 1"), 2u);
    h.Type("/runscript [COUNT] 2"); // the parameters are part of a named script's text
    EXPECT_EQ(h.Count("Compiling script [COUNT]"), 2u);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "run 2"));

    // Bare statements with no begin or end still run as the main block: both Prints show.
    h.Type("/script Print('one'); Print('two')");
    EXPECT_TRUE(h.Has("one"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "two"));
    // The cache is emptied, so the next /script is compiled as new text.
    h.Type("/clearcache");
    // n * 21 with n = 2 prints 42; the spaced star stays a multiplication.
    h.Type("/script var n: Integer; begin n := 2; Print(IntToStr(n * 21)); end.");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "42"));
}
