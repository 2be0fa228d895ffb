/*
 * Tests the ident responder. One test checks the query parser alone. The fixture tests start a
 * real IRC server, open a server window through TMainForm, and talk to the singleton
 * TIdentResponder over local TCP sockets. Each test writes the profile's [Ident] section before
 * anything reads it, because the responder takes its settings from that profile both when it opens
 * and when a query arrives. Ask and Reply play the querying side, and Shows scans the window's
 * stored output for messages from the responder.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "services/IdentResponder.h"
#include "session/ServerForm.h"
#include "support/NgircdServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TIdentTest : ::testing::Test
{
    TTempHome Home;
    TScriptedDialogs Dialogs;
    TScriptedPlatform Platform;
    TNgircdServer Server;

    // A server that fails to start ends the test here, with the server's own error text attached.
    void SetUp() override { ASSERT_TRUE(Server.Start()) << Server.Error(); }
    // The responder is one process-wide instance, so it is closed after every test; otherwise a
    // port left open by one test would make the next test's first Listening() check read true.
    void TearDown() override { TIdentResponder::Instance().Close(); }

    void WriteProfile(const std::string& ident)
    {
        // The caller's text becomes the body of [Ident]. With Port=0 the system picks a free port,
        // which the tests then read back through ListeningPort().
        Home.Write("default.npf", "[Main]\nShowDialog=0\n[Ident]\n" + ident);
    }

    // With connectNow false the window stays unconnected, so a test can hook OnConnect or type
    // commands before connecting. The ident reply's user "tester" does not come from UserName
    // "Zed" set here.
    TServerForm* Open(TMainForm& main, bool connectNow = true)
    {
        TServerSetup setup;
        setup.Profile = Home.File("default.npf");
        setup.Host = Server.Host();
        setup.Port = Server.Port();
        setup.Network = "NimbalNet";
        setup.Nick = "zed";
        setup.AltNick = "zed_";
        setup.UserName = "Zed";
        setup.Email = "zed";
        setup.ConnectNow = connectNow;
        return main.OpenServerWindow(setup);
    }

    static bool WaitLoggedIn(TServerForm* form)
    {
        // Polls for up to 60 seconds and returns false on timeout; ConnState 2 is the value these
        // tests treat as logged in.
        return QTest::qWaitFor([&] { return form->FSock->ConnState == 2; }, 60000);
    }

    // A client connected to the responder that has sent the query.
    static std::unique_ptr<QTcpSocket> Ask(int port, const std::string& query)
    {
        // Returns null when the connection does not complete within 30 seconds, so callers check
        // the pointer. The write is only queued and goes out while the event loop runs, for
        // example inside Reply's wait.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!socket->waitForConnected(30000))
            return nullptr;
        socket->write(query.data(), qint64(query.size()));
        return socket;
    }

    // What came back once a line end arrived.
    static std::string Reply(QTcpSocket& socket)
    {
        // Text is appended over several polls because a reply can arrive in pieces. On timeout
        // whatever arrived, possibly nothing, is returned instead of failing.
        std::string got;
        (void)QTest::qWaitFor(
            [&] {
                got += socket.readAll().toStdString();
                return got.find('\n') != std::string::npos;
            },
            30000);
        return got;
    }

    // A port some other program listens on ("" when none could be had).
    static std::string Occupy(QTcpServer& taken)
    {
        // Port 0 lets the system pick a free port. While `taken` stays alive that port is busy, so
        // the responder's own listen on it has to fail.
        return taken.listen(QHostAddress::Any, 0) ? std::to_string(taken.serverPort()) : "";
    }

    static bool Shows(TServerForm* form, const std::string& text)
    {
        // Matches a substring of any stored line, so a message counts whether it fills the line or
        // is only part of it.
        for (size_t i = 0; i < form->Output.StoredCount(); ++i)
            if (form->Output.Stored(i).Text().find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// Ports are read only when exactly one comma separates two decimal numbers; surrounding spaces,
// tabs and the line end are ignored. For example " 1 ,\t2 " gives (1, 2), while "1,2,3" fails
// because "2,3" is not a number.
TEST(IdentQuery, ReadsTwoDecimalPortsAroundTheFirstComma)
{
    struct TCase
    {
        const char* Text;
        std::optional<std::pair<int, int>> Ports;
    } cases[] = {
        {"3456 , 6667", std::make_pair(3456, 6667)},
        {"3456,6667\r\n", std::make_pair(3456, 6667)},
        {" 1 ,\t2 ", std::make_pair(1, 2)},
        {"3456 6667", std::nullopt},
        {"34x6,6667", std::nullopt},
        {"3456,", std::nullopt},
        {",6667", std::nullopt},
        {"1,2,3", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseIdentQuery(c.Text), c.Ports) << c.Text;
}

TEST_F(TIdentTest, AnswersOnlyForAConnectionAServerWindowHolds)
{
    WriteProfile("Enabled=1\nPort=0\nShowReq=1\n");
    TMainForm main;
    main.Create();
    TIdentResponder& ident = TIdentResponder::Instance();
    ASSERT_TRUE(ident.Listening()) << ident.LastError();
    TServerForm* form = Open(main);
    ASSERT_TRUE(WaitLoggedIn(form));
    // The local port of the window's connected socket is the first port an IRC server would name
    // when it asks about this connection.
    int localPort = 0;
    for (const QTcpSocket* socket : form->FSock->findChildren<QTcpSocket*>())
        if (socket->state() == QAbstractSocket::ConnectedState)
            localPort = socket->localPort();
    ASSERT_NE(localPort, 0);

    // A port pair nobody holds and garbage go unanswered; the real pair is answered.
    auto stranger = Ask(ident.ListeningPort(), std::to_string(localPort + 1) + " , " +
                                                   std::to_string(Server.Port()) + "\r\n");
    auto garbage = Ask(ident.ListeningPort(), "hello\r\n");
    // The query has spaces around the comma; the expected reply below writes the ports without
    // them.
    const std::string query = std::to_string(localPort) + " , " + std::to_string(Server.Port()) + "\r\n";
    auto asked = Ask(ident.ListeningPort(), query);
    ASSERT_TRUE(stranger && garbage && asked);
    // With a local port of 50000 and a server port of 6667, the reply reads
    // "50000,6667:USERID:UNIX:tester" followed by a newline.
    const std::string expected = std::to_string(localPort) + "," + std::to_string(Server.Port()) +
                                 ":USERID:UNIX:tester\n";
    // Reply returns once the newline has come, so a successful comparison also shows the reply
    // ends there.
    EXPECT_EQ(Reply(*asked), expected);
    // The answer is not followed by a hang-up: the querying side closes.
    EXPECT_EQ(asked->state(), QAbstractSocket::ConnectedState);
    // Handled after the unanswered ones, which were sent first.
    EXPECT_EQ(stranger->readAll().toStdString(), "");
    // The stranger and garbage queries were sent before the real one, so their empty reads show
    // they got no answer, not that their answer was still pending.
    EXPECT_EQ(garbage->readAll().toStdString(), "");

    EXPECT_TRUE(Shows(form, "Identd request from 127.0.0.1"));
    // The window logs the reply without its trailing newline, hence the substr.
    EXPECT_TRUE(Shows(form, "Identd replied: " + expected.substr(0, expected.size() - 1)));

    // The user and system come from the profile as it is when the query arrives.
    WriteProfile("Enabled=1\nPort=0\nUser=zeduser\nSystem=UNIX\n");
    // The same connection is still held, so only the profile's new User value can change the
    // answer.
    auto again = Ask(ident.ListeningPort(), query);
    ASSERT_TRUE(again);
    EXPECT_EQ(Reply(*again), std::to_string(localPort) + "," + std::to_string(Server.Port()) +
                                 ":USERID:UNIX:zeduser\n");
    // Shutting down the main form closes the responder, before TearDown runs.
    main.Shutdown();
    EXPECT_FALSE(ident.Listening());
}

TEST_F(TIdentTest, ListensWhileConnectingOnlyWhenAskedTo)
{
    // WhileConn=1 keeps the responder open only while connecting: closed after Create, open during
    // OnConnect, and closed again once logged in.
    WriteProfile("Enabled=1\nWhileConn=1\nPort=0\n");
    TMainForm main;
    main.Create();
    TIdentResponder& ident = TIdentResponder::Instance();
    EXPECT_FALSE(ident.Listening());
    TServerForm* form = Open(main, false);
    bool listeningWhileConnecting = false;
    auto connected = form->FSock->OnConnect;
    // Calls the window's own handler first, then samples Listening() at that moment, while the
    // connection is still being made.
    form->FSock->OnConnect = [&, connected] {
        connected();
        listeningWhileConnecting = ident.Listening();
    };
    form->Connect();
    ASSERT_TRUE(WaitLoggedIn(form));
    EXPECT_TRUE(listeningWhileConnecting);
    EXPECT_FALSE(ident.Listening());
}

TEST_F(TIdentTest, APortThatCannotBeOpenedIsSaidInTheServerWindowAndTheClientConnects)
{
    QTcpServer taken;
    const std::string port = Occupy(taken);
    ASSERT_FALSE(port.empty());
    WriteProfile("Enabled=1\nPort=" + port + "\n");
    TMainForm main;
    main.Create();
    // The configured port is held elsewhere, so the responder cannot open at Create, yet the login
    // below still completes.
    EXPECT_FALSE(TIdentResponder::Instance().Listening());
    TServerForm* form = Open(main);
    ASSERT_TRUE(WaitLoggedIn(form));
    EXPECT_TRUE(Shows(form, "Ident: cannot listen on port " + port));
}

TEST_F(TIdentTest, SetIdentdStartsAndStopsTheResponderAndSaysWhenItCannotListen)
{
    // The profile has no Enabled key, so the responder stays closed until a command opens it.
    WriteProfile("Port=0\n");
    TMainForm main;
    main.Create();
    TIdentResponder& ident = TIdentResponder::Instance();
    ASSERT_FALSE(ident.Listening());
    TServerForm* form = Open(main, false);
    // Feeds a line to the window's interpreter as typed input.
    auto type = [form](const std::string& line) { form->Interpreter->ExecuteLine("", line, false); };

    type("/set identd on");
    ASSERT_TRUE(ident.Listening()) << ident.LastError();
    // A probe connection proves a real socket is accepting, not just a flag set.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(ident.ListeningPort()));
    EXPECT_TRUE(probe.waitForConnected(30000));
    // An unknown value leaves the responder as it was.
    type("/set identd maybe");
    EXPECT_TRUE(ident.Listening());
    type("/set identd off");
    EXPECT_FALSE(ident.Listening());

    QTcpServer taken;
    const std::string port = Occupy(taken);
    ASSERT_FALSE(port.empty());
    // The profile changes between commands, so the next "on" reads the new, busy port and reports
    // the failure in the window.
    WriteProfile("Port=" + port + "\n");
    type("/set identd on");
    EXPECT_FALSE(ident.Listening());
    EXPECT_TRUE(Shows(form, "Ident: cannot listen on port " + port));
}

TEST(IdentResponder, QuietClientsAreLetGoAndTheOldestGiveWayToNewOnes)
{
    // Uses the singleton directly, with no main form or server window.
    TIdentResponder& ident = TIdentResponder::Instance();
    // Restores the singleton's tuning and closes it even when an ASSERT ends the test early, since
    // the instance outlives the test.
    struct TRestore
    {
        TIdentResponder& I;
        int Idle = I.IdleTimeoutMs, Max = I.MaxClients;
        ~TRestore()
        {
            I.Close();
            I.IdleTimeoutMs = Idle;
            I.MaxClients = Max;
        }
    } restore{ident};
    // With a limit of 3, each connection beyond it makes the responder drop its oldest client.
    ident.MaxClients = 3;
    ASSERT_TRUE(ident.Open(0)) << ident.LastError();
    auto connected = [](const std::unique_ptr<QTcpSocket>& s) { return s->state() == QAbstractSocket::ConnectedState; };

    // Five clients that never ask: only the three newest stay.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(ident.ListeningPort()));
        ASSERT_TRUE(clients.back()->waitForConnected(30000));
        // ClientCount rises to 1, 2 and 3, then stays at 3 for the fourth and fifth clients
        // because one old client is dropped for each new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ident.ClientCount() == std::min<size_t>(i + 1, 3); }, 30000)) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connected(clients[0]) && !connected(clients[1]); }, 30000));
    EXPECT_TRUE(connected(clients[2]) && connected(clients[3]) && connected(clients[4]));
    EXPECT_EQ(ident.ClientCount(), 3u);

    // Quiet ones are let go, also one that sent half a query.
    ident.IdleTimeoutMs = 300;
    // Destroying the sockets closes them; the wait below makes sure the responder has let go of
    // all of them before the idle test starts.
    clients.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ident.ClientCount() == 0; }, 30000));
    auto half = std::make_unique<QTcpSocket>();
    half->connectToHost(QStringLiteral("127.0.0.1"), quint16(ident.ListeningPort()));
    ASSERT_TRUE(half->waitForConnected(30000));
    // No line end is sent, so the query stays incomplete, and the 300 ms idle limit disconnects
    // the client.
    half->write("6667 ,");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connected(half); }, 30000));
    EXPECT_EQ(ident.ClientCount(), 0u);
}
