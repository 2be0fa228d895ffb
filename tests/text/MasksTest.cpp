/*
 * Tests the host-mask helpers: GetHostMask shapes, the strmatch wildcard matcher, ignore and
 * notify lists, IP encoding, country lookup by host suffix, and channel and nick helpers with list
 * searches. strmatch is checked against ReferenceMatch, a plain recursive matcher on upper-cased
 * copies. The checks use fixed cases and 20000 random short inputs, calling strmatch with no third
 * argument, with 0 and with 5. Long hostile patterns then check that strmatch finishes where
 * backtracking would not.
 */
#include "settings/Settings.h"
#include "text/Masks.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The matcher written down step by step, recursion and all, on upper-cased copies: the
// reference the bounded matcher must agree with. Only for small inputs.
bool ReferenceMatch(const std::string& p, size_t pi, const std::string& t, size_t ti)
{
    // Returns the length of a marker at p[i], or 0. Byte 0xAC counts alone when it starts the
    // pattern or follows an ASCII byte, and 0xC2 followed by 0xAC counts as two bytes. So 0xAC
    // after any other high byte, as at the end of the three-byte euro sign, is a literal.
    auto markerLen = [&p](size_t i) -> size_t {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0xAC && (i == 0 || static_cast<unsigned char>(p[i - 1]) < 0x80))
            return 1;
        if (c == 0xC2 && i + 1 < p.size() && static_cast<unsigned char>(p[i + 1]) == 0xAC)
            return 2;
        return 0;
    };
    // Each pass consumes one pattern element. The loop returns true only when pattern and text end
    // on the same step, so leftover text or leftover pattern fails.
    for (;;) {
        // Running out of pattern without having matched fails, which is also why an empty pattern
        // matches nothing.
        if (pi >= p.size())
            return false;
        const char c = p[pi];
        // A backslash matches the next pattern byte literally; a backslash at the very end has no
        // byte to match, so it fails.
        if (c == '\\') {
            if (pi + 1 >= p.size() || ti >= t.size() || p[pi + 1] != t[ti])
                return false;
            if (pi + 2 == p.size() && ti + 1 == t.size())
                return true;
            pi += 2;
            ti += 1;
        } else if (c == '*' || c == '%') {
            // When % faces a blank in the text it consumes that blank and ends, so % never spans
            // across a blank.
            if (c == '%' && ti < t.size() && t[ti] == ' ') {
                ++pi;
                ++ti;
                continue;
            }
            // A trailing * matches any remaining text, while a trailing % matches only if no blank
            // remains.
            if (pi + 1 == p.size())
                return c == '*' || t.find(' ', ti) == std::string::npos;
            const char n = p[pi + 1];
            // Tries each later text position where the next pattern element could start and
            // recurses from there; % gives up at the first blank it would have to skip.
            for (size_t s = ti; s < t.size(); ++s) {
                if ((n == t[s] || n == '?' || (n == '\\' && pi + 2 < p.size() && p[pi + 2] == t[s])) &&
                    ReferenceMatch(p, pi + 1, t, s))
                    return true;
                if (c == '%' && t[s] == ' ')
                    return false;
            }
            // With no split found, the star is dropped and one text character is skipped. This is
            // why "**a" fails on "a": the first star consumes the "a".
            ++pi;
            if (ti < t.size())
                ++ti;
        } else if (const size_t len = markerLen(pi)) {
            return pi + len == p.size() || p[pi + len] == ' ';
        } else {
            // ? needs one character but accepts any, while every other byte must be equal.
            if (ti >= t.size() || (c != '?' && c != t[ti]))
                return false;
            if (pi + 1 == p.size() && ti + 1 == t.size())
                return true;
            ++pi;
            ++ti;
        }
    }
}

// Upper-cases ASCII letters only, so high bytes are compared exactly.
bool Reference(std::string p, std::string t)
{
    for (std::string* s : {&p, &t})
        for (char& c : *s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    return ReferenceMatch(p, 0, t, 0);
}

} // namespace

