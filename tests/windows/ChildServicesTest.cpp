// What channel, query and Messages windows do with typing and clicks, driven through a
// logged-in session as the widgets drive them.
#include "app/MainForm.h"
#include "commands/CommandSeams.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/IniFile.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A session that is logged in and has joined "#chan", where the own nick "me" is op, "nick" is
// voiced and "nickel" and "Zed" are plain.
struct TChannel
{
    explicit TChannel(const std::string& profile = "") : H(profile)
    {
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :@me +nick nickel Zed");
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        // Cleared so that each test sees only the lines its own actions send.
        H.Sent.clear();
    }
    // Returns null when no window has that name or it is not a TChildForm.
    TChildForm* Window(const std::string& name = "#chan") const { return qobject_cast<TChildForm*>(H.Window(name)); }
    TSessionHarness H;
};

// Built-in commands that do not exist yet go out raw: compare without regard to case.
bool SentLike(const TSessionHarness& h, const std::string& lower)
{
    // A prefix test on the lower-cased sent line, so the argument must already be lower case;
    // "NOTICE nick :!dccsend x" matches "notice nick :!dccsend".
    for (const std::string& s : h.Sent)
        if (LowerAscii(s).rfind(lower, 0) == 0)
            return true;
    return false;
}

// Puts the caret at the end of the text, as typing would, then presses Tab and returns the line as
// completion left it.
std::string AfterTab(TInputLine& input, const std::string& text)
{
    input.SetText(text, text.size());
    input.KeyUp(TInputLine::ikTab, 0);
    return input.Text();
}

} // namespace

TEST(ChildServices, EnterSaysTheLineAndTabCompletesNicksAndChannels)
{
    TChannel c;
    TChildForm* chan = c.Window();
    ASSERT_NE(chan, nullptr);
    chan->Input.SetText("hello all", 9);
    // Enter sends the line as a channel message, stores it in the window's history and empties the
    // input.
    chan->Input.KeyUp(TInputLine::ikEnter, 0);
    EXPECT_TRUE(c.H.WaitSent("PRIVMSG #chan :hello all"));
    EXPECT_EQ(chan->History, std::vector<std::string>{"hello all"});
    EXPECT_EQ(chan->Input.Text(), "");

    for (const char* channel : {"#linux", "#Chat", "#chan"})
        c.H.Server->ChannelList->AddRow({channel, "1", "", "", 1});
    const struct
    {
        const char* typed;
        const char* completed;
    } cases[] = {
        {"hi ni", "hi nick "},       // the first match in list order, status character dropped
        {"hi NICKE", "hi nickel "},  // without regard to case
        {"me", "me "},               // own entry, behind "@"
        {"see #CH", "see #Chat"},    // the server's channel list, as listed
        {"hi bob", "hi bob"},        // nothing matches: unchanged
        {"hi ", "hi "},              // ends in a space: nothing to complete
    };
    for (const auto& tc : cases)
        EXPECT_EQ(AfterTab(chan->Input, tc.typed), tc.completed) << tc.typed;
    // Completion leaves the caret at the end of the line.
    EXPECT_EQ(chan->Input.Caret(), chan->Input.Text().size());
}

TEST(ChildServices, LinksSelectMembersRequestFilesAndOpenTheRest)
{
    TScriptedPlatform platform;
    TChannel c;
    TChildForm* chan = c.Window();
    // Clicks go through the output's link handler with the output itself as sender.
    auto click = [&](const std::string& link) { chan->Output.OnLinkClick(&chan->Output, link); };

    chan->NickList->SelectNick("Zed");
    // A "<nick>" link selects that member alone, replacing the earlier selection of "Zed"; the
    // current row shows the "@" of the own op status.
    click("<me>");
    EXPECT_EQ(chan->NickList->SelectedNicks(), std::vector<std::string>{"me"});
    EXPECT_EQ(chan->NickList->Entry(chan->NickList->CurrentRow()).Display, "@me");
    // A link to someone not on the channel leaves the selection as it was.
    click("<nobody>");
    EXPECT_EQ(chan->NickList->SelectedNicks(), std::vector<std::string>{"me"});

    click("dcc://nick/song.mp3");
    // The file request is looked for over up to 15 seconds, and the sent lines are printed if it
    // never shows up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SentLike(c.H, "notice nick :!dccsend song.mp3"); }, 15000))
        << testing::PrintToString(c.H.Sent);
    // Anything else is handed to the platform to open.
    click("www.example.com");
    ASSERT_EQ(platform.Opened.size(), 1u);
    EXPECT_NE(platform.Opened[0].find("www.example.com"), std::string::npos);
}

