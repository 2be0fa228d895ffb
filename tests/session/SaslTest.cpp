/*
 * Drives a server window's SASL negotiation through TSessionHarness: server lines go in with Recv,
 * and the tests check what the window sends, what it shows and the connection state it ends in.
 * SaslProfile builds the profile as INI text. Open starts the loopback connection so every line
 * the window writes lands in h.Sent. The cases cover PLAIN and EXTERNAL logins that succeed, each
 * kind of failure with and without [SASL] Required, and challenges and answers split into
 * 400-character pieces. They also cover a server that never answers and a required failure after
 * an automatic reconnection over a real socket.
 */
#include "irc/XiRC.h"
#include "session/Reconnect.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "support/FakeIrcServer.h"
#include "support/SessionHarness.h"

#include <QByteArray>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds the [SASL] section of a profile, with the password passed through XorCrypt in the form
// the profile stores it. Required is written as 1 or 0 so the failure test can switch it with a
// plain text replace.
std::string SaslProfile(const std::string& mechanism, bool required, const std::string& password = "secret")
{
    return "[SASL]\nMechanism=" + mechanism + "\nAccount=acct\nPassword=" + XorCrypt(password) +
           "\nRequired=" + (required ? "1" : "0") + "\n";
}

// Encodes through Qt's base64, so expected answers are computed rather than written out by hand.
std::string Base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string PlainAnswer(const std::string& password = "secret")
{
    // The PLAIN answer is the authorization identity, a NUL, the account, a NUL and the password.
    // The explicit length 10 keeps both NUL bytes; built from the literal alone, the string would
    // stop at the first NUL and hold only "acct". With the default password this encodes the 16
    // bytes "acct\0acct\0secret".
    return "AUTHENTICATE " + Base64(std::string("acct\0acct\0", 10) + password);
}

// The window's connection made (without a socket): registration has gone out, nothing is
// answered yet.
void Open(TSessionHarness& h)
{
    // Each line the window writes is appended to h.Sent, which ExpectSent and SentIndex then read.
    h.Server->FSock->ConnectLoopback([&h](std::string_view line) { h.Sent.emplace_back(line); });
}

size_t SentIndex(const TSessionHarness& h, const std::string& line)
{
    // A line that was never sent gets the index h.Sent.size(), which is past every sent line.
    return size_t(std::find(h.Sent.begin(), h.Sent.end(), line) - h.Sent.begin());
}

size_t ErrorsShown(const TSessionHarness& h)
{
    const auto shown = h.Shown();
    // Counts shown lines with glyph 13, the glyph these tests pair with clError, so the result is
    // the number of error lines.
    return size_t(std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s.Glyph == 13; }));
}

} // namespace

