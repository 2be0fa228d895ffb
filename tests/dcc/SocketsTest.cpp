/*
 * Exercises TSockets, an event-driven socket wrapper that is configured through public fields
 * (Port, IPAddr, SOCKS settings) and reports through callbacks. TPair wires a listener and a
 * client on loopback and records their events as strings, so tests can compare the order in which
 * states and events arrive. Tests call Listen, Connect, Send and Disconnect and then wait on the
 * Qt event loop with QTest::qWaitFor, because outcomes arrive asynchronously. Error reporting is
 * checked through the codes passed to OnErrorOccurred and through the ErrorText and
 * ErrorDescription helpers. A scripted SOCKS4 peer covers both a granted and a refused proxy
 * connection.
 */
#include "dcc/Sockets.h"
#include "support/Socks4Peer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A listening and a connecting socket on loopback, with what each event reported.
struct TPair
{
    TSockets Server;
    TSockets Client;
    std::vector<std::string> Events;
    std::string Received;

    TPair()
    {
        // Port "0" asks the system for any free port; the real one is read back later with
        // LocalPort.
        Server.Port = "0";
        Server.OnSessionAvailable = [this](TSockets* s, int) {
            Events.push_back("available");
            // The listener accepts its one connection and then stops listening, so no second
            // client would be taken.
            s->Accept();
            s->CancelListen();
        };
        // Data is appended, since one message may arrive over several reads.
        Server.OnDataAvailable = [this](TSockets* s, int) { Received += s->GetText(); };
        Server.OnSessionClosed = [this](TSockets*, int) { Events.push_back("server closed"); };
        Client.OnSessionConnected = [this](TSockets*, int) { Events.push_back("connected"); };
        Client.OnDataNeeded = [this](TSockets*, int) { Events.push_back("data needed"); };
        Client.OnStateChanged = [this](TSockets*, int, int state) { Events.push_back("state " + std::to_string(state)); };
    }
};

} // namespace

TEST(Sockets, ListenOnPortZeroGetsAFreePortAndCarriesDataBothWays)
{
    TPair p;
    ASSERT_TRUE(p.Server.Listen());
    const std::string port = p.Server.LocalPort(p.Server.ListenSocket());
    EXPECT_NE(port, "0");
    p.Client.IPAddr = "127.0.0.1";
    p.Client.Port = port;
    p.Client.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Client.State() == TSockets::ssConnected; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Server.State() == TSockets::ssConnected; }, 20000));
    const std::string hello = "hello there";
    EXPECT_EQ(p.Client.Send(p.Client.Socket(), hello.data(), int64_t(hello.size())), int64_t(hello.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Received == hello; }, 20000));
    EXPECT_EQ(p.Client.PeerAddress(p.Client.Socket()), "127.0.0.1");
    EXPECT_EQ(p.Client.PeerPort(p.Client.Socket()), port);
    // Exactly one data-needed event must be fired during this exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(p.Events.begin(), p.Events.end(), "data needed") == 1; }, 20000));
    // Connecting states in order, each once, then the event.
    const std::vector<std::string> expected{"state 2", "state 3", "connected"};
    std::vector<std::string> clientEvents;
    // Only the client's state changes and its connect event remain; the server's available event
    // and the data-needed events are dropped before comparing.
    for (const auto& e : p.Events)
        if (e != "available" && e != "data needed")
            clientEvents.push_back(e);
    EXPECT_EQ(clientEvents, expected);
    p.Client.Disconnect();
    // Disconnect closes at once on the client side, while the server's close event arrives later
    // through the event loop.
    EXPECT_EQ(p.Client.State(), TSockets::ssClosed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::count(p.Events.begin(), p.Events.end(), "server closed") == 1; }, 20000));
}

TEST(Sockets, WithoutAConnectionReadsAndWritesNothing)
{
    TSockets s;
    int errors = 0;
    s.OnErrorOccurred = [&](TSockets*, int, const std::string&, int) { ++errors; };
    // With no socket open, reads give empty text or -1, a send writes 0 bytes, and no error
    // callback fires.
    EXPECT_EQ(s.GetText(), "");
    char buffer[4];
    EXPECT_EQ(s.Receive(-1, buffer, 4), -1);
    EXPECT_EQ(s.Send(-1, "abcd", 4), 0);
    EXPECT_EQ(errors, 0);
}

