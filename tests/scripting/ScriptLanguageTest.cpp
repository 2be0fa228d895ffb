/*
 * Tests the script engine by compiling and running Pascal-like programs and checking either what
 * they print or the message, line and position of the EScriptError they raise. RunProgram compiles
 * the source with the given host callbacks, runs it with a TScriptRun whose Print collects every
 * Writeln line, and copies a caught EScriptError into a TOutcome. A table of programs drives one
 * parameterized test. Separate tests cover limits on nesting, expression size and string memory,
 * and host hooks for unknown names, units and stop requests. They also cover routines and classes
 * registered by the host, and script functions the host calls after the run.
 */
#include "scripting/ScriptEngine.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

// Result of one compile and run: Error stays empty and Line and Position stay 0 unless an
// EScriptError was caught.
struct TOutcome
{
    std::string Output; // Writeln lines joined by "|"
    std::string Error;  // empty when the program ran
    // Copied from the caught error; the table test expects Position above 0 for every error case.
    int Line = 0;
    int Position = 0;
};

// Compile errors and run errors land in the same fields, so a table row cannot tell which phase
// failed. The one set of callbacks is given to both Compile and the run.
TOutcome RunProgram(const std::string& source, TScriptHostCallbacks callbacks = {})
{
    TOutcome outcome;
    try {
        auto program = TScriptProgram::Compile(source, {}, callbacks);
        TScriptRun run(callbacks);
        // Separators go only between lines, so one Writeln gives "x" and two give "x|y". A program
        // that prints nothing leaves Output empty, which the no-main-block case relies on.
        run.Print = [&](const std::string& text) {
            if (!outcome.Output.empty())
                outcome.Output += "|";
            outcome.Output += text;
        };
        // If Run throws partway, lines printed before the error stay in Output; the unknown-names
        // test checks both the output and the error of one run.
        program->Run(run);
    } catch (const EScriptError& e) {
        outcome.Error = e.Message;
        outcome.Line = e.Line;
        outcome.Position = e.Position;
    }
    return outcome;
}

struct TCase
{
    const char* Name;
    const char* Source;
    // Error and Line are read only when Output is nullptr; rows that print leave them as nullptr
    // and 0.
    const char* Output; // expected output, or nullptr when an error is expected
    const char* Error;  // a part of the expected message
    int Line;
};

