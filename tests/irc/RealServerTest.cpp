// The component against the real ngircd, plain and TLS, directly and through SOCKS proxies.

#include "irc/SslIntercept.h"
#include "irc/XiRC.h"
#include "support/Microsocks.h"
#include "support/NgircdServer.h"
#include "support/Socks4Peer.h"
#include "support/XiRCRecorder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Timeout in milliseconds for every wait below, so each wait ends after at most one minute of
// running the event loop.
constexpr int Wait = 60000;

// Pairs one client with a recorder bound to it. Members are built in declaration order, so Irc
// exists before Rec takes a reference to it.
struct TClient
{
    TXiRC Irc;
    TXiRCRecorder Rec{Irc};

    // Only sets the target and the identity; nothing connects until a test calls Irc.Connect().
    TClient(const std::string& host, quint16 port, const std::string& nick)
    {
        Irc.Host = host;
        Irc.Port = port;
        Irc.UserInfo.Nick = nick;
        Irc.UserInfo.UserName = "Nimbal Tester";
        Irc.UserInfo.Email = "tester";
    }
    // Runs the Qt event loop until the exact event string has been recorded, and returns false on
    // timeout so ASSERT_TRUE stops the test instead of hanging.
    bool WaitFor(const std::string& event, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return Rec.Has(event); }, timeoutMs);
    }
    // Like WaitFor, but succeeds as soon as any recorded event starts with the prefix, for events
    // whose tail varies from run to run.
    bool WaitForPrefix(std::string_view prefix, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return Rec.Count(prefix) > 0; }, timeoutMs);
    }
    // Returns the earliest recorded event with this prefix, or an empty string when there is none,
    // so an EXPECT_EQ on it fails with readable output instead of reading past the end.
    std::string First(std::string_view prefix) const
    {
        const auto all = Rec.Only(prefix);
        return all.empty() ? std::string() : all.front();
    }
};

// Records what the TLS layer reports, in order, into the client's own trace.
struct TTlsReport
{
    // The client keeps only a pointer to this layer, so the report has to stay alive for as long
    // as the client may use TLS.
    TSslIntercept Layer;
    TPeerCertificate Certificate;
    // Counts calls to OnVerifyPeer; a normal login is expected to leave it at exactly 1.
    int Verified = 0;
    bool Trust = true; // the answer to a certificate the system does not vouch for
    std::vector<std::string> Untrusted; // the reasons it gave

    // Each callback writes into the client's own event list, so TLS steps and IRC events can be
    // ordered against each other with IndexOf.
    explicit TTlsReport(TClient& c)
    {
        // Trust is read when the callback runs, not when it is installed, so a test may still set
        // Trust = false after building the report.
        Layer.OnUntrusted = [this, &c](const TPeerCertificate& cert, const std::vector<std::string>& errors) {
            Untrusted = errors;
            c.Rec.Events.push_back("TlsUntrusted(" + cert.CommonName + ")");
            return Trust;
        };
        Layer.OnStartHandshake = [&c] { c.Rec.Events.push_back("TlsHandshake()"); };
        Layer.OnVerifyPeer = [this, &c](const TPeerCertificate& cert) {
            Certificate = cert;
            ++Verified;
            c.Rec.Events.push_back("TlsVerify(" + cert.CommonName + ")");
        };
        // Both the pointer and the enabled flag are set, so that connections made afterwards go
        // through the layer.
        c.Irc.Intercept = &Layer;
        c.Irc.InterceptEnabled = true;
    }
};

// Returns events.size() when the event is absent. For example, with events {"A", "B"}, looking up
// "A" gives 0 and looking up "C" gives 2.
size_t IndexOf(const std::vector<std::string>& events, const std::string& e)
{
    return size_t(std::find(events.begin(), events.end(), e) - events.begin());
}

} // namespace

