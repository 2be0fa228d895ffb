/*
 * Checks how TXiRC turns single received lines into events, with no socket involved.
 * ConnectLoopback gives a connection whose writes go to a callback, ProcessLine feeds one line,
 * and TXiRCRecorder records each event as "Name(field|field...)". Table-driven tests pair a line
 * with the events expected after the OnRaw and OnCallBack that begin every line. Other tests cover
 * the login state, PING answers, the halting hook, tracking of the own nick, the alternate nick,
 * turning CTCP off, and a seeded random run through both ProcessLine and the chunked receive path.
 */
#include "irc/XiRC.h"
#include "support/XiRCRecorder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <random>

namespace {

using Trace = std::vector<std::string>;

// A logged-in component on a socketless connection: what it writes shows up as OnSend.
struct TLoggedIn
{
    TXiRC Irc;
    TXiRCRecorder Rec{Irc};
    // Lines the component writes through the loopback callback, in the order written.
    std::vector<std::string> Written;

    TLoggedIn()
    {
        Irc.UserInfo.Nick = "me";
        Irc.ConnectLoopback([this](std::string_view line) { Written.emplace_back(line); });
        // The 001 reply brings the component to the logged-in state, with "me" as its nick and
        // "hub" as server name.
        Irc.ProcessLine(":hub 001 me :Welcome");
        // Clearing after login leaves each test with only its own events and writes.
        Rec.Clear();
        Written.clear();
    }

    // The events of one line, without the OnRaw/OnCallBack every line starts with.
    Trace Dispatch(std::string_view line)
    {
        Rec.Clear();
        Irc.ProcessLine(line);
        Trace t = Rec.Events;
        // Every line must start with OnRaw carrying the line unchanged. OnCallBack is removed only
        // when it comes next, so a halted line yields an empty trace.
        EXPECT_GE(t.size(), 1u);
        EXPECT_EQ(t.front(), "OnRaw(" + std::string(line) + ")");
        t.erase(t.begin());
        if (!t.empty() && t.front() == "OnCallBack(" + std::string(line) + ")")
            t.erase(t.begin());
        return t;
    }
};

// One table row: a received line and the events expected from it after OnRaw and OnCallBack.
struct TCase
{
    std::string Line;
    Trace Expected;
};

} // namespace

TEST(Dispatch, LoginSetsNickServerAndState)
{
    TXiRC irc;
    TXiRCRecorder rec(irc);
    // Without TLoggedIn the state is set by hand to 1, connected but not logged in, so the 001
    // reply can move it to 2.
    irc.ConnState = 1;
    irc.ProcessLine(":hub 001 me :Welcome");
    EXPECT_EQ(rec.Events, (Trace{"OnRaw(:hub 001 me :Welcome)", "OnCallBack(:hub 001 me :Welcome)",
                                 "OnServerMsg(:Welcome)", "OnLoggedIn(hub|me)"}));
    EXPECT_EQ(irc.CurrentNick, "me");
    EXPECT_EQ(irc.ServerName, "hub");
    EXPECT_EQ(irc.ConnState, 2);

    rec.Clear();
    // A 001 with no text after the nick yields an empty OnServerMsg, yet still takes "you" as the
    // current nick.
    irc.ProcessLine(":hub 001 you");
    EXPECT_EQ(rec.Only("OnServerMsg"), Trace{"OnServerMsg()"});
    EXPECT_EQ(irc.CurrentNick, "you");
}