// Worked examples. In "for, while and repeat" the sum 1..10 is 55, doubling three times gives 440,
// the while loop takes it down to 40, and repeat increments to 42, the first multiple of 7. In
// "break and continue" even numbers are skipped and 11 breaks, so the sum is 1+3+5+7+9 = 25. In
// "strings" 'it''s' becomes "It's" after s[1], #33 is '!', Copy gives "t'" and Pos gives 4. In
// "string list" IndexOf('A') finds "a" at 0.
const TCase kPrograms[] = {
    {"arithmetic", "begin Writeln(IntToStr(7 div 2) + ' ' + IntToStr(7 mod 2) + ' ' + FloatToStr(7 / 2) + ' ' + IntToStr(-3 * 4)); end.",
     "3 1 3.5 -12", nullptr, 0},
    {"precedence and booleans",
     "var b: Boolean; begin b := (1 + 2 * 3 = 7) and not (2 > 3); if b then Writeln('yes') else Writeln('no'); end.",
     "yes", nullptr, 0},
    {"strings", "var s: string; begin s := 'it''s'; s[1] := 'I'; Writeln(s + #33 + ' ' + Copy(s, 2, 2) + IntToStr(Pos('s', s)) + UpperCase('x')); end.",
     "It's! t'4X", nullptr, 0},
    {"string routines",
     "var s: string; begin s := '  abc  '; s := Trim(s); Insert('X', s, 2); Delete(s, 1, 1); Writeln(s + '|' + StringOfChar('-', 3) + '|' + IntToStr(Length(s))); end.",
     "Xbc|---|3", nullptr, 0},
    {"conversions",
     "begin Writeln(IntToStr(StrToInt('42') + 1) + ' ' + IntToStr(StrToIntDef('x', -1)) + ' ' + IntToHex(255, 4) + ' ' + Chr(65) + IntToStr(Ord('a'))); end.",
     "43 -1 00FF A97", nullptr, 0},
    {"format", "begin Writeln(Format('%s has %d', ['bob', 3])); end.", "bob has 3", nullptr, 0},
    {"for, while and repeat",
     "var i, n: Integer; begin n := 0; for i := 1 to 10 do n := n + i; for i := 3 downto 1 do n := n * 2;"
     " while n > 100 do n := n - 100; repeat Inc(n) until n mod 7 = 0; Writeln(IntToStr(n)); end.",
     "42", nullptr, 0},
    {"break and continue",
     "var i, n: Integer; begin n := 0; for i := 1 to 100 do begin if i mod 2 = 0 then Continue; if i > 9 then Break; n := n + i; end; Writeln(IntToStr(n)); end.",
     "25", nullptr, 0},
    {"case with ranges, lists and else",
     "var i: Integer; s: string; begin s := ''; for i := 0 to 4 do case i of 0: s := s + 'z'; 1..2: s := s + 'r'; 3, 9: s := s + 'l'; else s := s + 'e'; end; "
     "case 'b' of 'a': s := s + 'A'; 'b': s := s + 'B'; end; Writeln(s); end.",
     "zrrleB", nullptr, 0},
    {"functions, recursion and var parameters",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
     "var x, y: Integer; begin x := Fib(15); y := 1; Swap(x, y); Writeln(IntToStr(x) + ',' + IntToStr(y)); end.",
     "1,610", nullptr, 0},
    {"function name as result and exit",
     "function Sign(n: Integer): string; begin Sign := 'zero'; if n > 0 then Exit('plus'); if n < 0 then begin Sign := 'minus'; Exit; end; end;\n"
     "begin Writeln(Sign(5) + Sign(-5) + Sign(0)); end.",
     "plusminuszero", nullptr, 0},
    {"routines declared after their use",
     "procedure First; begin Second; end;\nprocedure Second; begin Writeln('second'); end;\nbegin First; end.", "second", nullptr, 0},
    {"a forward declaration never completed",
     "function Twice(n: Integer; by: Integer = 2): Integer; forward;\nbegin Writeln(IntToStr(Twice(4)) + IntToStr(Twice(4, 3))); end.\n",
     nullptr, "Unsatisfied forward", 1},
    {"arrays",
     "var a: array[1..3] of Integer; d: array of string; i: Integer; begin for i := Low(a) to High(a) do a[i] := i * 10;"
     " SetLength(d, 2); d[1] := 'b'; Writeln(IntToStr(a[1] + a[3]) + d[0] + d[1] + IntToStr(Length(d))); end.",
     "40b2", nullptr, 0},
    {"constants and typed variables",
     "const Max = 10; Name = 'n' + 'm'; var r: Real = 1.5; begin r := r + Max; Writeln(Name + FloatToStr(r)); end.", "nm11.5", nullptr, 0},
    {"sets", "var c: string; begin c := 'q'; if (c in ['a'..'z']) and not (c in ['x', 'y']) then Writeln('letter'); end.", "letter", nullptr, 0},
    {"string list",
     "var l: TStringList; begin l := TStringList.Create; l.Add('b'); l.Add('a'); l.Sort; l[1] := l[1] + '!'; Writeln(l.Strings[0] + l[1] + IntToStr(l.Count) + IntToStr(l.IndexOf('A'))); l.Free; end.",
     "ab!20", nullptr, 0},
    {"try except catches a script error",
     "var i: Integer; begin i := 0; try i := 1 div i; except on E: Exception do Writeln('caught: ' + E.Message); end; end.",
     "caught: Division by zero", nullptr, 0},
    {"try finally runs before the error leaves",
     "begin try raise Exception.Create('boom'); finally Writeln('cleanup'); end; end.", nullptr, "boom", 1},
    {"a program without a main block", "function Unused: Integer; begin Result := 1; end;", "", nullptr, 0},

    // Errors: message, line and position.
    {"division by zero at run time", "var d: Integer;\nbegin\n  d := 0;\n  Writeln(IntToStr(10 div d));\nend.", nullptr,
     "Division by zero", 4},
    {"division by zero in a constant", "begin\n  Writeln(IntToStr(1 mod 0));\nend.", nullptr, "Division by zero", 2},
    {"real division by zero", "var r: Real;\nbegin\n  r := 0;\n  r := 1 / r;\nend.", nullptr, "Division by zero", 4},
    {"too few arguments", "function F(a, b: Integer): Integer; begin Result := a + b; end;\nbegin\n  Writeln(IntToStr(F(1)));\nend.",
     nullptr, "Not enough actual parameters for 'F'", 3},
    {"too many arguments", "begin\n  Writeln(IntToStr(Length('a', 'b')));\nend.", nullptr, "Too many actual parameters for 'Length'", 2},
    {"a var argument that is no variable", "procedure P(var x: Integer); begin end;\nbegin\n  P(1 + 2);\nend.", nullptr,
     "Variable required", 3},
    {"missing semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", nullptr, "';' expected but 'i' found", 4},
    {"missing end", "begin\n  Writeln('x');\n", nullptr, "'END' expected but end of file found", 3},
    {"unterminated string", "begin\n  Writeln('abc);\nend.", nullptr, "Unterminated string", 2},
    {"unterminated comment", "begin\n { never closed\nend.", nullptr, "Unterminated comment", 2},
    {"illegal character", "begin\n  Writeln(\"x\");\nend.", nullptr, "Illegal character", 2},
    {"expression expected", "var i: Integer;\nbegin\n  i := 1 +;\nend.", nullptr, "Expression expected but ';' found", 3},
    {"assignment to an undeclared name", "begin\n  x := 1;\nend.", nullptr, "Undeclared identifier 'x'", 2},
    {"unknown identifier at run time", "begin\n  Writeln('a');\n  NoSuchThing(1);\nend.", nullptr, "Unknown identifier 'NoSuchThing'", 3},
    {"type mismatch", "var i: Integer;\nbegin\n  i := 'text';\nend.", nullptr, "Incompatible types: 'Integer' and 'String'", 3},
    {"condition that is no boolean", "begin\n  if 1 then Writeln('x');\nend.", nullptr, "Boolean expected", 2},
    {"index out of range", "var s: string;\nbegin\n  s := 'ab';\n  Writeln(s[3]);\nend.", nullptr, "out of range", 4},
    {"redeclared identifier", "var a: Integer;\n    a: string;\nbegin end.", nullptr, "Identifier redeclared", 2},
    {"break outside a loop", "begin\n  Break;\nend.", nullptr, "Break outside a loop", 2},
    {"nil object", "var l: TStringList;\nbegin\n  l.Add('x');\nend.", nullptr, "Object is nil", 3},
    {"unknown member", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Push('x');\nend.", nullptr,
     "'Push' is not a member of class 'TStringList'", 4},
    {"a unit that cannot be found", "program P;\nuses NoSuchUnit;\nbegin end.", nullptr, "Unit 'NoSuchUnit' not found", 2},
    {"endless recursion", "function Deep(n: Integer): Integer;\nbegin\n  Result := Deep(n + 1);\nend;\nbegin Deep(0); end.", nullptr,
     "Stack overflow", 3},
};

