/*
 * Takes a screenshot of the main window after its server window has logged in to a local ngircd
 * and received the message of the day. The test skips unless a target folder is named. It starts
 * the server, opens and sizes the main window, and connects a server window from a prepared
 * profile. It then waits for the MOTD to end, maximizes the frame, saves the picture, and
 * disconnects before teardown.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "support/NgircdServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "ui/frame/MainWindow.h"

#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

// Not a check: a server window logged in to the real ngircd, showing its message of the day,
// saved for review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(ScreenshotServerWindow, ConnectedShowingTheMotd)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    TScriptedDialogs dialogs;
    // The profile turns timestamps on and lists #nimbal as the only favourite; setup.Profile below
    // points the server window at this file.
    home.Write("default.npf", "[Main]\nShowDialog=0\n[Layout]\nTimestamps=1\n[Favorites]\nCount=1\n1=#nimbal\n");
    TNgircdOptions options;
    options.MotdPhrase = "Welcome to the Nimbal test server - be nice";
    TNgircdServer server(options);
    // If the server fails to start, the test stops with the server's own error text, before any
    // window is created.
    ASSERT_TRUE(server.Start()) << server.Error();

    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    window.setGeometry(20, 20, 1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TServerSetup setup;
    setup.Profile = home.File("default.npf");
    setup.Host = server.Host();
    setup.Port = server.Port();
    setup.Network = "NimbalNet";
    setup.Nick = "zed";
    setup.AltNick = "zed_";
    setup.UserName = "Zed";
    setup.Email = "zed";
    setup.ConnectNow = true;
    TServerForm* form = main.OpenServerWindow(setup);
    // Polls every stored output line from the first until one reads exactly "End of MOTD", giving
    // up after 60 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < form->Output.StoredCount(); ++i)
                if (form->Output.Stored(i).Text() == "End of MOTD")
                    return true;
            return false;
        },
        60000));
    window.FrameOf(form)->showMaximized();
    form->Input.Assign("/join #nimbal");
    QTest::qWait(500);
    // Grabs the whole main window, not just the frame; a failed save fails the test.
    ASSERT_TRUE(window.grab().save(dir + "/server-window.png"));
    form->DisconnectButtonClick();
    // Disconnecting and waiting up to 10 s for ConnState 0 ends the session before the window,
    // main form and server are destroyed in reverse order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ConnState() == 0; }, 10000));
    window.close();
}
