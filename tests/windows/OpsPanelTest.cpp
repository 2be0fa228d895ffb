/*
 * Tests the operator button panel of channel windows. They cover the default buttons a new profile
 * gets, how stored buttons are read back from the profile, running buttons on the selected nicks,
 * keeping a window alive while its button's prompt is open, and storing edits when a window
 * closes. TOpsChannel logs a harness in, joins #chan with a chosen status and records /note
 * output. Each test then drives the panel through TOpsPanel::Of and checks what was sent, shown or
 * stored.
 */
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/OpsPanel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A session in #chan where our status comes from the NAMES reply ("@me", "%me" ...).
struct TOpsChannel
{
    // The profile argument is appended after a fixed [Flood] section, so a test can add whole
    // sections such as [Misc] or [OpsPanel].
    explicit TOpsChannel(const std::string& me = "@me", const std::string& profile = "")
        : H("[Flood]\nInterval=1\n" + profile)
    {
        H.LogIn();
        Join("#chan", me);
        // Button commands that use /note land in Notes instead of going to the server, so a test
        // can read their expanded text.
        H.Server->Interpreter->RegisterCommand("NOTE", [this](TVarInfo&, const std::string&, const std::string& text) {
            Notes.push_back(text);
        });
        // Sent is cleared after login and join, so later WaitSent and ExpectNotSent checks only
        // see traffic the test itself caused.
        H.Sent.clear();
    }
    TChildForm* Join(const std::string& channel, const std::string& me = "@me")
    {
        H.Recv(":me!u@my.host JOIN :" + channel);
        // Our own prefix comes from the "me" argument, for example "@me" for an operator or "%me"
        // for a half-operator.
        H.Recv(":irc.test 353 me = " + channel + " :" + me + " zed +amy");
        H.Recv(":irc.test 366 me " + channel + " :End of NAMES list");
        return qobject_cast<TChildForm*>(H.Window(channel));
    }
    TChildForm* Chan() const { return qobject_cast<TChildForm*>(H.Window("#chan")); }
    TOpsPanel* Panel() const { return TOpsPanel::Of(Chan()); }
    void Close(TChildForm* window)
    {
        // The QPointer turns null once the window is really deleted, so Close waits up to ten
        // seconds for the deletion.
        QPointer<TChildForm> gone(window);
        window->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
    }

    TSessionHarness H;
    std::vector<std::string> Notes;
};

// Stored turns each button into its stored "caption:command" text, so a whole list can be compared
// in one check.
std::vector<std::string> Stored(const std::vector<TOpsButton>& buttons)
{
    std::vector<std::string> out;
    for (const TOpsButton& b : buttons)
        out.push_back(b.Stored());
    return out;
}

} // namespace

TEST(OpsPanel, ANewProfileGetsTheDefaultButtonsWithItsBanMode)
{
    TOpsChannel c("@me", "[Misc]\nBanMode=3\n");
    EXPECT_EQ(Stored(c.Panel()->Buttons()),
              (std::vector<std::string>{"Mode/Topic:/chanmode", "@Toggle Ops:/toggleops",
                                        "@Kick User:/kick # $1 $?=\"Enter a reason\"",
                                        "@Kick/Ban:/ban # $1 3 |/kick # $1 $?=\"Enter a reason\""}));
}

TEST(OpsPanel, StoredButtonsWithMissingOrBrokenEntries)
{
    // Count=3 with no Btn1 gives a placeholder that names button 2. An entry without a colon keeps
    // the whole text as its caption and gets an empty command.
    TOpsChannel c("@me", "[OpsPanel]\nCount=3\nBtn0=@Voice:/mode # +v $1\nBtn2=no colon here\n");
    EXPECT_EQ(Stored(c.Panel()->Buttons()),
              (std::vector<std::string>{"@Voice:/mode # +v $1", "Btn1:/display *** No command assigned to button 2",
                                        "no colon here:"}));
    TOpsChannel huge("@me", "[OpsPanel]\nCount=99999999\n");
    // A huge stored Count must not produce more than 200 buttons.
    EXPECT_LE(huge.Panel()->Count(), 200);
}

