/*
 * Tests the interpreter's user commands against a scripted server session. TChannelSession logs
 * in, joins #chan with a NAMES reply, sees zed join with a full address, then clears Sent so each
 * check sees only its own command's lines. Run passes a line straight to the interpreter with a
 * target window, while Type feeds it in as if typed in that window. Checks look at sent lines with
 * WaitSent or ExpectSent and at shown lines with ExpectShown, given a glyph number and a colour
 * slot. Some tests swap hooks in CommandSeams() and put the saved copy back, and others schedule
 * server replies with QTimer::singleShot so they arrive while a command waits.
 */
#include "app/MainForm.h"
#include "commands/CommandSeams.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A logged-in session with a fast send queue and the channel #chan joined (we are operator).
struct TChannelSession
{
    // The extra profile text is appended after the Flood section, so a test can add its own
    // sections.
    explicit TChannelSession(const std::string& profile = "")
        : H("[Flood]\nInterval=1\n" + profile)
    {
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        // Five members: me and op1 as operators, owner with the "." prefix, voiced, and zed;
        // $members later counts these 5.
        H.Recv(":irc.test 353 me = #chan :@me @op1 .owner +voiced zed");
        H.Recv(":irc.test 366 me #chan :End of /NAMES list.");
        // zed's JOIN supplies the user "jq" and host "pc7.example.org" that ban masks are built
        // from.
        H.Recv(":zed!jq@pc7.example.org JOIN :#chan");
        H.Sent.clear();
    }
    void Type(const std::string& window, const std::string& line) { H.Server->TypeLineFor(window, line); }
    void Run(const std::string& target, const std::string& line) { H.Server->Interpreter->ExecuteLine(target, line, false); }
    // qobject_cast gives null if the #chan window is not a TChildForm.
    TChildForm* Chan() const { return qobject_cast<TChildForm*>(H.Window("#chan")); }

    TSessionHarness H;
};

} // namespace

TEST(MessageCommands, MsgEchoesWhereTheConversationIs)
{
    struct TCase
    {
        const char* Target; // where it is typed
        const char* Line;
        const char* Window; // where the echo shows
        TColourSlot Slot;
        const char* Shown;
        const char* Sent;
    } cases[] = {
        {"#chan", "/msg #chan hello all", "#chan", clMyText, "<me> hello all", "PRIVMSG #chan :hello all"},
        {"", "/msg amy psst", "", clPrivMsg, "*amy* psst", "PRIVMSG amy :psst"},
        {"#chan", "/msg amy psst", "#chan", clPrivMsg, "*amy* psst", "PRIVMSG amy :psst"},
        {"#chan", "/msg #elsewhere hi", "#chan", clMyText, "<me> hi", "PRIVMSG #elsewhere :hi"},
        {"", "/notice amy heads up", "", clNotice, "[amy]: heads up", "NOTICE amy :heads up"},
        {"", "/query zed how are you", "zed", clMyText, "<me> how are you", "PRIVMSG zed :how are you"},
        {"", "/ctcpreply zed VERSION mine 1.0", "", clCtcp, "[VERSION zed]: mine 1.0", "NOTICE zed :\x01VERSION mine 1.0\x01"},
    };
    // A fresh session per case, so an echo from an earlier case cannot satisfy ExpectShown. An
    // empty Window string means the server window.
    for (const TCase& c : cases) {
        TChannelSession s;
        s.Run(c.Target, c.Line);
        EXPECT_TRUE(s.H.WaitSent(c.Sent)) << c.Line;
        EXPECT_TRUE(s.H.ExpectShown(c.Window, 0, c.Slot, c.Shown)) << c.Line;
    }
}