// Two clients log in to the same server. One joins a channel, the other sends it a private message
// and a CTCP request, and the reply and the quit are then checked from both sides.
TEST(Ngircd, LogsInTalksAndQuits)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TClient ann(server.Host(), server.Port(), "ann");
    TClient bob(server.Host(), server.Port(), "bob");
    ann.Irc.Connect();
    bob.Irc.Connect();
    // Login events carry the server's name and the nick, separated by '|'.
    ASSERT_TRUE(ann.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));
    ASSERT_TRUE(bob.WaitFor("OnLoggedIn(irc.nimbal.test|bob)"));
    // State 2 is what a logged-in client shows; the failed login in ServerPassword ends at 0.
    EXPECT_EQ(ann.Irc.ConnState, 2);
    EXPECT_TRUE(ann.WaitForPrefix("OnMOTDEnd("));
    EXPECT_TRUE(ann.Rec.Has("OnMOTD(:- Welcome to the Nimbal test server)"));

    ann.Irc.SetSendInterval(50);
    ann.Irc.JoinChannel("#nimbal");
    ASSERT_TRUE(ann.WaitForPrefix("OnNamesEnd(#nimbal|"));
    // The channel is new, so the joining client is its only member and is listed with the operator
    // mark '@'.
    EXPECT_EQ(ann.First("OnJoin("), "OnJoin(ann|~ann@127.0.0.1|#nimbal)");
    EXPECT_EQ(ann.First("OnNames("), "OnNames(#nimbal|@ann)");

    bob.Irc.SendPrivMsg("ann", "hello ann");
    // The request is sent in lower case but is expected to arrive upper-cased, with empty
    // parameters shown as nothing after the last '|'.
    bob.Irc.SendCTCP("ann", "version", "");
    ASSERT_TRUE(ann.WaitFor("OnPrivMsg(bob|~bob@127.0.0.1|ann|hello ann)"));
    ASSERT_TRUE(ann.WaitFor("OnCTCPRequest(bob|~bob@127.0.0.1|VERSION|)"));
    ann.Irc.SendCTCPReply("bob", "VERSION", "Nimbal IRC test");
    ASSERT_TRUE(bob.WaitFor("OnCTCPReply(ann|~ann@127.0.0.1|VERSION|Nimbal IRC test)"));

    ann.Irc.Quit("see you");
    // Checked without waiting: Quit has already reported the disconnect once by the time it
    // returns.
    EXPECT_EQ(ann.Rec.Count("OnDisConnect"), 1u);
    ASSERT_TRUE(bob.WaitFor("OnCTCPReply(ann|~ann@127.0.0.1|VERSION|Nimbal IRC test)"));
    // Bob shares no channel with ann, so he learns of the quit through WHOIS failing.
    bob.Irc.SendLine("WHOIS ann", false);
    // 401 is the IRC numeric for an unknown nick; the error event carries the numeric, then the
    // rest of the server's line.
    ASSERT_TRUE(bob.WaitFor("OnError(401|ann :No such nick or channel name)"));
}

// A second client asks for a nick that is already held. During registration it has to switch to
// AltNick by itself.
TEST(Ngircd, TakenNickFallsBackToTheAlternate)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TClient first(server.Host(), server.Port(), "ann");
    first.Irc.Connect();
    ASSERT_TRUE(first.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));
    TClient second(server.Host(), server.Port(), "ann");
    second.Irc.UserInfo.AltNick = "ann_";
    second.Irc.Connect();
    ASSERT_TRUE(second.WaitFor("OnLoggedIn(irc.nimbal.test|ann_)"));
    // The fallback is announced as a server message and followed by a NICK line with the
    // alternate.
    EXPECT_TRUE(second.Rec.Has("OnServerMsg(* ann in use Sending Alternate( ann_ ) now......)"));
    EXPECT_TRUE(second.Rec.Has("OnSend(NICK ann_)"));
    // After login a taken nick only shows the server's words.
    second.Irc.SendLine("NICK ann", false);
    ASSERT_TRUE(second.WaitFor("OnServerMsg(ann :Nickname already in use)"));
    // The refused change leaves the current nick at the alternate.
    EXPECT_EQ(second.Irc.CurrentNick, "ann_");
}