TEST(OpsPanel, ButtonsRunOnTheSelectedNicksAndOperatorsOnlyButtonsNeedOps)
{
    TScriptedDialogs dialogs;
    TOpsChannel op;
    TOpsPanel* panel = op.Panel();
    // With no nick selected, $1 expands to nothing and # becomes the channel, so the note reads
    // "#chan []".
    const int note = panel->AddButton("Note", "/note # [$1]");
    panel->Click(note);
    EXPECT_EQ(op.Notes, std::vector<std::string>{"#chan []"});
    op.Chan()->NickList->SelectNick("zed");
    // This answers the $? reason prompt of Kick User.
    dialogs.Inputs.push_back(std::string("flooding"));
    panel->Click(2); // Kick User
    EXPECT_TRUE(op.H.WaitSent("KICK #chan zed :flooding"));

    // A half-operator sees the buttons but may not use them.
    TOpsChannel half("%me");
    EXPECT_TRUE(half.Panel()->OperatorView());
    half.Chan()->NickList->SelectNick("zed");
    half.Panel()->Click(2);
    EXPECT_TRUE(half.H.ExpectShown("#chan", 13, clError, "You need ops for this command"));
    EXPECT_TRUE(half.H.ExpectNotSent("KICK"));

    TOpsChannel plain("me");
    EXPECT_FALSE(plain.Panel()->OperatorView());
    EXPECT_FALSE(plain.Panel()->PanelVisible());
    // OpsPanel=1 under [Misc] shows the panel even without ops.
    TOpsChannel always("me", "[Misc]\nOpsPanel=1\n");
    EXPECT_TRUE(always.Panel()->PanelVisible());
}

// Kicked while the reason for a kick is asked for: the dialog's own event loop frees what was
// closed meanwhile, but not the window whose button is still running its command.
TEST(OpsPanel, AChannelWindowClosedDuringAButtonsPromptStaysUntilTheCommandIsOver)
{
    struct TKickedDuringPrompt : TScriptedDialogs
    {
        std::function<void()> During;
        bool InputQuery(const std::string&, const std::string&, std::string& value) override
        {
            // During runs while Click is still waiting on the prompt, so the kick and the deferred
            // deletes happen inside the button's command.
            During();
            value = "flooding";
            return true;
        }
    } dialogs;
    TOpsChannel op;
    QPointer<TChildForm> chan = op.Chan();
    dialogs.During = [&] {
        op.H.Recv(":zed!z@h KICK #chan me :bye");
        // What a modal dialog's loop does with windows closed while it is open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    chan->NickList->SelectNick("zed");
    op.Panel()->Click(2); // Kick User
    EXPECT_TRUE(op.H.WaitSent("KICK #chan zed :flooding"));
    // The session has already dropped #chan while its window object still exists until the command
    // ends.
    EXPECT_EQ(op.H.Window("#chan"), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chan.isNull(); }, 5000));
}

TEST(OpsPanel, EditsAreStoredAndComeBackWhenTheWindowIsMadeAgain)
{
    TOpsChannel c;
    c.Panel()->EditButton(0, "@Modes", "/mode #");
    // Index -1 is out of range and changes nothing. Deleting button 1 leaves three of the four
    // defaults, hence Count 3.
    c.Panel()->EditButton(-1, "ignored", "/nothing");
    c.Panel()->DeleteButton(1);
    c.Close(c.Chan());
    // The "@" prefix is kept in storage. When the button is read back, it becomes OpsOnly with the
    // caption "Modes".
    EXPECT_EQ(IniRead(c.H.Server->Profile, "OpsPanel", "Btn0", ""), "@Modes:/mode #");
    EXPECT_EQ(IniRead(c.H.Server->Profile, "OpsPanel", "Count", ""), "3");
    TChildForm* again = c.Join("#chan");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(TOpsPanel::Of(again)->Button(0).OpsOnly);
    EXPECT_EQ(TOpsPanel::Of(again)->Button(0).Caption, "Modes");
}

TEST(OpsPanel, AWindowThatWasNotEditedNeverOverwritesAnothersEdits)
{
    TOpsChannel c;
    TChildForm* other = c.Join("#other");
    TOpsPanel::Of(other); // built with the defaults
    c.Panel()->AddButton("Extra", "/note extra");
    c.Close(c.Chan());
    c.Close(other);
    EXPECT_EQ(IniRead(c.H.Server->Profile, "OpsPanel", "Count", ""), "5");

    // Both edited: the one closed last decides.
    TChildForm* a = c.Join("#a");
    TChildForm* b = c.Join("#b");
    TOpsPanel::Of(a); // as the window views do when the windows are made
    TOpsPanel::Of(b);
    TOpsPanel::Of(a)->DeleteButton(0);
    TOpsPanel::Of(b)->AddButton("More", "/note more");
    c.Close(a);
    c.Close(b);
    // Both panels load the five stored buttons. #a drops to four and #b grows to six, and #b,
    // closed last, decides the result.
    EXPECT_EQ(IniRead(c.H.Server->Profile, "OpsPanel", "Count", ""), "6");
}