TEST(MessageCommands, MeAndDescribeActInTheCurrentWindowOnly)
{
    TChannelSession s;
    s.Run("#chan", "/me waves");
    s.Run("#chan", "/describe zed waves back");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :\x01" "ACTION waves\x01"));
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :\x01" "ACTION zed waves back\x01"));
    // Our own actions in the same shape as everyone else's.
    EXPECT_TRUE(s.H.ExpectShown("#chan", 1, clAction, "* me waves"));
    // /describe goes to the current window, #chan, not to zed; zed is only part of the action's
    // text.
    EXPECT_TRUE(s.H.ExpectShown("#chan", 1, clAction, "* me zed waves back"));
    s.H.Recv(":zed!z@h PRIVMSG #chan :\x01" "ACTION waves too\x01");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 1, clAction, "* zed waves too"));

    s.H.Sent.clear();
    s.Run("", "/me waves at nobody");
    s.Run("", "/quote PING :done");
    EXPECT_TRUE(s.H.WaitSent("PING :done"));
    // The PING is queued after the /me typed in the server window. Once it has gone out, Sent
    // holding only that line shows the /me sent nothing.
    EXPECT_EQ(s.H.Sent, (std::vector<std::string>{"PING :done"}));
}

TEST(MessageCommands, CtcpPingCarriesTheTimeAndQuoteGoesOutUnchanged)
{
    TChannelSession s;
    const long long before = QDateTime::currentSecsSinceEpoch();
    s.Run("", "/ctcp zed ping");
    s.Run("", "/verbose PRIVMSG zed :raw line");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.H.Sent.size() >= 2; }, 15000));
    // The raw /verbose line is expected first and the CTCP PING second, even though the ping was
    // run first.
    EXPECT_EQ(s.H.Sent[0], "PRIVMSG zed :raw line");
    const std::string ping = s.H.Sent[1];
    ASSERT_EQ(ping.rfind("PRIVMSG zed :\x01PING ", 0), 0u) << ping;
    // 19 is the length of "PRIVMSG zed :\x01PING " (8 + 4 + 1 + 1 + 5). stoll reads the digits and
    // stops at the closing \x01.
    const long long stamp = std::stoll(ping.substr(19));
    // The stamp is in whole seconds since the epoch, taken between the call and now, with one
    // second of slack.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch() + 1);
}

TEST(MessageCommands, OperatorMessagesGoToTheOtherOperators)
{
    TChannelSession s;
    s.Run("#chan", "/opnotice #chan hello all");
    // The target is the channel's other operators, owner and op1; me, voiced and zed get nothing.
    EXPECT_TRUE(s.H.WaitSent("NOTICE owner,op1 :-CHANOPS- #chan:hello all"));
    EXPECT_TRUE(s.H.ExpectShown("#chan", 5, clMedia, "(me) -CHANOPS- hello all"));
    s.Run("#chan", "/opmsg #chan ops only");
    EXPECT_TRUE(s.H.ExpectSent("PRIVMSG owner,op1 :-CHANOPS- #chan:ops only"));
    EXPECT_TRUE(s.H.ExpectShown("#chan", 12, clMedia, "-CHANOPS- ops only"));

    // Once we lose operator status, the command only shows an error in the server window and sends
    // nothing.
    s.H.Recv(":op1!o@h MODE #chan -o me");
    s.H.Sent.clear();
    s.Run("#chan", "/opmsg #chan ops only");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "You're not an op"));
    EXPECT_TRUE(s.H.Sent.empty());
}