TEST(Sasl, PlainAndExternalAuthenticateBeforeRegistrationEnds)
{
    // Each case pairs a mechanism, as written in the profile, with the answer expected to the
    // server's empty challenge and the progress line that should be shown.
    struct TCase
    {
        std::string Mechanism;
        std::string Answer;
        std::string Progress;
    } cases[] = {
        {"PLAIN", PlainAnswer(), "Authenticating as acct (SASL PLAIN)..."},
        {"external", "AUTHENTICATE +", "Authenticating with the client certificate (SASL EXTERNAL)..."},
    };
    for (const TCase& c : cases) {
        // The [TLS] ClientCert entry and ClientCertificateFile give EXTERNAL the client
        // certificate it needs; the PLAIN case carries them too.
        TSessionHarness h(SaslProfile(c.Mechanism, true) + "[TLS]\nClientCert=me.pem\n");
        h.Server->Ssl.ClientCertificateFile = "me.pem";
        h.Server->FSock->InterceptEnabled = true; // as on a TLS connection
        Open(h);
        // The first LS line has "*" before its list, marking more to come, so the requests follow
        // only the second line, whose sasl value names the offered mechanisms.
        h.Recv(":irc.test CAP * LS * :example.org/unknown");
        h.Recv(":irc.test CAP * LS :sasl=EXTERNAL,PLAIN extended-join");
        EXPECT_TRUE(h.ExpectSent("CAP REQ :extended-join")) << c.Mechanism;
        EXPECT_TRUE(h.ExpectSent("CAP REQ :sasl")) << c.Mechanism;
        h.Recv(":irc.test CAP * ACK :extended-join");
        h.Recv(":irc.test CAP * ACK :sasl");
        // The profile may spell the mechanism in lower case, but the AUTHENTICATE line carries it
        // in upper case.
        const std::string mechanism = UpperAscii(c.Mechanism);
        EXPECT_TRUE(h.ExpectSent("AUTHENTICATE " + mechanism)) << c.Mechanism;
        // An empty challenge arrives as "+". PLAIN answers with the encoded credentials; EXTERNAL
        // answers "+" because its identity comes from the certificate.
        h.Recv("AUTHENTICATE +");
        EXPECT_TRUE(h.ExpectSent(c.Answer)) << c.Mechanism;
        // Registration is held until the outcome.
        EXPECT_TRUE(h.ExpectNotSent("CAP END")) << c.Mechanism;
        h.Recv(":irc.test 900 me me!u@h acct :You are now logged in as acct");
        h.Recv(":irc.test 903 me :SASL authentication successful");
        EXPECT_TRUE(h.ExpectSent("CAP END")) << c.Mechanism;
        EXPECT_LT(SentIndex(h, c.Answer), SentIndex(h, "CAP END")) << c.Mechanism;
        EXPECT_TRUE(h.Server->FSock->SaslAuthenticated()) << c.Mechanism;
        h.Recv(":irc.test 001 me :Welcome");
        // ConnState 2 is the state these tests expect once the 001 welcome has arrived.
        EXPECT_EQ(h.Server->ConnState(), 2) << c.Mechanism;

        EXPECT_TRUE(h.ExpectShown("", 12, clStatus, c.Progress)) << c.Mechanism;
        EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "You are now logged in as acct")) << c.Mechanism;
        EXPECT_TRUE(h.ExpectShown("", 12, clNotice, "SASL authentication successful")) << c.Mechanism;
        // The 9xx replies are SASL's here, not IRCX errors.
        EXPECT_EQ(ErrorsShown(h), 0u) << c.Mechanism;
    }
}

TEST(Sasl, AFailureIsShownAndRegistrationGoesOnUnlessTheProfileRequiresSasl)
{
    struct TCase
    {
        const char* Name;
        std::string Profile;
        std::vector<std::string> Server; // before the welcome
        std::string Error;
        bool ServerHasCap = true;
    } cases[] = {
        {"rejected", SaslProfile("PLAIN", false),
         {":s CAP * LS :sasl", ":s CAP * ACK :sasl", "AUTHENTICATE +", ":s 904 me :SASL authentication failed",
          ":s 908 me PLAIN,EXTERNAL :are available SASL mechanisms"},
         "SASL authentication failed"},
        {"nick locked", SaslProfile("PLAIN", false),
         {":s CAP * LS :sasl", ":s CAP * ACK :sasl", "AUTHENTICATE +", ":s 902 me :You must use a nick assigned to you"},
         "You must use a nick assigned to you"},
        {"NAK", SaslProfile("PLAIN", false), {":s CAP * LS :sasl", ":s CAP * NAK :sasl"},
         "The server refused SASL (CAP NAK)"},
        {"not offered", SaslProfile("PLAIN", false), {":s CAP * LS :example.org/unknown"}, "The server does not offer SASL"},
        {"mechanism not offered", SaslProfile("PLAIN", false), {":s CAP * LS :sasl=EXTERNAL"},
         "The server does not offer SASL PLAIN (it offers EXTERNAL)"},
        {"no password", SaslProfile("PLAIN", false, ""), {":s CAP * LS :sasl"},
         "SASL PLAIN needs an account and a password ([SASL] Account and Password)"},
        {"external without certificate", SaslProfile("EXTERNAL", false), {":s CAP * LS :sasl"},
         "SASL EXTERNAL needs a TLS connection with a client certificate ([TLS] ClientCert)"},
        {"unknown mechanism", SaslProfile("SCRAM-SHA-256", false), {":s CAP * LS :sasl"},
         "SASL mechanism SCRAM-SHA-256 is not supported (PLAIN or EXTERNAL)"},
        {"no CAP at all", SaslProfile("PLAIN", false), {":s 421 me CAP :Unknown command"},
         "The server does not offer SASL", false},
    };
    for (const TCase& c : cases) {
        // Each failure runs twice: once where registration carries on without SASL, and once with
        // Required switched on, where the window must quit instead.
        for (const bool required : {false, true}) {
            std::string profile = c.Profile;
            if (required)
                profile.replace(profile.find("Required=0"), 10, "Required=1");
            const std::string name = std::string(c.Name) + (required ? " (required)" : "");
            TSessionHarness h(profile);
            Open(h);
            for (const std::string& line : c.Server)
                h.Recv(line);
            // The welcome is sent in every case; with Required on, the window must already have
            // quit, and ConnState is expected to be 0.
            h.Recv(":s 001 me :Welcome to the test network");
            EXPECT_TRUE(h.ExpectShown("", 13, clError, c.Error)) << name;
            EXPECT_FALSE(h.Server->FSock->SaslAuthenticated()) << name;
            if (!required) {
                EXPECT_EQ(h.Server->ConnState(), 2) << name;
                // CAP END is expected only from a server that took part in CAP. The "no CAP at
                // all" case answered CAP with 421, so there is nothing to end there.
                EXPECT_EQ(bool(h.ExpectSent("CAP END")), c.ServerHasCap) << name;
                EXPECT_TRUE(h.ExpectShown("", 12, clStatus,
                                          "Going on without SASL: you are not logged in to your account"))
                    << name;
                EXPECT_TRUE(h.ExpectNotSent("QUIT")) << name;
            } else {
                EXPECT_EQ(h.Server->ConnState(), 0) << name;
                EXPECT_TRUE(h.ExpectSent("QUIT :SASL authentication failed")) << name;
                EXPECT_TRUE(h.ExpectNotSent("CAP END")) << name;
                EXPECT_TRUE(h.ExpectShown("", 13, clError,
                                          "Disconnected: the profile requires SASL ([SASL] Required), so the "
                                          "connection is not used without it and not tried again"))
                    << name;
                // Reconnect must not be waiting: a required failure is final, and no new attempt
                // is scheduled.
                EXPECT_FALSE(h.Server->Reconnect->Waiting()) << name;
            }
        }
    }
}