// A server that requires a password: the right one logs in and the wrong one is disconnected.
TEST(Ngircd, ServerPassword)
{
    TNgircdOptions options;
    options.Password = "letmein";
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    TClient good(server.Host(), server.Port(), "ann");
    good.Irc.UserInfo.Password = "letmein";
    good.Irc.Connect();
    ASSERT_TRUE(good.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));
    // PASS has to be the very first line sent, ahead of registration, or the server would not take
    // it into account.
    EXPECT_EQ(good.Rec.Only("OnSend")[0], "OnSend(PASS :letmein)");

    TClient bad(server.Host(), server.Port(), "bob");
    bad.Irc.UserInfo.Password = "wrong";
    bad.Irc.Connect();
    ASSERT_TRUE(bad.WaitFor("OnDisConnect()"));
    // The disconnect is the last event and comes only once, so nothing is recorded after the
    // server closes the link.
    EXPECT_EQ(bad.Rec.Events.back(), "OnDisConnect()");
    EXPECT_TRUE(bad.Rec.Has("OnServerMsg(Access denied: Bad password?)"));
    EXPECT_EQ(bad.Rec.Count("OnDisConnect"), 1u);
    EXPECT_EQ(bad.Irc.ConnState, 0);
}

// Logs in over TLS to a fresh server; what the TLS layer reported and the client's trace.
struct TTlsLogin
{
    TPeerCertificate Certificate;
    int Verified = 0;
    std::vector<std::string> Untrusted;
    // The client's whole trace is copied out, because the client and the server are destroyed when
    // LoginOverTls returns.
    std::vector<std::string> Events;
};

// Uses ADD_FAILURE rather than ASSERT because gtest's ASSERT macros can only return from void
// functions. If the server fails to start, callers get an empty result and their own checks fail.
TTlsLogin LoginOverTls(TNgircdOptions options)
{
    options.Tls = true;
    TNgircdServer server(options);
    TTlsLogin result;
    if (!server.Start()) {
        ADD_FAILURE() << server.Error();
        return result;
    }
    // TlsPort, not Port: the server listens separately for TLS connections.
    TClient c(server.Host(), server.TlsPort(), "ann");
    TTlsReport tls(c);
    c.Irc.Connect();
    // EXPECT rather than ASSERT, so that the reports gathered so far are still returned. On
    // failure the whole trace is printed.
    EXPECT_TRUE(c.WaitFor("OnLoggedIn(irc.nimbal.test|ann)")) << ::testing::PrintToString(c.Rec.Events);
    result.Certificate = tls.Certificate;
    result.Verified = tls.Verified;
    result.Untrusted = tls.Untrusted;
    result.Events = c.Rec.Events;
    return result;
}

TEST(Tls, LogsInAndReportsTheCertificate)
{
    const TTlsLogin login = LoginOverTls({});
    const auto& ev = login.Events;
    // Handshake, then verification, then OnConnect: the certificate is reported before the IRC
    // side sees the connection.
    EXPECT_LT(IndexOf(ev, "TlsHandshake()"), IndexOf(ev, "TlsVerify(irc.nimbal.test)"));
    EXPECT_LT(IndexOf(ev, "TlsVerify(irc.nimbal.test)"), IndexOf(ev, "OnConnect()"));
    EXPECT_EQ(login.Verified, 1);
    // Every field as "/KEY=value" (in the order the TLS library lists them).
    const std::string& subject = login.Certificate.Subject;
    EXPECT_NE(subject.find("/CN=irc.nimbal.test"), std::string::npos) << subject;
    EXPECT_NE(subject.find("/O=Nimbal Test"), std::string::npos) << subject;
    // Both fields are found, and the lengths match "/CN=irc.nimbal.test/O=Nimbal Test" (19 + 14 =
    // 33 characters), so the subject holds exactly these two fields and nothing else.
    EXPECT_EQ(subject.size(), std::string("/CN=irc.nimbal.test/O=Nimbal Test").size());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The server's certificate is valid now: NotBefore lies in the past and NotAfter in the
    // future.
    EXPECT_LT(login.Certificate.NotBefore, now);
    EXPECT_GT(login.Certificate.NotAfter, now);
}

// Trust keeps its default of true, so the user accepts the certificate and the login still
// completes despite the errors.
TEST(Tls, ExpiredCertificateForAnotherNameIsUsedOnlyWhenTrusted)
{
    TNgircdOptions options;
    options.ExpiredCertificate = true;
    options.CertCommonName = "other.example";
    const TTlsLogin login = LoginOverTls(options);
    EXPECT_EQ(login.Certificate.CommonName, "other.example");
    EXPECT_LT(login.Certificate.NotAfter, QDateTime::currentDateTimeUtc());
    // At least two reasons are expected, one for the expiry and one for the name not matching the
    // host.
    EXPECT_GE(login.Untrusted.size(), 2u) << ::testing::PrintToString(login.Untrusted); // expired, wrong name...
    // The question about trust is asked before the IRC side sees the connection.
    EXPECT_LT(IndexOf(login.Events, "TlsUntrusted(other.example)"), IndexOf(login.Events, "OnConnect()"));
}

