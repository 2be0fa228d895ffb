/*
 * Drives the file-server window through the main window and checks what it shows. The File Server
 * menu item creates or re-shows a TFileServerForm, whose MDI frame holds a TFileServerView.
 * /faccess commands run through the server's interpreter fill the view's user list and its About
 * and Access lines. The tests then act as a user would: they trigger entries of the user menu,
 * connect a real QTcpSocket to the port the form reports in its output, and close and reopen the
 * frame. The screenshot test follows the same path to grab the window while it waits and again
 * during a live session.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "dcc/FileServerForm.h"
#include "dcc/FileServerSession.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/FileServerView.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

TEST(FileServerView, TheMenuItemShowsTheWindowWithItsUsersAndTheirMenu)
{
    TSessionHarness h;
    h.LogIn();
    // The scripted dialogs must exist before the user menu is used, because the user-status report
    // lands in dialogs.Messages instead of a real message box.
    TScriptedDialogs dialogs;
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    // Looked up by object name, so renaming the action makes this assertion fail instead of
    // letting the test run on without it.
    QAction* item = window.findChild<QAction*>(QStringLiteral("mnuFileServer"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // Triggering the item is what should have created the form; Find looks it up through the main
    // form.
    TFileServerForm* form = TFileServerForm::Find(h.Main.get());
    ASSERT_NE(form, nullptr);
    QMdiSubWindow* frame = window.FrameOf(form);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "File Server");
    auto* view = qobject_cast<TFileServerView*>(frame->widget());
    ASSERT_NE(view, nullptr);

    // zoe is granted first with 3 credits and bob second with 4, yet bob is expected in row 0, so
    // the list is ordered by name, not by grant order.
    h.Server->Interpreter->ExecuteLine("", "/faccess zoe " + SendPath() + " 3", false);
    h.Server->Interpreter->ExecuteLine("", "/faccess bob " + SendPath() + " 4", false);
    ASSERT_EQ(view->Users()->model()->rowCount(), 2);
    EXPECT_EQ(view->Users()->model()->index(0, 0).data().toString(), "bob");
    EXPECT_EQ(view->Users()->model()->index(1, 0).data().toString(), "zoe");

    // The first user granted is the one selected; the menu acts on the selection.
    QMenu* menu = view->UserMenu();
    // Collects the visible entries and marks disabled ones with " (off)", so one comparison checks
    // both which entries show and that all three are enabled while a user is selected.
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            items.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(items, (std::vector<std::string>{"User status...", "Disconnect user", "Server shutdown"}));
    // Entry 0 is the status report. Its text must begin with zoe's nick line and show her 3
    // credits, which confirms that the selection is the first user granted, not row 0.
    menu->actions()[0]->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].rfind("Nick:\t\t\tzoe\n", 0), 0u) << dialogs.Messages[0];
    EXPECT_NE(dialogs.Messages[0].find("Max Gets:\t\t3\n"), std::string::npos);

    // Entry 1 disconnects the selected user. Removal is not immediate, hence the wait for the row
    // count to drop to 1.
    menu->actions()[1]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Users()->model()->rowCount() == 1; }, 20000));
    // The status entry is disabled once the selected user is gone.
    EXPECT_FALSE(view->UserMenu()->actions()[0]->isEnabled());
    // Entry 2 shuts the server down, which also drops bob and empties the list.
    view->UserMenu()->actions()[2]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Users()->model()->rowCount() == 0; }, 20000));

    // Closing the window hides it; the menu item brings it back.
    frame->close();
    // Closing the frame only hides the form: Find still returns the same object, and the same menu
    // item shows it again.
    EXPECT_FALSE(form->Shown());
    EXPECT_EQ(TFileServerForm::Find(h.Main.get()), form);
    item->trigger();
    EXPECT_TRUE(form->Shown());
}

TEST(FileServerView, BeforeAnybodyConnectsItSaysWhatItIsWhoHasAccessAndHowToGrantIt)
{
    // MaxGets=4 in the profile is the credit count the About text quotes before any grant names
    // its own.
    TSessionHarness h("[FServ]\nMaxGets=4\n");
    h.LogIn();
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    window.findChild<QAction*>(QStringLiteral("mnuFileServer"))->trigger();
    TFileServerForm* form = TFileServerForm::Find(h.Main.get());
    ASSERT_NE(form, nullptr);
    auto* view = qobject_cast<TFileServerView*>(window.FrameOf(form)->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->About()->isVisible());
    // The command, with the folder and credits it would use now.
    const QString about = view->About()->text();
    EXPECT_TRUE(about.contains("/faccess nick")) << about.toStdString();
    EXPECT_TRUE(about.contains(QString::fromStdString(SendPath()) + " with 4 downloads")) << about.toStdString();
    EXPECT_EQ(view->Access()->text(), "Nobody has access now.");

    // A grant is listed at once, waiting; the connection and a GET show in the line.
    QDir().mkpath(QString::fromStdString(h.Home.File("share")));
    // A real folder with a file is needed, because the GET below must find notes.txt there.
    h.Home.Write("share/notes.txt", "hello\n");
    h.Server->Interpreter->ExecuteLine("", "/faccess ann " + h.Home.File("share") + " 2", false);
    // The Access line shows the folder with a trailing separator and the 2 credits from the
    // command, and says it is waiting until a peer connects.
    EXPECT_EQ(view->Access()->text().toStdString(), "ann: " + h.Home.File("share/") + ", 2 downloads, waiting for the connection");
    std::string port;
    // The port is only reported in the form's output, so the stored lines are scanned for the
    // prefix. substr(18) skips exactly the 18 characters of "Listening on port ", and if several
    // lines match, the last one wins.
    for (size_t i = 0; i < form->Output.StoredCount(); ++i)
        if (form->Output.Stored(i).Text().rfind("Listening on port ", 0) == 0)
            port = std::string(form->Output.Stored(i).Text().substr(18));
    ASSERT_FALSE(port.empty());
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(std::stoi(port)));
    ASSERT_TRUE(peer.waitForConnected(20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Access()->text().contains("0 of 2 downloads used, connected from 127.0.0.1"); }, 20000))
        << view->Access()->text().toStdString();
    // One GET of notes.txt uses one of the 2 credits, so the line changes from 0 of 2 to 1 of 2.
    peer.write("GET notes.txt\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Access()->text().contains("1 of 2 downloads used"); }, 20000))
        << view->Access()->text().toStdString();
    // It ends: nobody again.
    peer.disconnectFromHost();
    // Dropping the socket ends the session, and the Access line returns to its text for no access.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Access()->text() == "Nobody has access now."; }, 20000));
}

// Not a check: the window before anybody has access, and during a session, saved for review when NIMBAL_SCREENSHOT_DIR is
// set (scripts/screenshot runs it under Xvfb).
TEST(ScreenshotFileServer, ASessionBrowsingTheSharedFolder)
{
    // Without the variable the test skips, so ordinary runs never write images.
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h;
    h.LogIn();
    TScriptedDialogs dialogs;
    QDir().mkpath(QString::fromStdString(h.Home.File("share")));
    h.Home.Write("share/holiday notes.txt", "Day one: rain.\n");
    // A 123456-byte file sits next to the small notes file, so the listing shows files of quite
    // different sizes.
    h.Home.Write("share/photos.zip", std::string(123456, 'p'));
    TMainWindow window(h.Main.get());
    window.setGeometry(20, 20, 1000, 620);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction*>(QStringLiteral("mnuFileServer"))->trigger();
    window.FrameOf(TFileServerForm::Find(h.Main.get()))->showMaximized();
    // The short wait lets the maximised frame lay out and paint before the grab.
    QTest::qWait(300);
    ASSERT_TRUE(window.grab().save(dir + "/file-server-waiting.png"));
    h.Server->Interpreter->ExecuteLine("", "/faccess ann " + h.Home.File("share") + " 3", false);
    TFileServerForm* form = TFileServerForm::Find(h.Main.get());
    ASSERT_NE(form, nullptr);
    // Both users are granted the same folder. The wait below looks for output tagged [bob], so
    // that is the user this socket's session appears under.
    h.Server->Interpreter->ExecuteLine("", "/faccess bob " + h.Home.File("share") + " 3", false);
    QTcpSocket peer;
    std::string port;
    for (size_t i = 0; i < form->Output.StoredCount(); ++i)
        if (form->Output.Stored(i).Text().rfind("Listening on port ", 0) == 0)
            port = std::string(form->Output.Stored(i).Text().substr(18));
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(std::stoi(port)));
    ASSERT_TRUE(peer.waitForConnected(20000));
    // Three commands go out in one write. The wait ends when the last one, CD .., is echoed with
    // bob's tag, so all three have been handled before the picture is taken.
    peer.write("DIR\r\nREAD holiday notes.txt\r\nCD ..\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Output.LastLine().find("[bob] CD ..") != std::string::npos; }, 20000));
    // Row 1 is selected and a line is typed in the form, so the second picture shows a chosen user
    // and used input.
    form->Users.Select(1);
    form->TypeLine("the photos are from last week");
    window.FrameOf(form)->showMaximized();
    QTest::qWait(300);
    ASSERT_TRUE(window.grab().save(dir + "/file-server.png"));
}
