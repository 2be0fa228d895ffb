/*
 * Checks that another process can read the headless client's status items over a private session
 * bus while the client logs in, joins, parts, changes nick and quits. ReadItem runs gdbus as that
 * other process and cuts the value out of its printed reply. WaitItem polls ReadItem until the
 * expected value appears or 60 seconds pass.
 */
#include "HeadlessClient.h"
#include "PrivateBus.h"
#include "support/NgircdServer.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One item read by a second process with gdbus; "?" when it could not be read.
std::string ReadItem(const char* item)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.nimbal.nimbal"), QStringLiteral("--object-path"), QStringLiteral("/CLIENTINFO"),
                 QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                 QStringLiteral("org.nimbal.ClientInfo"), QString::fromLatin1(item)});
    // A failed, slow or refused call reads as "?", which never equals an expected value, so
    // WaitItem keeps polling.
    if (!gdbus.waitForFinished(30000) || gdbus.exitCode() != 0)
        return "?";
    // (<'value'>,)
    const std::string out = gdbus.readAllStandardOutput().trimmed().toStdString();
    // For "(<'ann'>,)", open is 1 and close is 6, so the substring from 3 with length 3 is "ann".
    // For "(<''>,)", close equals open + 2 and the result is empty. If the two markers overlap, as
    // in "<'>", the value is "?".
    const size_t open = out.find("<'"), close = out.rfind("'>");
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return "?";
    return out.substr(open + 2, close - open - 2);
}

bool WaitItem(const char* item, const std::string& value, std::string* last)
{
    // *last holds the most recent read even on timeout, so the failure message shows it.
    return QTest::qWaitFor([&] { return (*last = ReadItem(item)) == value; }, 60000);
}

} // namespace

TEST(HeadlessStatusBus, ASecondProcessReadsTheValuesWhileTheClientLogsInAndJoins)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TPrivateBus bus;
    ASSERT_TRUE(bus.Start()) << "dbus-daemon did not start";
    // Set before the client starts, so the client and every gdbus child use the private daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address);

    THeadlessClient ann;
    ann.WriteFile("default.npf", "[Main]\nNick1=ann\nNick2=ann_\n");
    ann.WriteFile("go.nil", "SERVER=" + server.Host() + "\nPORT=" + std::to_string(server.Port()) +
                                "\nCHANNEL=#nimbal\n");
    ASSERT_TRUE(ann.Start({ann.Home() + "go.nil"}));

    std::string last;
    EXPECT_TRUE(WaitItem("IRC_EXENAME", NIMBAL_BINARY, &last)) << last;
    EXPECT_TRUE(WaitItem("IRC_CONNECTED", "1", &last)) << last << ann.Transcript();
    EXPECT_TRUE(WaitItem("IRC_NICKNAME", "ann", &last)) << last;
    EXPECT_TRUE(WaitItem("IRC_CHANNELS", "#nimbal", &last)) << last << ann.Transcript();
    last = ReadItem("IRC_PROFILE");
    // The profile item is a full path: it must end in the 11 characters of "default.npf" with
    // something before them.
    EXPECT_TRUE(last.size() > 11 && last.substr(last.size() - 11) == "default.npf") << last;

    ann.Type("/join #zed");
    // Channels are listed comma-separated in the order they were joined.
    EXPECT_TRUE(WaitItem("IRC_CHANNELS", "#nimbal,#zed", &last)) << last << ann.Transcript();
    ann.Type("/part #nimbal");
    EXPECT_TRUE(WaitItem("IRC_CHANNELS", "#zed", &last)) << last << ann.Transcript();
    ann.Type("/nick ann2");
    EXPECT_TRUE(WaitItem("IRC_NICKNAME", "ann2", &last)) << last << ann.Transcript();
    ann.Type("/quit bye");
    // After /quit the client is still running; only the connected item changes to 0.
    EXPECT_TRUE(WaitItem("IRC_CONNECTED", "0", &last)) << last << ann.Transcript();
    EXPECT_TRUE(ann.Exit()) << ann.Transcript();
}