// Adds nothing and exists only to bind TCase as the test parameter.
class ScriptPrograms : public ::testing::TestWithParam<TCase>
{
};

TEST_P(ScriptPrograms, GiveTheirOutputOrTheirErrorAndLine)
{
    const TCase& c = GetParam();
    const TOutcome outcome = RunProgram(c.Source);
    // A non-null Output selects a clean run; when it fails, the first check prints the error's
    // line.
    if (c.Output) {
        EXPECT_EQ(outcome.Error, "") << "line " << outcome.Line;
        EXPECT_EQ(outcome.Output, c.Output);
    } else {
        // The message is matched as a substring, so each row needs only a distinctive part of it.
        // The row's Line must match exactly, while the position is only required to be set.
        EXPECT_NE(outcome.Error.find(c.Error), std::string::npos) << outcome.Error;
        EXPECT_EQ(outcome.Line, c.Line) << outcome.Error;
        EXPECT_GT(outcome.Position, 0) << outcome.Error;
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "for, while and repeat" becomes "for__while_and_repeat". The cast to unsigned char
// keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Table, ScriptPrograms, ::testing::ValuesIn(kPrograms), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(ScriptLanguage, DeeplyNestedBlocksAreRefusedNotACrash)
{
    std::string source = "begin\n";
    for (int i = 0; i < 10000; ++i)
        source += "begin ";
    for (int i = 0; i < 10000; ++i)
        source += "end ";
    source += "\nend.";
    TOutcome outcome = RunProgram(source);
    EXPECT_NE(outcome.Error.find("Nesting too deep"), std::string::npos) << outcome.Error;
    EXPECT_EQ(outcome.Line, 2);

    std::string parens = "var i: Integer; begin i := " + std::string(10000, '(') + "1" + std::string(10000, ')') + "; end.";
    EXPECT_NE(RunProgram(parens).Error.find("Nesting too deep"), std::string::npos);

    std::string chain = "var i: Integer; begin i := 0; i := i";
    for (int k = 0; k < 100000; ++k)
        chain += " + i";
    chain += "; end.";
    EXPECT_NE(RunProgram(chain).Error.find("Expression too complex"), std::string::npos);
}

// 100000000 copies of 'x' plus 'y' give length 100000001, and Copy(s, Length(s), 1) takes the last
// character. The second program asks for 5000000000 characters, more than a 32-bit count holds,
// and must fail with an "Out of memory" script error.
TEST(ScriptLanguage, HundredMegabyteTextIsBuiltAndMeasured)
{
    const TOutcome outcome = RunProgram(
        "var s: string; begin s := StringOfChar('x', 100000000); s := s + 'y'; Writeln(IntToStr(Length(s)) + Copy(s, Length(s), 1)); end.");
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Output, "100000001y");
    // Beyond the bound: a script error instead of exhausting memory.
    EXPECT_NE(RunProgram("var s: string; begin s := StringOfChar('x', 5000000000); end.").Error.find("Out of memory"),
              std::string::npos);
}

// Each pass wraps the previous value in a new two-element array, so after a million passes a is
// nested a million deep while its outer Length is still 2. The test passes only if building and
// later freeing that chain ends without an error or a crash.
TEST(ScriptLanguage, DeeplyNestedArraysAreFreedWithoutRecursion)
{
    const TOutcome outcome =
        RunProgram("var a: Variant; i: Integer; begin for i := 1 to 1000000 do a := [a, i]; Writeln(IntToStr(Length(a))); end.");
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Output, "2");
}