TEST(Dispatch, PingIsAnsweredAtOnceBeforeTheHook)
{
    TLoggedIn t;
    // HaltCallBack makes the recorder's hook halt the line, so nothing after OnCallBack is
    // dispatched.
    t.Rec.HaltCallBack = true;
    t.Irc.ProcessLine("PING :abc");
    // The hook halts the line, yet the answer has gone out already.
    EXPECT_EQ(t.Rec.Events, (Trace{"OnRaw(PING :abc)", "OnPing(:abc)", "OnSend(PONG :abc)", "OnCallBack(PING :abc)"}));
    t.Rec.HaltCallBack = false;
    EXPECT_EQ(t.Dispatch("PING :abc"), (Trace{"OnPing(:abc)", "OnSend(PONG :abc)", "OnCallBack(PING :abc)",
                                              "OnCommand(PING|||:abc)"}));
    // A lower-case ping is answered too. As with other lower-case names, it then also goes to
    // OnServerMsg as a line with no known command.
    EXPECT_EQ(t.Dispatch("ping x y"), (Trace{"OnPing(x y)", "OnSend(PONG x y)", "OnCallBack(ping x y)",
                                             "OnCommand(ping|||x y)", "OnServerMsg(ping x y)"}));
    // A numeric second token makes it a numeric line; a PING with a prefix is not for us to answer.
    EXPECT_EQ(t.Dispatch("PING 12345"), (Trace{"OnNumeric(12345|||)"}));
    EXPECT_EQ(t.Dispatch(":hub PING :x"), (Trace{"OnCommand(PING||hub|:x)"}));
    // Only the first three PINGs were answered, the halted one included; the numeric form and the
    // prefixed form wrote nothing.
    EXPECT_EQ(t.Written, (Trace{"PONG :abc", "PONG :abc", "PONG x y"}));
}

TEST(Dispatch, HookHaltsNumericAndNamedLines)
{
    TLoggedIn t;
    t.Rec.HaltCallBack = true;
    EXPECT_TRUE(t.Dispatch(":a!b@c PRIVMSG #x :hi").empty());
    EXPECT_TRUE(t.Dispatch(":hub 372 me :- motd").empty());
    // Even a 433 writes nothing once halted, so the alternate nick is not sent.
    EXPECT_TRUE(t.Dispatch(":hub 433 * me :in use").empty());
    EXPECT_TRUE(t.Written.empty());
}