TEST(Sasl, LongCredentialsAndChallengesTravelIn400CharacterPieces)
{
    // A 295-character account twice with its zero bytes and an 8-character password: 600 bytes,
    // 800 characters of base64, then "+".
    const std::string account(295, 'a');
    std::string profile = SaslProfile("PLAIN", false, "password");
    // Replaces the 12 characters of "Account=acct" to put the long account in.
    profile.replace(profile.find("Account=acct"), 12, "Account=" + account);
    TSessionHarness h(profile);
    Open(h);
    h.Recv(":s CAP * LS :sasl");
    h.Recv(":s CAP * ACK :sasl");
    const size_t before = h.Sent.size();
    // A challenge of two pieces: nothing is answered before its end.
    h.Recv("AUTHENTICATE " + std::string(400, 'A'));
    // A piece of exactly 400 characters tells the window more follows, so it must wait for the
    // closing "+" before answering.
    EXPECT_EQ(h.Sent.size(), before);
    h.Recv("AUTHENTICATE +");
    const std::string encoded = Base64(account + '\0' + account + '\0' + "password");
    // 600 bytes encode to 600 / 3 * 4 = 800 characters, which is two full pieces of 400. Because
    // the last piece is full, a lone "+" must follow to mark the end.
    ASSERT_EQ(encoded.size(), 800u);
    const std::vector<std::string> answer(h.Sent.begin() + long(before), h.Sent.end());
    EXPECT_EQ(answer, (std::vector<std::string>{"AUTHENTICATE " + encoded.substr(0, 400),
                                                "AUTHENTICATE " + encoded.substr(400), "AUTHENTICATE +"}));

    // A server whose challenge never ends is stopped, and registration goes on.
    TSessionHarness endless(SaslProfile("PLAIN", false));
    Open(endless);
    endless.Recv(":s CAP * LS :sasl");
    endless.Recv(":s CAP * ACK :sasl");
    // Sends up to 100 pieces of 400 characters, 40000 in all. It stops early once the window
    // aborts with "AUTHENTICATE *" or the connection closes.
    for (int i = 0; i < 100 && endless.Server->ConnState() != 0 && !endless.ExpectSent("AUTHENTICATE *"); ++i)
        endless.Recv("AUTHENTICATE " + std::string(400, 'B'));
    EXPECT_TRUE(endless.ExpectSent("AUTHENTICATE *"));
    EXPECT_TRUE(endless.ExpectSent("CAP END"));
    // The first 20 characters are "AUTHENTICATE " plus the start of the PLAIN answer, so this
    // checks that the credentials were never sent.
    EXPECT_TRUE(endless.ExpectNotSent(PlainAnswer().substr(0, 20)));
    EXPECT_TRUE(endless.ExpectShown("", 13, clError, "The server's SASL challenge is too long; authentication abandoned"));
}