TEST(ChannelCommands, KickBanAndTopicSendTheirLines)
{
    TChannelSession s;
    struct TCase
    {
        const char* Target;
        const char* Line;
        const char* Sent;
    } cases[] = {
        {"#chan", "/kick #chan zed", "KICK #chan zed :Kung Fu Kick"},
        {"#chan", "/kick #chan", "KICK #chan  :Kung Fu Kick"},
        {"#chan", "/kick #chan zed enough now", "KICK #chan zed :enough now"},
        {"#chan", "/ban #chan zed", "MODE #chan +b *!jq@*.example.org"},
        {"#chan", "/ban #chan zed 3", "MODE #chan +b *!*@pc7.example.org"},
        {"#chan", "/unban #chan zed", "MODE #chan -b *!jq@*.example.org"},
        {"#chan", "/topic #chan new topic here", "TOPIC #chan :new topic here"},
        {"#chan", "/topic", "TOPIC #chan"},
        {"#chan", "/mode #chan +m", "MODE #chan +m"},
        {"#chan", "/gag zed", "MODE zed +z"},
        {"#chan", "/invite amy #chan", "INVITE amy :#chan"},
        {"#chan", "/part", "part #chan :"},
        {"", "/part #chan see you", "part #chan :see you"},
        {"", "/names #chan", "NAMES #chan"},
        {"", "/away gone fishing", "AWAY :gone fishing"},
        {"", "/away", "AWAY"},
        {"", "/userhost zed", "USERHOST zed"},
        {"", "/ison zed amy", "ISON zed amy"},
        {"", "/list >10", "LIST >10"},
    };
    // One session for the whole table; Sent is cleared per case so each WaitSent sees only that
    // command's lines.
    for (const TCase& c : cases) {
        s.H.Sent.clear();
        s.Run(c.Target, c.Line);
        EXPECT_TRUE(s.H.WaitSent(c.Sent)) << c.Line;
    }
    // A popup item with a parameter that is not there: the lone "$" left vanishes, "#" is the channel.
    s.H.Sent.clear();
    // ExecuteWithParameters runs a popup line with "nick1" and "#chan" as context. The expected
    // KICK shows "$$2" vanishing to nothing and "#" turned into the channel.
    s.H.Server->Interpreter->ExecuteWithParameters("nick1", "#chan", "/kick # $$2");
    EXPECT_TRUE(s.H.ExpectSent("KICK #chan  :Kung Fu Kick"));
    // The pending NAMES request is kept upper-cased, and the last pending USERHOST entry has an
    // empty nick.
    EXPECT_EQ(s.H.Server->PendingNames.back(), "#CHAN");
    EXPECT_EQ(s.H.Server->PendingUserhost.back().Nick, "");
}

TEST(ChannelCommands, BanOfANickWithoutAddressBansOnlyThatNick)
{
    TChannelSession s;
    // The server knows no such user: the address lookup comes back empty.
    QTimer::singleShot(50, [&] { s.H.Recv(":irc.test 302 me :"); });
    s.Run("#chan", "/ban #chan ghost");
    EXPECT_TRUE(s.H.ExpectSent("MODE #chan +b ghost!*@*"));
}

TEST(ChannelCommands, ATemporaryBanLiftsItselfWithTheWholeMaskInOneLine)
{
    struct TCase
    {
        const char* Nick;
        const char* Mask;
    } cases[] = {
        {"zed", "*!jq@*.example.org"},
        // Unknown to the server: the nick itself is the mask, "|" and "$" and all.
        {"a|b", "a|b!*@*"},
        {"x$me", "x$me!*@*"},
    };
    // Each nick gets a fresh session. zed's address is already known from its JOIN; the other two
    // get the empty 302 reply.
    for (const TCase& c : cases) {
        TChannelSession s;
        // "|" would split a "//" line into two commands and "$" starts an identifier. These nicks
        // check the mask stays whole in the MODE lines.
        QTimer::singleShot(50, [&] { s.H.Recv(":irc.test 302 me :"); });
        s.Run("#chan", std::string("/ban -u1 #chan ") + c.Nick);
        EXPECT_TRUE(s.H.ExpectSent(std::string("MODE #chan +b ") + c.Mask)) << c.Nick;
        // -u1 makes the ban temporary; the matching -b with the same mask must follow, with up to
        // 30 seconds allowed.
        EXPECT_TRUE(s.H.WaitSent(std::string("MODE #chan -b ") + c.Mask, 30000)) << c.Nick;
        // Nothing of the mask went anywhere else: a line queued after it is the first other one.
        s.Run("#chan", "/msg #chan marker");
        EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :marker"));
        // Any sent line other than the MODE lines, the address lookup and the marker would be a
        // piece of the mask sent on its own.
        std::vector<std::string> others;
        for (const std::string& line : s.H.Sent)
            if (line.rfind("MODE #chan ", 0) != 0 && line.rfind("USERHOST ", 0) != 0 && line != "PRIVMSG #chan :marker")
                others.push_back(line);
        EXPECT_TRUE(others.empty()) << c.Nick << ": " << (others.empty() ? "" : others.front());
    }
}