TEST(Dispatch, NamedLines)
{
    // The part after "!" in the prefix is 600 characters and is expected cut to its first 512, in
    // both OnCommand and OnPrivMsg.
    const std::string longHost(600, 'h');
    const std::string cut(512, 'h');
    // Rows to note: a CTCP without a closing 0x01 is still a request, and an empty one gives empty
    // name and arguments. In a NOTICE, a CTCP word with no arguments lands in the last field. A
    // mode on an "&" channel goes to OnIRCX, and a mode on our own nick to OnUserMode. Leading
    // blanks and runs of spaces between tokens are dropped, while spaces inside the trailing text
    // stay.
    const std::vector<TCase> cases = {
        {":a!b@c PRIVMSG #chan :hello there", {"OnCommand(PRIVMSG|a|b@c|#chan :hello there)", "OnPrivMsg(a|b@c|#chan|hello there)"}},
        {":a!b@c PRIVMSG #chan :\x01" "ACTION waves\x01", {"OnCommand(PRIVMSG|a|b@c|#chan :\x01" "ACTION waves\x01)", "OnAction(a|b@c|#chan|waves)"}},
        {":a!b@c PRIVMSG me :\x01VERSION", {"OnCommand(PRIVMSG|a|b@c|me :\x01VERSION)", "OnCTCPRequest(a|b@c|VERSION|)"}},
        {":a!b@c PRIVMSG me :\x01PING 123 456\x01", {"OnCommand(PRIVMSG|a|b@c|me :\x01PING 123 456\x01)", "OnCTCPRequest(a|b@c|PING|123 456)"}},
        {":a!b@c PRIVMSG me :\x01" "DCC SEND \"a b.txt\" 3232235796 1030 1024\x01", {"OnCommand(PRIVMSG|a|b@c|me :\x01" "DCC SEND \"a b.txt\" 3232235796 1030 1024\x01)", "OnDCC(a|b@c|SEND \"a b.txt\" 3232235796 1030 1024)"}},
        {":a!b@c PRIVMSG #chan :\x01SOUND ding.wav hi\x01", {"OnCommand(PRIVMSG|a|b@c|#chan :\x01SOUND ding.wav hi\x01)", "OnSound(a|b@c|#chan|ding.wav hi)"}},
        {":a!b@c PRIVMSG me :\x01\x01", {"OnCommand(PRIVMSG|a|b@c|me :\x01\x01)", "OnCTCPRequest(a|b@c||)"}},
        // A bare name as prefix: no nick for text, the name for a CTCP.
        {":services PRIVMSG me :hi", {"OnCommand(PRIVMSG||services|me :hi)", "OnPrivMsg(|services|me|hi)"}},
        {":services PRIVMSG me :\x01VERSION\x01", {"OnCommand(PRIVMSG||services|me :\x01VERSION\x01)", "OnCTCPRequest(services|services|VERSION|)"}},
        {":a!" + longHost + " PRIVMSG me :x", {"OnCommand(PRIVMSG|a|" + cut + "|me :x)", "OnPrivMsg(a|" + cut + "|me|x)"}},
        {":a!b@c NOTICE me :hi", {"OnCommand(NOTICE|a|b@c|me :hi)", "OnNotice(a|me|hi)"}},
        {":a!b@c NOTICE me :\x01PING 12345\x01", {"OnCommand(NOTICE|a|b@c|me :\x01PING 12345\x01)", "OnCTCPReply(a|b@c|PING|12345)"}},
        {":a!b@c NOTICE me :\x01VERSION\x01", {"OnCommand(NOTICE|a|b@c|me :\x01VERSION\x01)", "OnCTCPReply(a|b@c||VERSION)"}},
        {":hub NOTICE * :*** Looking up your hostname", {"OnCommand(NOTICE||hub|* :*** Looking up your hostname)", "OnServerMsg(*** Looking up your hostname)"}},
        {"NOTICE AUTH :*** Looking up your hostname", {"OnCommand(NOTICE|||AUTH :*** Looking up your hostname)", "OnServerMsg(*** Looking up your hostname)"}},
        {":a!b@c JOIN :#chan", {"OnCommand(JOIN|a|b@c|:#chan)", "OnJoin(a|b@c|#chan)"}},
        {":a!b@c JOIN #chan", {"OnCommand(JOIN|a|b@c|#chan)", "OnJoin(a|b@c|#chan)"}},
        {":a!b@c PART #chan :bye now", {"OnCommand(PART|a|b@c|#chan :bye now)", "OnPart(a|b@c|#chan|bye now)"}},
        {":a!b@c PART :#chan", {"OnCommand(PART|a|b@c|:#chan)", "OnPart(a|b@c|#chan|)"}},
        {":a!b@c KICK #chan zed :go away", {"OnCommand(KICK|a|b@c|#chan zed :go away)", "OnKick(a|b@c|#chan|zed|go away)"}},
        {":a!b@c KICK #chan", {"OnCommand(KICK|a|b@c|#chan)", "OnKick(a|b@c|#chan||)"}},
        {":a!b@c MODE #chan +o zed", {"OnCommand(MODE|a|b@c|#chan +o zed)", "OnChannelMode(a|b@c|#chan|+o zed)"}},
        {":me MODE me :+i", {"OnCommand(MODE||me|me :+i)", "OnUserMode(+i)"}},
        {":a!b@c MODE &local +i", {"OnCommand(MODE|a|b@c|&local +i)", "OnIRCX(MODE|&local +i)"}},
        {":a!b@c QUIT :Quit: leaving", {"OnCommand(QUIT|a|b@c|:Quit: leaving)", "OnQuit(a|b@c|Quit: leaving)"}},
        {":a!b@c INVITE me :#chan", {"OnCommand(INVITE|a|b@c|me :#chan)", "OnInvite(a|b@c|#chan)"}},
        {":op!o@h KILL zed hub!op :bad behaviour", {"OnCommand(KILL|op|o@h|zed hub!op :bad behaviour)", "OnKill(op|zed|:bad behaviour)"}},
        {":a!b@c TOPIC #chan :new topic", {"OnCommand(TOPIC|a|b@c|#chan :new topic)", "OnTopicChange(#chan|a|new topic)"}},
        {"ERROR :Closing Link: me (Quit)", {"OnCommand(ERROR|||:Closing Link: me (Quit))", "OnServerMsg(Closing Link: me (Quit))"}},
        {":a!b@c WHISPER #chan zed :psst", {"OnCommand(WHISPER|a|b@c|#chan zed :psst)", "OnIRCX(WHISPER|a!b@c WHISPER #chan zed :psst)"}},
        {":a!b@c KNOCK #chan :let me in", {"OnCommand(KNOCK|a|b@c|#chan :let me in)", "OnIRCX(KNOCK|a!b@c KNOCK #chan :let me in)"}},
        {":a!b@c WALLOPS :note", {"OnCommand(WALLOPS|a|b@c|:note)"}},
        {":hub PONG hub :me", {"OnCommand(PONG||hub|hub :me)"}},
        {":hub CREATE #x", {"OnCommand(CREATE||hub|#x)"}},
        // Lower case is not the command; unknown commands arrive whole.
        {":a!b@c privmsg #x :hi", {"OnCommand(privmsg|a|b@c|#x :hi)", "OnServerMsg(:a!b@c privmsg #x :hi)"}},
        {":hub CAP * LS :example.org/unwanted",
         {"OnCommand(CAP||hub|* LS :example.org/unwanted)", "OnServerMsg(:hub CAP * LS :example.org/unwanted)"}},
        {"", {"OnCommand(|||)", "OnServerMsg()"}},
        {":", {"OnCommand(|||)", "OnServerMsg(:)"}},
        {"  \t:a!b@c   PRIVMSG   #x   :  spaced  ", {"OnCommand(PRIVMSG|a|b@c|#x   :  spaced  )", "OnPrivMsg(a|b@c|#x|  spaced  )"}},
    };
    // All rows share one component, so any state a row changes carries into the rows after it.
    TLoggedIn t;
    for (const TCase& c : cases)
        EXPECT_EQ(t.Dispatch(c.Line), c.Expected) << c.Line;
}

