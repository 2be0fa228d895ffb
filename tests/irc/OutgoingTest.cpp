/*
 * Checks the lines TXiRC writes for user actions over a loopback connection, and which go straight
 * to the socket and which wait in the send queue. Also checks how the announced local address
 * becomes the number carried in DCC offers, and the exact text of those offers.
 */
#include "irc/XiRC.h"
#include "support/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using Lines = std::vector<std::string>;

// Holds a loopback client named "me" and records every line it writes. The constructor clears the
// record so only lines from the test's own call remain, and Queued copies what still waits in the
// send queue.
struct TSink
{
    TXiRC Irc;
    Lines Written;
    TSink()
    {
        Irc.UserInfo.Nick = "me";
        Irc.ConnectLoopback([this](std::string_view line) { Written.emplace_back(line); });
        Written.clear();
    }
    Lines Queued() const { return Lines(Irc.SendQueue().begin(), Irc.SendQueue().end()); }
};

} // namespace

TEST(Outgoing, EachOperationBuildsItsLineAndGoesAtOnceOrQueued)
{
    struct TCase
    {
        std::function<void(TXiRC&)> Call;
        std::string Line;
        bool Queued;
    };
    // Each case runs on a fresh TSink. A CTCP command is upper-cased whatever case it was given,
    // and an empty argument leaves no space before the closing delimiter.
    const std::vector<TCase> cases = {
        {[](TXiRC& i) { i.SendPrivMsg("#chan", "hello there"); }, "PRIVMSG #chan :hello there", true},
        {[](TXiRC& i) { i.SendNotice("zed", "psst"); }, "NOTICE zed :psst", true},
        {[](TXiRC& i) { i.JoinChannel("#chan"); }, "join #chan", true},
        {[](TXiRC& i) { i.PartChannel("#chan", "bye"); }, "part #chan :bye", false},
        {[](TXiRC& i) { i.SetAway("lunch"); }, "AWAY :lunch", true},
        {[](TXiRC& i) { i.ClearAway(); }, "AWAY", false},
        {[](TXiRC& i) { i.RequestTopic("#chan"); }, "TOPIC #chan", false},
        {[](TXiRC& i) { i.ChangeTopic("#chan", "new one"); }, "TOPIC #chan :new one", false},
        {[](TXiRC& i) { i.SendCTCP("zed", "version", ""); }, "PRIVMSG zed :\x01VERSION\x01", true},
        {[](TXiRC& i) { i.SendCTCP("zed", "Ping", "1700000000"); }, "PRIVMSG zed :\x01PING 1700000000\x01", true},
        {[](TXiRC& i) { i.SendCTCPReply("zed", "PING", "12345"); }, "NOTICE zed :\x01PING 12345\x01", true},
        // No argument checks: empty fields stay empty.
        {[](TXiRC& i) { i.SendPrivMsg("", ""); }, "PRIVMSG  :", true},
        {[](TXiRC& i) { i.Quit("bye"); }, "QUIT :bye", false},
    };
    for (const TCase& c : cases) {
        TSink s;
        c.Call(s.Irc);
        // Chat, notices, join, setting away and CTCP lines are expected to wait in the queue.
        // Part, clearing away, topic and quit are expected on the socket at once, with nothing
        // queued.
        if (c.Queued) {
            EXPECT_EQ(s.Queued(), Lines{c.Line});
            EXPECT_TRUE(s.Written.empty()) << c.Line;
        } else {
            EXPECT_EQ(s.Written, Lines{c.Line});
            EXPECT_TRUE(s.Queued().empty()) << c.Line;
        }
    }
}

TEST(Outgoing, LocalAddressNumberIsUnsignedAndZeroForAnythingButFourNumbers)
{
    TXiRC irc;
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"192.168.1.20", 192u * 16777216u + 168u * 65536u + 1u * 256u + 20u},
        {"10.0.0.5", 10u * 16777216u + 5u},
        {"255.255.255.255", 4294967295u},
        {"1.2.3", 0},
        {"1.2.3.4.5", 0},
        {"1.2.x.4", 0},
        {"1.2.300.4", 0},
        {"1..3.4", 0},
        {"-1.2.3.4", 0},
    };
    for (const auto& [ip, number] : cases) {
        irc.LocalIPOverride = ip;
        // LocalIP hands back the override exactly as it was set, even when it is not a valid
        // address.
        EXPECT_EQ(irc.LocalIP(), ip);
        EXPECT_EQ(irc.LocalIPNumber(), number) << ip;
    }
    irc.LocalIPOverride = "192.168.1.20";
    EXPECT_EQ(std::to_string(irc.LocalIPNumber()), "3232235796");
}

TEST(Outgoing, WithoutOverrideTheMachineAddressIsUsed)
{
    // A name that does not resolve leaves the machine's interface address.
    TScriptedPlatform machine;
    TXiRC irc;
    // The expected name and address are the ones the TScriptedPlatform created just before the
    // client provides.
    EXPECT_EQ(irc.LocalHostName(), "testhost");
    EXPECT_EQ(irc.LocalIP(), "192.0.2.1");
    EXPECT_EQ(irc.LocalIPNumber(), 192u * 16777216u + 2u * 256u + 1u);
}

TEST(Outgoing, DccOffersCarryTheAnnouncedAddress)
{
    TSink s;
    s.Irc.LocalIPOverride = "10.0.0.5";
    s.Irc.OfferDCCChat("zed", 1027);
    EXPECT_EQ(s.Queued(), (Lines{"NOTICE zed :DCC Chat (10.0.0.5)", "PRIVMSG zed :\x01" "DCC CHAT chat 167772165 1027\x01"}));

    TSink send;
    send.Irc.LocalIPOverride = "10.0.0.5";
    send.Irc.OfferDCCSend("zed", "my file.txt", false, 1030, 1024);
    EXPECT_EQ(send.Queued(), (Lines{"PRIVMSG zed :\x01" "DCC SEND \"my file.txt\" 167772165 1030 1024\x01",
                                    "NOTICE zed :DCC Send \"my file.txt\" (1024) [10.0.0.5, Port 1030]"}));

    // Fast variant, sizes past 4 GiB, and never a local folder in the offer.
    TSink fast;
    fast.Irc.LocalIPOverride = "192.168.1.20";
    fast.Irc.OfferDCCSend("zed", "/home/ann/Downloads/big.iso", true, 5000, 5000000000ull);
    // The path is reduced to its last component, a name without a space is not quoted, and a size
    // above 32 bits is written in full.
    EXPECT_EQ(fast.Queued(), (Lines{"PRIVMSG zed :\x01" "DCC TSEND big.iso 3232235796 5000 5000000000\x01",
                                    "NOTICE zed :DCC TSend big.iso (5000000000) [192.168.1.20, Port 5000]"}));
}