TEST(Tls, AnUntrustedCertificateThatIsNotAcceptedEndsTheAttemptWithoutRetrying)
{
    TNgircdOptions options;
    options.Tls = true;
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    TClient c(server.Host(), server.TlsPort(), "ann");
    // Allowing three attempts shows that a refused certificate is not retried, unlike a failed
    // connection.
    c.Irc.ConnectAttempts = 3;
    TTlsReport tls(c);
    tls.Trust = false;
    c.Irc.Connect();
    // The error names the host and port and then, after "is not trusted: ", the reasons.
    ASSERT_TRUE(c.WaitForPrefix("OnServerError(The certificate of 127.0.0.1:")) << ::testing::PrintToString(c.Rec.Events);
    EXPECT_NE(c.First("OnServerError").find("is not trusted: "), std::string::npos) << c.First("OnServerError");
    EXPECT_FALSE(c.Rec.Has("OnConnect()"));
    EXPECT_EQ(c.Rec.Count("TlsUntrusted"), 1u); // asked once, no further attempt
    EXPECT_EQ(c.Irc.ConnState, 0);
    // Besides being disconnected, the client has no further attempt pending.
    EXPECT_FALSE(c.Irc.Attempting());
}

// One SOCKS 5 proxy carries a plain connection given by address and a TLS connection given by host
// name.
TEST(Socks5, ThroughMicrosocksPlainAndTls)
{
    TNgircdOptions options;
    options.Tls = true;
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    TMicrosocks proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error();

    TClient plain(server.Host(), server.Port(), "ann");
    plain.Irc.SocksInfo.Version = TSocksVersion::Socks5;
    plain.Irc.SocksInfo.Host = proxy.Host();
    plain.Irc.SocksInfo.Port = proxy.Port();
    plain.Irc.Connect();
    ASSERT_TRUE(plain.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));

    // By name: the proxy resolves it.
    TClient tls(server.Host(), server.TlsPort(), "bob");
    // Overrides the address that the constructor set. The host name is passed to the proxy, which
    // resolves it.
    tls.Irc.Host = "localhost";
    // Copies the whole proxy configuration, version included.
    tls.Irc.SocksInfo = plain.Irc.SocksInfo;
    TTlsReport report(tls);
    tls.Irc.Connect();
    ASSERT_TRUE(tls.WaitFor("OnLoggedIn(irc.nimbal.test|bob)")) << ::testing::PrintToString(tls.Rec.Events);
    // The certificate is still the server's own, so TLS runs end to end through the proxy.
    EXPECT_EQ(report.Certificate.CommonName, "irc.nimbal.test");
}

TEST(Socks5, UserNameAndPasswordAndRefusals)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    // This proxy accepts only this user name and password.
    TMicrosocks proxy("nimbal", "s3cret");
    ASSERT_TRUE(proxy.Start()) << proxy.Error();
    // The proxy's description as it appears at the start of every proxy error below.
    const std::string proxyText = "SOCKS 5 proxy 127.0.0.1:" + std::to_string(proxy.Port());

    TClient c(server.Host(), server.Port(), "ann");
    c.Irc.SocksInfo.Version = TSocksVersion::Socks5;
    c.Irc.SocksInfo.Authentication = TSocksAuthentication::UserPass;
    c.Irc.SocksInfo.Host = proxy.Host();
    c.Irc.SocksInfo.Port = proxy.Port();
    c.Irc.SocksInfo.UserID = "nimbal";
    c.Irc.SocksInfo.Password = "s3cret";
    c.Irc.Connect();
    ASSERT_TRUE(c.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));

    TClient wrong(server.Host(), server.Port(), "bob");
    wrong.Irc.SocksInfo = c.Irc.SocksInfo;
    wrong.Irc.SocksInfo.Password = "guess";
    wrong.Irc.Connect();
    ASSERT_TRUE(wrong.WaitForPrefix("OnServerError("));
    // Gives any late events time to arrive, so the exact comparison that follows would also catch
    // extras.
    QTest::qWait(300);
    // The whole trace: the disconnect is reported before the error that explains it, and no IRC
    // event happens at all.
    EXPECT_EQ(wrong.Rec.Events, (std::vector<std::string>{"OnPreConnection()", "OnDisConnect()",
                                                          "OnServerError(" + proxyText + " could not connect to 127.0.0.1:" +
                                                              std::to_string(server.Port()) +
                                                              ": the proxy rejected the user name or password)"}));

    // The free port has no listener, so the proxy itself fails to reach the target.
    TClient closed("127.0.0.1", FreeLocalPort(), "cid");
    closed.Irc.SocksInfo = c.Irc.SocksInfo;
    closed.Irc.Connect();
    ASSERT_TRUE(closed.WaitForPrefix("OnServerError("));
    const std::string error = closed.First("OnServerError(");
    // rfind with position 0 only matches at the start, so this checks that the error begins with
    // the expected text.
    EXPECT_EQ(error.rfind("OnServerError(" + proxyText + " could not connect to 127.0.0.1:", 0), 0u) << error;
    EXPECT_EQ(closed.Rec.Count("OnDisConnect"), 1u);
}

