/*
 * Checks how a logged-in session keeps channel state from server lines: the join window, the
 * ordered nick list, mode parameters, status fallback, clones, quits, topics in the caption,
 * kicks, nick changes and malformed input. Each test builds a TChannelSession, which logs the
 * harness in, installs an event hook and replays our JOIN and a NAMES reply for #chan. It then
 * clears the recorded events, so each test sees only what its own lines cause. Lines go in through
 * H.Recv, and results are read back from the channel form, its nick list, the sent lines and the
 * shown text.
 */
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "text/MessageFormats.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <gtest/gtest.h>

namespace {

// A logged-in session that has joined #chan with the given NAMES reply; events are recorded.
struct TChannelSession
{
    // profile is handed to the harness as settings text; names is the member list of the NAMES
    // reply, status prefixes included, so a test can choose who starts with op or voice.
    explicit TChannelSession(const std::string& profile = "", const std::string& names = "@me zed +amy")
        : H(profile)
    {
        H.LogIn();
        // Installed after LogIn, so logging in produces no records. Each event is flattened to
        // name(text|target|address|nick), the exact form the tests compare against.
        H.Server->EventHook = [this](const std::string& e, const std::string& text, const std::string& target,
                                     const std::string& address, const std::string& nick) {
            Events.push_back(e + "(" + text + "|" + target + "|" + address + "|" + nick + ")");
            return true;
        };
        // Our own JOIN opens the #chan window, the NAMES reply fills its nick list, and the
        // end-of-NAMES line completes it; the first test checks that PendingNames is empty
        // afterwards.
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :" + names);
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        // Cleared so that Events holds only what the test's own lines cause, not the join above.
        Events.clear();
    }
    // Null when no #chan window exists, as after the kick with auto-rejoin, so callers assert on
    // it before dereferencing.
    TChildForm* Chan() const { return qobject_cast<TChildForm*>(H.Window("#chan")); }
    // Returns each entry's Display string in list order, prefix included, e.g. "@me" for an
    // operator.
    std::vector<std::string> Members() const
    {
        std::vector<std::string> m;
        for (int i = 0; i < Chan()->NickList->Count(); ++i)
            m.push_back(Chan()->NickList->Entry(i).Display);
        return m;
    }
    TSessionHarness H;
    std::vector<std::string> Events;
};

} // namespace

// The NAMES reply arrives unsorted; the expected list ranks . then @ then % then +, and after
// those "_under", "Bob" and "zed".
TEST(Channels, OwnJoinOpensTheWindowAsksForModesAndFillsTheNickListInOrder)
{
    TChannelSession s("", "zed +amy @me .boss %half _under Bob");
    ASSERT_NE(s.Chan(), nullptr);
    EXPECT_TRUE(s.H.ExpectShown("#chan", 2, clJoin, FormatText(TMessageFormat::JoinedChannel, std::string("#chan"))));
    // Joining makes the session ask the server for the channel's modes.
    EXPECT_TRUE(s.H.ExpectSent("MODE #chan"));
    EXPECT_EQ(s.Members(), (std::vector<std::string>{".boss", "@me", "%half", "+amy", "_under", "Bob", "zed"}));
    // IsOp comes from our own nick carrying @ in the NAMES reply.
    EXPECT_TRUE(s.Chan()->IsOp);
    EXPECT_EQ(s.Chan()->MemberCountText(), "7 members");
    // Nothing is left waiting once the end of NAMES has been received.
    EXPECT_TRUE(s.H.Server->PendingNames.empty());
}