// Commands that wait with the program running (the address lookup, a file search): the
// window, or the whole program, closing meanwhile ends the command there, and the windows are
// freed only when it is over. Under a memory checker a missing hold shows as a use after free.
TEST(WaitingCommands, AWindowClosedDuringTheWaitEndsTheCommandCleanly)
{
    // Typed as "// /" lines, so the rest of the line is a second command.
    const char* commands[] = {
        "// /ban #chan ghost | /msg #chan after",
        "// /unban #chan ghost | /msg #chan after",
        "// /ignore ghost | /msg #chan after",
        "// /adduser 1 ghost | /msg #chan after",
        "// /dns ghost | /msg #chan after",
        "// /msg #chan $ident | /msg #chan after",
        "// /whereis found*.txt | /msg #chan after",
    };
    // Three ways to end things while a command waits: close every server, shut down the program,
    // or close this server window.
    const std::pair<const char*, std::function<void(TSessionHarness&)>> closings[] = {
        {"close all", [](TSessionHarness& h) { h.Main->CloseAllServers(); }},
        {"exit", [](TSessionHarness& h) { h.Main->Shutdown(); }},
        {"close the server window", [](TSessionHarness& h) { h.Server->Close(); }},
    };
    // Every command is tried with every closing, 7 × 3 = 21 fresh sessions.
    for (const char* command : commands)
        for (const auto& [how, close] : closings) {
            TChannelSession s;
            // Forty matching files give /whereis a search that takes some time.
            for (int i = 0; i < 40; ++i)
                s.H.Home.Write("found" + std::to_string(i) + ".txt", "x");
            s.H.Server->ForgetAddress("me"); // so $ident asks the server too
            // QPointer becomes null once the form is deleted, which is how the test tells the
            // windows have been freed.
            QPointer<TServerForm> server = s.H.Server;
            QPointer<TChildForm> chan = s.Chan();
            bool closed = false;
            // With a zero delay the timer fires at the first event processing, which happens
            // inside the command's wait. Before C++20 a structured binding cannot be captured
            // directly, so "close" is copied in by an init-capture.
            QTimer::singleShot(0, [&, close = close] {
                close(s.H);
                closed = true;
            });
            s.Type("#chan", command);
            // closed being true right after Type returns shows the closing ran while the typed
            // line was still running.
            EXPECT_TRUE(closed) << command << " / " << how;
            // Neither the interrupted command nor the "/msg #chan after" that follows it may send
            // anything.
            EXPECT_TRUE(s.H.ExpectNotSent("MODE")) << command << " / " << how;
            EXPECT_TRUE(s.H.ExpectNotSent("PRIVMSG")) << command << " / " << how;
            // Gone once the event loop runs again.
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.isNull() && chan.isNull(); }, 5000))
                << command << " / " << how;
            // Once the server form has been deleted, the harness should not keep a pointer to it,
            // so it is cleared here.
            if (server.isNull())
                s.H.Server = nullptr;
        }
}

TEST(WaitingCommands, AChannelWindowClosedDuringALookupStaysUntilTheCommandIsOver)
{
    TChannelSession s;
    QPointer<TChildForm> chan = s.Chan();
    // The channel window is closed, and then the USERHOST answer arrives, inside the same wait.
    QTimer::singleShot(0, [&] {
        s.Chan()->Close();
        s.H.Recv(":irc.test 302 me :ghost=+g@ghost.example.org");
    });
    s.Type("#chan", "// /ban #chan ghost 3 | /msg #chan after");
    // The ban still completes with the type 3 mask from the late answer, and the queued "/msg"
    // after it still goes out.
    EXPECT_TRUE(s.H.ExpectSent("MODE #chan +b *!*@ghost.example.org"));
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :after"));
    // The closed window is no longer found by name, but the object is deleted only later, once the
    // command is over.
    EXPECT_EQ(s.H.Window("#chan"), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chan.isNull(); }, 5000));
}

