/*
 * Tests TXiRC's capability negotiation and its handling of IRCv3 lines, driven only through
 * ProcessLine and SendLine. Each test builds a TRegistering, which connects over a loopback and
 * keeps every line the client writes. It then feeds server lines in and checks three things: the
 * CAP lines written, CapEnabled, and the events TXiRCRecorder logged as strings. Where only some
 * events matter, OnRaw, OnCommand and OnCallBack entries are filtered out before comparing.
 */
#include "irc/XiRC.h"
#include "support/XiRCRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A component registering over a socketless connection: Written holds what it sent.
struct TRegistering
{
    TXiRC Irc;
    // Members are built in declaration order, so Irc already exists when the recorder is bound to
    // it; moving Rec above Irc would hand it an unbuilt object.
    TXiRCRecorder Rec{Irc};
    std::vector<std::string> Written;

    TRegistering()
    {
        // The nick must be set before connecting, since the connect itself writes "NICK me" and
        // the USER line.
        Irc.UserInfo.Nick = "me";
        Irc.ConnectLoopback([this](std::string_view line) { Written.emplace_back(line); });
    }
    // Keeps only the lines that start with "CAP " (rfind at position 0 is a prefix test): for
    // Written {"CAP LS 302","NICK me","USER me ..."} the result is {"CAP LS 302"}.
    std::vector<std::string> Caps() const
    {
        std::vector<std::string> caps;
        for (const std::string& w : Written)
            if (w.rfind("CAP ", 0) == 0)
                caps.push_back(w);
        return caps;
    }
    // Matches whole lines exactly, so "CAP END" is not found inside a longer line.
    bool Sent(const std::string& line) const
    {
        return std::find(Written.begin(), Written.end(), line) != Written.end();
    }
};

} // namespace

TEST(Capabilities, RegistrationIsNeverHeldForAServerWithoutCap)
{
    TRegistering r;
    // NICK and USER go out with the CAP request, not after an answer.
    ASSERT_GE(r.Written.size(), 3u);
    EXPECT_EQ(r.Written[0], "CAP LS 302");
    EXPECT_EQ(r.Written[1], "NICK me");
    EXPECT_EQ(r.Written[2].rfind("USER me ", 0), 0u);
    // A 421 for CAP must not stall anything: the 001 after it still completes registration, with
    // no capability enabled.
    r.Irc.ProcessLine(":old.server 421 me CAP :Unknown command");
    r.Irc.ProcessLine(":old.server 001 me :Welcome");
    EXPECT_EQ(r.Irc.ConnState, 2);
    EXPECT_TRUE(r.Irc.CapEnabled.empty());
}

TEST(Capabilities, NegotiationRequestsOnlyWhatIsWantedAndOfferedThenEnds)
{
    struct TCase
    {
        const char* Name;
        // Each reply is fed in order; an LS line with "*" before the list is continued by the next
        // LS, as in the first case, where one REQ covers both lines.
        std::vector<std::string> Replies;
        // Only the wanted capabilities are requested, such as extended-join and cap-notify. The
        // rest are never asked for, such as sasl, unknown-thing and x=y. Whatever the ACK or NAK,
        // CAP END follows.
        std::vector<std::string> Caps; // CAP lines sent after "CAP LS 302"
        std::vector<std::string> Enabled;
    } cases[] = {
        {"split over lines, unknown and valued capabilities",
         {":s CAP * LS * :sasl=PLAIN,EXTERNAL unknown-thing extended-join", ":s CAP * LS :cap-notify x=y",
          ":s CAP * ACK :extended-join cap-notify"},
         {"CAP REQ :extended-join cap-notify", "CAP END"},
         {"extended-join", "cap-notify"}},
        {"refused", {":s CAP * LS :extended-join", ":s CAP * NAK :extended-join"},
         {"CAP REQ :extended-join", "CAP END"}, {}},
        {"nothing wanted", {":s CAP * LS :sasl account-tag"}, {"CAP END"}, {}},
        {"empty offer", {":s CAP * LS :"}, {"CAP END"}, {}},
        {"tagged and without prefix", {"@a=b CAP * LS :userhost-in-names", "CAP me ACK :userhost-in-names"},
         {"CAP REQ :userhost-in-names", "CAP END"}, {"userhost-in-names"}},
    };
    // A fresh TRegistering per case keeps enabled capabilities and written lines from leaking
    // between cases.
    for (const TCase& c : cases) {
        TRegistering r;
        for (const std::string& line : c.Replies)
            r.Irc.ProcessLine(line);
        std::vector<std::string> caps = r.Caps();
        // Asserting first keeps the erase below from running on an empty vector.
        ASSERT_FALSE(caps.empty()) << c.Name;
        // Drops "CAP LS 302", which the connect always writes, so only the lines caused by the
        // replies remain.
        caps.erase(caps.begin());
        EXPECT_EQ(caps, c.Caps) << c.Name;
        EXPECT_EQ(r.Irc.CapEnabled, c.Enabled) << c.Name;
        // Every CAP line is still shown to the window as a command.
        EXPECT_EQ(r.Rec.Count("OnCommand(CAP"), c.Replies.size()) << c.Name;
    }
}

