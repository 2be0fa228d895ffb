/*
 * Saves a picture of the window list and tab bar while two windows have unseen text. It sets up a
 * temporary home, scripted dialogs and a fresh main form, opens a server window and three child
 * windows, and gives each one a line of output. The test runs only when NIMBAL_SCREENSHOT_DIR
 * names a folder.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "windows/NimbalForm.h"

#include <QDockWidget>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

// Not a check: the window list and tab bar while two windows have unseen text, saved for
// review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(ScreenshotWindowList, WindowsWithActivity)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    TScriptedDialogs dialogs;
    // Written before main.Create(), so the form reads this profile when it starts.
    home.Write("default.npf", "[Main]\nShowDialog=0\n");

    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    window.setGeometry(20, 20, 1000, 620);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TServerSetup setup;
    setup.Network = "NimbalNet";
    setup.Host = "irc.nimbal.example";
    TServerForm* server = main.OpenServerWindow(setup);
    // Makes a child window of the given kind on the server and registers it with the main form
    // under its name.
    auto child = [&](TNimbalForm::TTabKind kind, const std::string& name) {
        auto* form = new TNimbalForm(&main, kind, server, server, server);
        form->WindowName = name;
        form->SetCaption(name);
        main.AddWindow(form, name, kind);
        return form;
    };
    TNimbalForm* quiet = child(TNimbalForm::tkChannel, "#quiet");
    TNimbalForm* busy = child(TNimbalForm::tkChannel, "#busy");
    TNimbalForm* kim = child(TNimbalForm::tkQuery, "kim");
    quiet->Output.AddFg(ColourOf(clOutputFg), "<ann> nothing happening here");
    window.MdiArea()->tileSubWindows();
    // quiet gets its line before it becomes active; busy and kim get theirs while quiet is active,
    // which gives them unseen activity.
    window.MdiArea()->setActiveSubWindow(window.FrameOf(quiet));
    busy->Output.AddFg(ColourOf(clOutputFg), "<rob> did anyone see the release notes?");
    kim->Output.AddFg(ColourOf(clOutputFg), "<kim> are you there?");
    ASSERT_TRUE(busy->Activity() && kim->Activity());
    // Leaves time for the activity marks to be painted before the grab.
    QTest::qWait(300);
    ASSERT_TRUE(window.grab().save(dir + "/window-list-activity.png"));
    window.close();
}
