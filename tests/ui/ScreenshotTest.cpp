/*
 * Draws a sample session for pictures rather than checking behaviour. It writes a profile and a
 * server list into a temporary home, creates the main form and window, then opens two server
 * windows without connecting and fills them, channels, queries, a DCC chat, a notify list and the
 * channel monitor with sample lines. It saves the main window, the window with its first menu
 * opened, and the new-connection dialog as PNG files in the folder the environment variable names.
 * Without that variable it is skipped before anything is created.
 */
#include "app/MainForm.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "ui/dialogs/NewConnectionDialog.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "windows/NimbalForm.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Not a check: saves pictures of the main window, a menu and the new-connection dialog for
// review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(Screenshot, MainWindowMenusAndNewConnectionDialog)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    TScriptedDialogs dialogs;
    // Two nicks and a real name in the profile give the new-connection dialog something to show.
    home.Write("default.npf", "[Main]\nShowDialog=0\nNickCount=2\nNick1=zed\nNick2=zed_\nRealName=Zed\n");
    // Three networks are listed, but only the first has its own section with two server entries.
    home.Write("Servers.ini", "[Networks]\nCount=3\n1=Libera.Chat\n2=OFTC\n3=EFnet\n"
                              "[Libera.Chat]\nCount=2\n1=irc.libera.chat:6697\n2=irc.libera.chat:6667\n");

    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    window.setGeometry(20, 20, 1200, 740);
    // The channel monitor panel is shown before the window so it is part of the first layout.
    window.ChannelMonitorPanel()->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TServerSetup setup;
    setup.Network = "Libera.Chat";
    setup.Host = "irc.libera.chat";
    setup.Port = 6697;
    setup.ConnectNow = false; // no real network here; the lines below stand in
    TServerForm* libera = main.OpenServerWindow(setup);
    setup.Network = "OFTC";
    setup.Host = "irc.oftc.net";
    TServerForm* oftc = main.OpenServerWindow(setup);
    for (TServerForm* s : {libera, oftc}) {
        s->ShowStatus("Connecting to " + s->Connection.Host + " on port 6697");
        s->ShowStatus("You are now logged on as zed");
    }
    // Each child form is created with the server in all three owner places, named and captioned,
    // and registered with the main form by AddWindow so it gets a frame.
    auto child = [&](TServerForm* server, TNimbalForm::TTabKind kind, const std::string& name) {
        auto* form = new TNimbalForm(&main, kind, server, server, server);
        form->WindowName = name;
        form->SetCaption(name);
        main.AddWindow(form, name, kind);
        return form;
    };
    TNimbalForm* chan = child(libera, TNimbalForm::tkChannel, "#nimbal");
    chan->Output.AddFg(ColourOf(clJoin), "* zed has joined #nimbal");
    chan->Output.AddFg(ColourOf(clOutputFg), "<kim> morning all");
    chan->Output.AddFg(ColourOf(clMyText), "<zed> hi kim");
    child(libera, TNimbalForm::tkQuery, "kim");
    child(oftc, TNimbalForm::tkChannel, "#debian");
    main.OpenDCCChatWindow(oftc, "rob");
    oftc->NotifyList = {{"kim", true}, {"rob", true}, {"ann", false}};
    main.RefreshNotifyTree(oftc);
    main.ChannelMonitor.AddFg(ColourOf(clOutputFg), "#nimbal <kim> morning all");
    window.MdiArea()->tileSubWindows();
    // The channel frame is made active so it draws as the focused window in the picture.
    window.MdiArea()->setActiveSubWindow(window.FrameOf(chan));
    chan->Output.AddFg(0, "");
    child(oftc, TNimbalForm::tkQuery, "ann")->Output.AddFg(ColourOf(clOutputFg), "<ann> ping");
    window.MdiArea()->tileSubWindows();
    // The wait lets layout and painting settle before the window is grabbed.
    QTest::qWait(600);
    ASSERT_TRUE(window.grab().save(dir + "/main-window.png"));

    QMenu* irc = window.menuBar()->actions().first()->menu();
    // exec below blocks in its own event loop, so this timer, armed first, grabs the whole screen
    // while the menu is open and then closes the menu, which lets exec return.
    QTimer::singleShot(400, [&] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/main-window-menu.png");
        irc->close();
    });
    // The menu opens at the bottom-left corner of the first menu-bar entry, where a click would
    // open it.
    irc->exec(window.mapToGlobal(window.menuBar()->actionGeometry(window.menuBar()->actions().first()).bottomLeft()));

    // The dialog's model is loaded from the profile written above, so it shows those nicks and
    // networks.
    TNewConnection model(home.File("default.npf"));
    model.Load();
    TNewConnectionDialog dialog(model, &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    ASSERT_TRUE(dialog.grab().save(dir + "/new-connection.png"));
    dialog.close();
    window.close();
}