TEST(Capabilities, CapabilitiesComeAndGoAfterRegistration)
{
    TRegistering r;
    r.Irc.ProcessLine(":s CAP * LS :cap-notify");
    r.Irc.ProcessLine(":s CAP * ACK :cap-notify");
    r.Irc.ProcessLine(":s 001 me :Welcome");
    // Clearing here makes Caps() and Sent() see only what the post-registration lines cause.
    r.Written.clear();
    // Of the two new capabilities, only the wanted one is requested, and CAP END is not sent
    // again.
    r.Irc.ProcessLine(":s CAP me NEW :extended-join example.org/unwanted");
    EXPECT_EQ(r.Caps(), (std::vector<std::string>{"CAP REQ :extended-join"}));
    r.Irc.ProcessLine(":s CAP me ACK :extended-join");
    EXPECT_TRUE(r.Irc.HasCap("extended-join"));
    r.Irc.ProcessLine(":s CAP me DEL :extended-join");
    EXPECT_FALSE(r.Irc.HasCap("extended-join"));
    EXPECT_FALSE(r.Sent("CAP END")); // registration was over
    // A new connection starts without them.
    r.Irc.ConnectLoopback([](std::string_view) {});
    EXPECT_TRUE(r.Irc.CapEnabled.empty());
}

TEST(Capabilities, TaggedLinesAreDispatchedAsUntaggedOnesWithTheirTagsAtHand)
{
    TRegistering r;
    r.Irc.ProcessLine(":s 001 me :Welcome");
    std::vector<std::string> tagsSeen;
    // LineTags is read inside the handler because it holds the tag section, without its '@', only
    // while the line is dispatched.
    r.Irc.OnPrivMsg = [&](std::string_view nick, std::string_view, std::string_view dest, std::string_view text) {
        tagsSeen.push_back(std::string(r.Irc.LineTags) + "|" + std::string(nick) + "|" + std::string(dest) + "|" +
                           std::string(text));
    };
    r.Irc.ProcessLine("@time=2026-12-13T03:00:00.000Z;msgid=a\\sb :zed!jq@pc7 PRIVMSG #chan :hello there");
    // An '@' after the ':' begins the trailing text, not tags, so it reaches the handler
    // unchanged.
    r.Irc.ProcessLine("@+draft/reply=x :zed!jq@pc7 PRIVMSG me :@looks=like;a tag");
    // An 8 KiB tag value checks that a long tag section is still split off whole and the line
    // after it is parsed.
    const std::string big(8 * 1024, 'v');
    r.Irc.ProcessLine("@big=" + big + " :zed!jq@pc7 PRIVMSG #chan :after a big tag");
    EXPECT_EQ(tagsSeen, (std::vector<std::string>{
                            "time=2026-12-13T03:00:00.000Z;msgid=a\\sb|zed|#chan|hello there",
                            "+draft/reply=x|zed|me|@looks=like;a tag",
                            "big=" + big + "|zed|#chan|after a big tag",
                        }));
    EXPECT_TRUE(r.Irc.LineTags.empty()); // only while the line is processed

    // Every kind of line gives the same events tagged as untagged (OnRaw aside, which sees it whole).
    for (const std::string line :
         {"PING :token", ":s 372 me :- motd line", ":zed!jq@pc7 JOIN #chan zed :Real Name", ":s 353 me = #chan :@a b",
          ":zed!jq@pc7 NOTICE me :\x01VERSION\x01", ":zed!jq@pc7 QUIT", "ERROR :Closing Link", ":s 005 me A=1 :are supported"}) {
        // Clears both logs, processes the line, drops OnRaw (which sees the tags), then appends
        // any written replies such as PONG, so replies are compared too.
        const auto trace = [&](const std::string& text) {
            r.Rec.Clear();
            r.Written.clear();
            r.Irc.ProcessLine(text);
            std::vector<std::string> events = r.Rec.Events;
            events.erase(std::remove_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("OnRaw(", 0) == 0; }),
                         events.end());
            events.insert(events.end(), r.Written.begin(), r.Written.end());
            return events;
        };
        const auto plain = trace(line);
        // Adds tags with an escaped value and an empty value; the events and replies must equal
        // the untagged run.
        EXPECT_EQ(trace("@time=2026-12-13T03:00:00.000Z;x=\\s;empty= " + line), plain) << line;
        // A valueless tag followed by several spaces must also be stripped cleanly.
        EXPECT_EQ(trace("@flag   " + line), plain) << line;
    }
}