TEST(Sockets, ErrorTextsNameTheFunctionAndTheDescription)
{
    EXPECT_EQ(TSockets::ErrorText(10061, "WMAsyncSelect (SOCKS reply)"),
              "Error 10061 in function WMAsyncSelect (SOCKS reply)\r\nConnection refused");
    EXPECT_EQ(TSockets::ErrorDescription(11001), "Host not found");
    EXPECT_EQ(TSockets::ErrorDescription(10048), "Address already in use");
    // Codes outside the known set get a fixed fallback description.
    EXPECT_EQ(TSockets::ErrorDescription(12345), "Not a WinSock error");
}

TEST(Sockets, RefusedConnectionsAndBadPortsAreReportedWithTheirCodes)
{
    // Listening and then closing yields a port that is very likely free, so a connect to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    struct TCase
    {
        std::string Port;
        int Code;
    };
    // 70000 is above the 16-bit port range, 0 cannot be connected to and "x1" is not a number; all
    // three give 10022, while the closed port gives 10061.
    for (const TCase& c : {TCase{std::to_string(port), 10061}, TCase{"70000", 10022}, TCase{"0", 10022}, TCase{"x1", 10022}}) {
        TSockets s;
        int code = 0;
        std::string text;
        s.OnErrorOccurred = [&](TSockets*, int, const std::string& t, int n) {
            code = n;
            text = t;
        };
        s.IPAddr = "127.0.0.1";
        s.Port = c.Port;
        s.Connect();
        EXPECT_TRUE(QTest::qWaitFor([&] { return code != 0; }, 20000)) << c.Port;
        EXPECT_EQ(code, c.Code) << c.Port << " " << text;
        // After any of these failures the socket is back in the closed state.
        EXPECT_EQ(s.State(), TSockets::ssClosed);
    }
}

TEST(Sockets, ListeningOnATakenPortReportsAddressInUse)
{
    QTcpServer taken;
    // QHostAddress::Any holds the port on every interface, so listening on the same port must fail
    // with 10048.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    TSockets s;
    int code = 0;
    s.OnErrorOccurred = [&](TSockets*, int, const std::string&, int n) { code = n; };
    s.Port = std::to_string(taken.serverPort());
    EXPECT_FALSE(s.Listen());
    EXPECT_EQ(code, 10048);
}

TEST(Sockets, Socks4GrantConnectsThroughTheProxyAndRefusalIsReported)
{
    // In SOCKS4 a reply code of 90 grants the request and 91 rejects it.
    for (uint8_t reply : {uint8_t(90), uint8_t(91)}) {
        TSocks4Peer proxy;
        proxy.ReplyCode = reply;
        TPair p;
        ASSERT_TRUE(p.Server.Listen());
        std::string errorText;
        int code = 0;
        p.Client.OnErrorOccurred = [&](TSockets*, int, const std::string& t, int n) {
            errorText = t;
            code = n;
        };
        p.Client.UseSocks = true;
        p.Client.SocksIPAddr = proxy.Host();
        p.Client.SocksPort = std::to_string(proxy.Port());
        p.Client.SocksUsername = "nimbal";
        p.Client.IPAddr = "127.0.0.1";
        p.Client.Port = p.Server.LocalPort(p.Server.ListenSocket());
        p.Client.Connect();
        if (reply == 90) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return p.Client.State() == TSockets::ssConnected; }, 20000));
            ASSERT_EQ(proxy.Requests.size(), 1u);
            EXPECT_EQ(proxy.Requests[0].Version, 4);
            EXPECT_EQ(proxy.Requests[0].IPv4, 0x7F000001u);
            EXPECT_EQ(proxy.Requests[0].UserID, "nimbal");
            // Going through the proxy adds a state that the direct connect in the first test never
            // reports.
            EXPECT_NE(std::find(p.Events.begin(), p.Events.end(), "state 4"), p.Events.end());
            const std::string text = "through the proxy";
            p.Client.Send(p.Client.Socket(), text.data(), int64_t(text.size()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return p.Received == text; }, 20000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return code != 0; }, 20000));
            // A proxy refusal is reported with the same code and description as a refused direct
            // connection, naming the SOCKS reply stage as the function.
            EXPECT_EQ(code, 10061);
            EXPECT_EQ(errorText, "Error 10061 in function WMAsyncSelect (SOCKS reply)\r\nConnection refused");
            EXPECT_EQ(p.Client.State(), TSockets::ssClosed);
        }
    }
}