TEST(ChannelCommands, HopRejoinsAndToggleOpsFlipsTheSelectedMember)
{
    TChannelSession s;
    s.Run("#chan", "/hop");
    // /hop marks the channel as rejoining, parts it, and then joins it again.
    EXPECT_TRUE(s.Chan()->Rejoining);
    EXPECT_TRUE(s.H.ExpectSent("part #chan :"));
    EXPECT_TRUE(s.H.WaitSent("join #chan"));

    s.Chan()->NickList->SelectNick("zed");
    s.Run("#chan", "/toggleops");
    // zed has no operator status, so /toggleops gives it; op1 has it, so the next call takes it
    // away.
    EXPECT_TRUE(s.H.ExpectSent("MODE #chan +o zed"));
    s.Chan()->NickList->SelectNick("op1");
    s.Run("#chan", "/toggleops");
    EXPECT_TRUE(s.H.ExpectSent("MODE #chan -o op1"));
}

TEST(ConnectionCommands, ListWhileListingAndUnknownDccTypesSayWhy)
{
    TChannelSession s;
    // With ListIdle false, a channel list is taken to be already running, so /list only reports
    // that.
    s.H.Server->ListIdle = false;
    s.Run("", "/list");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "Channel list in progress..."));
    s.Run("", "/dcc foo zed");
    // The unknown DCC type is shown upper-cased in the error.
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "DCC \"FOO\" is not implemented or is invalid"));
    s.Run("", "/dccmsg zed hi");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "DCCMSG: No DCC established with zed"));
    EXPECT_TRUE(s.H.Sent.empty());
}

TEST(ConnectionCommands, DccOffersGoThroughTheTransferHooks)
{
    TChannelSession s;
    s.H.Home.Write("Uploads/notes one.txt", "hello");
    SetSendPath(s.H.Home.File("Uploads/"));
    // The hooks are global, so the saved copy is put back at the end of the test.
    TCommandSeams saved = CommandSeams();
    std::vector<std::string> started;
    CommandSeams().StartSend = [&](TServerForm*, const std::string& nick, const std::string& path, int kind)
        -> std::optional<TCommandSeams::TSendOffer> {
        started.push_back(nick + " " + path + " " + std::to_string(kind));
        // The offer's port 5000 and 5 show up after the address in the sent TSEND line.
        return TCommandSeams::TSendOffer{5000, 5};
    };
    CommandSeams().StartDCCChat = [](TServerForm*, const std::string&) -> std::optional<int> { return 4000; };
    s.H.Server->FSock->LocalIPOverride = "10.1.2.3";

    s.Run("", "/dcc tsend zed notes one.txt");
    // The hook gets the nick, the full path under the upload folder and kind 1 for TSEND. The file
    // name "notes one.txt" is the whole rest of the line, space included.
    EXPECT_EQ(started, (std::vector<std::string>{"zed " + s.H.Home.File("Uploads/notes one.txt") + " 1"}));
    EXPECT_TRUE(s.H.ExpectSent("PRIVMSG zed :\x01" "DCC TSEND \"notes one.txt\" 167838211 5000 5\x01"));
    s.Run("", "/dcc send zed nothere.txt");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "File not found \"nothere.txt\""));
    s.Run("", "/dcc chat zed");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG zed :\x01" "DCC CHAT chat 167838211 4000\x01"));

    // Without the part that makes chats, the command says so.
    CommandSeams().StartDCCChat = nullptr;
    s.Run("", "/dcc chat zed");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "DCC CHAT is not available in this build"));
    CommandSeams() = saved;
}

