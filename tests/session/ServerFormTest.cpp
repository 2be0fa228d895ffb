/*
 * Exercises the server window, TServerForm, through TSessionHarness: login with a profile, the
 * MOTD, nick fallback, cycling ports and servers after failed connections, keep-alive, certificate
 * reports, callbacks, server errors, USERHOST lookups and the close prompt for DCC chats. Most
 * tests feed lines with Recv and check h.Sent and the shown lines. Others connect through real
 * sockets, either to TFakeIrcServer or to local ports where nothing listens.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/FakeIrcServer.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "text/MessageFormats.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A port on which nothing listens: connections to it are refused at once.
quint16 RefusedPort()
{
    // Port 0 lets the system pick a free port. The listener closes when probe is destroyed,
    // leaving a port that refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

} // namespace

TEST(ServerSession, LoginAndMotdShowTheWelcomeAndSendTheProbeAndUserModes)
{
    // The profile adds an AutoExec command. The checks cover the welcome, the MOTD, the ISIRCX
    // probe and the user mode line built from the [Main] entries.
    TSessionHarness h("[Main]\nmi=1\nms=1\n[AutoExec]\nCount=1\n1=/quote PRIVMSG nickserv :hello\n");
    h.LogIn("me", "irc.test");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "You are now logged on as me"));
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "- hello")); // one leading ":" removed
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "End of MOTD"));
    EXPECT_EQ(h.Server->Caption(), "me on irc.test");
    EXPECT_EQ(h.Main->Tabs()[0].Caption, "irc.test:me");
    EXPECT_TRUE(h.ExpectSent("ISIRCX"));
    EXPECT_TRUE(h.ExpectSent("MODE me +is"));
    EXPECT_TRUE(h.Server->KeepAliveTimer.isActive());
    EXPECT_FALSE(h.Server->ReconnectCycling);
}

TEST(ServerSession, UserModeLineEndsInAPlusEvenWithoutModes)
{
    TSessionHarness h;
    h.LogIn();
    // With no mode entries in the profile, the line still carries a lone "+".
    EXPECT_TRUE(h.ExpectSent("MODE me +"));
}

TEST(ServerSession, HiddenMotdIsShownWhenAskedForAndItsEndRunsNothingAgain)
{
    TSessionHarness h("[Output]\nHideMOTD=1\n");
    h.LogIn();
    EXPECT_FALSE(h.ExpectShown("", 0, clOutputFg, "- hello"));
    EXPECT_FALSE(h.ExpectShown("", 12, clStatus, "End of MOTD"));
    h.Sent.clear();
    // Asking with /motd sets MotdRequested, which makes the hidden MOTD show. Its end clears the
    // flag and does not repeat login steps such as the MODE line.
    h.Server->Interpreter->ExecuteLine("", "/motd", false);
    EXPECT_TRUE(h.ExpectSent("MOTD"));
    h.Recv(":irc.test 372 me :- asked for");
    h.Recv(":irc.test 376 me :End");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "- asked for"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "End of MOTD"));
    EXPECT_TRUE(h.ExpectNotSent("MODE"));
    EXPECT_FALSE(h.Server->MotdRequested);
}

TEST(ServerSession, NickFallbackTriesTheProfileNicksThenCloses)
{
    struct TCase
    {
        const char* Profile;
        std::vector<std::string> Nicks; // NICK lines after the alternate nick was taken
    } cases[] = {
        {"[Main]\nNickCount=0\n", {}},
        {"[Main]\nNickCount=4\nNick2=two\nNick3=three\n", {"NICK two", "NICK three", "NICK Nick4"}},
    };
    // NickCount=0 gives no list, so the window closes right after the alternate nick is taken.
    // NickCount=4 with only Nick2 and Nick3 set falls back to "Nick4" for the unset fourth entry.
    for (const TCase& c : cases) {
        for (int connection = 0; connection < 2; ++connection) {
            TSessionHarness h(c.Profile);
            h.Server->FSock->ConnectLoopback([&](std::string_view line) { h.Sent.emplace_back(line); });
            h.Recv(":irc.test 433 * me :Nickname already in use");
            h.Recv(":irc.test 433 * me_ :Nickname already in use");
            std::vector<std::string> nicks;
            // Each pass collects new NICK lines other than the primary and alternate nicks, then
            // rejects the latest nick with another 433 until the expected list is used up.
            for (size_t i = 0; i <= c.Nicks.size(); ++i) {
                for (const std::string& s : h.Sent)
                    if (s.rfind("NICK ", 0) == 0 && s != "NICK me" && s != "NICK me_" &&
                        std::find(nicks.begin(), nicks.end(), s) == nicks.end())
                        nicks.push_back(s);
                if (i < c.Nicks.size())
                    h.Recv(":irc.test 433 * x :Nickname already in use");
            }
            EXPECT_EQ(nicks, c.Nicks) << c.Profile;
            EXPECT_EQ(h.Server->ConnState(), 0) << c.Profile; // closed when the list is used up
        }
    }
}

TEST(ServerSession, FailedAttemptsCycleThroughPortsThenServersThenGiveUp)
{
    // Three free ports with nothing listening, so every attempt is refused.
    const quint16 p1 = RefusedPort(), p2 = RefusedPort(), p3 = RefusedPort();
    TSessionHarness h("[Main]\nConnectAttempts=1\n[Disconnect]\nCount=1\n1=/quote gone\n");
    h.Server->FSock->Host = "127.0.0.1";
    h.Server->FSock->Port = p1;
    h.Server->PortList = std::to_string(p2) + "," + std::to_string(p3);
    // With ConnectAttempts=1, each port gets one try: the first port, then each PortList entry,
    // then the next ServerCycleList server. That server is tried on the last port used, p3, not on
    // its own 6667.
    h.Server->ServerCycleList = {"localhost:6667"};
    h.Server->ConnectButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnectEnabled && !h.Server->DisconnectEnabled; }, 60000));

    std::vector<std::string> attempts;
    for (const std::string& text : h.ShownTexts())
        if (text.rfind("Connecting to ", 0) == 0)
            attempts.push_back(text);
    const auto on = [](const char* host, quint16 port) {
        return FormatText(TMessageFormat::ServerConnect, std::string(host), std::to_string(port));
    };
    EXPECT_EQ(attempts, (std::vector<std::string>{on("127.0.0.1", p1), on("127.0.0.1", p2), on("127.0.0.1", p3),
                                                  on("localhost", p3)}));
    const auto texts = h.ShownTexts();
    // The disconnect message and the [Disconnect] commands come only once, after the whole cycle
    // gives up.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "*** Disconnected ***"), 1);
    EXPECT_EQ(h.Server->FSock->Host, "localhost");
}

TEST(ServerSession, ALostConnectionAfterLoginDoesNotCycle)
{
    TSessionHarness h;
    h.Server->PortList = "7000";
    h.Server->ServerCycleList = {"other.test:6667"};
    h.LogIn();
    // Dropping the connection after login ends the session without trying PortList or
    // ServerCycleList, so the port stays at 6667.
    h.Server->FSock->LoopbackClose();
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "*** Disconnected ***"));
    EXPECT_TRUE(h.Server->ConnectEnabled);
    EXPECT_FALSE(h.Server->KeepAliveTimer.isActive());
    EXPECT_EQ(h.Server->FSock->Port, 6667);
}

TEST(ServerSession, KeepAliveNamesTheServerInLowerCase)
{
    TSessionHarness h;
    h.LogIn("me", "HUB");
    h.Sent.clear();
    // Fires the keep-alive by hand; the server name from login, "HUB", goes out in lower case.
    h.Server->KeepAliveTimerTimer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.ExpectSent("PING hub"); }, 10000)) << h.ExpectSent("PING hub");
}

TEST(ServerSession, CertificateReport)
{
    TSessionHarness h;
    h.LogIn("me", "irc.test");
    h.ClearShown();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A certificate for the logged-in server's name, valid from yesterday until 30 days ahead.
    TPeerCertificate good{"/CN=irc.test", "irc.test", now.addDays(-1), now.addDays(30)};
    h.Server->SslVerifyPeer(good);
    EXPECT_EQ(h.ShownTexts(), (std::vector<std::string>{"Certificate matches server...", "Certificate date valid...",
                                                        "Certificate has not expired...", "-"}));
    EXPECT_TRUE(h.ExpectShown("", 12, clNotice, "Certificate matches server..."));

    h.ClearShown();
    // A certificate naming another host, starting in 10 days and ending 5 days ago, so each of the
    // three checks fails.
    TPeerCertificate bad{"/O=x/CN=other", "other", now.addDays(10), now.addDays(-5)};
    h.Server->SslVerifyPeer(bad);
    const auto texts = h.ShownTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Certificate does not match server...");
    EXPECT_EQ(texts[1].rfind("Certificate not valid until ", 0), 0u);
    EXPECT_EQ(texts[2].rfind("Certificate expired on ", 0), 0u);
}

TEST(ServerSession, CallbacksSwallowTheirLinesUntilDisconnection)
{
    TSessionHarness h;
    h.LogIn();
    // Registers a callback for numeric 372. While it is registered, those lines are not shown, and
    // disconnecting empties the list.
    h.Server->CallbackList["372"] = {"MYSCRIPT"};
    h.Recv(":irc.test 372 me :- swallowed");
    EXPECT_FALSE(h.ExpectShown("", 0, clOutputFg, "- swallowed"));
    h.Server->FSock->LoopbackClose();
    EXPECT_TRUE(h.Server->CallbackList.empty());
}

TEST(ServerSession, ServerMessagesAndErrors)
{
    TSessionHarness h("[Output]\nActiveErrors=0\n");
    h.LogIn();
    // The ERROR line's text is shown as a status line, and the connection closes.
    h.Recv("ERROR :Closing Link: me[host] (Bye)");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Closing Link: me[host] (Bye)"));
    EXPECT_EQ(h.Server->ConnState(), 0);
    // The Connect button works again afterwards.
    EXPECT_TRUE(h.Server->ConnectEnabled);
}

TEST(ServerSession, FindAddressWaitsForTheUserhostReplyWhileTheProgramRuns)
{
    TSessionHarness h;
    h.LogIn();
    // FindAddress waits for the reply while the event loop runs, so this timer checks the USERHOST
    // request and then answers it. The 302 reply holds the nick, "*" for an operator, "=", "+" for
    // not away, then user@host.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(h.ExpectSent("USERHOST zed"));
        h.Recv(":irc.test 302 me :zed*=+jq@pc7.example");
    });
    EXPECT_EQ(h.Server->FindAddress("zed"), "jq@pc7.example");
    EXPECT_EQ(h.Server->FindAddress("ZED"), "jq@pc7.example"); // from the list now
    // A name containing a space gives an empty address.
    EXPECT_EQ(h.Server->FindAddress("two words"), "");
}

TEST(ServerSession, ConnectButtonLogsInOverARealSocket)
{
    TFakeIrcServer server;
    // The fake server answers registration on its own, naming itself fake.server.
    server.AnswerRegistration("fake.server");
    TSessionHarness h;
    TServerSetup setup = h.Server->Connection;
    setup.Host = "127.0.0.1";
    setup.Port = server.Port();
    h.Server->Configure(setup);
    h.Server->ConnectButtonClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 30000));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "You are now logged on as me"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus,
                              FormatText(TMessageFormat::ServerConnect, std::string("127.0.0.1"),
                                         std::to_string(server.Port()))));
    EXPECT_TRUE(server.WaitForLine("ISIRCX"));
    EXPECT_TRUE(server.WaitForLineStartingWith("MODE me +"));
}

TEST(ServerSession, ClosingWithDccChatsAsksOncePerChat)
{
    TScriptedDialogs dialogs; // installs itself
    TSessionHarness h("[DCC]\nWarnOnClose=1\n");
    h.Main->OpenDCCChatWindow(h.Server, "amy");
    h.Main->OpenDCCChatWindow(h.Server, "kim");
    dialogs.Answers = {TDialogs::mrNo};
    // Answers are used in order, one per open DCC chat. A No stops the close at the first chat,
    // Yes then Cancel stops it at the second, and two Yes answers let the window close, using up
    // every answer.
    EXPECT_FALSE(h.Server->CloseQuery());
    dialogs.Answers = {TDialogs::mrYes, TDialogs::mrCancel};
    EXPECT_FALSE(h.Server->CloseQuery());
    dialogs.Answers = {TDialogs::mrYes, TDialogs::mrYes};
    EXPECT_TRUE(h.Server->CloseQuery());
    EXPECT_TRUE(dialogs.Answers.empty());
}
