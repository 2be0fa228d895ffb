/*
 * Tests certificate trust against a real IRC server on a TLS port with a self-signed certificate.
 * It checks asking once and pinning the SHA-256 fingerprint under [TrustedCertificates] keyed by
 * host, refusing a changed pin without asking, and accepting any certificate through
 * AcceptUntrusted. Dialog answers are scripted, and questions are counted from the dialog log.
 */
#include "irc/XiRC.h"
#include "session/Reconnect.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/NgircdServer.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TNgircdOptions TlsOptions()
{
    TNgircdOptions options;
    options.Tls = true;
    return options;
}

// A server window pointed at the TLS port of a real server with a self-signed certificate.
void PointAt(TSessionHarness& h, const TNgircdServer& server)
{
    TServerSetup setup = h.Server->Connection;
    setup.Host = server.Host();
    setup.Port = server.TlsPort();
    setup.UseTLS = true;
    h.Server->Configure(setup);
    // One attempt, so a refused handshake ends the connect instead of retrying.
    h.Server->FSock->ConnectAttempts = 1;
}

// Connects and waits until the window is logged in (true) or gave up (false).
bool ConnectOnce(TSessionHarness& h)
{
    h.Server->ConnectButtonClick();
    // Stops once logged in, or once the buttons are back to the idle state: connect enabled and
    // disconnect disabled.
    QTest::qWaitFor([&] { return h.Server->ConnState() == 2 || (h.Server->ConnectEnabled && !h.Server->DisconnectEnabled); },
                    60000);
    return h.Server->ConnState() == 2;
}

size_t Questions(const TScriptedDialogs& dialogs)
{
    return size_t(std::count_if(dialogs.Log.begin(), dialogs.Log.end(),
                                [](const std::string& l) { return l.rfind("Ask: Untrusted certificate", 0) == 0; }));
}

bool ShownContaining(const TSessionHarness& h, const std::string& part)
{
    const auto texts = h.ShownTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

} // namespace

TEST(CertificateTrust, TrustingACertificateOnceRemembersItForTheHost)
{
    TNgircdServer server(TlsOptions());
    ASSERT_TRUE(server.Start()) << server.Error();
    TScriptedDialogs dialogs;
    TSessionHarness h;
    PointAt(h, server);
    dialogs.Answers = {TDialogs::mrYes};
    ASSERT_TRUE(ConnectOnce(h)) << ::testing::PrintToString(h.ShownTexts());
    EXPECT_EQ(Questions(dialogs), 1u);
    const std::string pinned = IniCached(h.Home.File("default.npf"))->ReadString("TrustedCertificates", "127.0.0.1", "");
    // 32 pairs of two hex digits plus 31 colons make 95 characters.
    EXPECT_EQ(pinned.size(), 95u) << pinned; // 32 bytes as "AB:" pairs
    EXPECT_TRUE(ShownContaining(h, "Certificate fingerprint (SHA-256): " + pinned));

    h.Server->DisconnectButtonClick();
    ASSERT_TRUE(ConnectOnce(h)) << ::testing::PrintToString(h.ShownTexts());
    EXPECT_EQ(Questions(dialogs), 1u); // not asked again
    EXPECT_TRUE(ShownContaining(h, "Certificate trusted earlier for 127.0.0.1"));
}

TEST(CertificateTrust, AChangedPinnedCertificateIsRefusedWithAWarningWithoutAsking)
{
    TNgircdServer server(TlsOptions());
    ASSERT_TRUE(server.Start()) << server.Error();
    TScriptedDialogs dialogs;
    // The pin AA:BB cannot match a real 95-character fingerprint. Setting AcceptUntrusted=1 as
    // well shows that a mismatch with a pin is refused even when any certificate would otherwise
    // be accepted.
    TSessionHarness h("[TrustedCertificates]\n127.0.0.1=AA:BB\n[TLS]\nAcceptUntrusted=1\n");
    PointAt(h, server);
    dialogs.Answers = {TDialogs::mrYes};
    EXPECT_FALSE(ConnectOnce(h));
    EXPECT_EQ(Questions(dialogs), 0u);
    EXPECT_TRUE(ShownContaining(h, "WARNING: the certificate of 127.0.0.1 is not the one you trusted before"));
    // The refused connection leaves the old pin unchanged.
    EXPECT_EQ(IniCached(h.Home.File("default.npf"))->ReadString("TrustedCertificates", "127.0.0.1", ""), "AA:BB");
}

TEST(CertificateTrust, ARefusedCertificateIsNotStoredNorAskedAgainAndTheProfileCanAcceptAny)
{
    TNgircdServer server(TlsOptions());
    ASSERT_TRUE(server.Start()) << server.Error();
    {
        TScriptedDialogs dialogs;
        TSessionHarness h;
        PointAt(h, server);
        // The first connect is answered No. The scripted Yes would only be used if the second
        // connect asked, and the count of 1 below shows it did not.
        dialogs.Answers = {TDialogs::mrNo, TDialogs::mrYes};
        EXPECT_FALSE(ConnectOnce(h));
        EXPECT_FALSE(ConnectOnce(h));
        EXPECT_EQ(Questions(dialogs), 1u);
        EXPECT_TRUE(ShownContaining(h, "Connection refused: the certificate of 127.0.0.1 is not trusted"));
        // A refusal stores nothing under the host.
        EXPECT_EQ(IniCached(h.Home.File("default.npf"))->ReadString("TrustedCertificates", "127.0.0.1", ""), "");
    }
    {
        TScriptedDialogs dialogs;
        // A fresh profile with AcceptUntrusted=1 and no pin connects without any question.
        TSessionHarness h("[TLS]\nAcceptUntrusted=1\n");
        PointAt(h, server);
        EXPECT_TRUE(ConnectOnce(h)) << ::testing::PrintToString(h.ShownTexts());
        EXPECT_EQ(Questions(dialogs), 0u);
    }
}