TEST(ConnectionCommands, AservAchanAndAwinRunTheLineForEachWindow)
{
    TChannelSession s;
    s.H.Recv(":me!u@my.host JOIN :#two");
    s.H.Recv(":zed!jq@pc7.example.org PRIVMSG me :hi");
    // The sends below must reach #chan and #two for /achan, and zed and #two for /awin, but never
    // the custom window.
    s.Run("", "/newwindow notes"); // a custom window: nobody to talk to there
    s.H.Sent.clear();
    s.Run("", "/achan hello");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :hello"));
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #two :hello"));
    s.H.Sent.clear();
    s.Run("", "/awin hi all");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG zed :hi all"));
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #two :hi all"));
    EXPECT_TRUE(s.H.ExpectNotSent("PRIVMSG notes"));
    s.Run("", "/aserv /quote PING :each");
    EXPECT_TRUE(s.H.ExpectSent("PING :each"));
}

TEST(ConnectionCommands, FlushEmptiesTheSendQueue)
{
    // A 60-second interval keeps the five lines in the send queue, so /flush has something to
    // empty.
    TSessionHarness h("[Flood]\nInterval=60000\n");
    h.LogIn();
    for (int i = 0; i < 5; ++i)
        h.Server->Interpreter->ExecuteLine("", "/msg zed line " + std::to_string(i), false);
    EXPECT_FALSE(h.Server->FSock->SendQueue().empty());
    h.Server->Interpreter->ExecuteLine("", "/flush", false);
    EXPECT_TRUE(h.Server->FSock->SendQueue().empty());
    EXPECT_TRUE(h.ExpectShown("", 5, clNotice, "Output flood buffer has been cleared"));
}

TEST(OwnMessages, LongTypedTextGoesOutInLinesThatFitWithoutCuttingACharacter)
{
    TChannelSession s;
    // 3 000 bytes of two-byte characters with a few spaces.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += i % 97 == 96 ? " " : "\xC3\xA9\xC3\xA9"; // éé
    s.Type("#chan", text);
    std::string received;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        received.clear();
        for (const std::string& line : s.H.Sent)
            received += line.substr(std::string("PRIVMSG #chan :").size());
        return received.size() >= text.size();
    }, 30000));
    EXPECT_EQ(received, text);
    EXPECT_GT(s.H.Sent.size(), 1u);
    const size_t prefix = std::string(":me!u@my.host ").size();
    for (const std::string& line : s.H.Sent) {
        EXPECT_LE(prefix + line.size() + 2, 512u);
        const std::string body = line.substr(15);
        // In UTF-8 a continuation byte has the form 10xxxxxx, so a piece whose first byte masked
        // with 0xC0 equals 0x80 would start in the middle of a character.
        EXPECT_NE(static_cast<unsigned char>(body[0]) & 0xC0, 0x80u) << "a piece starts inside a character";
    }
    // What the window shows is what went out, piece by piece.
    size_t echoed = 0;
    for (const std::string& shown : s.H.ShownTexts("#chan"))
        echoed += shown.rfind("<me> ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(echoed, s.H.Sent.size());
}

TEST(SessionIdentifiers, ValuesComeFromTheWindowAndTheConnection)
{
    TChannelSession s;
    s.H.Recv(":irc.test 332 me #chan :Today's topic");
    TInterpreter& interpreter = *s.H.Server->Interpreter;
    TVarInfo context = interpreter.MakeContext("#chan");
    bool halted = false;
    // $members counts the five members, $topic comes from the 332 reply and $ME matches regardless
    // of case.
    EXPECT_EQ(interpreter.EvaluateIdentifiers("$members : $topic : $netid : $ME", context, halted),
              "5 : Today's topic : " + s.H.Server->NetworkName + " : me");
    EXPECT_EQ(interpreter.EvaluateIdentifiers("$apppath $progpath $sendpath", context, halted),
              s.H.Home.Path() + " " + s.H.Home.Path() + " " + SendPath());
    EXPECT_EQ(interpreter.EvaluateIdentifiers("[$ident]", context, halted), "[$ident]");
    EXPECT_EQ(interpreter.EvaluateIdentifiers("$ident", context, halted), "u");
    EXPECT_FALSE(halted);

    // Typed with "//", the line is evaluated before it runs; $nick is the selected member.
    s.Chan()->NickList->SelectNick("zed");
    // $nick is zed, the member selected in the list, and $members is 5.
    s.Run("#chan", "// /msg $nick hi, I count $members here");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG zed :hi, I count 5 here"));
}

