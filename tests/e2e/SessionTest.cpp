/*
 * Runs the headless client against a local test server along three paths. A launch file connects,
 * logs in and shows the message of the day. A TLS /server command is refused because the
 * self-signed certificate is not trusted and there is no one to ask. The same command succeeds
 * when the profile accepts untrusted certificates.
 */
#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <gtest/gtest.h>

TEST(HeadlessSession, LaunchFileConnectsLogsInAndShowsTheMotd)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    client.WriteFile("default.npf", "[Main]\nNick1=launcher\nNick2=launcher_\nEmail=tester\n");
    // The channel is written without '#'; this test checks only the login and the MOTD, not the
    // join.
    client.WriteFile("go.nil", "TITLE Test\nSERVER=" + server.Host() + "\nPORT=" + std::to_string(server.Port()) +
                                   "\nCHANNEL=nimbal\n");
    ASSERT_TRUE(client.Start({client.Home() + "go.nil"}));
    EXPECT_TRUE(client.WaitFor("You are now logged on as launcher")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("Welcome to the Nimbal test server")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("End of MOTD")) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}

TEST(HeadlessSession, AnUntrustedCertificateIsRefusedWithoutAnyoneToAsk)
{
    TNgircdOptions options;
    options.Tls = true;
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    client.WriteFile("default.npf", "[Main]\nNick1=secure\nNick2=secure_\n");
    // Started without arguments, so nothing connects until /server is typed; -s asks for TLS,
    // which is why the server's TLS port is used.
    ASSERT_TRUE(client.Start());
    client.Type("/server -s " + server.Host() + ":" + std::to_string(server.TlsPort()));
    // The refusal names the dialled address, 127.0.0.1.
    EXPECT_TRUE(client.WaitFor("Connection refused: the certificate of 127.0.0.1 is not trusted"))
        << client.Transcript();
    EXPECT_TRUE(client.WaitFor("*** Disconnected ***")) << client.Transcript();
    // No login line may appear anywhere in the transcript, not only after the refusal.
    EXPECT_EQ(client.Transcript().find("You are now logged on"), std::string::npos) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}

TEST(HeadlessSession, ServerCommandWithTlsReportsTheCertificateAndLogsIn)
{
    TNgircdOptions options;
    options.Tls = true;
    TNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    THeadlessClient client;
    // The test server's certificate is self-signed: the profile accepts it.
    client.WriteFile("default.npf", "[Main]\nNick1=secure\nNick2=secure_\n[TLS]\nAcceptUntrusted=1\n");
    ASSERT_TRUE(client.Start());
    // Without launch file or autoconn.ini one idle server window is open for typing.
    client.Type("/server -s " + server.Host() + ":" + std::to_string(server.TlsPort()));
    EXPECT_TRUE(client.WaitFor("Connecting via SSL...")) << client.Transcript();
    // The certificate names the server, not the address we dialled.
    EXPECT_TRUE(client.WaitFor("Certificate date valid...")) << client.Transcript();
    EXPECT_TRUE(client.WaitFor("Certificate has not expired...")) << client.Transcript();
    // A login here shows that AcceptUntrusted=1 let the self-signed certificate through.
    EXPECT_TRUE(client.WaitFor("You are now logged on as secure")) << client.Transcript();
    EXPECT_TRUE(client.Exit()) << client.Transcript();
}