TEST(ScriptLanguage, AppendingInALoopIsLinear)
{
    // A million appends finish quickly only if each appends in place.
    const TOutcome outcome = RunProgram(
        "var i: Integer; s: string; begin for i := 1 to 1000000 do s := s + 'ab'; Writeln(IntToStr(Length(s))); end.");
    // One million appends of two characters give 2000000; no time is asserted, so slowness shows
    // only as the test's run time.
    EXPECT_EQ(outcome.Output, "2000000");
}

// The Unknown hook receives each unresolved name with its arguments. Setting handled supplies a
// value; leaving it false makes the engine report "Unknown identifier". Me is called with no
// arguments inside an expression, and Missing is a bare statement. The hook is asked in program
// order, as Twice/1, Me/0 and Missing/0, and the output printed before Missing survives the error.
TEST(ScriptLanguage, UnknownNamesGoToTheHostWithTheirArguments)
{
    TScriptHostCallbacks callbacks;
    std::vector<std::string> asked;
    callbacks.Unknown = [&](TScriptRun&, const std::string& name, TArgs args, bool& handled) -> TValue {
        asked.push_back(name + "/" + std::to_string(args.size()));
        if (name == "Twice") {
            handled = true;
            return TValue(args[0].AsInt() * 2);
        }
        if (name == "Me") {
            handled = true;
            return TValue("zed");
        }
        return TValue();
    };
    const TOutcome outcome = RunProgram("begin Writeln(IntToStr(Twice(21)) + Me); Missing; end.", callbacks);
    EXPECT_EQ(outcome.Output, "42zed");
    EXPECT_NE(outcome.Error.find("Unknown identifier 'Missing'"), std::string::npos);
    EXPECT_EQ(asked, (std::vector<std::string>{"Twice/1", "Me/0", "Missing/0"}));
}