TEST(Masks, GetHostMaskShapes)
{
    // Type 0 returns the address unchanged, and so do unhandled types such as 9 and -1. For a
    // numeric IP, type 6 stars the last octet and type 5 stars the first. A one-part host gains a
    // trailing dot or collapses to *, and a missing "!" or "@" leaves that part empty.
    const std::string a = "Zed!zu@pc7.dial.example.net";
    struct
    {
        std::string address;
        int type;
        std::string mask;
    } cases[] = {
        {a, 0, a},
        {a, 1, "*!zu@pc7.dial.example.net"},
        {a, 2, "*!zu@*.dial.example.net"},
        {a, 3, "*!*@pc7.dial.example.net"},
        {a, 4, "Zed!*@*.*"},
        {a, 5, "*!*@*.dial.example.net"},
        {a, 6, "*!*@pc7.dial.example.*"},
        {a, 7, "*!zu@*"},
        {a, 9, a},
        {a, -1, a},
        {"Zed!zu@10.1.2.3", 6, "*!*@10.1.2.*"},
        {"Zed!zu@10.1.2.3", 5, "*!*@*.1.2.3"},
        {"Zed!zu@localhost", 1, "*!zu@localhost."},
        {"Zed!zu@localhost", 6, "*!*@*"},
        {"Zed!zu@localhost", 5, "*!*@*."},
        {"zu@pc7.example.net", 2, "*!zu@*.example.net"},
        {"zu@pc7.example.net", 4, "!*@*.*"},
        {"Zed!zu", 7, "*!zu@*"}, // no "@": the host is empty
        {"Zed!zu", 3, "*!*@."},
        {"", 1, "*!@."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHostMask(c.address, c.type), c.mask) << c.address << " type " << c.type;
}

// Matching ignores ASCII case, and ? needs exactly one character. A backslash makes *, ? or the
// next byte literal, and the marker ends a pattern early. An empty pattern matches nothing, while
// * matches empty text.
TEST(Masks, MatcherCases)
{
    struct
    {
        std::string pattern, text;
        bool match;
    } cases[] = {
        {"*!*@*.example.net", "Zed!zu@pc7.EXAMPLE.net", true},
        {"*!*@*.example.net", "Zed!zu@pc7.example.org", false},
        {"Z?d", "zed", true},
        {"Z?d", "zd", false},
        {"Z*", "Z", true},
        {"%!*", "nick!user", true},
        {"%x", "ab x", false},
        {"%", "abc", true},
        {"%", "ab c", false},
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"a\\?b", "a?b", true},
        {"a\\?b", "axb", false},
        {"*\\*", "abc*", true},
        {"*\\*", "abc", false},
        {"", "", false},
        {"", "abc", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"?", "", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"**", "", true},
        {"**a", "xa", true},
        {"**a", "a", false}, // a star followed by a star skips one character when no "*" is in the text
        {"*?", "x", true},
        {"*bc", "abcbc", true},
        {"hello\xAC", "HELLO there", true},
        {"hello\xAC x", "hello", true},
        {"hello\xACx", "hello", false},
        {"hi\xC2\xAC", "hi", true},       // the marker as typed in UTF-8
        {"*\xE2\x82\xAC", "5 \xE2\x82\xAC", true}, // the euro sign is a literal, not the marker
        {"*\xE2\x82\xAC", "5 \xE2\x82", false},
        {"*.de", "host.DE", true},
        {"#*", "#chan", true},
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), false},
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a') + "b", true},
        {"a\\", "a\\", false}, // a backslash that ends the pattern escapes nothing
    };
    // Every case runs through the default call and the call with 0, which the message labels the
    // table. The reference runs only on short texts, as its own comment requires.
    for (const auto& c : cases) {
        EXPECT_EQ(strmatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
        EXPECT_EQ(strmatch(c.pattern, c.text, 0), c.match) << "table: " << c.pattern << " / " << c.text;
        if (c.text.size() < 20) {
            EXPECT_EQ(Reference(c.pattern, c.text), c.match) << "reference: " << c.pattern << " / " << c.text;
        }
    }
}