TEST(Channels, ModeParametersAreTakenInOrder)
{
    TChannelSession s;
    // Parameters are consumed in letter order: +b takes the mask and +o takes zed. One MODE line
    // therefore fires a MODE event and then one event per letter, each with its own parameter.
    s.H.Recv(":op!o@h MODE #chan +bo *!*@bad zed");
    EXPECT_EQ(s.Events, (std::vector<std::string>{"ON MODE(+bo *!*@bad zed|#chan|o@h|op)", "ON BAN(*!*@bad|#chan|o@h|op)",
                                                  "ON OP(zed|#chan|o@h|op)"}));
    EXPECT_EQ(s.Chan()->NickList->FindNick("zed")->Display, "@zed");

    // A removed key takes no parameter: the limit reads the key word, which is no number.
    s.H.Recv(":op!o@h MODE #chan +k secret");
    s.H.Recv(":op!o@h MODE #chan -k+l secret 10");
    EXPECT_EQ(s.Chan()->Key, "");
    EXPECT_EQ(s.Chan()->Limit, 0);
    s.H.Recv(":op!o@h MODE #chan +l 25");
    EXPECT_EQ(s.Chan()->Limit, 25);
    // Only l remains, because -k removed the key and the key was never re-added.
    EXPECT_EQ(s.Chan()->Modes, "l"); // the mode letters shown in the caption
}

// Statuses are kept as separate flags rather than one prefix: removing op reveals the voice
// granted earlier, and removing voice leaves no prefix.
TEST(Channels, AnOperatorWithVoiceFallsBackToVoiceThenToNothing)
{
    TChannelSession s;
    s.H.Recv(":op!o@h MODE #chan +v zed");
    s.H.Recv(":op!o@h MODE #chan +o zed");
    EXPECT_EQ(s.Chan()->NickList->FindNick("zed")->Display, "@zed");
    s.H.Recv(":op!o@h MODE #chan -o zed");
    EXPECT_EQ(s.Chan()->NickList->FindNick("zed")->Display, "+zed");
    s.H.Recv(":op!o@h MODE #chan -v zed");
    EXPECT_EQ(s.Chan()->NickList->FindNick("zed")->Display, "zed");
}

TEST(Channels, JoinsCountClonesAndQuitsLeaveEveryChannel)
{
    TChannelSession s;
    s.H.Recv(":me!u@my.host JOIN :#two");
    s.H.Recv(":irc.test 353 me = #two :@me zed");
    s.H.Recv(":irc.test 366 me #two :End");
    s.H.Recv(":c1!x@shared.host JOIN :#chan");
    s.H.Recv(":c2!x@shared.host JOIN :#chan");
    s.Events.clear();
    // Events is cleared just before the third join, so index 1 is the second event that join
    // causes; its text begins with the clone count, 3.
    s.H.Recv(":c3!x@shared.host JOIN :#chan");
    ASSERT_GE(s.Events.size(), 2u);
    EXPECT_EQ(s.Events[1].rfind("ON CLONES(3:", 0), 0u) << s.Events[1];
    EXPECT_TRUE(s.H.ExpectShown("#chan", 2, clJoin, FormatText(TMessageFormat::JoinChannelFull, std::string("c3"),
                                                               std::string("x@shared.host"), std::string("#chan"))));

    // A QUIT names no channel, so it is shown in every window that holds the nick, #chan and #two
    // alike, and the nick is dropped from their lists.
    s.H.Recv(":zed!z@h QUIT :gone");
    const std::string quit = FormatText(TMessageFormat::QuitChannel, std::string("zed"), std::string("gone"));
    EXPECT_TRUE(s.H.ExpectShown("#chan", 4, clQuit, quit));
    EXPECT_TRUE(s.H.ExpectShown("#two", 4, clQuit, quit));
    EXPECT_FALSE(s.Chan()->NickList->IsOnChannel("zed"));
}