TEST(ConnectionCommands, SoundDnsAndFileServerAccessTakeTheirArgumentsApart)
{
    TChannelSession s("[FServ]\nPath=/srv/shared\nMaxGets=4\n");
    // The quoted path may hold spaces. Only the file name goes into the CTCP, followed by the
    // message.
    s.Run("#chan", "/sound #chan \"/music/my song.wav\" listen to this");
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :\x01SOUND my song.wav listen to this\x01"));
    s.Run("#chan", "/sound #chan /music/beep.wav");
    // Without a message, the space after the file name is still sent.
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :\x01SOUND beep.wav \x01"));

    // A nick the server does not know has no host to look up.
    QTimer::singleShot(50, [&] { s.H.Recv(":irc.test 302 me :"); });
    // The empty 302 reply gives /dns no host for ghost, so it shows the resolve error.
    s.Run("", "/dns ghost");
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "DNS Result: Unable to resolve host \"ghost\""));

    TCommandSeams saved = CommandSeams();
    std::vector<std::string> granted;
    CommandSeams().GrantFileServerAccess = [&](TServerForm*, const std::string& nick, const std::string& folder, int gets) {
        granted.push_back(nick + " " + folder + " " + std::to_string(gets));
    };
    // Folder and count are optional. The default folder is the FServ path with a slash added and
    // the default count is MaxGets (4). A lone number is taken as the count and shares SendPath. A
    // folder with a space and no count takes the rest of the line as the folder.
    s.Run("", "/faccess bob");
    s.Run("", "/faccess bob /data/files 3");
    s.Run("", "/faccess bob 7");
    s.Run("", "/faccess bob /data/my files");
    CommandSeams() = saved;
    EXPECT_EQ(granted, (std::vector<std::string>{"bob /srv/shared/ 4", "bob /data/files/ 3", "bob " + SendPath() + " 7",
                                                 "bob /data/my files/ 4"}));
}

TEST(ConnectionCommands, AnEmptyFileServerFolderSharesTheUploadFolderNotTheWholeDisk)
{
    TChannelSession s("[FServ]\nPath=\n");
    TCommandSeams saved = CommandSeams();
    std::vector<std::string> granted;
    CommandSeams().GrantFileServerAccess = [&](TServerForm*, const std::string& nick, const std::string& folder, int) {
        granted.push_back(nick + " " + folder);
    };
    // With an empty Path setting, the folder shared is SendPath.
    s.Run("", "/faccess bob");
    CommandSeams() = saved;
    EXPECT_EQ(granted, (std::vector<std::string>{"bob " + SendPath()}));
}