TEST(Dispatch, NickChangeFollowsOurOwnNickOnly)
{
    TLoggedIn t;
    // Another user's nick change is reported but leaves CurrentNick alone.
    EXPECT_EQ(t.Dispatch(":zed!z@h NICK :zed2"), (Trace{"OnCommand(NICK|zed|z@h|:zed2)", "OnNick(zed|z@h|zed2)"}));
    EXPECT_EQ(t.Irc.CurrentNick, "me");
    EXPECT_EQ(t.Dispatch(":Me!u@h NICK :other"), (Trace{"OnCommand(NICK|Me|u@h|:other)", "OnNick(Me|u@h|other)"}));
    // "Me" differs from "me" only in case and does not count as our nick.
    EXPECT_EQ(t.Irc.CurrentNick, "me"); // case-sensitive
    t.Dispatch(":me!u@h NICK :me2");
    EXPECT_EQ(t.Irc.CurrentNick, "me2");
    // LastCommand holds the command name of the last dispatched line.
    EXPECT_EQ(t.Irc.LastCommand, "NICK");
    // MODE on our new nick is a user mode now.
    EXPECT_EQ(t.Dispatch(":me2 MODE me2 +w").back(), "OnUserMode(+w)");
}

TEST(Dispatch, CtcpDisabledDropsRequestsButNotReplies)
{
    TLoggedIn t;
    // With CTCP turned off, a request in PRIVMSG, here an ACTION, stops after OnCommand. Plain
    // text and CTCP replies in NOTICE are still delivered.
    t.Irc.CTCPDisabled = true;
    EXPECT_EQ(t.Dispatch(":a!b@c PRIVMSG #chan :\x01" "ACTION waves\x01"),
              (Trace{"OnCommand(PRIVMSG|a|b@c|#chan :\x01" "ACTION waves\x01)"}));
    EXPECT_EQ(t.Dispatch(":a!b@c PRIVMSG #chan :plain").back(), "OnPrivMsg(a|b@c|#chan|plain)");
    EXPECT_EQ(t.Dispatch(":a!b@c NOTICE me :\x01PING 1\x01").back(), "OnCTCPReply(a|b@c|PING|1)");
}

