/*
 * Tests notification text preparation and the D-Bus desktop notifier against a fake notification
 * server on a private bus. The NotificationText cases check that formatting codes are removed,
 * that bytes which are not UTF-8 are read as Windows-1252, that long text is cut with an ellipsis,
 * and that escaping happens only for markup. The fixture starts a private daemon and opens two
 * named connections. It creates the server only when a test calls StartService, and creates the
 * notifier on first use of Notifier(), so a test can start the notifier before any service exists.
 * TearDown destroys both objects before closing their connections.
 */
#include "e2e/PrivateBus.h"
#include "services/DesktopNotifier.h"
#include "support/FakeNotificationServer.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(NotificationText, CodesAreTakenOutTheTextIsCutAndEscapedOnlyForMarkup)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct TCase
    {
        std::string In;
        int Limit;
        bool Markup;
        QString Out;
    } cases[] = {
        {"\x02" "bold\x02 \x1Funder\x1F \x16" "rev\x0F plain", 100, false, "bold under rev plain"},
        {"\x03" "4,12red on blue\x03 \x03" "99x", 100, false, "red on blue x"},
        {"\x04" "FF0000,00FF00hex\x04" "12345 not hex", 100, false, "hex12345 not hex"},
        {"\x1D" "it\x1D \x1Estrike\x1E\x11" "fixed", 100, false, "it strike fixed"},
        {"tab\there\r\nnext\x07 bell", 100, false, "tab here next bell"},
        {"<b>x</b> & \"q\"", 100, true, "&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;"},
        {"<b>x</b> & \"q\"", 100, false, "<b>x</b> & \"q\""},
        {"caf\xE9 \x80", 100, false, QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")}, // Windows-1252
        {"caf\xC3\xA9", 100, false, QString::fromUtf8("caf\xC3\xA9")},
        {"abcdefghij", 5, false, QString::fromUtf8("abcd\xE2\x80\xA6")},
        {"abcdefghij", 10, false, "abcdefghij"},
        // The cut comes after escaping is decided, so no entity is cut in half.
        {"&&&&&&&&", 4, true, QString::fromUtf8("&amp;&amp;&amp;\xE2\x80\xA6")},
        // A character outside the basic plane is never cut in half.
        {"ab" + emoji.toStdString() + "cd", 4, false, QString::fromUtf8("ab\xE2\x80\xA6")},
        {"\x02\x03" "4\x0F", 10, false, ""},
    };
    // Each input is streamed with the failure so the failing case is visible.
    for (const TCase& c : cases)
        EXPECT_EQ(NotificationText(c.In, c.Limit, c.Markup), c.Out) << c.In;
    // The ellipsis counts toward the limit, as "abcdefghij" with limit 5 gives four letters and
    // the ellipsis; so 100000 characters come out exactly BodyLimit long.
    const QString huge = NotificationText(std::string(100000, 'x'), TDesktopNotifier::BodyLimit, true);
    EXPECT_EQ(huge.size(), TDesktopNotifier::BodyLimit);
}

namespace {

// A private bus with a notification service on a connection of its own, and the notifier on
// another, as two programs meet on a desktop's bus.
class DesktopNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test before its body runs.
        ASSERT_TRUE(FDaemon.Start()) << "dbus-daemon did not start";
        FServerBus = QDBusConnection::connectToBus(QString::fromLatin1(FDaemon.Address), QStringLiteral("notify-service"));
        FClientBus = QDBusConnection::connectToBus(QString::fromLatin1(FDaemon.Address), QStringLiteral("notify-client"));
        ASSERT_TRUE(FServerBus.isConnected() && FClientBus.isConnected());
    }
    void TearDown() override
    {
        // Both objects go before their connections are closed.
        FServer.reset();
        FNotifier.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
    }
    // The capability list decides what the notifier may use: markup, actions, or only a plain
    // body.
    void StartService(const QStringList& capabilities)
    {
        FServer = std::make_unique<TFakeNotificationServer>(FServerBus, capabilities);
        ASSERT_TRUE(FServer->Register()) << FServer->Error.toStdString();
    }
    TDesktopNotifier& Notifier()
    {
        if (!FNotifier)
            FNotifier = std::make_unique<TDesktopNotifier>(FClientBus);
        return *FNotifier;
    }
    // Waits up to 30 seconds for at least n notifications and returns false on timeout.
    bool WaitReceived(size_t n) { return QTest::qWaitFor([&] { return FServer->Received.size() >= n; }, 30000); }

    TPrivateBus FDaemon;
    // Empty named connections until SetUp replaces them.
    QDBusConnection FServerBus{QString()}, FClientBus{QString()};
    std::unique_ptr<TFakeNotificationServer> FServer;
    std::unique_ptr<TDesktopNotifier> FNotifier;
};

} // namespace