TEST(Capabilities, AwayAccountAndHostLinesBecomeTheirEvents)
{
    TRegistering r;
    r.Irc.ProcessLine(":s CAP * LS :extended-join away-notify account-notify chghost");
    r.Irc.ProcessLine(":s CAP * ACK :extended-join away-notify account-notify chghost");
    r.Irc.ProcessLine(":s 001 me :Welcome");
    const struct
    {
        const char* Line;
        std::vector<std::string> Events; // besides OnRaw and OnCommand
    } cases[] = {
        {":zed!jq@pc7 AWAY :Gone fishing", {"OnAway(zed|jq@pc7|Gone fishing)"}},
        {":zed!jq@pc7 AWAY", {"OnAway(zed|jq@pc7|)"}},
        {":zed!jq@pc7 ACCOUNT zedacc", {"OnAccount(zed|jq@pc7|zedacc|)"}},
        {":zed!jq@pc7 ACCOUNT *", {"OnAccount(zed|jq@pc7||)"}},
        {":zed!jq@pc7 CHGHOST newu new.host", {"OnChgHost(zed|jq@pc7|newu|new.host)"}},
        {":zed!jq@pc7 CHGHOST :onlyone", {"OnServerMsg(:zed!jq@pc7 CHGHOST :onlyone)"}},
        {":zed!jq@pc7 JOIN #chan zedacc :Zed Real", {"OnJoin(zed|jq@pc7|#chan)", "OnAccount(zed|jq@pc7|zedacc|join)"}},
        {":zed!jq@pc7 JOIN #chan * :Zed Real", {"OnJoin(zed|jq@pc7|#chan)", "OnAccount(zed|jq@pc7||join)"}},
        {":zed!jq@pc7 JOIN :#chan", {"OnJoin(zed|jq@pc7|#chan)"}},
    };
    for (const auto& c : cases) {
        r.Rec.Clear();
        r.Irc.ProcessLine(c.Line);
        std::vector<std::string> events = r.Rec.Events;
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const std::string& e) {
                                        return e.rfind("OnRaw(", 0) == 0 || e.rfind("OnCommand(", 0) == 0 ||
                                               e.rfind("OnCallBack(", 0) == 0;
                                    }),
                     events.end());
        EXPECT_EQ(events, c.Events) << c.Line;
    }
}

