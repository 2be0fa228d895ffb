/*
 * Checks the low-level pieces under the IRC connection: a whitespace tokenizer for one line, a
 * buffer that turns a byte stream into lines, and a negotiator that produces and consumes SOCKS 4,
 * 4A and 5 handshake bytes.
 */
#include "irc/LineBuffer.h"
#include "irc/LineTokenizer.h"
#include "irc/SocksNegotiator.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(LineTokenizer, TokensSkipWhiteSpaceAndRestKeepsTheTail)
{
    // Space, tab and CR all separate tokens. Rest skips the separators before the next token but
    // keeps trailing spaces, and an exhausted tokenizer returns empty strings.
    TLineTokenizer t(" \t:a!b@c  PRIVMSG\r#x :hi there  ");
    EXPECT_EQ(t.NextToken(), ":a!b@c");
    EXPECT_EQ(t.NextToken(), "PRIVMSG");
    EXPECT_EQ(t.Rest(), "#x :hi there  ");
    EXPECT_EQ(t.NextToken(), "#x");
    EXPECT_EQ(t.NextToken(), ":hi");
    EXPECT_EQ(t.NextToken(), "there");
    EXPECT_EQ(t.NextToken(), "");
    EXPECT_EQ(t.Rest(), "");
    // StripColon removes a single leading colon only.
    EXPECT_EQ(StripColon("::x"), ":x");
    EXPECT_EQ(StripColon(""), "");
}

TEST(LineBuffer, CutsAtLineFeedsDropsOneCarriageReturnAndKeepsTheRest)
{
    TLineBuffer b;
    std::string line;
    b.Append("one\r\ntw");
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(b.NextLine(line));
    b.Append("o\r\r\n\nx\0y\n"s);
    // Only the one CR directly before a LF is dropped, so "o\r\r\n" completes "two\r". A bare "\n"
    // yields an empty line, and an embedded NUL stays in its line.
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line, "two\r");
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line, "x\0y"s);
    EXPECT_TRUE(b.Empty());
    // Text without a final LF is held back by NextLine. TakeRemainder returns it with its trailing
    // CR dropped, and returns false once nothing is left.
    b.Append("last\r");
    EXPECT_FALSE(b.NextLine(line));
    ASSERT_TRUE(b.TakeRemainder(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(b.TakeRemainder(line));
}

TEST(LineBuffer, ALongLineArrivingByteByByteIsScannedOnce)
{
    TLineBuffer b;
    std::string line;
    const std::string big(2 * 1024 * 1024, 'z');
    // Two million one-byte appends must each leave NextLine without a line, and the single LF then
    // releases the whole 2 MiB as one line.
    for (char c : big) {
        b.Append(std::string_view(&c, 1));
        ASSERT_FALSE(b.NextLine(line));
    }
    b.Append("\n");
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line, big);
}

namespace {

// Builds proxy settings with default credentials; auth picks user name and password authentication
// instead of none.
TSocksInfo Socks(TSocksVersion v, bool auth, std::string user = "bob", std::string pass = "pw")
{
    TSocksInfo s;
    s.Version = v;
    s.Authentication = auth ? TSocksAuthentication::UserPass : TSocksAuthentication::None;
    s.UserID = std::move(user);
    s.Password = std::move(pass);
    return s;
}

} // namespace

