/*
 * These tests check DCC chat by joining two chat windows of the same harness over loopback. One
 * window calls Listen() to get a port, the other calls Connect() with that address and port, and
 * both then wait with qWaitFor until Connected(). Each window is named after its partner nick, so
 * text typed in the "alice" window shows up labelled as alice in the other one. The chat log is
 * checked with Shows and WaitShows. Server traffic is checked with Sent, which proves that nothing
 * typed in a chat leaks to a query of the same nick.
 */
#include "ShownLines.h"
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "dcc/DCCChatForm.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(DCCChat, ListenAndConnectSidesTalkBothWaysAndCloseCleanly)
{
    // LimitPorts=1 keeps the listening port within a range; the expected bounds are checked below.
    TSessionHarness h("[DCC]\nLimitPorts=1\n");
    h.LogIn();
    std::vector<std::string> events;
    // Records each event as "event|text|address|nick" so that ON CHAT can be checked later.
    h.Server->EventHook = [&](const std::string& e, const std::string& text, const std::string&, const std::string& address,
                              const std::string& nick) {
        events.push_back(e + "|" + text + "|" + address + "|" + nick);
        return true;
    };
    TDCCChatForm* offer = h.Main->OpenDCCChatWindow(h.Server, "bob");
    const std::string port = offer->Listen();
    ASSERT_FALSE(port.empty());
    // A missing PortHigh reads as 1048 for chats.
    EXPECT_GE(std::stoi(port), 1024);
    EXPECT_LE(std::stoi(port), 1047);
    EXPECT_TRUE(Shows(offer, 10, clDCC, "Waiting for DCC Chat..."));
    TDCCChatForm* accept = h.Main->OpenDCCChatWindow(h.Server, "alice");
    accept->Connect("2130706433", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->Connected() && accept->Connected(); }, 20000));
    EXPECT_TRUE(WaitShows(offer, 10, clDCC, "DCC Chat established with bob (127.0.0.1)"));
    EXPECT_TRUE(WaitShows(accept, 10, clDCC, "DCC Chat established with alice"));
    EXPECT_EQ(accept->WindowLabel, "alice [127.0.0.1]");
    // The nick is found regardless of case.
    EXPECT_EQ(h.Main->FindDCCChat("BOB"), offer);

    accept->TypeLine("hello there");
    // The sending window echoes the line as <me>, and the other end shows it under its own partner
    // nick.
    EXPECT_TRUE(Shows(accept, 0, clMyText, "<me> hello there"));
    EXPECT_TRUE(WaitShows(offer, 0, clOutputFg, "<bob> hello there"));
    offer->TypeLine("/me waves");
    EXPECT_TRUE(WaitShows(accept, 1, clAction, "alice waves"));
    // The CRLF inside the text splits it into two chat lines.
    offer->SendChatLine("one\r\ntwo");
    EXPECT_TRUE(WaitShows(accept, 0, clOutputFg, "<alice> one"));
    EXPECT_TRUE(WaitShows(accept, 0, clOutputFg, "<alice> two"));
    // The event carries the partner's address as *@127.0.0.1.
    EXPECT_NE(std::find(events.begin(), events.end(), "ON CHAT|hello there|*@127.0.0.1|bob"), events.end());

    // Closing one end ends the session on the other end and removes the closed window from the
    // list.
    accept->Close();
    EXPECT_TRUE(WaitShows(offer, 10, clDCC, "DCC Session terminated"));
    EXPECT_FALSE(offer->Connected());
    EXPECT_EQ(h.Main->FindDCCChat("alice"), nullptr);
}

