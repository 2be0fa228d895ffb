/*
 * Checks how SASL data is split into AUTHENTICATE lines and gathered back. Outgoing payloads are
 * base64-encoded and cut into 400-character pieces, and a lone "+" marks an empty payload or one
 * that ends exactly on a piece boundary. Incoming pieces are collected by TSaslChallenge until a
 * short piece or a "+" arrives, with a cap on the total size.
 */
#include "irc/Sasl.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// Standard base64 with padding, built with Qt, so the expected lines do not rely on the code under
// test.
std::string Base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

} // namespace

TEST(SaslPieces, PayloadGoesOutIn400CharacterPiecesWithAPlusAfterAnExactMultiple)
{
    // Base64 turns 3 bytes into 4 characters: 300 bytes give 400 characters, 500 give 167 × 4 =
    // 668, and 600 give 800.
    const std::string b300(300, 'a'); // 400 characters of base64
    const std::string b500(500, 'b'); // 668
    const std::string b600(600, 'c'); // 800
    struct TCase
    {
        std::string Payload;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {"AUTHENTICATE +"}},
        {std::string("me\0me\0pw", 8), {"AUTHENTICATE " + Base64(std::string("me\0me\0pw", 8))}},
        {b300, {"AUTHENTICATE " + Base64(b300), "AUTHENTICATE +"}},
        {b500, {"AUTHENTICATE " + Base64(b500).substr(0, 400), "AUTHENTICATE " + Base64(b500).substr(400)}},
        {b600,
         {"AUTHENTICATE " + Base64(b600).substr(0, 400), "AUTHENTICATE " + Base64(b600).substr(400),
          "AUTHENTICATE +"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SaslAuthenticateLines(c.Payload), c.Lines) << c.Payload.size();
}

TEST(SaslPieces, ServerPiecesAreGatheredUntilAShortOneOrAPlusAndBounded)
{
    const std::string whole = Base64(std::string(600, 'x')); // 800 characters
    TSaslChallenge challenge;
    // A piece of exactly 400 characters may have more after it, so only a shorter piece or "+"
    // ends the challenge.
    EXPECT_EQ(challenge.Add(whole.substr(0, 400)), TSaslChallenge::trMore);
    EXPECT_EQ(challenge.Add(whole.substr(400)), TSaslChallenge::trMore); // exactly 400 again
    EXPECT_EQ(challenge.Add("+"), TSaslChallenge::trComplete);
    EXPECT_EQ(challenge.Decoded(), std::string(600, 'x'));

    challenge.Clear();
    EXPECT_EQ(challenge.Add("+"), TSaslChallenge::trComplete);
    EXPECT_EQ(challenge.Decoded(), "");
    // "hi" encodes to 4 characters, well under 400, so it completes at once.
    EXPECT_EQ(challenge.Add(Base64("hi")), TSaslChallenge::trComplete);
    EXPECT_EQ(challenge.Decoded(), "hi");

    // A server sending piece after piece is cut off.
    challenge.Clear();
    const std::string piece(400, 'A');
    TSaslChallenge::TResult result = TSaslChallenge::trMore;
    size_t pieces = 0;
    // The count limit ends the loop even if trTooLong never comes.
    while (result == TSaslChallenge::trMore && pieces < 1000) {
        result = challenge.Add(piece);
        ++pieces;
    }
    EXPECT_EQ(result, TSaslChallenge::trTooLong);
    // The cut-off happens within one piece after MaxBytes is passed.
    EXPECT_LE(pieces * 400, TSaslChallenge::MaxBytes + 400);
}
