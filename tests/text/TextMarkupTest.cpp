/*
 * Tests MarkLinks, which wraps links and channel names in \x01 bytes, together with the hook that
 * reports caught web links. It also tests LastLink, and HighlightText with its colour code
 * mapping. TScriptedPlatform counts beeps, so the highlight tests can check when HighlightText
 * sounds one.
 */
#include "settings/Settings.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"
#include "text/TextMarkup.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(TextMarkup, MarkLinks)
{
    struct
    {
        std::string in, out;
    } cases[] = {
        {"see ftp.example.org.", "see \x01" "ftp.example.org\x01."},
        {"join #chan now", "join \x01#chan\x01 now"},
        {"http://x.org/a?b=c, ok", "\x01http://x.org/a?b=c\x01, ok"},
        {"see https://x.org/p", "see \x01https://x.org/p\x01"},
        {"(www.example.com)", "(\x01www.example.com\x01)"},
        {"WWW.EXAMPLE.COM", "\x01WWW.EXAMPLE.COM\x01"},
        {"mailto:bob@example.org;", "\x01mailto:bob@example.org\x01;"},
        {"a,#chan", "a,\x01#chan\x01"},
        {"dcc://1.2.3.4/x irc://irc.example.net/#c", "\x01" "dcc://1.2.3.4/x\x01 \x01irc://irc.example.net/#c\x01"},
        {"news:comp.lang", "\x01news:comp.lang\x01"},
        {"http://example.org/\xC3\xA4", "\x01http://example.org/\xC3\xA4\x01"},
        // not links
        {"www.", "www."},
        {"www.)", "www.)"},
        {"#", "#"},
        {"# x", "# x"},
        {"xwww.example.com", "xwww.example.com"},
        {"a#chan", "a#chan"},
        {"", ""},
        // formatting codes end a link; a code glued to its front hides it
        {"\x02www.bold.com\x02", "\x02www.bold.com\x02"},
        {"go www.bold.com\x02!", "go \x01www.bold.com\x01\x02!"},
        {"\x03" "4,1#red\x03 and #plain", "\x03" "4,1#red\x03 and \x01#plain\x01"},
        {"www.a.com\0x"s, "\x01www.a.com\x01\0x"s},
        {"ftp.\"", "ftp.\""},
    };
    // Trailing punctuation such as . , ; and ) stays outside the mark, and a link must start at a
    // word boundary. A formatting code glued to the front keeps a link unmarked, while a code or
    // NUL after it ends the link.
    for (const auto& c : cases)
        EXPECT_EQ(MarkLinks(c.in, 2), c.out) << c.in;

    // The overload that takes an output string replaces that string's earlier contents.
    std::string buffer = "reused";
    MarkLinks("x www.y.z", 2, buffer);
    EXPECT_EQ(buffer, "x \x01www.y.z\x01");
}

TEST(TextMarkup, WebLinksGoToTheUrlCatcherUnlessTheHandlerSavesNone)
{
    std::vector<std::string> caught;
    SetLinkCaughtHook([&](const std::string& url) { caught.push_back(url); });
    // The second argument controls the hook: 0 and 1 report web links and 2 reports none. The
    // channel name and the dcc link are not reported.
    MarkLinks("see www.example.org and #chan, dcc://1.2.3.4 or http://a.example/x", 0);
    MarkLinks("again www.example.org", 1);
    EXPECT_EQ(caught, (std::vector<std::string>{"www.example.org", "http://a.example/x", "www.example.org"}));
    MarkLinks("www.never.example", 2);
    EXPECT_EQ(caught.size(), 3u);
    SetLinkCaughtHook(nullptr);
    MarkLinks("www.unheard.example", 0);
    EXPECT_EQ(caught.size(), 3u);
}

TEST(TextMarkup, LastLink)
{
    // LastLink returns the last web link with trailing punctuation removed; a bare ftp. host and a
    // channel name give empty text.
    EXPECT_EQ(LastLink("Welcome! www.one.example and http://two.example/page."), "http://two.example/page");
    EXPECT_EQ(LastLink("#chan ftp.example.org"), "");
    EXPECT_EQ(LastLink("news:a.b rest"), "news:a.b");
    EXPECT_EQ(LastLink(""), "");
}

TEST(TextMarkup, HighlightText)
{
    TScriptedPlatform platform;
    TSettings s;
    // The empty highlight word does not make every line match.
    s.HighlightWords = {"", "zed", "Pizza"};
    s.HighlightColor = 0x0000FF;
    s.HighlightBeep = false;

    // A hit wraps the whole line in the code for HighlightColor and a closing \x03. Words match
    // without regard to case, even between formatting codes.
    EXPECT_EQ(HighlightText("hello ZED!", false, false, s), "\x03" "04hello ZED!\x03");
    EXPECT_EQ(HighlightText("\x02pizza\x02 time", false, false, s), "\x03" "04\x02pizza\x02 time\x03");
    EXPECT_EQ(HighlightText("nothing here", false, false, s), "nothing here");
    // With both flags set, a line is highlighted without any word, except a /me line, which still
    // needs a word.
    EXPECT_EQ(HighlightText("whole line", true, true, s), "\x03" "04whole line\x03");
    EXPECT_EQ(HighlightText("/me waves", true, true, s), "/me waves");
    EXPECT_EQ(HighlightText("/me eats pizza", true, true, s), "\x03" "04/me eats pizza\x03");
    // The nick counts as a word of its own only, and only while "Nick" is on.
    EXPECT_EQ(HighlightText("ann: tea?", false, false, s, "Ann"), "\x03" "04ann: tea?\x03");
    EXPECT_EQ(HighlightText("joanna [ann] ann_ anne", false, false, s, "ann"), "joanna [ann] ann_ anne");
    EXPECT_EQ(HighlightText("ann: tea?", false, false, s), "ann: tea?");
    s.HighlightNick = false;
    EXPECT_EQ(HighlightText("ann: tea?", false, false, s, "ann"), "ann: tea?");
    EXPECT_EQ(platform.Beeps, 0);

    // Beeps sound only for highlighted lines, and for the user's own lines only while HighlightOwn
    // is set.
    s.HighlightBeep = true;
    HighlightText("zed", false, false, s);
    EXPECT_EQ(platform.Beeps, 1);
    HighlightText("zed", false, true, s); // own line without "Own"
    EXPECT_EQ(platform.Beeps, 1);
    s.HighlightOwn = true;
    HighlightText("zed", false, true, s);
    HighlightText("nobody", false, true, s);
    EXPECT_EQ(platform.Beeps, 2);

    struct
    {
        uint32_t colour;
        std::string code;
    } colours[] = {{0x000000, "01"}, {0x000080, "06"}, {0x800080, "06"}, {0x808000, "10"},
                   {0xC0C0C0, "15"}, {0xFFFFFF, "00"}, {0x123456, "10"}, {0xFF0000, "12"}};
    for (const auto& c : colours)
        EXPECT_EQ(HighlightColourCode(c.colour), c.code) << std::hex << c.colour;
}