TEST(Channels, TopicsSetTheCaption)
{
    TChannelSession s;
    s.H.Recv(":op!o@h TOPIC #chan :ten chars!");
    EXPECT_EQ(s.Chan()->Caption(), "#chan: ten chars!...");
    // The TOPIC event text is the marker ENDOFOLDTOPIC followed by the new topic, and the address
    // field is empty.
    EXPECT_EQ(s.Events.back(), "ON TOPIC( ENDOFOLDTOPIC ten chars!|#chan||op)");
    // The \x02 bold codes are stripped before the topic goes into the caption.
    s.H.Recv(":irc.test 332 me #chan :a \x02whole\x02 new topic");
    EXPECT_EQ(s.Chan()->Caption(), "#chan: a whole new topic");
    // The mode reply puts its letters, without the +, in brackets between the channel name and the
    // topic.
    s.H.Recv(":irc.test 324 me #chan +nt");
    EXPECT_EQ(s.Chan()->Caption(), "#chan [nt]: a whole new topic");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 6, clTopic, FormatText(TMessageFormat::TopicIs, std::string("a whole new topic"))));
}

TEST(Channels, KickedWithAutoRejoinClosesAndQueuesTheJoin)
{
    // The profile text switches on AutoRejoin.
    TChannelSession s("[Misc]\nAutoRejoin=1\n");
    s.H.Recv(":op!o@h KICK #chan me :out");
    EXPECT_EQ(s.Chan(), nullptr);
    EXPECT_TRUE(s.H.ExpectShown("", 8, clKick, FormatText(TMessageFormat::KickedFromChannel, std::string("op"),
                                                           std::string("#chan"), std::string("out"))));
    // WaitSent is used because the rejoin is queued rather than sent at once; no PART goes out for
    // the window closed by the kick.
    EXPECT_TRUE(s.H.WaitSent("join #chan"));
    EXPECT_TRUE(s.H.ExpectNotSent("part"));
}

TEST(Channels, NickChangesFollowEveryWindow)
{
    TChannelSession s;
    // The private message opens a query window named zed, which the NICK line must rename to zoe.
    s.H.Recv(":zed!z@h PRIVMSG me :hello");
    s.H.Recv(":zed!z@h NICK :zoe");
    EXPECT_TRUE(s.Chan()->NickList->IsOnChannel("zoe"));
    EXPECT_FALSE(s.Chan()->NickList->IsOnChannel("zed"));
    EXPECT_EQ(s.H.Window("zed"), nullptr);
    ASSERT_NE(s.H.Window("zoe"), nullptr);
    EXPECT_EQ(s.H.Window("zoe")->Caption().rfind("zoe", 0), 0u);

    // Our own nick change retitles the server window and renames our entry in the nick list.
    s.H.Recv(":me!u@my.host NICK :me2");
    EXPECT_EQ(s.H.Server->Caption(), "me2 on irc.test");
    EXPECT_TRUE(s.Chan()->NickList->IsOnChannel("me2"));
}

TEST(Channels, BadInputChangesNothingItCannot)
{
    // Blank entries and bare prefixes in the NAMES reply are dropped, leaving only zed.
    TChannelSession s("", "  @ + zed  ");
    EXPECT_EQ(s.Members(), (std::vector<std::string>{"zed"}));
    // Neither this line nor the next may crash the session; only the later assertions check state.
    s.H.Recv(":op!o@h MODE #chan +oooo zed");          // more letters than parameters
    s.H.Recv(":op!o@h MODE #chan + zed amy");          // parameters without letters
    s.H.Recv(":op!o@h KICK #chan nobody :x");           // not listed: still shown
    s.H.Recv(":x!y@z PART #chan :bye");                 // not listed
    // A 100000-character topic is stored whole, with no truncation.
    s.H.Recv(":op!o@h TOPIC #chan :" + std::string(100000, 't'));
    EXPECT_EQ(s.Chan()->Topic.size(), 100000u);
    // The kick of an unlisted nick is still shown in the channel.
    EXPECT_TRUE(s.H.ExpectShown("#chan", 8, clKick, FormatText(TMessageFormat::KickFromChannel, std::string("nobody"),
                                                               std::string("op"), std::string("x"))));
}
