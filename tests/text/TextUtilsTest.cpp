/*
 * Checks the text routines against tables of inputs and expected outputs: search and replace,
 * token splitting with quoted and bracketed parts, quote and formatting-code stripping, file name
 * cleaning, word splitting, parameter substitution, size and duration formatting, and Soundex.
 * Each table row goes through the routine, and the failure message includes the input. The last
 * test sends a megabyte line of odd bytes through many routines to show they finish and keep every
 * byte. FormatByteSize follows the default QLocale, so the test sets the locale before each group
 * of checks that depend on it.
 */
#include "settings/Settings.h"
#include "text/Masks.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace std::string_literals;

// Positions start at 1, and 0 means not found: "world" in "hello world" is at 7, a start of 9
// finds no more "o", and a start of 0 still finds "lo" at 4.
TEST(TextUtils, FastPosAndReplace)
{
    struct
    {
        std::string text, pattern;
        // start is where the search begins; pos is what FastPos must return and posNoCase is what
        // FastPosNoCase must return for the same row.
        size_t start, pos, posNoCase;
    } cases[] = {
        {"hello world", "world", 1, 7, 7},
        {"hello world", "WORLD", 1, 0, 7},
        {"hello world", "o", 1, 5, 5},
        {"hello world", "o", 6, 8, 8},
        {"hello world", "o", 9, 0, 0},
        {"hello world", "hello world!", 1, 0, 0},
        {"hello world", "", 1, 0, 0},
        {"", "a", 1, 0, 0},
        {"aaaa", "aa", 2, 2, 2},
        {"abcabcabd", "abd", 1, 7, 7},
        {"x\0y"s, "\0y"s, 1, 2, 2},
        {"a\xE9z", "\xC9Z", 1, 0, 0}, // bytes above 127 keep their case
        {"hello", "lo", 0, 4, 4},
    };
    // Short texts are searched byte by byte, long ones with a shift table: both ways alike.
    const std::string pad(3000, '-');
    // Maps an expected position into the padded text: a hit at 7 becomes 3007, while 0 (not found)
    // stays 0.
    const auto moved = [&](size_t pos) { return pos ? pos + pad.size() : 0; };
    for (const auto& c : cases) {
        EXPECT_EQ(FastPos(c.text, c.pattern, c.start), c.pos) << c.text << " / " << c.pattern;
        EXPECT_EQ(FastPosNoCase(c.text, c.pattern, c.start), c.posNoCase) << c.text << " / " << c.pattern;
        // The search starts pad.size() further on in the padded text, so every row also runs on a
        // 3000-byte text and must give the same answer shifted by 3000.
        EXPECT_EQ(FastPos(pad + c.text, c.pattern, c.start + pad.size()), moved(c.pos)) << c.text;
        EXPECT_EQ(FastPosNoCase(pad + c.text, c.pattern, c.start + pad.size()), moved(c.posNoCase)) << c.text;
    }

    EXPECT_EQ(StringReplace("a.b.c", ".", "::"), "a::b::c");
    // Matches do not overlap: once the first "aa" is replaced, the scan goes on past it, so "aaa"
    // becomes "ba".
    EXPECT_EQ(StringReplace("aaa", "aa", "b"), "ba");
    // With true, the match is case-sensitive, so only the lowercase "nick" is replaced; with
    // false, all three spellings are.
    EXPECT_EQ(StringReplace("Nick nick NICK", "nick", "x", true), "Nick x NICK");
    EXPECT_EQ(StringReplace("Nick nick NICK", "nick", "x", false), "x x x");
    EXPECT_EQ(StringReplace("abc", "", "x"), "abc");
    EXPECT_EQ(StringReplace("", "a", "x"), "");
    EXPECT_EQ(StringReplace("abc", "b", ""), "ac");
    const std::string big(100000, 'a');
    // 100000 one-byte matches each become two bytes, which gives 200000.
    EXPECT_EQ(StringReplace(big, "a", "bb").size(), 200000u);
}