TEST(Dispatch, NumericLines)
{
    // Rows to note: 254 yields both OnInfo and OnNumeric. A nick!user@host prefix fills the last
    // two OnNumeric fields, and a bare server name only the last. 317 builds an idle sentence from
    // its fields, and 324 joins a colon-marked last mode parameter. 333 puts its time into a third
    // field; a negative, textual or missing time leaves the line as a plain numeric. An unknown
    // 999 is OnError with -1, and leading zeros are dropped (00042 becomes 42). "-1", an over-long
    // number and "4a1" are named lines.
    const std::vector<TCase> cases = {
        {":hub 002 me :Your host is hub", {"OnServerMsg(:Your host is hub)"}},
        {":hub 005 me CHANTYPES=# :are supported", {"OnServerMsg(CHANTYPES=# :are supported)"}},
        {":hub 251 me :There are 3 users", {"OnInfo(:There are 3 users)"}},
        {":hub 266 me 4 9 :Current global users", {"OnInfo(4 9 :Current global users)"}},
        {":hub 254 me 7 :channels formed", {"OnInfo(7 :channels formed)", "OnNumeric(254|7 :channels formed||)"}},
        {":hub 311 me zed z host * :Zed Real", {"OnNumeric(311|zed z host * :Zed Real||hub)"}},
        {":x!y@z 318 me zed :End of WHOIS", {"OnNumeric(318|zed :End of WHOIS|x|y@z)"}},
        {":hub 312 me zed hub :The hub", {"OnWhoIS(zed hub :The hub)"}},
        {":hub 671 me zed :is using a secure connection", {"OnWhoIS(zed :is using a secure connection)"}},
        {":hub 317 me zed 42 1600000000 :seconds idle, signon time", {"OnWhoIS(zed has been idle 42 seconds, Signed on Sunday, September 13 ,2020  12:26 PM)"}},
        {":hub 317 me zed 42 :seconds idle", {"OnWhoIS(zed has been idle 42 seconds, )"}},
        {":hub 317 me zed 42 :seconds idle and more", {"OnWhoIS(zed has been idle 42 seconds, and more)"}},
        {":hub 317 me zed 42 soon", {"OnWhoIS(zed has been idle 42 seconds)"}},
        {":hub 317 me", {"OnWhoIS( has been idle  seconds)"}},
        {":hub 321 me Channel :Users Name", {"OnListBegin()"}},
        {":hub 322 me #chan 5 :topic", {"OnList(#chan 5 :topic)"}},
        {":hub 323 me :End of LIST", {"OnListEnd()"}},
        {":hub 324 me #chan +nt", {"OnChanModeIs(#chan|+nt)"}},
        // The same replies with their last parameter marked by a colon, as some servers send them.
        {":hub 324 me #chan :+nt", {"OnChanModeIs(#chan|+nt)"}},
        {":hub 324 me #chan +lk 10 :sekrit", {"OnChanModeIs(#chan|+lk 10 sekrit)"}},
        {":hub 333 me #chan zed :1600000000", {"OnTopicInfo(#chan|zed|44087.518519)"}},
        {":hub 332 me #chan :the topic", {"OnTopic(#chan|the topic)"}},
        {":hub 333 me #chan zed 1600000000", {"OnTopicInfo(#chan|zed|44087.518519)"}},
        {":hub 333 me #chan zed!z@h 0", {"OnTopicInfo(#chan|zed!z@h|25569.000000)"}},
        // A time that cannot be read: shown as a plain numeric rather than lost.
        {":hub 333 me #chan zed -5", {"OnNumeric(333|#chan zed -5||hub)"}},
        {":hub 333 me #chan zed soon", {"OnNumeric(333|#chan zed soon||hub)"}},
        {":hub 333 me #chan zed", {"OnNumeric(333|#chan zed||hub)"}},
        {":hub 352 me #chan z host hub zed H :0 Zed", {"OnWho(#chan z host hub zed H :0 Zed)"}},
        {":hub 353 me = #chan :@zed me", {"OnNames(#chan|@zed me)"}},
        {":hub 366 me #chan :End of /NAMES list.", {"OnNamesEnd(#chan|#chan :End of /NAMES list.)"}},
        {":hub 375 me :- hub Message of the day -", {"OnMOTD(:- hub Message of the day -)"}},
        {":hub 372 me :- hello", {"OnMOTD(:- hello)"}},
        {":hub 376 me :End of MOTD command", {"OnMOTDEnd(:End of MOTD command)"}},
        {":hub 401 me zed :No such nick", {"OnError(401|zed :No such nick)"}},
        {":hub 502 me :Cant change mode for other users", {"OnError(502|:Cant change mode for other users)"}},
        {":hub 999 me :weird", {"OnError(-1|:weird)"}},
        {":hub 431 me :No nickname given", {"OnServerMsg(* Please enter valid Nick Name !!!)"}},
        {":hub 432 me b@d :Erroneous nickname", {"OnServerMsg(* Please enter valid Nick Name !!!)"}},
        {":hub 433 me zed :Nickname is already in use", {"OnServerMsg(zed :Nickname is already in use)"}},
        {":hub 801 me #chan :ok", {"OnIRCX(801|#chan :ok)"}},
        {":hub 818 me #chan :prop", {"OnIRCX(818|#chan :prop)"}},
        {":hub 814 me x", {"OnNumeric(814|x||hub)"}},
        {":hub 913 me :No access", {"OnIRCXError(913|:No access)"}},
        {":hub 917 me x", {"OnNumeric(917|x||hub)"}},
        {":hub 0 me x", {"OnNumeric(0|x||hub)"}},
        {":hub 00042 me x", {"OnNumeric(42|x||hub)"}},
        // Not numbers: named lines.
        {":hub -1 me x", {"OnCommand(-1||hub|me x)", "OnServerMsg(:hub -1 me x)"}},
        {":hub 99999999999 me", {"OnCommand(99999999999||hub|me)", "OnServerMsg(:hub 99999999999 me)"}},
        {":hub 4a1 me", {"OnCommand(4a1||hub|me)", "OnServerMsg(:hub 4a1 me)"}},
    };
    TLoggedIn t;
    for (const TCase& c : cases)
        EXPECT_EQ(t.Dispatch(c.Line), c.Expected) << c.Line;
    // None of these replies, 433 included, makes the component write anything, because no
    // alternate nick is set here.
    EXPECT_TRUE(t.Written.empty());
}

