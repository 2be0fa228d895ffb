/*
 * Checks how an IRCv3 tag section is cut off the front of a line with SplitTags and read with
 * ParseTags and TagValue, including escapes, repeated keys and a cap on the tag count.
 */
#include "irc/MessageTags.h"

#include <gtest/gtest.h>

TEST(MessageTags, SplittingLeavesTheLineProperWhateverFollowsTheTags)
{
    struct TCase
    {
        std::string Line;
        std::string Tags;
        std::string Rest;
    } cases[] = {
        {":a!b@c PRIVMSG #x :hi", "", ":a!b@c PRIVMSG #x :hi"},
        {"@time=2026-01-01T00:00:00.000Z :a!b@c PRIVMSG #x :hi", "time=2026-01-01T00:00:00.000Z", ":a!b@c PRIVMSG #x :hi"},
        {"@a=1;b PING :x", "a=1;b", "PING :x"},                        // no prefix after the tags
        {"@a=1   :s 001 me :hi", "a=1", ":s 001 me :hi"},             // several spaces
        {"@only-tags", "only-tags", ""},                                // nothing after them
        {"@ :s NOTICE me :empty tags", "", ":s NOTICE me :empty tags"}, // an empty tag text
        {"@a=x\\sy :s 372 me :- @not=a tag", "a=x\\sy", ":s 372 me :- @not=a tag"},
    };
    for (const TCase& c : cases) {
        std::string_view line = c.Line;
        // SplitTags returns the text between "@" and the first space and moves the view past every
        // following space, so the caller carries on at the prefix or command.
        EXPECT_EQ(SplitTags(line), c.Tags) << c.Line;
        EXPECT_EQ(line, c.Rest) << c.Line;
    }
}

TEST(MessageTags, ValuesAreUnescapedAndMissingOrEmptyValuesAreEmpty)
{
    const std::vector<TMessageTag> tags =
        ParseTags("plain=abc;esc=a\\:b\\sc\\\\d\\r\\n;odd=\\x\\;empty=;bare;+draft/typing=active;vendor.example/k=v;;"
                  "=nokey;plain=again");
    std::vector<std::pair<std::string, std::string>> got;
    for (const TMessageTag& t : tags)
        got.emplace_back(t.Key, t.Value);
    // Empty items and an item with no key are skipped, and a repeated key keeps its first position
    // but takes the last value. An unknown escape keeps the escaped letter, and a trailing lone
    // backslash is dropped.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"plain", "again"},       {"esc", "a;b c\\d\r\n"}, {"odd", "x"}, {"empty", ""}, {"bare", ""},
        {"+draft/typing", "active"}, {"vendor.example/k", "v"},
    };
    EXPECT_EQ(got, expected);

    bool found = false;
    // When a key occurs twice the last value wins, and keys must match whole, so "b" does not
    // match "ab". A key without "=" counts as found with an empty value.
    EXPECT_EQ(TagValue("a=1;msgid=x\\sy;a=2", "a", &found), "2");
    EXPECT_TRUE(found);
    EXPECT_EQ(TagValue("a=1;msgid=x\\sy", "msgid", &found), "x y");
    EXPECT_EQ(TagValue("a=1;ab=2", "b", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(TagValue("flag", "flag", &found), "");
    EXPECT_TRUE(found);
}

TEST(MessageTags, APeerCannotMakeTheTagListGrowWithoutBound)
{
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "k" + std::to_string(i) + "=v;";
    // 2000 tags go in, but only MaxTags entries come back.
    EXPECT_EQ(ParseTags(many).size(), MaxTags);
    // An 8 KB value is kept whole: the bound is on the number of tags, the line itself is bounded.
    const std::string big(8192, 'x');
    const auto tags = ParseTags("big=" + big);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].Value, big);
}