// The direct walk and the table must agree with the step-by-step reference on every input:
// random patterns over the special characters and texts over a small alphabet.
TEST(Masks, MatcherAgreesWithReferenceOnRandomInputs)
{
    // A fixed seed makes every run try the same 20000 pairs. Patterns include both marker bytes
    // and a lower-case letter, and texts include the special characters as literals.
    std::mt19937 rng(12345);
    const std::string patternChars = "abA *?%\\\xAC\xC2";
    const std::string textChars = "ab *?%\\";
    for (int i = 0; i < 20000; ++i) {
        std::string p, t;
        const int pl = int(rng() % 8), tl = int(rng() % 9);
        for (int k = 0; k < pl; ++k)
            p += patternChars[rng() % patternChars.size()];
        for (int k = 0; k < tl; ++k)
            t += textChars[rng() % textChars.size()];
        const bool expected = Reference(p, t);
        ASSERT_EQ(strmatch(p, t), expected) << "direct: [" << p << "] / [" << t << "]";
        ASSERT_EQ(strmatch(p, t, 0), expected) << "table: [" << p << "] / [" << t << "]";
        // A third argument of 5, labelled an abandoned walk, must still give the reference's
        // answer.
        ASSERT_EQ(strmatch(p, t, 5), expected) << "abandoned walk: [" << p << "] / [" << t << "]";
    }
}