// GetToken returns the text before the first separator and leaves the text after it in the
// argument. With no separator, the whole text is the token and the rest is empty; a leading
// separator gives an empty token. Both std::string and std::string_view are accepted.
TEST(TextUtils, Tokens)
{
    std::string text = "a b c";
    EXPECT_EQ(GetToken(text, " "), "a");
    EXPECT_EQ(text, "b c");
    text = "abc";
    EXPECT_EQ(GetToken(text, " "), "abc");
    EXPECT_EQ(text, "");
    text = "key::value";
    EXPECT_EQ(GetToken(text, "::"), "key");
    EXPECT_EQ(text, "value");
    std::string_view view = " lead";
    EXPECT_EQ(GetToken(view, " "), "");
    EXPECT_EQ(view, "lead");

    struct
    {
        // Gettokenex keeps a double-quoted or angle-bracketed part whole, including
        // backslash-escaped quotes and nested brackets, and cuts at the closing mark even when no
        // separator follows.
        std::string text, token, rest;
    } cases[] = {
        {"\"a b\" c", "\"a b\"", "c"},
        {"\"a \\\" b\" c", "\"a \\\" b\"", "c"},
        {"<a <b c> d> e", "<a <b c> d>", "e"},
        {"a b c", "a", "b c"},
        {"abc", "abc", ""},
        {"", "", ""},
        {"\"a b\"", "\"a b\"", ""},
        {"\"a b\"x", "\"a b\"", "x"},      // nothing after the part is lost
        {"\"a b", "\"a", "b"},             // an unclosed quote is no part
        {"<a b", "<a", "b"},
        {"\"a b\"\"c d\" e", "\"a b\"\"c", "d\" e"},
    };
    // Each row checks both the token and what remains in the string after it.
    for (const auto& c : cases) {
        std::string t = c.text;
        EXPECT_EQ(Gettokenex(t, " "), c.token) << c.text;
        EXPECT_EQ(t, c.rest) << c.text;
    }
}

// Outer double quotes are removed and backslash escapes are resolved. Angle-bracketed text keeps
// its backslash, a lone quote becomes empty, an unbalanced leading quote stays, and a trailing
// backslash is dropped.
TEST(TextUtils, StripQuotes)
{
    struct
    {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"\"a b\"", "a b"},
        {"<a \\b>", "<a \\b>"},
        {"a\\\\b", "a\\b"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"", ""},
        {"\"unbalanced", "\"unbalanced"},
        {"trailing\\", "trailing"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripQuotes(c.in), c.out) << c.in;
}

