/*
 * Checks desktop notifications from the windowed program, running on its own virtual X display
 * with no window manager so its window never becomes active, and on a private session bus where a
 * fake notification server records what arrives. A headless client sends a private message, a
 * burst of further query lines and a channel mention. The test checks summary, body escaping and
 * actions, that exactly two notifications arrive, and that clicking the first one closes it.
 */
#include "HeadlessClient.h"
#include "PrivateBus.h"
#include "WindowedCopy.h"
#include "support/FakeNotificationServer.h"
#include "support/NgircdServer.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An X server of the test's own with no window manager: the program's window is on screen but
// never made active, as when the user works in another program.
class TXServer
{
public:
    bool Start()
    {
        // With -displayfd 1, the X server writes its display number as a line on standard output
        // once it is ready.
        FProcess.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!FProcess.waitForStarted(30000))
            return false;
        (void)QTest::qWaitFor([&] { return FProcess.canReadLine() || FProcess.state() != QProcess::Running; }, 30000);
        const QByteArray number = FProcess.readLine().trimmed();
        if (number.isEmpty())
            return false;
        // For example, a line "1" gives the display ":1".
        Display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    ~TXServer()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    QString Display;

private:
    QProcess FProcess;
};

// A profile for the program with windows, in a program folder of its own.
bool WriteProfile(const QTemporaryDir& home, const std::string& profile)
{
    QFile file(home.filePath(QStringLiteral("default.npf")));
    // True only if the file opened and every byte of the profile was written.
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::fromStdString(profile)) == qint64(profile.size());
}

} // namespace

TEST(DesktopNotifications, APrivateMessageToTheInactiveWindowPopsUpOnceAndAClickBringsItForward)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TPrivateBus daemon;
    ASSERT_TRUE(daemon.Start()) << "dbus-daemon did not start";
    // Set in the test's own environment, so the windowed copy (via systemEnvironment) and the
    // headless client started later both use the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.Address);
    const QString connection = QStringLiteral("notification-test");
    // A named connection, so it can be closed by name once everything that uses it has gone.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(daemon.Address), connection);
    ASSERT_TRUE(bus.isConnected());
    {
        TFakeNotificationServer desktop(bus, {QStringLiteral("body"), QStringLiteral("body-markup"),
                                              QStringLiteral("actions")});
        ASSERT_TRUE(desktop.Register()) << desktop.Error.toStdString();
        TXServer x;
        ASSERT_TRUE(x.Start()) << "Xvfb did not start";

        QTemporaryDir home;
        ASSERT_TRUE(WriteProfile(home, "[Main]\nNick1=ann\nNick2=ann_\nShowDialog=0\n"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), x.Display);
        TWindowedCopy ann(home.path(), environment);
        ASSERT_TRUE(ann.Start({QStringLiteral("irc://127.0.0.1:%1/nimbal").arg(server.Port())}));
        const QString service = QStringLiteral("org.nimbal.nimbal");
        std::string last;
        // last keeps the most recent value for the failure message; the window is ready once the
        // status item reports #nimbal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (last = StatusItem(bus, service, "IRC_CHANNELS")) == "#nimbal"; }, 90000))
            << last;
        ASSERT_EQ(StatusItem(bus, service, "IRC_NICKNAME"), "ann");

        THeadlessClient bob;
        bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n");
        ASSERT_TRUE(bob.Start({bob.WriteLaunchFile(server.Host(), server.Port(), "#nimbal")}));
        ASSERT_TRUE(bob.WaitFor("You joined #nimbal", "#nimbal", 60000)) << bob.Transcript();

        // The message mixes \x02 control codes with markup characters; the expected body has the
        // control codes removed and <, > and & escaped.
        bob.Type("/msg ann hello \x02there\x02 <b>&");
        // qWaitFor processes events, which lets the fake server handle the incoming D-Bus calls
        // while the test waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.Received.empty(); }, 60000)) << bob.Transcript();
        const TFakeNotificationServer::TNotification first = desktop.Received[0];
        EXPECT_EQ(first.Summary, QStringLiteral("bob"));
        EXPECT_EQ(first.Body, QStringLiteral("hello there &lt;b&gt;&amp;"));
        EXPECT_EQ(first.AppName, QStringLiteral("Nimbal IRC"));
        EXPECT_TRUE(first.Actions.contains(QStringLiteral("default")));

        // A busy query is not a notification per line; naming ann in the channel is one more.
        for (int i = 0; i < 5; ++i)
            bob.Type("/msg ann line " + std::to_string(i));
        bob.Type("/msg #nimbal ann: look here");
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.Received.size() >= 2; }, 60000)) << bob.Transcript();
        EXPECT_EQ(desktop.Received[1].Summary, QStringLiteral("bob in #nimbal"));
        EXPECT_EQ(desktop.Received[1].Body, QStringLiteral("ann: look here"));
        // Exactly two: the five extra query lines must not have added any notifications.
        EXPECT_EQ(desktop.Received.size(), 2u);

        // Clicked: the window comes forward, is looked at, and its notification goes away.
        desktop.Click(first.Id);
        // Closed records the id of each notification that was closed; the test waits for the first
        // one's id.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::find(desktop.Closed.begin(), desktop.Closed.end(), first.Id) != desktop.Closed.end(); },
            60000));
    }
    // Called after the scope closes, once nothing uses the connection any more.
    QDBusConnection::disconnectFromBus(connection);
}
