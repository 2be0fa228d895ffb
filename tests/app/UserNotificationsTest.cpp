#include "app/MainForm.h"
#include "e2e/PrivateBus.h"
#include "services/DesktopNotifier.h"
#include "support/FakeNotificationServer.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "windows/NimbalForm.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A logged-in session whose main window has desktop notifications, with the desktop's
// notification service on a private bus.
struct TNotifyingSession
{
    explicit TNotifyingSession(const std::string& profile) : Session(profile) {}
    ~TNotifyingSession()
    {
        Session.Main->SetNotifier(nullptr);
        Notifier.reset();
        Desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    }
    ::testing::AssertionResult Start()
    {
        if (!Daemon.Start())
            return ::testing::AssertionFailure() << "dbus-daemon did not start";
        const QString address = QString::fromLatin1(Daemon.Address);
        Desktop = std::make_unique<TFakeNotificationServer>(QDBusConnection::connectToBus(address, QStringLiteral("desktop")),
                                                            QStringList{QStringLiteral("body"), QStringLiteral("actions")});
        if (!Desktop->Register())
            return ::testing::AssertionFailure() << Desktop->Error.toStdString();
        Notifier = std::make_unique<TDesktopNotifier>(QDBusConnection::connectToBus(address, QStringLiteral("program")));
        Session.Main->SetNotifier(Notifier.get());
        Session.LogIn("me");
        Session.Recv(":me!u@h JOIN #a");
        Session.Recv(":me!u@h JOIN #b");
        Session.Main->SetApplicationActive(false);
        return ::testing::AssertionSuccess();
    }
    // What the desktop showed so far, as "summary | body": a last notification of the test's
    // own comes after everything sent before it.
    std::vector<std::string> Shown()
    {
        const QString sync = QStringLiteral("sync %1").arg(++Syncs);
        Notifier->Notify(sync, sync.toStdString(), "");
        (void)QTest::qWaitFor([&] { return !Desktop->Received.empty() && Desktop->Received.back().Summary == sync; }, 30000);
        Notifier->Seen(sync);
        std::vector<std::string> shown;
        for (const auto& n : Desktop->Received)
            if (!n.Summary.startsWith(QStringLiteral("sync ")))
                shown.push_back((n.Summary + QStringLiteral(" | ") + n.Body).toStdString());
        return shown;
    }
    bool Closed(uint id) const
    {
        return std::find(Desktop->Closed.begin(), Desktop->Closed.end(), id) != Desktop->Closed.end();
    }

    TScriptedDialogs Dialogs; // declines every DCC offer, as the headless program does
    TSessionHarness Session;
    TPrivateBus Daemon;
    std::unique_ptr<TFakeNotificationServer> Desktop;
    std::unique_ptr<TDesktopNotifier> Notifier;
    int Syncs = 0;
};

} // namespace

TEST(UserNotifications, PrivateMessagesHighlightsNamesAndDCCOffersNotifyOncePerWindowWhileInTheBackground)
{
    TNotifyingSession s("[Highlight]\nEnabled=1\nCount=1\n1=pizza\n");
    ASSERT_TRUE(s.Start());
    TSessionHarness& h = s.Session;
    h.Recv(":bob!b@h PRIVMSG me :hi there");
    h.Recv(":bob!b@h PRIVMSG me :still there?");            // same query: no second one
    h.Recv(":zed!z@h PRIVMSG #a :nothing for you");          // a plain channel line
    h.Recv(":zed!z@h PRIVMSG #a :meme [me] me_ -me");        // inside other words and nicks
    h.Recv(":zed!z@h PRIVMSG #a :memento mori, ME?");        // the nick as a word
    h.Recv(":zed!z@h PRIVMSG #b :PIZZA is here");            // a highlight word
    h.Recv(":me!u@h PRIVMSG #b :pizza, me");                 // our own line (echoed)
    h.Recv(":carl!c@h PRIVMSG me :\x01" "ACTION waves\x01"); // an action to us is private
    h.Recv(":dora!d@h PRIVMSG me :\x01" "DCC CHAT chat 2130706433 5000\x01");
    h.Recv(":eve!e@h PRIVMSG me :\x01" "DCC SEND notes.txt 2130706433 5001 2048\x01");
    EXPECT_EQ(s.Shown(), (std::vector<std::string>{"bob | hi there", "zed in #a | memento mori, ME?",
                                                    "zed in #b | PIZZA is here", "carl | * carl waves",
                                                    "DCC chat from dora | dora (d@h) asks for a DCC chat",
                                                    "DCC file from eve | notes.txt (2.00 KB)"}));
    EXPECT_EQ(s.Desktop->Received[4].Hints.value(QStringLiteral("category")).toString(), QStringLiteral("im"));

    // Clicked: the query is shown and becomes the active window.
    TNimbalForm* query = h.Window("bob");
    ASSERT_NE(query, nullptr);
    h.Main->ActivateWindow(h.Window("#a"), true);
    QSignalSpy forward(h.Main.get(), &TMainForm::BringToFrontRequested);
    s.Desktop->Click(s.Desktop->Received[0].Id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward.count() == 1; }, 30000));
    EXPECT_EQ(h.Main->ActiveWindow(), query);

    // The user is back and looks at it: its notification goes, and the next message pops up
    // again once the user is away.
    h.Main->SetApplicationActive(true);
    const uint first = s.Desktop->Received[0].Id;
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Closed(first); }, 30000));
    h.Recv(":bob!b@h PRIVMSG me :seen while here");
    h.Main->SetApplicationActive(false);
    h.Recv(":bob!b@h PRIVMSG me :and now?");
    EXPECT_EQ(s.Shown().back(), "bob | and now?");
    EXPECT_EQ(s.Shown().size(), 7u);
}

TEST(UserNotifications, TheProfileTurnsThemOff)
{
    TNotifyingSession s("[Layout]\nDesktopNotifications=0\n");
    ASSERT_TRUE(s.Start());
    s.Session.Recv(":bob!b@h PRIVMSG me :hi there");
    s.Session.Recv(":zed!z@h PRIVMSG #a :me, look");
    EXPECT_TRUE(s.Shown().empty());
}