// These would take longer than the age of the universe with plain backtracking.
TEST(Masks, HostilePatternsFinish)
{
    // Uses 200000 a's with twelve stars and a missing b; the expectation is a plain false, reached
    // in bounded time.
    const std::string text(200000, 'a');
    EXPECT_FALSE(strmatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(strmatch("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
    EXPECT_FALSE(strmatch("%a%a%a%a%a%a%a%a%a%a%a%a%b", text));
    // Matches 500 copies of "*a" against 3000 a's: without a final b the pattern matches, and with
    // a trailing b it must fail.
    std::string manyStars;
    for (int i = 0; i < 500; ++i)
        manyStars += "*a";
    EXPECT_FALSE(strmatch(manyStars + "b", std::string(3000, 'a')));
    EXPECT_TRUE(strmatch(manyStars, std::string(3000, 'a')));
}

TEST(Masks, IgnoreAndNotifyLists)
{
    // IsIgnored accepts either the settings object or a plain list of masks, and its matching
    // ignores case.
    TSettings settings;
    settings.IgnoreList = {"*!*@*.spam.example", "troll!*@*"};
    EXPECT_TRUE(IsIgnored("Bob!b@x.SPAM.example", settings));
    EXPECT_TRUE(IsIgnored("TROLL!t@host", settings));
    EXPECT_FALSE(IsIgnored("bob!b@ham.example", settings));
    EXPECT_FALSE(IsIgnored("bob!b@ham.example", std::vector<std::string>{}));
    // IsNotify matches a nick against masks, so "an*" catches "Anna" without regard to case.
    EXPECT_TRUE(IsNotify("Anna", {"zed", "an*"}));
    EXPECT_FALSE(IsNotify("Bob", {"zed", "an*"}));
}

TEST(Masks, EncodeAndDecodeIP)
{
    struct
    {
        std::string dotted, encoded;
    } cases[] = {
        {"192.168.1.2", "3232235778"},
        {"1.2.3", "Invalid IP address."},
        {"1.2.3.256", "Invalid IP address."},
        {"1.2.3.4.5", "16909060"},
        {"0.0.0.0", "0"},
        {"255.255.255.255", "4294967295"},
        {"1..3.4", "Invalid IP address."},
        {"1.2.3.4x", "Invalid IP address."},
        {"1.2.-3.4", "Invalid IP address."},
        {"1.2.3.0004", "Invalid IP address."},
        {"", "Invalid IP address."},
        {"a.b.c.d", "Invalid IP address."},
        {"1.2.3.", "Invalid IP address."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeIP(c.dotted), c.encoded) << c.dotted;
    EXPECT_EQ(DecodeIP(3232235778u), "192.168.1.2");
    EXPECT_EQ(DecodeIP(0xFFFFFFFFu), "255.255.255.255");
    // Round-trips 1000 random 32-bit values through DecodeIP and EncodeIP in both directions.
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t ip = rng();
        const std::string dotted = DecodeIP(ip);
        EXPECT_EQ(EncodeIP(dotted), std::to_string(ip));
        EXPECT_EQ(DecodeIP(uint32_t(std::stoul(EncodeIP(dotted)))), dotted);
    }
}

TEST(Masks, CountryOfHost)
{
    // The last dot-separated part selects the text, and case does not matter. A final part of
    // digits reads as a numeric IP, while a bare suffix with no dot or an unknown suffix gives
    // empty text.
    struct
    {
        std::string host, country;
    } cases[] = {
        {"pc7.example.de", "(Germany)"},
        {"10.1.2.33", "(Numeric IP)"},
        {"10.1.2.3", "(Numeric IP)"},
        {"a.example.info", ""},
        {"x.example.com", "(Com [US])"},
        {"host.UK", "(United Kingdom)"},
        {"masked.xx", "(Masked IP)"},
        {"masked.xxx", "(Masked IP)"},
        {"cloak.gov", "(Gov [US])"},
        {"z.zw", "(Zimbabwe)"},
        {"a.af", "(Afghanistan)"},
        {"de", ""},
        {"", ""},
        {"host.example", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountryOfHost(c.host), c.country) << c.host;
}

TEST(Masks, NamesAndListSearch)
{
    // A channel name starts with #, %, & or +, and that prefix alone also counts.
    for (const char* name : {"#a", "%a", "&a", "+a", "#"})
        EXPECT_TRUE(IsChannelName(name)) << name;
    for (const char* name : {"", "a#", "!a", "@a"})
        EXPECT_FALSE(IsChannelName(name)) << name;

    // StripNick removes a single leading @, ~ or . mark and nothing more.
    EXPECT_EQ(StripNick("@zed"), "zed");
    EXPECT_EQ(StripNick("~zed"), "zed");
    EXPECT_EQ(StripNick(".zed"), "zed");
    EXPECT_EQ(StripNick("@@zed"), "@zed"); // one character only
    EXPECT_EQ(StripNick("zed"), "zed");
    EXPECT_EQ(StripNick(""), "");

    // ListSearchL skips each entry's leading mark, ignores case, and returns the first entry that
    // starts with the search text, or -1.
    const std::vector<std::string> nicks = {"@zed", "+anna", "bob"};
    EXPECT_EQ(ListSearchL(nicks, "an"), 1);
    EXPECT_EQ(ListSearchL(nicks, "ZE"), 0);
    EXPECT_EQ(ListSearchL(nicks, "bob"), 2);
    EXPECT_EQ(ListSearchL(nicks, "bobby"), -1);
    EXPECT_EQ(ListSearchL(nicks, "x"), -1);

    // ListSearchA compares only the name before an entry's first colon, ignoring case, and needs
    // the whole name to match: "j" finds "J" and "JOIN" finds "join", but "o" does not find "op".
    const std::vector<std::string> aliases = {"op:/mode # +o $1", "nobody", "J:/join $1", "join:/join #$1"};
    EXPECT_EQ(ListSearchA(aliases, "OP"), 0);
    EXPECT_EQ(ListSearchA(aliases, "j"), 2);
    EXPECT_EQ(ListSearchA(aliases, "JOIN"), 3);
    EXPECT_EQ(ListSearchA(aliases, "nobody"), -1); // a line without ":" names nothing
    EXPECT_EQ(ListSearchA(aliases, "o"), -1);
}