TEST(DCCChat, ClosingAConnectedChatAsksWhenWarnOnCloseIsSet)
{
    TSessionHarness h("[DCC]\nWarnOnClose=1\n");
    h.LogIn();
    TScriptedDialogs dialogs;
    TDCCChatForm* offer = h.Main->OpenDCCChatWindow(h.Server, "bob");
    TDCCChatForm* accept = h.Main->OpenDCCChatWindow(h.Server, "alice");
    accept->Connect("127.0.0.1", offer->Listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->Connected() && accept->Connected(); }, 20000));
    // The answers are used in order: No keeps the chat open, then Yes allows the close.
    dialogs.Answers = {TDialogs::mrNo, TDialogs::mrYes};
    EXPECT_FALSE(accept->CloseQuery());
    EXPECT_TRUE(accept->Connected());
    EXPECT_TRUE(accept->CloseQuery());
    ASSERT_FALSE(dialogs.Log.empty());
    EXPECT_NE(dialogs.Log[0].find("This will disconnect the current DCC session. Continue?"), std::string::npos);
}

TEST(DCCChat, AnOfferThatCannotBeReachedEndsInTheErrorLine)
{
    TSessionHarness h;
    h.LogIn();
    TDCCChatForm* chat = h.Main->OpenDCCChatWindow(h.Server, "zed");
    // Port 9 on loopback is expected to refuse the connection, which ends the chat with an error
    // line.
    chat->Connect("2130706433", "9");
    EXPECT_TRUE(WaitShows(chat, 13, clError, "Error: DCC Session terminated"));
    chat->TypeLine("nobody hears this");
    // After the failure, typed text is not echoed.
    EXPECT_FALSE(Shows(chat, 0, clMyText, "<me> nobody hears this"));
}

// A query with the partner's nick is another conversation: what is typed in the chat stays in
// the chat.
TEST(DCCChat, CommandsTypedInTheChatActOnTheChatNotOnAQueryOfTheNick)
{
    TSessionHarness h;
    // An alias file where GREET expands to plain text.
    h.Home.Write("Aliases.naf", "GREET:hello from the alias\xff\r\n");
    h.LogIn();
    h.Recv(":bob!b@pc7 PRIVMSG me :psst");
    TNimbalForm* query = h.Window("bob");
    ASSERT_NE(query, nullptr);
    // Saved so the end of the test can prove that nothing was added to the query window.
    const size_t queryLines = query->Output.StoredCount();
    TDCCChatForm* offer = h.Main->OpenDCCChatWindow(h.Server, "bob");
    TDCCChatForm* accept = h.Main->OpenDCCChatWindow(h.Server, "alice");
    accept->Connect("127.0.0.1", offer->Listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->Connected() && accept->Connected(); }, 20000));
    h.Sent.clear();

    offer->TypeLine("/greet");
    EXPECT_TRUE(WaitShows(accept, 0, clOutputFg, "<alice> hello from the alias"));
    // Both commands on the line act on the chat, so the action is shown at both ends.
    offer->TypeLine("//greet | /me nods");
    EXPECT_TRUE(WaitShows(accept, 1, clAction, "alice nods"));
    EXPECT_TRUE(Shows(offer, 1, clAction, "me nods"));
    // A popup item with a command runs there too.
    offer->PopupCommand("/me waves");
    EXPECT_TRUE(WaitShows(accept, 1, clAction, "alice waves"));
    // Nothing typed in the chat was sent to the server as a PRIVMSG to bob.
    EXPECT_TRUE(h.ExpectNotSent("PRIVMSG bob"));
    EXPECT_EQ(query->Output.StoredCount(), queryLines);
    // AWIN says it in the query and in the chat, once each.
    h.Server->Interpreter->ExecuteLine("", "/awin hi everyone", false);
    EXPECT_TRUE(h.WaitSent("PRIVMSG bob :hi everyone"));
    EXPECT_TRUE(WaitShows(accept, 0, clOutputFg, "<alice> hi everyone"));

    // /close closes the chat; the query stays.
    offer->TypeLine("/close");
    EXPECT_EQ(h.Main->FindDCCChat("bob"), nullptr);
    EXPECT_EQ(h.Window("bob"), query);
    EXPECT_TRUE(WaitShows(accept, 10, clDCC, "DCC Session terminated"));
}