TEST(SocksNegotiator, Socks4And4ARequests)
{
    TSocksNegotiator four(Socks(TSocksVersion::Socks4, false), "irc.example", 6667, 0x7F000001);
    // Start returns the first bytes to send to the proxy, and Feed takes the proxy's bytes and
    // returns any bytes to send next.
    EXPECT_EQ(four.Start(), "\x04\x01\x1a\x0b\x7f\x00\x00\x01\x00"s);
    EXPECT_EQ(four.Feed("\x00\x5a\x00\x00"s), "");
    EXPECT_EQ(four.State(), TSocksNegotiator::TState::Working);
    // The reply is eight bytes, so after four the negotiator is still Working. Bytes past the
    // reply are kept for TakeLeftover as the start of the IRC stream.
    four.Feed("\x00\x00\x00\x00:hub NOTICE"s);
    EXPECT_EQ(four.State(), TSocksNegotiator::TState::Done);
    EXPECT_EQ(four.TakeLeftover(), ":hub NOTICE");

    TSocksNegotiator fourA(Socks(TSocksVersion::Socks4A, true), "irc.example", 6697);
    // SOCKS 4A is given no address and puts the host name after the user ID, which here is the
    // configured "bob".
    EXPECT_EQ(fourA.Start(), "\x04\x01\x1a\x29\x00\x00\x00\x01" "bob\x00irc.example\x00"s);
    fourA.Feed("\x00\x5b\x00\x00\x00\x00\x00\x00"s);
    EXPECT_EQ(fourA.State(), TSocksNegotiator::TState::Failed);
    EXPECT_EQ(fourA.Error(), "request rejected or failed");

    TSocksNegotiator unresolved(Socks(TSocksVersion::Socks4, false), "irc.example", 6667, 0);
    unresolved.Start();
    // Plain SOCKS 4 with an address of 0 fails on Start, before anything is fed.
    EXPECT_EQ(unresolved.State(), TSocksNegotiator::TState::Failed);
}

TEST(SocksNegotiator, Socks5WithAndWithoutPassword)
{
    TSocksNegotiator plain(Socks(TSocksVersion::Socks5, false), "irc.example", 6667);
    EXPECT_EQ(plain.Start(), "\x05\x01\x00"s);
    // Feed answers the method choice with the connect request, which names the target host by
    // name.
    EXPECT_EQ(plain.Feed("\x05\x00"s), "\x05\x01\x00\x03\x0b" "irc.example\x1a\x0b"s);
    // The reply may come in pieces and name its bound address by name.
    plain.Feed("\x05\x00\x00\x03\x04ho"s);
    EXPECT_EQ(plain.State(), TSocksNegotiator::TState::Working);
    plain.Feed("st\x00\x50"s);
    EXPECT_EQ(plain.State(), TSocksNegotiator::TState::Done);

    TSocksNegotiator auth(Socks(TSocksVersion::Socks5, true), "10.1.2.3", 7000);
    EXPECT_EQ(auth.Start(), "\x05\x02\x00\x02"s);
    EXPECT_EQ(auth.Feed("\x05\x02"s), "\x01\x03" "bob\x02pw"s);
    // A dotted IPv4 host is sent as an address rather than a name, after the user name and
    // password exchange.
    EXPECT_EQ(auth.Feed("\x01\x00"s), "\x05\x01\x00\x01\x0a\x01\x02\x03\x1b\x58"s);
    auth.Feed("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00"s);
    EXPECT_EQ(auth.State(), TSocksNegotiator::TState::Failed);
    EXPECT_EQ(auth.Error(), "connection refused");

    const std::vector<std::pair<std::string, std::string>> failures = {
        {"\x05\xff"s, "the proxy accepts none of our authentication methods"},
        {"\x05\x02"s, "the proxy requires a user name and password"},
        {"\x04\x00"s, "the proxy's reply is not SOCKS 5"},
    };
    // Each reply is fed to a negotiator without authentication: one refuses every method, one
    // demands password authentication that was not offered, and one has the wrong version byte.
    for (const auto& [reply, error] : failures) {
        TSocksNegotiator n(Socks(TSocksVersion::Socks5, false), "h", 1);
        n.Start();
        n.Feed(reply);
        EXPECT_EQ(n.State(), TSocksNegotiator::TState::Failed);
        EXPECT_EQ(n.Error(), error);
    }
    TSocksNegotiator rejected(Socks(TSocksVersion::Socks5, true), "h", 1);
    rejected.Start();
    rejected.Feed("\x05\x02\x01\x01"s);
    EXPECT_EQ(rejected.Error(), "the proxy rejected the user name or password");

    TSocksNegotiator tooLong(Socks(TSocksVersion::Socks5, false), std::string(300, 'h'), 1);
    tooLong.Start();
    tooLong.Feed("\x05\x00"s);
    // SOCKS 5 carries the host name length in one byte, so a 300-byte name fails once the connect
    // request would be built.
    EXPECT_EQ(tooLong.State(), TSocksNegotiator::TState::Failed);
}