TEST(Socks4, ByAddressByNameAndRefused)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    // A SOCKS 4 peer that records each request it receives, so the bytes the client sent can be
    // checked field by field.
    TSocks4Peer proxy;

    TClient four(server.Host(), server.Port(), "ann");
    four.Irc.SocksInfo.Version = TSocksVersion::Socks4;
    four.Irc.SocksInfo.Host = proxy.Host();
    four.Irc.SocksInfo.Port = proxy.Port();
    // A user ID alone is not sent: without UserPass authentication the request below carries an
    // empty one.
    four.Irc.SocksInfo.UserID = "ignored";
    four.Irc.Connect();
    ASSERT_TRUE(four.WaitFor("OnLoggedIn(irc.nimbal.test|ann)"));
    ASSERT_EQ(proxy.Requests.size(), 1u);
    EXPECT_EQ(proxy.Requests[0].Version, 4);
    EXPECT_EQ(proxy.Requests[0].Command, 1);
    EXPECT_EQ(proxy.Requests[0].IPv4, 0x7F000001u);
    EXPECT_EQ(proxy.Requests[0].Port, server.Port());
    EXPECT_EQ(proxy.Requests[0].UserID, ""); // SOCKS 4 goes without authentication

    // Given by name, which SOCKS 4A passes to the proxy for resolving.
    TClient fourA("localhost", server.Port(), "bob");
    fourA.Irc.SocksInfo = four.Irc.SocksInfo;
    fourA.Irc.SocksInfo.Version = TSocksVersion::Socks4A;
    // With UserPass set, the user ID is placed in the request.
    fourA.Irc.SocksInfo.Authentication = TSocksAuthentication::UserPass;
    fourA.Irc.SocksInfo.UserID = "bobby";
    fourA.Irc.Connect();
    ASSERT_TRUE(fourA.WaitFor("OnLoggedIn(irc.nimbal.test|bob)"));
    ASSERT_EQ(proxy.Requests.size(), 2u);
    EXPECT_EQ(proxy.Requests[1].HostName, "localhost");
    // The address field holds 1 rather than a real address, because the host name travels
    // separately.
    EXPECT_EQ(proxy.Requests[1].IPv4, 1u);
    EXPECT_EQ(proxy.Requests[1].UserID, "bobby");

    // The peer answers every following request with this code. The client turns it into the
    // message expected at the end of the test.
    proxy.ReplyCode = 91;
    TClient refused(server.Host(), server.Port(), "cid");
    refused.Irc.SocksInfo = four.Irc.SocksInfo;
    refused.Irc.Connect();
    ASSERT_TRUE(refused.WaitForPrefix("OnServerError("));
    QTest::qWait(300);
    EXPECT_EQ(refused.Rec.Events,
              (std::vector<std::string>{"OnPreConnection()", "OnDisConnect()",
                                        "OnServerError(SOCKS 4 proxy 127.0.0.1:" + std::to_string(proxy.Port()) +
                                            " could not connect to 127.0.0.1:" + std::to_string(server.Port()) +
                                            ": request rejected or failed)"}));
}