TEST(ScriptLanguage, HostRoutinesAndClassesAreCalledWithVarParameters)
{
    TScriptLibrary lib;
    // Chop writes the rest of the string back into its argument and returns the first character.
    // The script's s goes from 'xyz' to 'yz' and a gets 'x', so the line prints "x" + "yz".
    lib.AddRoutine("Test", "Chop", 1, 1, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        std::string first = s.substr(0, 1);
        a[0] = TValue(s.substr(1));
        return TValue(first);
    }, 1u);
    TScriptClass& counter = lib.AddClass("Test", "TCounter");
    // A host object that answers Class with the TScriptClass pointer it was created with.
    struct TCounter : TScriptObject
    {
        const TScriptClass* Cls;
        int64_t Value = 0;
        explicit TCounter(const TScriptClass* c) : Cls(c) {}
        const TScriptClass* Class() const override { return Cls; }
    };
    // Captures counter by reference; lib lives until the end of the test, after the run.
    counter.Constructor.Fn = [&counter](TScriptRun&, TScriptObject*, TArgs) {
        return TValue::Object(new TCounter(&counter));
    };
    TScriptClass::TMethod bump;
    bump.MinArgs = 0;
    bump.MaxArgs = 1;
    bump.Fn = [](TScriptRun&, TScriptObject* o, TArgs a) {
        // With no argument Bump adds 1, so Value := 10, Bump and Bump(5) give 16.
        static_cast<TCounter*>(o)->Value += a.size() ? a[0].AsInt() : 1;
        return TValue();
    };
    // Registered under upper-case keys, while the script writes c.Bump and c.Value in mixed case
    // and still reaches them.
    counter.Methods["BUMP"] = bump;
    TScriptClass::TProperty value;
    value.Get = [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(static_cast<TCounter*>(o)->Value); };
    value.Set = [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { static_cast<TCounter*>(o)->Value = v.AsInt(); };
    counter.Properties["VALUE"] = value;

    std::string printed;
    TScriptHostCallbacks callbacks;
    auto program = TScriptProgram::Compile(
        "var s, a: string; c: TCounter; begin s := 'xyz'; a := Chop(s); c := TCounter.Create; c.Value := 10; c.Bump; c.Bump(5);"
        " Writeln(a + s + IntToStr(c.Value)); end.",
        {&lib}, callbacks);
    TScriptRun run(callbacks);
    // Keeps only the last printed line, which is all this program prints.
    run.Print = [&](const std::string& t) { printed = t; };
    program->Run(run);
    EXPECT_EQ(printed, "xyz16");

    // A constant where a var parameter is wanted is a compile error.
    try {
        TScriptProgram::Compile("begin\n  Chop('x');\nend.", {&lib}, callbacks);
        FAIL() << "compiled";
    } catch (const EScriptError& e) {
        EXPECT_NE(e.Message.find("Variable required"), std::string::npos);
        EXPECT_EQ(e.Line, 2);
    }
}

