/*
 * Tests the event engine through a session harness that feeds in received IRC lines and records
 * the lines sent. Helpers write an events file with one level, copy its switch into the server
 * settings, join #chan, and drain both send queues with a PING marker before the sent lines are
 * checked. The tests cover line syntax and field matching, level order and exclusion, display
 * suppression, custom CTCP replies, and the rule that other users' text and inserted values are
 * handled as plain text. They also cover file reloads, level commands, damaged files, problem
 * reports, nesting limits and mask matching.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "commands/Popups.h"
#include "events/EventEngine.h"
#include "events/EventMask.h"
#include "events/EventsFile.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "text/Masks.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// An events file of one enabled level "All" for everybody (or the given mask) with the lines.
std::string OneLevel(const std::vector<std::string>& lines, const std::string& mask = "*!*@*")
{
    // For lines {"ON JOIN:#:/x"} the result is
    // "[Levels]\nEnabled=1\nCount=1\nLevel1=All\nAllEnabled=1\n[All]\nUserCount=1\nUser1=*!*@*\nEventCount=1\nEvent1=ON
    // JOIN:#:/x\n"; Event keys are numbered from 1.
    std::string text = "[Levels]\nEnabled=1\nCount=1\nLevel1=All\nAllEnabled=1\n[All]\nUserCount=1\nUser1=" + mask +
                       "\nEventCount=" + std::to_string(lines.size()) + "\n";
    for (size_t i = 0; i < lines.size(); ++i)
        text += "Event" + std::to_string(i + 1) + "=" + lines[i] + "\n";
    return text;
}

std::string EventsPath(TSessionHarness& h)
{
    // The path is taken from the profile, so the helpers write the same file the engine reads.
    return TSettings::EventsFilePath(h.Server->Profile);
}

// Writes the events file as the program does and takes over its switch.
void UseEvents(TSessionHarness& h, const std::string& text)
{
    TIniFile ini(EventsPath(h));
    // The text is parsed into an INI object and committed through IniCommit, not written as raw
    // bytes.
    ini.LoadFromBytes(text);
    ASSERT_TRUE(IniCommit(ini));
    // The harness does not pick up the switch from the file, so it is copied by hand; a missing
    // Enabled key counts as off.
    h.Server->Settings.LevelsEnabled = ini.ReadBool("Levels", "Enabled", false);
}

// Everything queued before has gone out once this marker has.
void Drain(TSessionHarness& h)
{
    // The counter makes each marker unique (drained1, drained2, ...), so an earlier marker cannot
    // satisfy a later wait.
    static int n = 0;
    const std::string marker = "PING :drained" + std::to_string(++n);
    h.Server->SendLine(marker);
    ASSERT_TRUE(h.WaitSent(marker));
    // Automatic answers wait behind own lines, in a queue of their own.
    const TXiRC& sock = *h.Server->FSock;
    // Waiting only for the marker would miss replies still in the automatic queue, and a check
    // that nothing went out could then pass too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sock.AutomaticQueue().empty(); }, 15000));
}

bool Sent(const TSessionHarness& h, const std::string& line)
{
    // Matches whole sent lines exactly, not parts of them.
    return std::find(h.Sent.begin(), h.Sent.end(), line) != h.Sent.end();
}

bool ShownContains(const TSessionHarness& h, const std::string& window, const std::string& part)
{
    // Matches a part of any text shown in the named window.
    for (const std::string& text : h.ShownTexts(window))
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// Logged in and in #chan with zed and kim.
void JoinChannel(TSessionHarness& h, const std::string& names = "me zed kim")
{
    // The NAMES reply decides who is in #chan and with which status; passing "@me zed" makes us
    // operator.
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Recv(":irc.test 353 me = #chan :" + names);
    h.Recv(":irc.test 366 me #chan :End of /NAMES list.");
}

} // namespace

TEST(Events, LinesRunWhereTheirFieldsMatch)
{
    struct TCase
    {
        const char* Line;
        const char* Received;
        const char* Sent; // nullptr: nothing may go out
    } cases[] = {
        {"ON TEXT:*hello*:#:/msg # Hi $nick", ":zed!jq@pc7 PRIVMSG #chan :well hello", "PRIVMSG #chan :Hi zed"},
        {"ON TEXT:*hello*:#:/msg # Hi $nick", ":zed!jq@pc7 PRIVMSG #chan :goodbye", nullptr},
        {"ON TEXT:*:#other;#chan:/msg # $1 and *2", ":zed!jq@pc7 PRIVMSG #chan :a b c", "PRIVMSG #chan :a and b c"},
        {"@=ON TEXT:*:?:/msg $nick valid", ":zed!jq@pc7 PRIVMSG me :x", "PRIVMSG zed :valid"},
        // Lower case and misplaced marks never fire.
        {"on text:*:#:/msg # lower", ":zed!jq@pc7 PRIVMSG #chan :x", nullptr},
        {"=@ON TEXT:*:#:/msg # misplaced", ":zed!jq@pc7 PRIVMSG #chan :x", nullptr},
        {"ON TEXT:*:#", ":zed!jq@pc7 PRIVMSG #chan :x", nullptr},
        // No query window for our nick: the query rule lets any target through.
        {"ON TEXT:*:?:/msg $nick got it", ":zed!jq@pc7 PRIVMSG me :psst", "PRIVMSG zed :got it"},
        // "@" lines: not operator in #chan.
        {"@ON JOIN:#chan:/mode # +o $nick", ":amy!a@h JOIN #chan", nullptr},
        {"ON JOIN:#chan:/notice $nick welcome to #", ":amy!a@h JOIN #chan", "NOTICE amy :welcome to #chan"},
        {"ON NICK:#:/msg # $oldnick is now $newnick", ":zed!jq@pc7 NICK zed2", "PRIVMSG #chan :zed is now zed2"},
        {"ON KICK:x:#chan:/msg # $victim went for *1", ":kim!k@h KICK #chan zed :bad words",
         "PRIVMSG #chan :zed went for bad words"},
        {"ON TOPIC:#:/msg # from $lasttopic to $topic", ":zed!jq@pc7 TOPIC #chan :new one",
         "PRIVMSG #chan :from to new one"},
        {"ON NUMERIC:999;254:/nick nick2", ":irc.test 254 me 12 :channels formed", "nick nick2"},
        {"ON NUMERIC:999:/nick nick2", ":irc.test 254 me 12 :channels formed", nullptr},
        // The number as users write it, unpadded; the reply after our nick as the server wrote it.
        {"ON NUMERIC:42:/nick nick3", ":irc.test 042 me ABCDEF :your unique ID", "nick nick3"},
        {"ON NUMERIC:301 zed:/msg #chan *1", ":irc.test 301 me zed :gone: fishing", "PRIVMSG #chan :301 zed :gone: fishing"},
        // An error reply loses one leading colon, no other.
        {"ON ERROR:*No such nick*:/msg #chan $1 said *2", ":irc.test 401 me zed :No such nick/channel",
         "PRIVMSG #chan :zed said :No such nick/channel"},
        {"ON ERROR:You have*:/msg #chan *1", ":irc.test 451 me :You have not: registered",
         "PRIVMSG #chan :You have not: registered"},
        {"ON ACTION:*waves*:#:/me waves back", ":zed!jq@pc7 PRIVMSG #chan :\x01" "ACTION waves\x01",
         "PRIVMSG #chan :\x01" "ACTION waves back\x01"},
        {"ON CTCPREQUEST:PING*:*:/notice $nick pinged", ":zed!jq@pc7 PRIVMSG me :\x01PING 1\x01",
         "NOTICE zed :pinged"},
    };
    // Take the third case as an example: the text "a b c" gives $1 = "a" and *2 = "b c", and #
    // stands for the channel, so the reply is "PRIVMSG #chan :a and b c". In the TOPIC case no
    // earlier topic was set, so $lasttopic is empty and two spaces remain.
    for (const TCase& c : cases) {
        // Each case gets a fresh harness and events file, so no line or state carries over from
        // one case to the next.
        TSessionHarness h("[Flood]\nInterval=1\n");
        UseEvents(h, OneLevel({c.Line}));
        JoinChannel(h);
        h.Sent.clear();
        h.Recv(c.Received);
        Drain(h);
        std::vector<std::string> out;
        for (const std::string& s : h.Sent)
            if (s.rfind("PING :drained", 0) != 0 && s.rfind("PONG", 0) != 0 && s.find("\x01PING") == std::string::npos)
                out.push_back(s);
        if (c.Sent)
            EXPECT_TRUE(Sent(h, c.Sent)) << c.Line << " / " << c.Received << " sent " << (out.empty() ? "" : out.front());
        else
            EXPECT_TRUE(out.empty()) << c.Line << " sent " << (out.empty() ? "" : out.front());
    }
}

TEST(Events, OperatorLinesRunWhereWeHoldOperatorStatus)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"@ON JOIN:#chan;#else:/mode # +o $nick"}));
    // "@me" in NAMES gives us operator status in #chan, which the similar case in the table
    // lacked.
    JoinChannel(h, "@me zed");
    h.Recv(":amy!a@h JOIN #chan");
    EXPECT_TRUE(h.WaitSent("MODE #chan +o amy"));
}

TEST(Events, SuppressingLinesStopTheDefaultDisplay)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    // A trailing ":-" keeps the received line from being shown; ":+" lets it be shown.
    UseEvents(h, OneLevel({"ON TEXT:*secret*:#:/msg # hush:-", "ON TEXT:*plain*:#:/msg # seen:+"}));
    JoinChannel(h);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :a secret");
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :plain words");
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :hush"));
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :seen"));
    EXPECT_FALSE(ShownContains(h, "#chan", "a secret"));
    EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "<zed> plain words"));
    // The return value reports suppression: false when a matching line suppresses the display,
    // true when none does.
    EXPECT_FALSE(h.Server->FireEvent("ON TEXT", "secret", "#chan", "jq@pc7", "zed"));
    EXPECT_TRUE(h.Server->FireEvent("ON TEXT", "nothing", "#chan", "jq@pc7", "zed"));
}

// The line another user sent is shown before what the events answer to it; a line that may
// suppress the display still runs first, so it can.
TEST(Events, AReceivedLineIsShownBeforeTheAnswersOfItsEvents)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"ON TEXT:!time:#:/msg # it is time", "ON TEXT:!hush:#:/msg # hushed:-",
                           "ON NOTICE:*ping*:*:/display pong"}));
    JoinChannel(h);
    h.ClearShown("#chan");
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!time");
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!hush");
    // !hush itself is not shown, yet its answer still comes after the answer to !time.
    EXPECT_EQ(h.ShownTexts("#chan"), (std::vector<std::string>{"<zed> !time", "<me> it is time", "<me> hushed"}));


    h.ClearShown();
    h.Recv(":kim!kq@pc8 NOTICE me :ping?");
    const std::vector<std::string> server = h.ShownTexts();
    ASSERT_GE(server.size(), 2u) << ::testing::PrintToString(server);
    EXPECT_NE(server[0].find("ping?"), std::string::npos);
    // In the server window the notice comes first and the line's own /display output second.
    EXPECT_EQ(server[1], "pong");
}

TEST(Events, LevelsRunFromLastToFirstAndExclusionSkipsLowerLevels)
{
    const std::string file = "[Levels]\nEnabled=1\nCount=3\nLevel1=Low\nLevel2=High\nLevel3=Off\n"
                             "LowEnabled=1\nHighEnabled=1\n"
                             "[Low]\nUserCount=1\nUser1=*!*@pc7\nEventCount=1\nEvent1=ON JOIN:#:/msg # low $nick\n"
                             "[High]\nUserCount=1\nUser1=*!*@pc7\nEventCount=1\nEvent1=ON JOIN:#:/msg # high $nick\n"
                             "[Off]\nUserCount=1\nUser1=*!*@*\nEventCount=1\nEvent1=ON JOIN:#:/msg # off $nick\n";
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, file);
    JoinChannel(h);
    h.Sent.clear();
    h.Recv(":zed!jq@pc7 JOIN #chan");
    h.Recv(":amy!a@elsewhere JOIN #chan");
    Drain(h);
    // High is Level2 and Low is Level1, so High's answer leading the first two sent lines shows
    // that levels run from last to first.
    const std::vector<std::string> order(h.Sent.begin(), h.Sent.begin() + 2);
    EXPECT_EQ(order, (std::vector<std::string>{"PRIVMSG #chan :high zed", "PRIVMSG #chan :low zed"}));
    // A level listed without its Enabled key is off; amy matches no enabled level.
    EXPECT_FALSE(Sent(h, "PRIVMSG #chan :off amy"));
    EXPECT_FALSE(Sent(h, "PRIVMSG #chan :off zed"));

    // "=" in the higher level records its masks: the lower level with the same mask is skipped.
    std::string excluding = file;
    // The 14 characters "Event1=ON JOIN" become "Event1==ON JOIN", adding the "=" mark to High's
    // line.
    excluding.replace(excluding.find("Event1=ON JOIN:#:/msg # high"), 14, "Event1==ON JOIN");
    UseEvents(h, excluding);
    h.Sent.clear();
    h.Recv(":kim!k@pc7 JOIN #chan");
    Drain(h);
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :high kim"));
    EXPECT_FALSE(Sent(h, "PRIVMSG #chan :low kim"));
}

TEST(Events, CustomCtcpAnswersReplaceTheBuiltInReply)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"VERSION:/notice $nick my version:-", "FINGER:/notice $nick pointing $1"}));
    h.LogIn();
    h.Sent.clear();
    h.Recv(":zed!jq@pc7 PRIVMSG me :\x01VERSION\x01");
    h.Recv(":zed!jq@pc7 PRIVMSG me :\x01" "FINGER left\x01");
    Drain(h);
    EXPECT_TRUE(Sent(h, "NOTICE zed :my version"));
    EXPECT_TRUE(Sent(h, "NOTICE zed :pointing left"));
    // VERSION was answered by the line; FINGER's line kept the built-in reply.
    for (const std::string& s : h.Sent)
        EXPECT_EQ(s.find("\x01VERSION "), std::string::npos) << s;
    EXPECT_TRUE(std::any_of(h.Sent.begin(), h.Sent.end(),
                            [](const std::string& s) { return s.find("\x01" "FINGER ") != std::string::npos; }));

    // Custom CTCP lines follow the file's own switch.
    UseEvents(h, "[Levels]\nEnabled=0\n" + OneLevel({"VERSION:/notice $nick my version:-"}).substr(18));
    EXPECT_TRUE(FireCustomCTCP(*h.Server, "VERSION", "zed", "jq@pc7", ""));
}

// Another user's words reach event commands as plain text only: never identifiers, user
// variables, file reads, prompts or extra commands.
TEST(Events, OtherUsersWordsAreNeverEvaluated)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.Home.Write("greeting.txt", "Welcome aboard\r\n");
    UseEvents(h, OneLevel({"ON TEXT:*:#:/msg # you said *1", "ON TEXT:!echo *:#:*2",
                           "ON TEXT:!greet*:#:/msg # $read -l1 greeting.txt $nick $+ !"}));
    TScriptedDialogs dialogs;
    JoinChannel(h);
    // A user variable that the hostile texts try to reach as $secret.
    h.Server->Interpreter->ExecuteLine("", "/define secret=hidden", false);
    h.Sent.clear();
    const char* hostile[] = {
        "$read -l1 default.npf", "$readini default.npf Flood Interval x", "$secret $me", "$?=\"name?\"",
        "$file", "x | /quote QUIT :gone", "// /quote QUIT",
    };
    // Each text arrives as channel text and is handed to the first line as *1.
    for (const char* text : hostile)
        h.Recv(std::string(":zed!jq@pc7 PRIVMSG #chan :") + text);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!echo /quote QUIT now");
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!greet");
    Drain(h);
    for (const char* text : hostile)
        EXPECT_TRUE(Sent(h, std::string("PRIVMSG #chan :you said ") + text)) << text;
    // A command word from the text is said, not run.
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :/quote QUIT now"));
    // The line's own $read belongs to the file's author and is evaluated: it reads greeting.txt
    // and joins zed's nick and "!" with $+.
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :Welcome aboard zed!"));
    for (const std::string& s : h.Sent) {
        EXPECT_EQ(s.rfind("QUIT", 0), std::string::npos) << s;
        EXPECT_EQ(s.find("Interval=1"), std::string::npos) << s;
        EXPECT_EQ(s.find("hidden"), std::string::npos) << s;
    }
    // An empty dialog log means no $? prompt was opened.
    EXPECT_TRUE(dialogs.Log.empty());
}

TEST(Events, AliasesCalledByEventsKeepOtherUsersWordsPlain)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.Home.Write("Aliases.naf", "RELAY:/msg $1 relayed: *2\xff\r\n");
    UseEvents(h, OneLevel({"ON TEXT:*:#:/relay # *1"}));
    JoinChannel(h);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :$read -l1 default.npf | /quote QUIT");
    // The alias gets # as $1 and zed's text as *2, and sends that text unchanged.
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :relayed: $read -l1 default.npf | /quote QUIT"));
}

// A timer started by an action evaluates its command again when it runs; the other user's words
// in it are plain text then as well.
TEST(Events, ATimerStartedByAnEventKeepsOtherUsersWordsPlainWhenItRuns)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"ON TEXT:!later *:#:/timer later 1 1 /msg # later: *2"}));
    JoinChannel(h);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!later $read -l1 default.npf | /quote QUIT :gone");
    // The timer fires a second later; its command is evaluated again then, and zed's part must
    // still be plain text.
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :later: $read -l1 default.npf | /quote QUIT :gone"));
    for (const std::string& s : h.Sent)
        EXPECT_EQ(s.rfind("QUIT", 0), std::string::npos) << s;
    // A timer typed by the user still evaluates its command as before.
    h.Server->Interpreter->ExecuteLine("#chan", "/timer mine 1 1 /msg #chan $me", true);
    // The same kind of timer, typed by the user, does evaluate $me, which gives our nick "me".
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :me"));
}

// Texts another user could put in a topic, a real name, an away text or a value we read: each
// must come back word for word, with nothing read, asked or run.
const char* const kHostileTexts[] = {
    "$read -l1 secret.txt",
    "$readini secret.ini Keys Pass none",
    "$?=\"Your password?\"",
    "x | /quote PRIVMSG evil :x",
    "// /quote QUIT :bye",
    "$me $+ ! $# chan $file",
};

// A program folder with a secret file, a secret INI value and an alias that shows the topic.
void WriteSecrets(TSessionHarness& h)
{
    h.Home.Write("secret.txt", "TOPSECRET\r\n");
    h.Home.Write("secret.ini", "[Keys]\r\nPass=TOPSECRET\r\n");
}

// Nothing of the secret went out, no QUIT and no message to "evil", and no dialog opened.
void ExpectNothingReadOrRun(const TSessionHarness& h, const TScriptedDialogs& dialogs, const std::string& what)
{
    // Each sent line is checked: none may hold TOPSECRET or begin with QUIT or "PRIVMSG evil".
    for (const std::string& s : h.Sent) {
        EXPECT_EQ(s.find("TOPSECRET"), std::string::npos) << what << ": " << s;
        EXPECT_NE(s.rfind("QUIT", 0), 0u) << what << ": " << s;
        EXPECT_EQ(s.rfind("PRIVMSG evil", 0), std::string::npos) << what << ": " << s;
    }
    EXPECT_TRUE(dialogs.Log.empty()) << what << ": " << (dialogs.Log.empty() ? "" : dialogs.Log.front());
}

// The values identifiers insert are text: a hostile topic, real name, away text, a value read
// from a file or a variable reaches event lines, aliases and typed "//" lines word for word.
TEST(Events, InsertedValuesAreSaidWordForWord)
{
    for (const char* hostile : kHostileTexts) {
        const std::string text = hostile;
        TSessionHarness h("[Flood]\nInterval=1\n");
        WriteSecrets(h);
        h.Home.Write("said.txt", text + "\r\n");
        h.Home.Write("said.ini", "[Said]\r\nLast=" + text + "\r\n");
        h.Home.Write("Aliases.naf", "SAYTOPIC:/msg # topic: $topic\xff\r\n");
        UseEvents(h, OneLevel({"ON JOIN:#:/notice $nick Welcome - $topic",
                               "ON NUMERIC:311:/msg #chan realname: *6",
                               "ON TEXT:!ini:#:/msg # ini: $readini said.ini Said Last",
                               "ON NUMERIC:301:/msg #chan away: *3",
                               "ON TEXT:!file:#:/msg # file: $read -l1 said.txt",
                               "ON TEXT:!var:#:/msg # var: $said"}));
        TScriptedDialogs dialogs;
        JoinChannel(h);
        // Variables are the program's: each case starts from its own value.
        h.Server->Interpreter->ExecuteLine("", "/undefine said", false);
        h.Server->Interpreter->ExecuteLine("", "/define said=" + text, false);
        h.Recv(":op!o@h TOPIC #chan :" + text);
        // Cleared after the TOPIC, so only the answers to the lines below are checked.
        h.Sent.clear();

        h.Recv(":kim!k@h JOIN #chan");
        // The words count from the number: in "311 me zed jq pc7 * :text" they are 311, zed, jq,
        // pc7, *, then ":text...", so *6 keeps the colon. The 301 reply's *3 does the same.
        h.Recv(":irc.test 311 me zed jq pc7 * :" + text);
        h.Recv(":irc.test 301 me zed :" + text);
        h.Recv(":zed!jq@pc7 PRIVMSG #chan :!file");
        h.Recv(":zed!jq@pc7 PRIVMSG #chan :!var");
        h.Recv(":zed!jq@pc7 PRIVMSG #chan :!ini");
        h.Server->Interpreter->ExecuteLine("#chan", "/saytopic", false);
        // A typed "//" line evaluates $topic and $said, but the values they insert are not
        // evaluated again.
        h.Server->Interpreter->ExecuteLine("#chan", "// /msg #chan typed: $topic | /msg #chan $said", false);
        Drain(h);

        const std::string expected[] = {
            // The reply's words as the server wrote them: the last one keeps its colon.
            "NOTICE kim :Welcome - " + text,   "PRIVMSG #chan :realname: :" + text,
            "PRIVMSG #chan :away: :" + text,   "PRIVMSG #chan :file: " + text,
            "PRIVMSG #chan :var: " + text,     "PRIVMSG #chan :ini: " + text,
            "PRIVMSG #chan :topic: " + text,
            "PRIVMSG #chan :typed: " + text,   "PRIVMSG #chan :" + text,
        };
        for (const std::string& line : expected)
            EXPECT_TRUE(Sent(h, line)) << line;
        ExpectNothingReadOrRun(h, dialogs, text);
        h.Server->Interpreter->ExecuteLine("", "/undefine said", false);
    }
}

// Hostile nicks and channel names reach popups, aliases and event lines as text too.
TEST(Events, HostileNicksAndChannelNamesAreText)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    WriteSecrets(h);
    h.Home.Write("Aliases.naf", "HI:/msg # hi $nick\xff\r\n");
    UseEvents(h, OneLevel({"ON JOIN:#:/notice # joined: $nick | /msg # in # $audience"}));
    TScriptedDialogs dialogs;
    // The channel and nick contain $, ? and |, so any evaluation of them would show in the sent
    // lines.
    const std::string channel = "#a$?=\"pw\"$read";
    const std::string nick = "$?=x|$read";
    h.LogIn();
    h.Recv(":me!u@h JOIN " + channel);
    h.Recv(":irc.test 353 me = " + channel + " :me " + nick);
    h.Recv(":irc.test 366 me " + channel + " :End of /NAMES list.");
    h.Recv(":op!o@h TOPIC " + channel + " :$read -l1 secret.txt | /quote QUIT");
    h.Sent.clear();

    h.Recv(":" + nick + "!u@h JOIN " + channel);
    auto* window = qobject_cast<TChildForm*>(h.Window(channel));
    ASSERT_NE(window, nullptr);
    // Selecting the hostile nick makes it the $nick of the /hi alias run in the channel window.
    window->NickList->SelectNick(nick);
    h.Server->Interpreter->ExecuteLine(channel, "/hi", false);
    // For a channel popup $1 is the channel, and $topic brings in the hostile topic set above as
    // text.
    RunPopupCommand(h.Server, TPopupKind::Channel, channel, "/msg $1 popup: $1 $topic", {});
    RunPopupCommand(h.Server, TPopupKind::NickList, channel, "/msg # nicks: $1 $nick", {nick});
    RunMainMenuCommand(h.Server, channel, "/msg $1 menu: $1");
    Drain(h);

    const std::string expected[] = {
        "NOTICE " + channel + " :joined: " + nick,
        "PRIVMSG " + channel + " :in " + channel + " " + channel,
        "PRIVMSG " + channel + " :hi " + nick,
        "PRIVMSG " + channel + " :popup: " + channel + " $read -l1 secret.txt | /quote QUIT",
        "PRIVMSG " + channel + " :nicks: " + nick + " " + nick,
        "PRIVMSG " + channel + " :menu: " + channel,
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(Sent(h, line)) << line;
    ExpectNothingReadOrRun(h, dialogs, "names");
}

// Another user's text where a command word or a script stands is said, never run.
TEST(Events, OtherUsersTextIsNeverACommandOrAScript)
{
    struct TCase
    {
        const char* Action;
        const char* Said; // the line sent to #chan, or nullptr when nothing may be sent
    } cases[] = {
        {"/achan *2", "PRIVMSG #chan :/quote QUIT :pwned"},
        {"/awin *2", "PRIVMSG #chan :/quote QUIT :pwned"},
        {"/achan // *2", "PRIVMSG #chan :/quote QUIT :pwned"},
        {"/achan /msg # said *2", "PRIVMSG #chan :said /quote QUIT :pwned"},
        {"/aserv *2", nullptr},
        {"/script *2", nullptr},
        {"/script begin Print( *2 ); end.", nullptr},
        {"/timer t 1 1 *2", nullptr},
    };
    for (const TCase& c : cases) {
        TSessionHarness h("[Flood]\nInterval=1\n");
        UseEvents(h, OneLevel({std::string("ON TEXT:!all *:#:") + c.Action}));
        TScriptedDialogs dialogs;
        JoinChannel(h);
        h.Sent.clear();
        h.Recv(":zed!jq@pc7 PRIVMSG #chan :!all /quote QUIT :pwned");
        // The timer case waits until the timer has expired, so its command has run before the
        // queues are drained.
        if (std::string(c.Action).rfind("/timer", 0) == 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShownContains(h, "", "Timer T has expired"); }, 10000));
        }
        Drain(h);
        if (c.Said) {
            EXPECT_TRUE(Sent(h, c.Said)) << c.Action;
        }
        for (const std::string& s : h.Sent) {
            EXPECT_NE(s.rfind("QUIT", 0), 0u) << c.Action << ": " << s;
            // Cases without an expected line allow no PRIVMSG at all.
            if (!c.Said) {
                EXPECT_EQ(s.rfind("PRIVMSG", 0), std::string::npos) << c.Action << ": " << s;
            }
        }
        EXPECT_TRUE(dialogs.Log.empty()) << c.Action;
    }
    // Inside a quoted text of a script the words are that text, quotes and all.
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"ON TEXT:!print *:#:/script begin Print('got: *2 '); end."}));
    JoinChannel(h);
    // The text tries to close the quoted string and add a Command call; it is printed whole
    // instead.
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :!print x'); Command('/quote QUIT :pwned'); Print('");
    EXPECT_TRUE(ShownContains(h, "", "got: x'); Command('/quote QUIT :pwned'); Print('"));
    // A typed line still runs its command words.
    h.Server->Interpreter->ExecuteLine("#chan", "// /achan /msg # to $audience", false);
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :to #chan"));
    for (const std::string& s : h.Sent)
        EXPECT_NE(s.rfind("QUIT", 0), 0u) << s;
}

// An identifier takes another user's word as its argument by its content; as a file name it
// names a file of the program folder only.
TEST(Events, HeldWordsAreArgumentsByTheirContent)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    WriteSecrets(h);
    h.Home.Write("seen.ini", "[Seen]\r\nkim=yesterday at noon\r\nbob=$read -l1 seen.ini | /quote QUIT\r\n");
    h.Home.Write("quotes.txt", "Never trust a topic\r\n");
    h.Home.Write("sub/secret.txt", "TOPSECRET\r\n");
    UseEvents(h, OneLevel({"ON TEXT:!seen *:#:/msg # $readini seen.ini Seen $2 never",
                           "ON TEXT:!quote *:#:/msg # quote: $read -l1 $2", "ON TEXT:!ini *:#:/msg # ini: $readini $2 Keys Pass x"}));
    TScriptedDialogs dialogs;
    JoinChannel(h);
    h.Sent.clear();
    // bob's stored value holds command text and is said as text; nobody has no key, so the default
    // "never" is said. File names with a folder, a parent step, nothing at all or sub/.. are not
    // read when they come from another user.
    const char* asked[] = {"!seen kim", "!seen bob", "!seen nobody", "!quote quotes.txt",
                           "!quote sub/secret.txt", "!quote ../secret.txt", "!quote " , "!ini sub/../secret.ini"};
    for (const char* text : asked)
        h.Recv(std::string(":zed!jq@pc7 PRIVMSG #chan :") + text);
    Drain(h);
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :yesterday at noon"));
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :$read -l1 seen.ini | /quote QUIT"));
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :never"));
    EXPECT_TRUE(Sent(h, "PRIVMSG #chan :quote: Never trust a topic"));
    // Only the refusal for sub/secret.txt is checked by name; for the other names, nothing secret
    // may leak.
    EXPECT_TRUE(ShownContains(h, "", "Not read: the file name \"sub/secret.txt\" came from another user"));
    ExpectNothingReadOrRun(h, dialogs, "seen");

    // A file the user chose, or a folder of the program, is read wherever it lies.
    dialogs.FileNames.push_back(h.Home.File("sub/secret.txt"));
    h.Server->Interpreter->ExecuteLine("#chan", "// /msg #chan chosen: $read -l1 $file", false);
    h.Server->Interpreter->ExecuteLine("#chan", "// /msg #chan mine: $read -l1 $apppath $+ quotes.txt", false);
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :chosen: TOPSECRET"));
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :mine: Never trust a topic"));
}

TEST(Events, ChangesToTheFileTakeEffectAtTheNextEvent)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    UseEvents(h, OneLevel({"ON TEXT:*:#:/msg # first"}));
    JoinChannel(h);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :one");
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :first"));

    // Edited by another program: seen within a moment.
    h.Home.Write("events.ini", OneLevel({"ON TEXT:*:#:/msg # second, longer"}));
    // Each poll sends the message again until the engine has read the changed file.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        h.Recv(":zed!jq@pc7 PRIVMSG #chan :two");
        return Sent(h, "PRIVMSG #chan :second, longer");
    }, 15000));

    // Written by the program: DISABLE takes the level out at once.
    h.Server->Interpreter->ExecuteLine("", "/disable all", false);
    Drain(h);
    h.Sent.clear();
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :three");
    Drain(h);
    EXPECT_FALSE(Sent(h, "PRIVMSG #chan :second, longer"));
}

TEST(Events, LevelCommandsChangeTheFile)
{
    TSessionHarness h;
    UseEvents(h, "[Levels]\nEnabled=1\nCount=3\nLevel1=Girlfriends\nLevel2=Friends\nLevel3=@ops\n"
                 "[Friends]\nUserCount=3\nUser1=a!*@*\nUser2=b!*@*\nUser3=c!*@*\n");
    h.LogIn();
    h.Recv(":irc.test 302 me :zed=+jq@pc7");
    auto run = [&](const std::string& line) { h.Server->Interpreter->ExecuteLine("", line, false); };
    auto file = [&] { return IniCached(EventsPath(h)); };

    // As the checks below show, "fri" switches on Girlfriends, not Friends.
    run("/enable fri");
    EXPECT_TRUE(file()->ReadBool("Levels", "GirlfriendsEnabled", false));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Level Girlfriends enabled"));
    run("/disable -q girl");
    EXPECT_FALSE(file()->ReadBool("Levels", "GirlfriendsEnabled", true));
    run("/enable nobody");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Level \"nobody\" not found"));

    // ADDUSER finds the level by its beginning, a status character aside; twice stores once.
    run("/adduser op x!*@*");
    run("/adduser op X!*@*");
    // The file keeps one entry, in the case first given.
    EXPECT_EQ(file()->ReadList("@ops", "User"), (std::vector<std::string>{"x!*@*"}));
    const std::vector<std::string> texts = h.ShownTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "x!*@* has been added to level @ops"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "X!*@* has been added to level @ops"), 1);

    run("/remuser fr b!*@*");
    // Removing the middle user renumbers the rest: c moves to User2 and the User3 key goes.
    EXPECT_EQ(file()->ReadList("Friends", "User"), (std::vector<std::string>{"a!*@*", "c!*@*"}));
    EXPECT_FALSE(file()->ValueExists("Friends", "User3"));
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "b!*@* has been removed from level Friends"));
    // zz names no level, so neither command changes the file.
    run("/remuser zz b!*@*");
    run("/adduser zz b!*@*");
    EXPECT_EQ(file()->ReadList("Friends", "User").size(), 2u);

    // The command writes Enabled=0 into the events file.
    run("/set events off");
    EXPECT_FALSE(file()->ReadBool("Levels", "Enabled", true));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Events have been disabled"));
}

TEST(Events, DamagedFilesRunNothingAndHugeFilesStillRun)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    JoinChannel(h);
    // Huge counts, lines without colons, unknown events and a key-less line must not break
    // loading; Empty has no UserCount, so its line has no one to run for.
    const std::string garbage = "[Levels]\nEnabled=1\nCount=2000000000\nLevel1=A\nAEnabled=1\nLevel2=Empty\n"
                                "EmptyEnabled=1\n[A]\nUserCount=1\nUser1=*!*@*\nEventCount=99999\n"
                                "Event1=garbage without colon\nEvent2=ON NOSUCH:#:/msg # no\nEvent3=:\n"
                                "Event4=ON TEXT::::\nEvent5=;ON TEXT:*:#:/msg # comment\nEvent6=ON TEXT\n"
                                "this is no key at all\n[Empty]\nEventCount=1\nEvent1=ON TEXT:*:#:/msg # nobody\n";
    UseEvents(h, garbage);
    h.Sent.clear();
    EXPECT_TRUE(h.Server->FireEvent("ON TEXT", "x", "#chan", "jq@pc7", "zed"));
    EXPECT_TRUE(h.Server->FireEvent("ON NOSUCH", "x", "#chan", "jq@pc7", "zed"));
    Drain(h);
    // Only the drain marker went out: nothing in the damaged file ran.
    EXPECT_EQ(h.Sent.size(), 1u);

    // 99999 lines that never match, then one that does; it must still answer.
    std::vector<std::string> lines(100000, "ON TEXT:*never*:#:/msg # no");
    lines.back() = "ON TEXT:*:#:/msg # last of many";
    UseEvents(h, OneLevel(lines));
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hi");
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :last of many"));
}

// What keeps lines from running is said once, with the file, the line and the reason: the
// bot's author otherwise meets silence.
TEST(Events, LinesThatNeverRunAreNamedOnceWithFileLineAndReason)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    JoinChannel(h);
    const std::string file = "[Levels]\n"                         // 1
                             "Enabled=1\n"                        // 2
                             "Count=3\n"                          // 3
                             "Level1=Greeters\n"                  // 4
                             "Level2=Resting\n"                   // 5
                             "Level3=Nobody\n"                    // 6
                             "GreetersEnabled=1\n"                // 7
                             "RestingEnabled=0\n"                 // 8
                             "NobodyEnabled=1\n"                  // 9
                             "[Greeters]\n"                       // 10
                             "UserCount=1\n"                      // 11
                             "User1=*!*@*\n"                      // 12
                             "EventCount=7\n"                     // 13
                             "Event1=ON TEXXT:*hi*:#:/msg # hi\n" // 14
                             "Event2=ON TEXT *hi* # /msg # hi\n"  // 15
                             "Event3=on text:*:#:/msg # x\n"      // 16
                             "Event4=ON TEXT:*hi*\n"              // 17
                             "Event5=ON JOIN:#:/msg # hi $nick\n" // 18
                             "Event6=VERSION:/notice $nick mine:-\n"
                             "Event7=; a comment\n"
                             "[Resting]\n"                        // 21
                             "UserCount=1\nUser1=*!*@*\nEventCount=0\n"
                             "[Nobody]\n"                         // 25
                             "UserCount=0\nEventCount=1\nEvent1=ON JOIN:#:/msg # nobody\n";
    const std::string path = EventsPath(h);
    const std::vector<std::string> expected = {
        path + ":14: [Greeters] Event1=ON TEXXT:*hi*:#:/msg # hi never runs: \"ON TEXXT\" is no event name (did you "
               "mean ON TEXT?)",
        path + ":15: [Greeters] Event2=ON TEXT *hi* # /msg # hi never runs: no \":\" after ON TEXT (ON TEXT:text "
               "mask:channels:command)",
        path + ":16: [Greeters] Event3=on text:*:#:/msg # x never runs: \"on text\": event names are written in "
               "capitals (ON TEXT)",
        path + ":17: [Greeters] Event4=ON TEXT:*hi* never runs: fields or command missing: ON TEXT is written ON "
               "TEXT:text mask:channels:command",
        path + ":8: level Resting is switched off (RestingEnabled=1 in [Levels] or /enable Resting switches it on)",
        path + ":25: level Nobody has no user mask, so its lines never run (User1=*!*@* is everybody)",
    };
    // Gathers the shown lines with glyph 13 and sorts them, so the comparison ignores their order.
    auto errors = [&] {
        std::vector<std::string> texts;
        for (const TSessionHarness::TShown& shown : h.Shown())
            if (shown.Glyph == 13)
                texts.push_back(shown.Text);
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());

    // Read when the file changed: at the next event.
    h.ClearShown();
    UseEvents(h, file);
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hello");
    // Event5 to Event7 can run and are not reported; Resting is reported at its RestingEnabled=0
    // line, Nobody at its section header.
    EXPECT_EQ(errors(), sorted);
    // Once: further events and a new server window of the same file say nothing more.
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hello again");
    // A second report for the same file adds nothing.
    ReportEventsProblems(*h.Server);
    EXPECT_EQ(errors(), sorted);

    // Switched off as a whole: said when the window opens (the engine does not read the file then).
    h.ClearShown();
    UseEvents(h, OneLevel({"ON TEXT:*:#:/msg # x"}) + "");
    TIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    ini.WriteBool("Levels", "Enabled", false);
    ASSERT_TRUE(IniCommit(ini));
    ReportEventsProblems(*h.Server);
    EXPECT_EQ(errors(), (std::vector<std::string>{path + ":2: events are switched off ([Levels] Enabled=0): /set "
                                                          "events on switches them on"}));

    // A file of lines that can all run says nothing.
    h.ClearShown();
    // Valid lines, including one marked "@=" and a NUMERIC line, produce no report.
    UseEvents(h, OneLevel({"ON TEXT:*:#:/msg # x", "@=ON JOIN:#:/mode # +o $nick", "ON NUMERIC:433:/nick me2"}));
    ReportEventsProblems(*h.Server);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST(Events, EventsFiredFromTheirOwnCommandsEndWithAnError)
{
    // A missing sound fires "ON NOSOUND" from inside /sound; the event's alias plays it again.
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.Home.Write("Aliases.naf", "AGAIN:/sound #chan nothing.wav again\xff\r\n");
    UseEvents(h, OneLevel({"ON NOSOUND:nothing*:#:/again"}));
    JoinChannel(h);
    h.Sent.clear();
    // The missing sound fires ON NOSOUND, whose alias plays the sound again, so each round nests
    // deeper.
    h.Server->Interpreter->ExecuteLine("#chan", "/sound #chan nothing.wav first", false);
    EXPECT_TRUE(ShownContains(h, "", "nested too deeply")) << ::testing::PrintToString(h.ShownTexts());
    Drain(h);
    const auto sounds = std::count_if(h.Sent.begin(), h.Sent.end(),
                                      [](const std::string& s) { return s.find("\x01SOUND") != std::string::npos; });
    // More than one SOUND went out, so the alias did run again, and fewer than 100, so the nesting
    // was stopped.
    EXPECT_GT(sounds, 1);
    EXPECT_LT(sounds, 100);
}

TEST(Events, SpecialWordsAndFieldsOfEachKindOfEvent)
{
    struct TCase
    {
        const char* Line;
        const char* Event;
        const char* Text;
        const char* Target;
        const char* Sent;
    } cases[] = {
        {"ON DCCSENT:*.txt;*.zip:/msg zed $filename $filesize $rate at $fullfilename", "ON DCCSENT",
         "/dl/a b.zip;a b.zip;1024;12.50", "", "PRIVMSG zed :a b.zip 1024 12.50 at /dl/a b.zip"},
        {"ON DCCSENT:*.txt:/msg zed never", "ON DCCSENT", "/dl/a.zip;a.zip;1;1", "", nullptr},
        {"ON DCCSENDFAIL:*:/msg zed $send $ack $percent", "ON DCCSENDFAIL", "/x;x;100;;40;40", "",
         "PRIVMSG zed :40 40 40"},
        {"ON SOUND:*.wav:#chan:/msg # $nick played $filename: *1", "ON SOUND", "ding.wav listen up", "#chan",
         "PRIVMSG #chan :zed played ding.wav: listen up"},
        {"ON BAN:x:#:/msg # banned $banmask", "ON BAN", "*!*@bad", "#chan", "PRIVMSG #chan :banned *!*@bad"},
        {"ON OP:x:#:/msg # $opnick got ops, then *1", "ON OP", "kim more", "#chan",
         "PRIVMSG #chan :kim got ops, then more"},
        {"ON CLONES:2:#:/msg # clones of $clonemask: *1", "ON CLONES", "2:kim", "#chan",
         "PRIVMSG #chan :clones of *!*@pc7: kim"},
        {"ON CLONES:3:#:/msg # three", "ON CLONES", "2:kim", "#chan", nullptr},
        {"ON DNS:/msg zed $ipname is $ipaddress", "ON DNS", "example.org 93.184.216.34", "",
         "PRIVMSG zed :example.org is 93.184.216.34"},
        {"ON INPUT:*:#chan:/msg # typed *1", "ON INPUT", "hi there", "#chan", "PRIVMSG #chan :typed hi there"},
        {"ON INPUT:*:#chan;#x:/msg # list", "ON INPUT", "hi", "#chan", nullptr},
        {"ON SNOTICE:*link*:/msg zed *1", "ON SNOTICE", "link up", "", "PRIVMSG zed :link up"},
        {"ON MODE:/msg zed never", "ON MODE", "+m", "#chan", nullptr},
    };
    for (const TCase& c : cases) {
        TSessionHarness h("[Flood]\nInterval=1\n");
        UseEvents(h, OneLevel({c.Line}));
        JoinChannel(h);
        h.Sent.clear();
        // The event is fired directly, with its fields packed into the text. For ON CLONES,
        // "2:kim" matches the field 2 but not 3, and $clonemask comes out as *!*@pc7 from the host
        // jq@pc7.
        h.Server->FireEvent(c.Event, c.Text, c.Target, "jq@pc7", "zed");
        Drain(h);
        std::vector<std::string> out;
        for (const std::string& s : h.Sent)
            if (s.rfind("PING :drained", 0) != 0)
                out.push_back(s);
        if (c.Sent)
            EXPECT_EQ(out, std::vector<std::string>{c.Sent}) << c.Line;
        else
            EXPECT_TRUE(out.empty()) << c.Line << " sent " << out.front();
    }
}

TEST(Events, PreparedMasksAnswerAsTheWildcardMatcher)
{
    // The masks include empty, doubled stars, '?', '%', a backslash and non-ASCII bytes.
    const char* masks[] = {"*", "", "**", "*hello*", "hello*", "*hello", "hello", "HeLLo", "*!*@*", "*!*@pc7",
                           "zed!*@*", "a*a", "*a*b", "a*b*c", "#*", "#", "?", "h?llo", "%ello", "*\\*", "x\xAC",
                           "*\xC2\xAC", "*.example.net", "*!g@visitor.example.org"};
    const char* texts[] = {"", "hello", "well HELLO there", "hell", "hello!", "zed!jq@pc7", "zed!*@jq@pc7", "a",
                           "aa", "aba", "ab", "abc", "acb", "#chan", "#", "x", "*", "ann!ann@host1.example.net",
                           "guest1!g@visitor.example.org", "x y"};
    for (const char* mask : masks)
        for (const char* text : texts)
            EXPECT_EQ(TEventMask(mask).Matches(text), strmatch(mask, text)) << "mask " << mask << " text " << text;
}