TEST_F(DesktopNotifierTest, MarkupIsEscapedAndAClickOnTheNotificationReportsItsKey)
{
    StartService({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    QSignalSpy activated(&Notifier(), &TDesktopNotifier::Activated);
    ASSERT_TRUE(Notifier().Notify(QStringLiteral("query bob"), "bob<1>", "\x02<i>hi</i>\x02 & bye"));
    ASSERT_TRUE(WaitReceived(1));
    const auto& n = FServer->Received[0];
    EXPECT_EQ(n.Summary, QStringLiteral("bob<1>")); // the summary is never markup
    EXPECT_EQ(n.Body, QStringLiteral("&lt;i&gt;hi&lt;/i&gt; &amp; bye"));
    EXPECT_EQ(n.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_EQ(n.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.nimbal.Nimbal"));
    EXPECT_EQ(n.Hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    EXPECT_EQ(n.ReplacesId, 0u);

    // A click on an id the notifier never sent must not emit Activated; only the real click
    // reports the key "query bob".
    FServer->Click(n.Id + 100); // somebody else's notification
    FServer->Click(n.Id);
    // wait can miss a signal that arrived before it started, hence the count check.
    ASSERT_TRUE(activated.wait(30000) || activated.count() > 0);
    // Processes pending events so that a second, wrong Activated would be counted.
    QTest::qWait(0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("query bob"));
}

TEST_F(DesktopNotifierTest, AServiceWithoutMarkupOrActionsGetsPlainTextAndNoActions)
{
    StartService({QStringLiteral("body")});
    ASSERT_TRUE(Notifier().Notify(QStringLiteral("k"), "bob", "a < b & c"));
    ASSERT_TRUE(WaitReceived(1));
    EXPECT_EQ(FServer->Received[0].Body, QStringLiteral("a < b & c"));
    EXPECT_TRUE(FServer->Received[0].Actions.isEmpty());
}

// Before the flood, "one", "three" and "four" have been received, and keys a and b are waiting.
// Only MaxPending - 2 flood keys fit, so total is 3 plus that number. Seen("b") frees one slot, so
// "last" is shown and becomes the one notification received after the flood.
TEST_F(DesktopNotifierTest, OneNotificationPerKeyUntilSeenAndABoundOnWaitingKeys)
{
    StartService({QStringLiteral("body"), QStringLiteral("actions")});
    TDesktopNotifier& notifier = Notifier();
    EXPECT_TRUE(notifier.Notify(QStringLiteral("a"), "bob", "one"));
    EXPECT_FALSE(notifier.Notify(QStringLiteral("a"), "bob", "two")); // a busy query pops up once
    EXPECT_TRUE(notifier.Notify(QStringLiteral("b"), "zed", "three"));
    ASSERT_TRUE(WaitReceived(2));
    EXPECT_EQ(FServer->Received[0].Body, QStringLiteral("one"));
    EXPECT_EQ(FServer->Received[1].Body, QStringLiteral("three"));

    // Looked at: the notification goes away, and the next message shows again.
    const uint first = FServer->Received[0].Id;
    notifier.Seen(QStringLiteral("a"));
    EXPECT_FALSE(notifier.Waiting(QStringLiteral("a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FServer->Closed.empty(); }, 30000));
    EXPECT_EQ(FServer->Closed, std::vector<uint>{first});
    EXPECT_TRUE(notifier.Notify(QStringLiteral("a"), "bob", "four"));
    ASSERT_TRUE(WaitReceived(3));
    EXPECT_EQ(FServer->Received[2].Body, QStringLiteral("four"));

    // Many senders at once: no more than MaxPending wait (a and b among them), the rest show nothing.
    int shown = 0;
    for (int i = 0; i < 2 * TDesktopNotifier::MaxPending; ++i)
        shown += notifier.Notify(QStringLiteral("flood %1").arg(i), "x", "y");
    EXPECT_EQ(shown, TDesktopNotifier::MaxPending - 2);
    EXPECT_EQ(notifier.WaitingCount(), TDesktopNotifier::MaxPending);
    const size_t total = 3 + size_t(shown);
    ASSERT_TRUE(WaitReceived(total));
    notifier.Seen(QStringLiteral("b"));
    EXPECT_TRUE(notifier.Notify(QStringLiteral("last"), "x", "last")); // room again, and it comes after the rest
    ASSERT_TRUE(WaitReceived(total + 1));
    EXPECT_EQ(FServer->Received.back().Body, QStringLiteral("last"));
    EXPECT_EQ(FServer->Received.size(), total + 1);
}

// With no service registered, Notify still returns true and emits Fallback with key, summary and
// plain text: codes are removed and nothing is escaped. A repeated key a is refused while it
// waits. Once the service starts, key b goes to it and Fallback is not emitted again.
TEST_F(DesktopNotifierTest, WithoutTheServiceTheFallbackShowsEachKeyOnceAndTheServiceIsUsedOnceItRuns)
{
    QSignalSpy fallback(&Notifier(), &TDesktopNotifier::Fallback);
    ASSERT_TRUE(Notifier().Notify(QStringLiteral("a"), "bob", "<hi> \x02there"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fallback.count() > 0; }, 30000));
    EXPECT_EQ(fallback.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(fallback.at(0).at(1).toString(), QStringLiteral("bob"));
    EXPECT_EQ(fallback.at(0).at(2).toString(), QStringLiteral("<hi> there")); // the tray shows plain text
    EXPECT_FALSE(Notifier().Notify(QStringLiteral("a"), "bob", "again"));

    // The desktop's service starts later: the next notification goes there.
    StartService({QStringLiteral("body")});
    ASSERT_TRUE(Notifier().Notify(QStringLiteral("b"), "zed", "later"));
    ASSERT_TRUE(WaitReceived(1));
    EXPECT_EQ(FServer->Received[0].Summary, QStringLiteral("zed"));
    EXPECT_EQ(fallback.count(), 1);
}

TEST(DesktopNotifier, WithoutASessionBusEverythingGoesToTheFallback)
{
    // A connection under a name that was never connected, so every notification must take the
    // fallback.
    TDesktopNotifier notifier(QDBusConnection(QStringLiteral("no-such-bus")));
    QSignalSpy fallback(&notifier, &TDesktopNotifier::Fallback);
    ASSERT_TRUE(notifier.Notify(QStringLiteral("a"), "bob", "hi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fallback.count() == 1; }, 30000));
}