TEST(ChildServices, DoubleClicksRunPerformAndOpenQueries)
{
    TChannel c("[Perform]\nChannel=/lusers\nQuery=\n");
    TChildForm* chan = c.Window();
    c.H.Main->ActivateWindow(chan, true);
    // The window is made active first, then a double-click on its output runs the profile's
    // channel Perform line.
    chan->Output.OnDblClick(&chan->Output);
    EXPECT_TRUE(SentLike(c.H, "lusers"));

    // A member's query window, found or made, in front; it knows the address from the join.
    c.H.Recv(":amy!a@amy.host JOIN :#chan");
    // Double-clicking a member opens a query window for that nick and brings it to the front.
    chan->NickListDblClick(chan->NickList->RowOfNick("amy"));
    TChildForm* query = c.Window("amy");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Kind(), TChildForm::ckQuery);
    // The full address comes from the JOIN prefix.
    EXPECT_EQ(query->FullAddress, "amy!a@amy.host");
    EXPECT_EQ(c.H.Main->ActiveWindow(), query);
    // From NAMES the address is unknown: the window is just the nick.
    chan->NickListDblClick(chan->NickList->RowOfNick("Zed"));
    ASSERT_NE(c.Window("Zed"), nullptr);
    EXPECT_EQ(c.Window("Zed")->FullAddress, "");
    EXPECT_EQ(c.Window("Zed")->Caption(), "Zed");

    // The query's own Perform is empty: nothing is run.
    c.H.Sent.clear();
    query->Output.OnDblClick(&query->Output);
    EXPECT_TRUE(c.H.Sent.empty());
}

// DedicatedMessage=1 puts incoming private messages in a "Messages" window, whose input starts as
// "/msg ".
TEST(ChildServices, MessagesWindowKeepsRecipientsAndDoesNotOverwriteTyping)
{
    TSessionHarness h("[Output]\nDedicatedMessage=1\n");
    h.LogIn();
    std::vector<std::string> typed;
    // The hook records each typed line with the window it came from, and returning true lets the
    // line go on.
    h.Server->EventHook = [&](const std::string& e, const std::string& text, const std::string& target,
                              const std::string&, const std::string&) {
        if (e == "ON INPUT")
            typed.push_back(target + ": " + text);
        return true;
    };
    h.Recv(":bob!b@h PRIVMSG me :hi there");
    auto* messages = qobject_cast<TChildForm*>(h.Window("Messages"));
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->Kind(), TChildForm::ckMessages);
    EXPECT_EQ(messages->Input.Text(), "/msg ");

    messages->Input.SetText("/msg bob one\n/msg bob two", 0);
    // A line break in the input makes two inputs, one for each line.
    messages->Input.KeyUp(TInputLine::ikEnter, 0);
    messages->Input.SetText("/msg amy three", 0);
    messages->Input.KeyUp(TInputLine::ikEnter, 0);
    messages->Input.SetText("/msg bob four", 0);
    messages->Input.KeyUp(TInputLine::ikEnter, 0);
    EXPECT_EQ(typed, (std::vector<std::string>{"Messages: /msg bob one", "Messages: /msg bob two",
                                               "Messages: /msg amy three", "Messages: /msg bob four"}));
    // One entry per recipient, the last used at the end. After "one" and "two" the history is
    // ["/msg bob"]. "three" makes it ["/msg bob", "/msg amy"], and "four" moves bob to the end,
    // giving ["/msg amy", "/msg bob"].
    EXPECT_EQ(messages->History, (std::vector<std::string>{"/msg amy", "/msg bob"}));
    EXPECT_EQ(messages->Input.Text(), "/msg ");

    // 19 is the length of the text, so the caret sits at its end; the next incoming message must
    // not reset the half-typed line to "/msg ".
    messages->Input.SetText("/msg amy half a sen", 19);
    h.Recv(":bob!b@h PRIVMSG me :are you there?");
    EXPECT_EQ(messages->Input.Text(), "/msg amy half a sen");
}

