/*
 * Checks SplitMessage, which cuts text into pieces of at most a given byte room, and MessageRoom,
 * which works out that room for one IRC line. Each split case is checked three ways: the exact
 * pieces, that joining them rebuilds the text, and that no piece begins with a UTF-8 continuation
 * byte.
 */
#include "irc/MessageSplit.h"

#include <gtest/gtest.h>

namespace {

std::string Joined(const std::vector<std::string>& pieces)
{
    std::string all;
    for (const std::string& p : pieces)
        all += p;
    return all;
}

// A byte whose top two bits are 10 is a UTF-8 continuation byte, so a piece starting with one was
// cut inside a multi-byte character; an empty piece never counts.
bool StartsInsideACharacter(const std::string& piece)
{
    return !piece.empty() && (static_cast<unsigned char>(piece[0]) & 0xC0) == 0x80;
}

} // namespace

TEST(MessageSplit, PiecesFitLoseNothingAndNeverCutACharacter)
{
    const std::string snowman = "\xE2\x98\x83";
    const std::string smile = "\xF0\x9F\x98\x80";
    struct TCase
    {
        std::string Text;
        size_t Room;
        std::vector<std::string> Pieces;
    } cases[] = {
        {"short", 10, {"short"}},
        {"", 10, {""}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"hello world again", 12, {"hello world ", "again"}},       // after the last space
        {"a bcdefghijkl", 6, {"a bcde", "fghijk", "l"}},            // a space too early is not used
        {"ab" + snowman + "cd", 4, {"ab", snowman + "c", "d"}},      // never inside the snowman
        {smile + smile, 5, {smile, smile}},
        {"\xE9t\xE9 \xE0 la plage", 5, {"\xE9t\xE9 ", "\xE0 la ", "plage"}}, // a legacy code page
        {snowman, 1, {snowman}},                                   // a character wider than the room stays whole
    };
    for (const TCase& c : cases) {
        // With room 4, "ab" plus the three-byte character would take 5 bytes, so the cut falls
        // before it, and the character then shares the next piece with "c".
        const std::vector<std::string> pieces = SplitMessage(c.Text, c.Room);
        EXPECT_EQ(pieces, c.Pieces) << c.Text;
        EXPECT_EQ(Joined(pieces), c.Text);
        for (const std::string& p : pieces)
            EXPECT_FALSE(StartsInsideACharacter(p)) << c.Text;
    }
}

TEST(MessageSplit, RoomLeavesSpaceForThePrefixTheServerAdds)
{
    // ":me!u@my.host PRIVMSG #chan :" + text + CR LF = 512
    const size_t prefix = std::string(":me!u@my.host ").size();
    const size_t room = MessageRoom("PRIVMSG", "#chan", prefix);
    // The prefix is 14 bytes and "PRIVMSG #chan :" is 15, so the room is 512 - 14 - 15 - 2 = 481.
    EXPECT_EQ(prefix + std::string("PRIVMSG #chan :").size() + room + 2, 512u);
    EXPECT_EQ(MessageRoom("PRIVMSG", "#chan", prefix, 9), room - 9);
    EXPECT_EQ(WorstPrefixLength("me"), std::string(":me!~abcdefghij@").size() + 63 + 1);
    // A target longer than the whole line leaves a room of 1 rather than zero.
    EXPECT_EQ(MessageRoom("PRIVMSG", std::string(600, 'x'), prefix), 1u);

    // A 100 KB line: every piece fits, nothing is lost.
    const std::string big(100 * 1024, 'x');
    const std::vector<std::string> pieces = SplitMessage(big, room);
    EXPECT_EQ(Joined(pieces), big);
    for (const std::string& p : pieces)
        EXPECT_LE(p.size(), room);
}