TEST(Dispatch, NickInUseTriesTheAlternateOncePerConnection)
{
    TXiRC irc;
    TXiRCRecorder rec(irc);
    std::vector<std::string> written;
    irc.UserInfo.Nick = "me";
    irc.UserInfo.AltNick = "me_";
    irc.ConnectLoopback([&](std::string_view line) { written.emplace_back(line); });
    written.clear();
    rec.Clear();
    irc.ProcessLine(":hub 433 * me :Nickname is already in use");
    // The first 433 sends NICK me_ and sets AltNickSent. The second, for me_, only reports that
    // all nicks are in use and writes nothing.
    irc.ProcessLine(":hub 433 * me_ :Nickname is already in use");
    EXPECT_EQ(rec.Only("OnServerMsg"), (Trace{"OnServerMsg(* me in use Sending Alternate( me_ ) now......)",
                                              "OnServerMsg(All NickNames in Use)"}));
    EXPECT_EQ(written, Trace{"NICK me_"});
    EXPECT_TRUE(irc.AltNickSent);

    // A new connection starts with the alternate again.
    irc.Disconnect();
    EXPECT_FALSE(irc.AltNickSent);
    irc.ConnectLoopback([&](std::string_view line) { written.emplace_back(line); });
    written.clear();
    irc.ProcessLine(":hub 433 * me :Nickname is already in use");
    EXPECT_EQ(written, Trace{"NICK me_"});

    // Without an alternate, the user has to choose.
    irc.UserInfo.AltNick.clear();
    // The flag is reset by hand so that the missing alternate, not the flag, decides the outcome.
    irc.AltNickSent = false;
    rec.Clear();
    written.clear();
    irc.ProcessLine(":hub 433 * me :Nickname is already in use");
    EXPECT_EQ(rec.Only("OnServerMsg"), Trace{"OnServerMsg(* Please enter valid Nick Name !!!)"});
    EXPECT_TRUE(written.empty());
}