TEST(ScriptLanguage, UnitsComeFromTheHostAndMayNotUseThemselves)
{
    TScriptHostCallbacks callbacks;
    std::vector<std::string> asked;
    callbacks.FindUnit = [&](const std::string& unit) -> std::optional<std::string> {
        asked.push_back(unit);
        if (unit == "Greet")
            return std::string("unit Greet;\ninterface\nuses Shout;\nfunction Hello(n: string): string;\nimplementation\n"
                               "function Hello(n: string): string; begin Result := Loud('hello ' + n); end;\n"
                               "initialization\n  Writeln('greet ready');\nend.");
        if (unit == "Shout")
            return std::string("unit Shout;\ninterface\nfunction Loud(s: string): string;\nimplementation\n"
                               "function Loud(s: string): string; begin Result := UpperCase(s); end;\nend.");
        if (unit == "Selfish")
            return std::string("unit Selfish;\ninterface\nuses Selfish;\nimplementation\nend.");
        if (unit == "Ping")
            return std::string("unit Ping;\ninterface\nuses Pong;\nimplementation\nend.");
        if (unit == "Pong")
            return std::string("unit Pong;\ninterface\nuses Ping;\nimplementation\nend.");
        return std::nullopt;
    };
    const TOutcome ok = RunProgram("program P;\nuses SysUtils, Greet;\nbegin Writeln(Hello('bob')); end.", callbacks);
    EXPECT_EQ(ok.Error, "");
    EXPECT_EQ(ok.Output, "greet ready|HELLO BOB");

    TOutcome selfish = RunProgram("uses Selfish;\nbegin end.", callbacks);
    EXPECT_NE(selfish.Error.find("uses itself"), std::string::npos) << selfish.Error;
    EXPECT_EQ(selfish.Line, 3);
    TOutcome cycle = RunProgram("uses Ping;\nbegin end.", callbacks);
    EXPECT_NE(cycle.Error.find("Circular unit reference"), std::string::npos) << cycle.Error;
}

TEST(ScriptLanguage, AStopRequestEndsAnEndlessLoopAndCannotBeCaught)
{
    TScriptHostCallbacks callbacks;
    int statements = 0;
    // Counts statements and requests a stop at the 1000th, inside an endless loop.
    callbacks.AfterStatement = [&](TScriptRun& run) {
        if (++statements == 1000)
            run.Stop();
    };
    const TOutcome outcome =
        RunProgram("var i: Integer; begin try while True do Inc(i); except Writeln('caught'); end; end.", callbacks);
    // The stop passes through try..except without running its handler, so nothing is printed and
    // the error mentions "stopped".
    EXPECT_NE(outcome.Error.find("stopped"), std::string::npos) << outcome.Error;
    EXPECT_EQ(outcome.Output, "");
}

// Run executes the main block, which sets Count to 10. Later calls share that global, so the first
// call returns "x11" and the second "y12". HasFunction is asked in lower case and still finds
// ScriptEvent. A call with too few arguments throws EScriptError.
TEST(ScriptLanguage, FunctionsAreCalledByTheHostAfterTheRun)
{
    TScriptHostCallbacks callbacks;
    auto program = TScriptProgram::Compile(
        "var Count: Integer;\nfunction ScriptEvent(line: string): string; begin Inc(Count); Result := line + IntToStr(Count); end;\n"
        "begin Count := 10; end.",
        {}, callbacks);
    TScriptRun run(callbacks);
    program->Run(run);
    ASSERT_TRUE(program->HasFunction("scriptevent"));
    EXPECT_FALSE(program->HasFunction("Other"));
    EXPECT_EQ(program->Call(run, "ScriptEvent", {TValue("x")}).AsString(), "x11");
    EXPECT_EQ(program->Call(run, "ScriptEvent", {TValue("y")}).AsString(), "y12");
    EXPECT_THROW(program->Call(run, "ScriptEvent", {}), EScriptError);
}

} // namespace