// A \x03 colour code takes up to two foreground digits and, after a comma, up to two background
// digits. So in "\x03" "123" the third digit "3" is text, and a comma with no digits after it is
// dropped along with the code.
TEST(TextUtils, StripAttrs)
{
    struct
    {
        std::string in, out;
    } cases[] = {
        {"\x03" "4,12text", "text"},
        {"\x03,x", "x"},
        {"\x03" "123", "3"},
        {"\x03" "04hi\x03", "hi"},
        {"\x03" "4,text", "text"},
        {"a\x01" "b\x02" "c\x0C" "d\x0F" "e\x12" "f\x16" "g\x1F" "h", "abcdefgh"},
        {"keep\x04" "FF0000\x11\x1D", "keep\x04" "FF0000\x11\x1D"}, // not removed
        {"no codes", "no codes"},
        {"", ""},
        {"\x03", ""},
        {"nul\0byte\x02"s, "nul\0byte"s},
        {"\xFF\xFE invalid \xC3", "\xFF\xFE invalid \xC3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripAttrs(c.in), c.out) << c.in;

    // The two-argument form replaces what out held: 100000 copies of "ab" leave exactly 200000
    // bytes, with nothing of "old contents".
    std::string line;
    for (int i = 0; i < 100000; ++i)
        line += "\x03" "4,5ab\x02";
    std::string out = "old contents";
    StripAttrs(line, out);
    EXPECT_EQ(out.size(), 200000u);
}

TEST(TextUtils, SafeFileNameAndSplitWords)
{
    EXPECT_EQ(SafeFileName("a\"*/:<>?\\|b"), "a_________b");
    EXPECT_EQ(SafeFileName("#chan.log"), "#chan.log");
    EXPECT_EQ(SafeFileName("nul\0x"s), "nul\0x"s);

    // Words are split on single spaces, so a double space yields an empty word, but a trailing
    // space adds none.
    EXPECT_EQ(SplitWords("a b  c"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(SplitWords(""), std::vector<std::string>{});
    EXPECT_EQ(SplitWords("a "), std::vector<std::string>{"a"});
    // Only 512 characters after a word are kept.
    const std::string rest(511, 'x');
    // After "first" come one space and 511 x's, exactly 512 characters, so " yz" falls outside
    // what is kept.
    EXPECT_EQ(SplitWords("first " + rest + " yz"), (std::vector<std::string>{"first", rest}));
    // The limit applies to what follows a word, not to the word, so a megabyte first word still
    // yields two words.
    EXPECT_EQ(SplitWords(std::string(1 << 20, 'w') + " z").size(), 2u);
}

// $n inserts word n of params and *n inserts word n and everything after it; $0 and *0 stand for
// all of params. $$n also sets missing when word n is absent or empty, but not when a quote is
// given. A nonempty quote wraps each inserted value, even an empty one, and the extra spaces left
// by empty values are collapsed.
TEST(TextUtils, SubstituteParams)
{
    struct
    {
        std::string templ, params, quote, out;
        // Expected value of the flag that SubstituteParams sets for a required $$n word.
        bool missing;
    } cases[] = {
        {"/msg $1 *2", "bob hello there", "", "/msg bob hello there", false},
        {"$$3", "a b", "", "", true},
        {"/op $$1", "", "", "/op", true},
        {"$1, and $2.", "x y", "", "x and y", false},
        {"$0 $1", "x", "", "x x", false},
        {"/msg   $2  end", "a", "", "/msg end", false},
        {"/msg $2 end", "a", "'", "/msg '' end", false},
        {"$$2", "a", "'", "''", false},
        {"$1 *1", "it is", "'", "'it' 'it is'", false},
        {"*3", "a b", "'", "''", false},
        {"*3", "a b", "", "", false},
        {"*0", "a b", "", "a b", false},
        {"$nick *x $", "p", "", "$nick *x $", false},
        {"$$1 $2", "a  b", "", "a", false}, // two spaces: word 2 is empty
        {"$$2", "a  b", "", "", true},
        {"*2", "a  b", "", " b", false},
    };
    for (const auto& c : cases) {
        // missing starts false for every row, so a row that expects false cannot pass on a true
        // left by an earlier row.
        bool missing = false;
        EXPECT_EQ(SubstituteParams(c.templ, c.params, c.quote, missing), c.out) << c.templ << " / " << c.params;
        EXPECT_EQ(missing, c.missing) << c.templ << " / " << c.params;
    }
}

// Values go in as single-quoted script strings with inner quotes doubled. $10 is read as $1
// followed by "0", absent words become '', and $0, *0 and a bare $ are left alone.
TEST(TextUtils, SubstituteScriptParams)
{
    EXPECT_EQ(SubstituteScriptParams("Run($1, $2, *2);", "a b c"), "Run('a', 'b', 'b c');");
    EXPECT_EQ(SubstituteScriptParams("x := $3;", "a"), "x := '';");
    EXPECT_EQ(SubstituteScriptParams("x := $10;", "a"), "x := 'a'0;");
    EXPECT_EQ(SubstituteScriptParams("$0 *0 $", "a"), "$0 *0 $");
    // A parameter is data: its quotes are doubled and "$2" inside it is not expanded again.
    EXPECT_EQ(SubstituteScriptParams("Say($1);", "it's"), "Say('it''s');");
    EXPECT_EQ(SubstituteScriptParams("Say($1); Say($2);", "$2 x"), "Say('$2'); Say('x');");
    EXPECT_EQ(SubstituteScriptParams("Say($1);", "');Halt;('"), "Say(''');Halt;(''');");
}

// A unit is used while the value in it stays at or below 1024, printed with two decimals and
// locale grouping. So 1048576 bytes is "1,024.00 KB", one byte more is "1.00 MB", and 3 << 31
// bytes is "6.00 GB".
TEST(TextUtils, SizesDurationsAndSoundex)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct
    {
        int64_t bytes;
        std::string text;
    } sizes[] = {
        {0, "0 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1,024.00 KB"},
        {1048577, "1.00 MB"},
        {int64_t(1) << 30, "1,024.00 MB"},
        {(int64_t(1) << 30) + 1, "1.00 GB"},
        {int64_t(1) << 40, "1,024.00 GB"},
        {int64_t(5) << 40, "5.00 TB"},
        {int64_t(3) << 31, "6.00 GB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FormatByteSize(s.bytes), s.text) << s.bytes;
    // The German locale swaps the grouping and decimal marks; the C locale set next gives the
    // English form again.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatByteSize(1048576), "1.024,00 KB");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatByteSize(1048576), "1,024.00 KB");

    // Hours appear only from 3600 seconds up and are never folded into days: 90061 seconds is 25
    // hr 1 min 1 sec.
    EXPECT_EQ(FormatDuration(3725), "1 hr 2 min 5 sec");
    EXPECT_EQ(FormatDuration(65), "1 min 5 sec");
    EXPECT_EQ(FormatDuration(3600), "1 hr 0 min 0 sec");
    EXPECT_EQ(FormatDuration(3599), "59 min 59 sec");
    EXPECT_EQ(FormatDuration(0), "0 min 0 sec");
    EXPECT_EQ(FormatDuration(90061), "25 hr 1 min 1 sec");

    // Every consonant is coded, the first one too, and equal codes next to each other merge. In
    // "Bob" both b's give 1, so the code is just "1", with no padding; the dot in "song.wav" is
    // skipped, and vowels and digits give nothing.
    EXPECT_EQ(Soundex("Robert"), "6163");
    EXPECT_EQ(Soundex("Rupert"), "6163");
    EXPECT_EQ(Soundex("song.wav"), "2521");
    EXPECT_EQ(Soundex("Bob"), "1");
    EXPECT_EQ(Soundex("aeiou 123"), "");
}

// Lines from servers and peers can be long and contain anything; every routine copes. (The
// checks compare without printing a megabyte on failure.)
TEST(TextUtils, MegabyteLinesAndOddBytes)
{
    // The segment packs a link with bytes that are not UTF-8, a channel name, a colour code, a
    // NUL, a quote, an apostrophe, an angle bracket and a backslash. stripped and marked are built
    // in step with line: the colour code goes, and MarkLinks wraps the link and the channel in
    // \x01.
    const std::string segment = "see www.example.org/\xFF\xC3 #chan \x03" "4,5\x00\"'<\\ "s;
    std::string line, stripped, marked;
    while (line.size() < (1u << 20)) {
        line += segment;
        stripped += "see www.example.org/\xFF\xC3 #chan \x00\"'<\\ "s;
        marked += "see \x01www.example.org/\xFF\xC3\x01 \x01#chan\x01 \x03" "4,5\x00\"'<\\ "s;
    }
    EXPECT_TRUE(StripAttrs(line) == stripped);
    EXPECT_TRUE(MarkLinks(line, 2) == marked);
    EXPECT_EQ(LastLink(line), "www.example.org/\xFF\xC3");
    TSettings settings;
    settings.HighlightWords = {"never there"};
    EXPECT_TRUE(HighlightText(line, false, false, settings) == line);
    EXPECT_EQ(GetHostMask(line, 2).substr(0, 3), "*!s");
    EXPECT_EQ(CountryOfHost(line), "");
    EXPECT_FALSE(strmatch("*never*there*", line));
    EXPECT_TRUE(strmatch("see*#chan*", line));
    bool missing = false;
    // Only the first two words of the megabyte line come out.
    EXPECT_EQ(SubstituteParams("$1 $2", line, "", missing), "see www.example.org/\xFF\xC3");
    EXPECT_EQ(Soundex(line).substr(0, 4), "2514");
    std::string quoted = "\"" + line;
    EXPECT_TRUE(Gettokenex(quoted, " ") == "\"" + segment.substr(0, segment.size() - 1));
    std::string brackets(1 << 20, '<');
    brackets += " x";
    // A megabyte of unclosed '<' marks is still cut at the first space.
    EXPECT_TRUE(Gettokenex(brackets, " ") == std::string(1 << 20, '<'));
    // Each pair of backslashes becomes one: 2^20 go in and 2^19 come out.
    EXPECT_TRUE(StripQuotes(std::string(1 << 20, '\\')) == std::string(1 << 19, '\\'));
}
