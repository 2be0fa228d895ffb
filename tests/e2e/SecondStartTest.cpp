#include "PrivateBus.h"
#include "WindowedCopy.h"
#include "support/NgircdServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The test's own bus, with a connection of the test's to read what the copies publish.
class TTestBus
{
public:
    bool Start()
    {
        // Fails when the private dbus-daemon cannot be started.
        if (!FDaemon.Start())
            return false;
        // Must run before any TWindowedCopy is built. Each copy takes the system environment when
        // it is constructed, and this variable is what points it at the private daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", FDaemon.Address);
        // A named connection, so the destructor closes exactly this one; isConnected tells whether
        // the daemon's address could be reached.
        FBus = QDBusConnection::connectToBus(QString::fromLatin1(FDaemon.Address), QStringLiteral("second-start-test"));
        return FBus.isConnected();
    }
    ~TTestBus() { QDBusConnection::disconnectFromBus(QStringLiteral("second-start-test")); }

    QStringList Names() const { return FBus.interface()->registeredServiceNames().value(); }

    std::string Item(const QString& service, const char* item) const { return StatusItem(FBus, service, item); }

private:
    TPrivateBus FDaemon;
    QDBusConnection FBus{QString()};
};

// A profile that connects nowhere by itself and asks nothing at start.
void WriteProfile(const QTemporaryDir& home, const std::string& nick)
{
    QFile profile(home.filePath(QStringLiteral("default.npf")));
    if (profile.open(QIODevice::WriteOnly))
        profile.write(QByteArray::fromStdString("[Main]\nNick1=" + nick + "\nNick2=" + nick + "_\nShowDialog=0\n"));
}

} // namespace

TEST(SecondStart, AnIrcLinkGivenToASecondStartMakesTheRunningCopyJoinAndTheSecondEnds)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TTestBus bus;
    ASSERT_TRUE(bus.Start()) << "dbus-daemon did not start";

    QTemporaryDir home;
    WriteProfile(home, "ann");
    TWindowedCopy first(home.path());
    ASSERT_TRUE(first.Start());
    const QString name = QStringLiteral("org.nimbal.nimbal");
    // The first copy counts as ready once IRC_EXENAME reads the binary's path; before that
    // StatusItem returns "?".
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.Item(name, "IRC_EXENAME") == NIMBAL_BINARY; }, 60000));

    // A port, and a channel without its '#' as browsers pass it.
    TWindowedCopy second(home.path());
    const QString link = QStringLiteral("irc://127.0.0.1:%1/nimbal").arg(server.Port());
    // The link carries a port and "nimbal" without '#', the way browsers pass it.
    ASSERT_TRUE(second.Start({link}));
    ASSERT_TRUE(second.Process().waitForFinished(60000)) << "the second start opened a window of its own";
    EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.Process().exitCode(), 0);

    std::string last;
    // last keeps the final value read, so a timeout shows what the item said; the link's "nimbal"
    // must come back as "#nimbal".
    EXPECT_TRUE(QTest::qWaitFor([&] { return (last = bus.Item(name, "IRC_CHANNELS")) == "#nimbal"; }, 60000)) << last;
    EXPECT_EQ(bus.Item(name, "IRC_NICKNAME"), "ann");
    EXPECT_EQ(bus.Item(name, "IRC_CONNECTED"), "1");
    // A copy of its own shows up on the bus under the service name plus ".pid"; after a hand-over
    // no such name may exist.
    for (const QString& n : bus.Names())
        EXPECT_FALSE(n.startsWith(name + QStringLiteral(".pid"))) << n.toStdString();

    // Another program folder is another setup: that start runs a window of its own.
    QTemporaryDir otherHome;
    WriteProfile(otherHome, "bob");
    TWindowedCopy other(otherHome.path());
    ASSERT_TRUE(other.Start({link}));
    // The other copy's bus name is not known in advance, so every ".pid" name is checked until one
    // reports #nimbal and the nick bob.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const QString& n : bus.Names())
            if (n.startsWith(name + QStringLiteral(".pid")) && bus.Item(n, "IRC_CHANNELS") == "#nimbal" &&
                bus.Item(n, "IRC_NICKNAME") == "bob")
                return true;
        return false;
    }, 60000));
    EXPECT_EQ(other.Process().state(), QProcess::Running);
}