TEST(AnswersWhereTyped, RepliesAndErrorsShowInTheWindowTheCommandWasTypedIn)
{
    TChannelSession s;
    // A CTCP without arguments carries none; the request shows where it was typed.
    s.Type("#chan", "/ctcp zed version");
    // With no arguments, the CTCP carries just the bare word; the request echo uses glyph 0 in
    // #chan.
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG zed :\x01VERSION\x01"));
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clCtcp, "-> [zed] VERSION"));
    struct TCase
    {
        const char* Typed; // typed in #chan before the line comes
        const char* Line;
        int Glyph;
        TColourSlot Slot;
        const char* Shown; // in #chan and in the server window
    } cases[] = {
        {nullptr, ":zed!jq@pc7.example.org NOTICE me :\x01VERSION client 1.0\x01", 9, clCtcp,
         "[zed VERSION Reply]:  client 1.0"},
        {"/frobnicate", ":irc.test 421 me FROBNICATE :Unknown command", 13, clError, "FROBNICATE Unknown command"},
        {"/msg ghost hi", ":irc.test 401 me ghost :No such nick/channel", 13, clError, "ghost No such nick/channel"},
    };
    for (const TCase& c : cases) {
        // Typing first ties the server's answer to #chan. The VERSION reply row has nothing to
        // type because the /ctcp above already asked.
        if (c.Typed)
            s.Type("#chan", c.Typed);
        s.H.Recv(c.Line);
        EXPECT_TRUE(s.H.ExpectShown("#chan", c.Glyph, c.Slot, c.Shown)) << c.Line;
        EXPECT_TRUE(s.H.ExpectShown("", c.Glyph, c.Slot, c.Shown)) << c.Line;
    }
    s.Type("#chan", "/notice amy heads up");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clNotice, "[amy]: heads up"));
    EXPECT_TRUE(s.H.ExpectShown("", 0, clNotice, "[amy]: heads up"));

    // Typed in the server window, an answer is shown there once.
    s.Type("", "/frobnicate");
    // The shown lines are cleared after typing, so only lines caused by the 421 reply are counted.
    s.H.ClearShown("");
    s.H.ClearShown("#chan");
    s.H.Recv(":irc.test 421 me FROBNICATE :Unknown command");
    // Typed in the server window, the answer appears there exactly once and not in #chan.
    EXPECT_EQ(s.H.ShownTexts("").size(), 1u);
    EXPECT_TRUE(s.H.ShownTexts("#chan").empty());
}

TEST(ChannelCommands, TypedNamesListsTheMembersGroupedByStatus)
{
    TChannelSession s;
    s.Type("#chan", "/names");
    EXPECT_TRUE(s.H.WaitSent("NAMES #chan"));
    // The reply holds six names, one with a full address; the address is dropped, and the groups
    // list owners, operators, voiced and others in that order, each sorted.
    s.H.Recv(":irc.test 353 me = #chan :zed @me +voiced amy!a@h @op1 ~owner");
    s.H.Recv(":irc.test 366 me #chan :End of /NAMES list.");
    for (const char* shown : {"#chan: 6 names", "Owners (1): ~owner", "Operators (2): @me @op1", "Voiced (1): +voiced",
                              "Others (2): amy zed"})
        EXPECT_TRUE(s.H.ExpectShown("#chan", 12, clStatus, shown)) << shown;
    // The member list was refilled as well.
    EXPECT_NE(s.Chan()->NickList->FindNick("amy"), nullptr);

    // A channel without a window of ours: listed where it was typed, not as raw lines.
    s.H.ClearShown("");
    s.Type("", "/names #other");
    s.H.Recv(":irc.test 353 me = #other :bob");
    s.H.Recv(":irc.test 366 me #other :End of /NAMES list.");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "Others (1): bob"));
    // Here the list goes to the server window, where the NAMES for #other was typed.
    EXPECT_EQ(s.H.ShownTexts("").size(), 3u); // the count, one group, the separator: nothing raw
    // A NAMES nobody typed (the one that comes with a join) only fills the list.
    s.H.ClearShown("#chan");
    // No /names was typed this time, so the member list is refilled and the window shows nothing.
    s.H.Recv(":irc.test 353 me = #chan :zed @me");
    s.H.Recv(":irc.test 366 me #chan :End of /NAMES list.");
    EXPECT_TRUE(s.H.ShownTexts("#chan").empty());
}

TEST(ChannelCommands, BanWithoutATypeUsesTheTypeTheSettingsName)
{
    TChannelSession s("[Misc]\nBanMode=3\n");
    s.Run("#chan", "/ban #chan zed");
    // BanMode=3 makes a ban without a type use the whole-host mask; an explicit 2 gives the same
    // mask that the default gives in the other tests.
    EXPECT_TRUE(s.H.WaitSent("MODE #chan +b *!*@pc7.example.org"));
    s.Run("#chan", "/ban #chan zed 2");
    EXPECT_TRUE(s.H.WaitSent("MODE #chan +b *!jq@*.example.org"));
}