TEST(Capabilities, OwnLinesEchoedBackAreTakenOnceAndNeverAnswered)
{
    TRegistering r;
    r.Irc.ProcessLine(":s CAP * LS :echo-message");
    r.Irc.ProcessLine(":s CAP * ACK :echo-message");
    r.Irc.ProcessLine(":s 001 me :Welcome");
    const auto events = [&](const std::string& line) {
        r.Rec.Clear();
        r.Irc.ProcessLine(line);
        std::vector<std::string> shown;
        for (const std::string& e : r.Rec.Events)
            if (e.rfind("OnRaw(", 0) != 0 && e.rfind("OnCommand(", 0) != 0 && e.rfind("OnCallBack(", 0) != 0)
                shown.push_back(e);
        return shown;
    };
    using V = std::vector<std::string>;
    // With echo-message enabled, each line sent is remembered until its echo arrives; five are
    // pending after these calls.
    r.Irc.SendLine("PRIVMSG #chan :hi", false);
    r.Irc.SendLine("PRIVMSG zed :\x01VERSION\x01", false);
    r.Irc.SendLine("NOTICE #chan :\x02loud\x02", false);
    r.Irc.SendLine("PRIVMSG #mod :refused by the server", false);
    r.Irc.SendLine("privmsg #chan :second", false);
    EXPECT_EQ(r.Irc.AwaitedEchoes(), 5u);
    // Echoes of what we wrote are taken (one refused never comes; codes may be stripped).
    EXPECT_EQ(events(":me!u@h PRIVMSG #chan :hi"), V{});
    EXPECT_EQ(events(":me!u@h PRIVMSG zed :\x01VERSION\x01"), V{});
    // Echo matching ignores the case of the nick and channel and the command name, and tolerates
    // stripped formatting codes, as shown by the NOTICE and #CHAN lines.
    EXPECT_EQ(events(":Me!u@h NOTICE #chan :loud"), V{});
    EXPECT_EQ(events(":me!u@h PRIVMSG #CHAN :second"), V{});
    // Four echoes matched; the one the server refused stays pending.
    EXPECT_EQ(r.Irc.AwaitedEchoes(), 1u);
    // The same text again is not ours any more: another client of ours sent it.
    EXPECT_EQ(events(":me!u@h PRIVMSG #chan :hi"), V{"OnOwnEcho(PRIVMSG|#chan|hi)"});
    // Requests another client of ours sent are shown, never answered.
    r.Written.clear();
    EXPECT_EQ(events(":me!u@h PRIVMSG zed :\x01VERSION\x01"), V{"OnOwnEcho(PRIVMSG|zed|\x01VERSION\x01)"});
    EXPECT_EQ(events(":me!u@h PRIVMSG zed :\x01""DCC CHAT chat 2130706433 5000\x01"),
              V{"OnOwnEcho(PRIVMSG|zed|\x01""DCC CHAT chat 2130706433 5000\x01)"});
    // CTCP requests echoed from another client of ours, such as VERSION and DCC, are shown but get
    // no reply written.
    EXPECT_TRUE(r.Written.empty());
    // A message to ourselves is received as any other; others' lines are untouched.
    EXPECT_EQ(events(":me!u@h PRIVMSG me :note to self"), V{"OnPrivMsg(me|u@h|me|note to self)"});
    EXPECT_EQ(events(":zed!jq@pc7 PRIVMSG #chan :hi"), V{"OnPrivMsg(zed|jq@pc7|#chan|hi)"});

    // The lines waiting for their echo are bounded.
    for (int i = 0; i < 300; ++i)
        r.Irc.SendLine("PRIVMSG #flood :" + std::to_string(i), false);
    // After 300 sends the pending list stops growing at MaxAwaitedEchoes.
    EXPECT_EQ(r.Irc.AwaitedEchoes(), TXiRC::MaxAwaitedEchoes);

    // Without the capability our own nick's lines are received as they always were.
    TRegistering plain;
    plain.Irc.ProcessLine(":s 001 me :Welcome");
    plain.Irc.SendLine("PRIVMSG #chan :hi", false);
    // Without echo-message nothing is kept pending, so our own nick's lines are dispatched as
    // ordinary messages.
    EXPECT_EQ(plain.Irc.AwaitedEchoes(), 0u);
    plain.Rec.Clear();
    plain.Irc.ProcessLine(":me!u@h PRIVMSG #chan :hi");
    EXPECT_TRUE(plain.Rec.Has("OnPrivMsg(me|u@h|#chan|hi)"));
}