// Random bytes and mangled real lines: every line is reported raw exactly once, in order, and
// nothing else breaks.
TEST(Dispatch, GarbageLinesAreEachReportedOnceInOrder)
{
    // A fixed seed makes the 20000 lines identical on every run, so a failing line can be found
    // again.
    std::mt19937 rng(20240611);
    const std::vector<std::string> seeds = {
        ":a!b@c PRIVMSG #chan :\x01" "ACTION x\x01", ":hub 317 me zed 1 :seconds", ":hub 333 me #c z 1",
        "PING :x", ":a!b@c NOTICE me :\x01", ":hub 353 me = #c :", ":a!b@c MODE", ":a!b@c KICK", ":hub 001",
        ":a!b@c PRIVMSG", "NOTICE", ":!@ PART :", ":hub 433 * me :x", ":a!b@c NICK :me"};
    const std::string alphabet = std::string(" :!@#\x01\t0123456789PINGOTCEabc\r\xff\xc3", 36) + std::string(1, '\0');
    TLoggedIn t;
    t.Irc.UserInfo.AltNick = "me_";
    std::vector<std::string> lines;
    // About half the lines are seed lines changed by up to three insert steps, each possibly
    // followed by an erase. The rest are up to 39 random bytes of any value.
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        if (rng() % 2) {
            line = seeds[rng() % seeds.size()];
            for (int k = int(rng() % 4); k > 0; --k) {
                // An empty line takes the insert at position 0, since rng() % 0 would be
                // undefined.
                const size_t at = line.empty() ? 0 : rng() % line.size();
                line.insert(at, 1, alphabet[rng() % alphabet.size()]);
                if (!line.empty() && rng() % 2)
                    line.erase(rng() % line.size(), 1);
            }
        } else {
            for (int k = int(rng() % 40); k > 0; --k)
                line.push_back(char(rng() % 256));
        }
        lines.push_back(line);
    }
    std::vector<std::string> raw;
    // Replacing OnRaw takes the recorder out of this check, so raw holds exactly the reported
    // lines.
    t.Irc.OnRaw = [&](std::string_view text) { raw.emplace_back(text); };
    for (const std::string& line : lines)
        t.Irc.ProcessLine(line);
    // Every line, however mangled, must come back once and unchanged, in the order fed.
    EXPECT_EQ(raw, lines);

    // The same through the receive path, cut into random chunks (LF inside a line would end it,
    // so it becomes a blank; one CR right before the LF belongs to the line end).
    raw.clear();
    std::string stream;
    std::vector<std::string> expected;
    for (std::string line : lines) {
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        stream += line;
        // Each line ends in either CRLF or bare LF at random. With bare LF a trailing CR is taken
        // as part of the ending: "abc\r" plus "\n" is read as "abc". With CRLF only the CR right
        // before the LF goes, so "abc\r" plus "\r\n" is read as "abc\r".
        const bool crlf = rng() % 2;
        stream += crlf ? "\r\n" : "\n";
        if (!crlf && !line.empty() && line.back() == '\r')
            line.pop_back();
        expected.push_back(line);
    }
    for (size_t pos = 0; pos < stream.size();) {
        // Chunks of 1 to 300 bytes split lines, and CRLF pairs, at arbitrary points.
        const size_t n = std::min(stream.size() - pos, size_t(1 + rng() % 300));
        t.Irc.LoopbackReceive(std::string_view(stream).substr(pos, n));
        pos += n;
    }
    // A long burst is processed in slices between other events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw.size() >= expected.size(); }, 60000));
    // Same comparison as before, now after splitting into lines: what the receive path reports
    // must match the adjusted lines exactly.
    EXPECT_EQ(raw, expected);
}
