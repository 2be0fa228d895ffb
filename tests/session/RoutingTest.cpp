/*
 * Feeds message lines into a logged-in harness and checks which window each one lands in, how it
 * is formatted, and what follows from it: new query windows, the channel monitor's last line,
 * replies sent back, and nick highlighting. StandsOut reads the stored parts of a window's last
 * output line to tell whether a word is drawn in a colour other than the one the line starts with.
 * The highlight test uses StandsOut to follow our nick across NICK changes.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "output/TextScroller.h"
#include "text/MessageFormats.h"
#include "windows/ChildForm.h"

#include <gtest/gtest.h>

TEST(Routing, ChannelAndPrivateMessagesReachTheirWindows)
{
    TSessionHarness h;
    h.LogIn();
    // No JOIN comes first: a channel message alone creates the #chan window.
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hi there");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "<zed> hi there"));
    // The channel monitor keeps each channel line as "channel - nick : text".
    EXPECT_EQ(h.Main->ChannelMonitor.LastLine(), "#chan - zed : hi there");

    h.Recv(":amy!a@b.example PRIVMSG me :psst");
    ASSERT_NE(h.Window("amy"), nullptr);
    EXPECT_TRUE(h.ExpectShown("amy", 0, clOutputFg, "<amy> psst"));
    // A new query window's caption includes the sender's user@host.
    EXPECT_EQ(h.Window("amy")->Caption(), "amy [a@b.example]");
    EXPECT_EQ(h.Main->TabIndex(h.Window("amy")) >= 0, true);

    // Our own line echoed back by the server is never ignored.
    h.Recv(":me!u@h PRIVMSG #chan :mine");
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "<me> mine"));
}

TEST(Routing, IgnoredSendersCreateNoWindow)
{
    // The profile enables ignoring and lists one mask that matches the sender's host.
    TSessionHarness h("[Ignore]\nEnabled=1\nCount=1\n1=*!*@bad.host\n");
    h.LogIn();
    h.Recv(":troll!x@bad.host PRIVMSG me :spam");
    EXPECT_EQ(h.Window("troll"), nullptr);
    h.Recv(":troll!x@bad.host PRIVMSG #chan :spam");
    // An ignored channel message creates no channel window either.
    EXPECT_EQ(h.Window("#chan"), nullptr);
}

TEST(Routing, ChanopsNoticesAndActions)
{
    TSessionHarness h;
    h.LogIn();
    // The "-CHANOPS- #chan:" prefix sends a private message to the #chan window.
    h.Recv(":zed!jq@pc7 PRIVMSG me :-CHANOPS- #chan: hello");
    EXPECT_TRUE(h.ExpectShown("#chan", 12, clMedia, "CHANOPS: <zed>  hello"));

    h.Recv(":zed!jq@pc7 NOTICE me :#chan :hello");
    EXPECT_TRUE(h.ExpectShown("#chan", 5, clNotice, "[zed]: hello "));
    // With no window for #nowindow, the notice goes to the server window with its text kept whole.
    h.Recv(":zed!jq@pc7 NOTICE me :#nowindow :hello");
    EXPECT_TRUE(h.ExpectShown("", 5, clNotice, "[zed]: #nowindow :hello "));

    h.Recv(":kim!k@h PRIVMSG me :\x01" "ACTION waves\x01");
    ASSERT_NE(h.Window("kim"), nullptr);
    EXPECT_TRUE(h.ExpectShown("kim", 1, clAction, FormatText(TMessageFormat::ChannelAction, std::string("kim"),
                                                             std::string("waves"))));
    // Actions are not passed to the channel monitor.
    EXPECT_EQ(h.Main->ChannelMonitor.LastLine().find("waves"), std::string::npos);
}

TEST(Routing, PrivateMessageTargetsFollowTheOutputSettings)
{
    // DedicatedMessage sends private messages to one shared Messages window instead of a query per
    // sender.
    TSessionHarness h("[Output]\nDedicatedMessage=1\nActivePrivMsg=1\n");
    h.LogIn();
    h.Recv(":amy!a@b PRIVMSG me :one");
    EXPECT_EQ(h.Window("amy"), nullptr);
    EXPECT_TRUE(h.ExpectShown("Messages", 0, clOutputFg, "<amy> one"));
    auto* messages = qobject_cast<TChildForm*>(h.Window("Messages"));
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->Kind(), TChildForm::ckMessages);
    // The Messages window's input starts with "/msg " ready for a reply.
    EXPECT_EQ(messages->InputText, "/msg ");
}

TEST(Routing, WhoLinesWallopsAndPing)
{
    TSessionHarness h("[Output]\nHidePING=0\n");
    h.LogIn();
    h.Recv(":irc.test 352 me #chan jq pc7 srv zed H :0 Ann");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "zed (jq@pc7) srv [H :0 Ann]"));
    h.Recv(":oper!o@h WALLOPS :hidden");
    // WALLOPS is not shown in the server window.
    EXPECT_FALSE(h.ExpectShown("", 5, clMedia, "[WALLOPS]: hidden"));
    h.Recv("PING :irc.test");
    // HidePING=0 shows PING traffic, and the PONG is sent back with the same argument.
    EXPECT_TRUE(h.ExpectShown("", 0, clPrivMsg, "[Ping/Pong]"));
    EXPECT_TRUE(h.ExpectSent("PONG :irc.test"));
}

TEST(Routing, ClosingAChannelWindowPartsUnlessWeLeft)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hi");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#chan"));
    ASSERT_NE(chan, nullptr);
    h.Sent.clear();
    // Closing the window sends a PART with an empty reason and removes the window.
    chan->Close();
    EXPECT_TRUE(h.ExpectSent("part #chan :"));
    EXPECT_EQ(h.Window("#chan"), nullptr);
}

namespace {

// Whether a word of the window's last line is shown in another colour than the line begins with.
bool StandsOut(const TNimbalForm* window, std::string_view word)
{
    // Looks at the last stored line of the window's output.
    const TRawLine& line = window->Output.Stored(window->Output.StoredCount() - 1);
    const size_t at = line.Text().find(word);
    // A missing word, or a line with no colour parts, counts as not standing out.
    if (at == std::string_view::npos || line.PartCount() == 0)
        return false;
    size_t start = 0;
    // Adds up part lengths to find the part that holds the word's offset. For example, with parts
    // of 6 and 10 characters, an offset of 8 falls in part 1 because 8 < 6 + 10.
    for (uint32_t i = 0; i < line.PartCount(); ++i) {
        if (at < start + line.Part(i).TextLen)
            return line.Part(i).Fg != line.Part(0).Fg;
        start += line.Part(i).TextLen;
    }
    return false;
}

} // namespace

// A new profile highlights what others say naming our nick as a word of its own, and the nick
// it looks for is the one we have now.
TEST(Routing, LinesNamingOurNickStandOutAndTheNickFollowsChanges)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    TNimbalForm* chan = h.Window("#chan");
    ASSERT_NE(chan, nullptr);
    // Our nick stands out when it is a whole word in any case ("ME?"), but not inside "meme",
    // "[me]", "me_" or "-me". It also stands out in private messages and actions, never in our own
    // echoed lines. After our NICK to newme, only "newme" does.
    struct
    {
        const char* Line;
        const char* Word;
        bool Highlighted;
    } lines[] = {
        {":zed!z@h PRIVMSG #chan :me: look here", "look", true},
        {":zed!z@h PRIVMSG #chan :did you see that, ME?", "see", true},
        {":zed!z@h PRIVMSG #chan :meme [me] me_ -me", "meme", false}, // inside other words and nicks
        {":zed!z@h PRIVMSG #chan :nothing for you", "nothing", false},
        {":me!u@h PRIVMSG #chan :me again", "again", false}, // our own line, echoed
        {":zed!z@h PRIVMSG me :are you there, me", "there", true},
        {":zed!z@h PRIVMSG #chan :\x01" "ACTION pokes me\x01", "pokes", true},
        {":zed!z@h NICK kim", nullptr, false},
        {":me!u@h NICK newme", nullptr, false},
        {":kim!z@h PRIVMSG #chan :me: still there?", "still", false},
        {":kim!z@h PRIVMSG #chan :newme: still there?", "still", true},
    };
    for (const auto& l : lines) {
        h.Recv(l.Line);
        if (!l.Word)
            continue;
        // Private lines are checked in zed's query window, which keeps its name after zed becomes
        // kim.
        const std::string target = std::string(l.Line).find("PRIVMSG me ") != std::string::npos ? "zed" : "#chan";
        EXPECT_EQ(StandsOut(h.Window(target), l.Word), l.Highlighted) << l.Line;
    }
    EXPECT_EQ(h.Server->MyNick(), "newme");

    // The profile switches it off.
    TSessionHarness off("[Highlight]\nNick=0\n");
    off.LogIn();
    off.Recv(":me!u@h JOIN #chan");
    off.Recv(":zed!z@h PRIVMSG #chan :me: look here");
    EXPECT_FALSE(StandsOut(off.Window("#chan"), "look"));
}