TEST(Sasl, AServerThatNeverAnswersIsGivenUpOn)
{
    TSessionHarness h(SaslProfile("PLAIN", false));
    // Shortens the wait for a SASL answer so WaitSent sees the abort quickly.
    h.Server->FSock->SaslTimeoutMs = 300;
    Open(h);
    h.Recv(":s CAP * LS :sasl");
    h.Recv(":s CAP * ACK :sasl");
    ASSERT_TRUE(h.ExpectSent("AUTHENTICATE PLAIN"));
    // The server stays silent after AUTHENTICATE PLAIN, so the window must abort on its own and
    // then end capability negotiation.
    ASSERT_TRUE(h.WaitSent("AUTHENTICATE *"));
    EXPECT_TRUE(h.ExpectSent("CAP END"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "The server did not answer the SASL authentication within 1 second"));
    // Its late answer is shown, not taken as a second failure.
    h.Recv(":s 906 me :SASL authentication aborted");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "SASL authentication aborted"));
    // Exactly one error line must appear: the timeout, with none added for the 906.
    EXPECT_EQ(ErrorsShown(h), 1u);
    h.Recv(":s 001 me :Welcome");
    EXPECT_EQ(h.Server->ConnState(), 2);
}

TEST(Sasl, ARequiredFailureAfterAReconnectionIsNotTriedAgain)
{
    TFakeIrcServer server;
    TSessionHarness h(SaslProfile("PLAIN", true));
    // Points the window's setup at the fake server, so ConnectButtonClick opens a real socket to
    // it.
    TServerSetup setup = h.Server->Connection;
    setup.Host = server.Host();
    setup.Port = server.Port();
    h.Server->Configure(setup);
    // Short reconnect waits keep the automatic reconnection quick.
    h.Server->Reconnect->FirstWaitMs = 50;
    h.Server->Reconnect->MaxWaitMs = 200;
    // Polls the fake server's received lines, for up to 20 s, for one sent by the given client,
    // numbered in connection order.
    const auto waitFor = [&](int client, const std::string& line) {
        return QTest::qWaitFor(
            [&] {
                const auto& lines = server.Lines();
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const auto& l) { return l.Client == client && l.Text == line; });
            },
            20000);
    };
    // Plays the server side of a PLAIN exchange for one connection, then sends the given outcome
    // numeric.
    const auto negotiate = [&](int client, const std::string& outcome) {
        EXPECT_TRUE(waitFor(client, "CAP LS 302"));
        server.SendLine(":fake CAP * LS :sasl");
        EXPECT_TRUE(waitFor(client, "CAP REQ :sasl"));
        server.SendLine(":fake CAP * ACK :sasl");
        EXPECT_TRUE(waitFor(client, "AUTHENTICATE PLAIN"));
        server.SendLine("AUTHENTICATE +");
        EXPECT_TRUE(waitFor(client, PlainAnswer()));
        server.SendLine(outcome);
    };

    h.Server->ConnectButtonClick();
    negotiate(1, ":fake 903 me :SASL authentication successful");
    ASSERT_TRUE(waitFor(1, "CAP END"));
    server.SendLine(":fake 001 me :Welcome");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 2; }, 20000));

    // The connection is lost and comes back, but the account no longer works.
    server.CloseClient();
    ASSERT_TRUE(server.WaitForClient(2));
    negotiate(2, ":fake 904 me :SASL authentication failed");
    ASSERT_TRUE(waitFor(2, "QUIT :SASL authentication failed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 0 && h.Server->ConnectEnabled; }, 20000));
    (void)QTest::qWaitFor([&] { return server.ClientCount() > 2 || h.Server->Reconnect->Waiting(); }, 1000);
    EXPECT_EQ(server.ClientCount(), 2);
    EXPECT_FALSE(h.Server->Reconnect->Waiting());
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "SASL authentication failed"));
}