TEST(ChildServices, LabelFollowsOwnNickAndNoScrollLeavesTheViewWhereItWas)
{
    TChannel c("[Misc]\nNoScroll=1\n");
    TChildForm* chan = c.Window();
    int labels = 0;
    QObject::connect(chan, &TChildForm::WindowLabelChanged, [&] { ++labels; });
    // Changing the own nick raises the label signal once, and the label then starts with the new
    // nick.
    c.H.Recv(":me!u@my.host NICK :me2");
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(chan->WindowLabel.rfind("me2 on ", 0), 0u) << chan->WindowLabel;

    // 30 lines in a 60-pixel-high output give more than a screen of text, so the bottom row can
    // differ from the last line.
    chan->Output.SetClientSize(400, 60);
    for (int i = 0; i < 30; ++i)
        chan->Output.AddFg(0, "line " + std::to_string(i));
    c.H.Main->ActivateWindow(chan, true);
    ASSERT_TRUE(chan->Output.AtBottom());
    // With NoScroll=1, once the channel is no longer the active window its view is no longer at
    // the bottom, and a new line leaves the bottom row where it was.
    c.H.Main->ActivateWindow(c.H.Server, true);
    EXPECT_FALSE(chan->Output.AtBottom());
    const int bottom = chan->Output.BottomRow();
    chan->Output.AddFg(0, "more");
    EXPECT_EQ(chan->Output.BottomRow(), bottom);
}

TEST(ChildServices, ViewLogReopensTheRunningLog)
{
    TScriptedPlatform platform;
    TChannel c;
    TChildForm* chan = c.Window();
    // Before any logging there is no file, so nothing is opened.
    chan->ViewLogClick(); // never logged: nothing to open
    EXPECT_TRUE(platform.Opened.empty());
    chan->StartLoggingClick();
    ASSERT_TRUE(chan->Log->Logging());
    const std::string file = chan->Log->FileName();
    // Viewing opens the log file that is being written, and logging goes on into the same file.
    chan->ViewLogClick();
    EXPECT_EQ(platform.Opened, std::vector<std::string>{file});
    EXPECT_TRUE(chan->Log->Logging());
    EXPECT_EQ(chan->Log->FileName(), file);
    chan->StopLoggingClick();
    EXPECT_FALSE(chan->Output.Logging);
}

// A dropped file is offered by its exact name: a name someone else chose (a file received over
// DCC) is no command line, so no " |", "$read" or double space in it does anything.
TEST(ChildServices, DroppedFilesAreOfferedByTheirExactNames)
{
    TChannel c;
    // The file dropped next has a name that reads like a command with a pipe, a "$read" of
    // secret.txt and a double space; secret.txt holds a marker that must never appear on the wire.
    c.H.Home.Write("secret.txt", "TOPSECRET\r\n");
    const std::string path = c.H.Home.File("odd  name | $read -l1 secret.txt");
    c.H.Home.Write("odd  name | $read -l1 secret.txt", "data");
    // The send seam is replaced for this test and restored from this copy at its end.
    TCommandSeams saved = CommandSeams();
    std::vector<std::string> offered;
    // Records each offer as "nick file" instead of starting a real transfer.
    CommandSeams().StartSend = [&](TServerForm*, const std::string& nick, const std::string& file, int)
        -> std::optional<TCommandSeams::TSendOffer> {
        offered.push_back(nick + " " + file);
        return TCommandSeams::TSendOffer{5000, 4};
    };
    // The private message makes a query window for the sender.
    c.H.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    TChildForm* query = c.Window("zed");
    ASSERT_NE(query, nullptr);
    query->FilesDropped({path});
    // The offer names the whole path, characters and spaces as they are.
    EXPECT_EQ(offered, (std::vector<std::string>{"zed " + path}));
    for (const std::string& line : c.H.Sent)
        EXPECT_EQ(line.find("TOPSECRET"), std::string::npos) << line;
    CommandSeams() = saved;
}

TEST(ChildServices, ChannelWindowsSelectInTheInverseOfTheirColours)
{
    // Red text on green in this profile's scheme.
    TChannel c("[Colors]\nclOutputFg=255\nclOutputBg=65280\n");
    TChildForm* chan = c.Window();
    ASSERT_NE(chan, nullptr);
    // The selection swaps the scheme's colours: 255 becomes the selection background and 65280 its
    // text.
    EXPECT_EQ(chan->Output.SelColor(), 255u);
    EXPECT_EQ(chan->Output.SelFontColor(), 65280u);
    // A query keeps the desktop's highlight.
    c.H.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    TChildForm* query = c.Window("zed");
    ASSERT_NE(query, nullptr);
    // A freshly made scroller carries the default selection colours to compare against.
    const TTextScroller fresh;
    EXPECT_EQ(query->Output.SelColor(), fresh.SelColor());
    EXPECT_EQ(query->Output.SelFontColor(), fresh.SelFontColor());
}
