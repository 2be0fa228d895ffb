#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "dcc/FileServerSession.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/FileServerView.h"
#include "windows/FileServerForm.h"

#include <QAction>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

TEST(FileServerView, TheMenuItemShowsTheWindowWithItsUsersAndTheirMenu)
{
    TSessionHarness h;
    h.LogIn();
    TScriptedDialogs dialogs;
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    QAction* item = window.findChild<QAction*>(QStringLiteral("mnuFileServer"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TFileServerForm* form = TFileServerForm::Find(h.Main.get());
    ASSERT_NE(form, nullptr);
    QMdiSubWindow* frame = window.FrameOf(form);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "File Server");
    auto* view = qobject_cast<TFileServerView*>(frame->widget());
    ASSERT_NE(view, nullptr);

    h.Server->Interpreter->ExecuteLine("", "/faccess zoe " + h.Home.Path() + " 3", false);
    h.Server->Interpreter->ExecuteLine("", "/faccess bob " + h.Home.Path() + " 4", false);
    ASSERT_EQ(view->Users()->model()->rowCount(), 2);
    EXPECT_EQ(view->Users()->model()->index(0, 0).data().toString(), "bob");
    EXPECT_EQ(view->Users()->model()->index(1, 0).data().toString(), "zoe");

    // The first user granted is the one selected; the menu acts on the selection.
    QMenu* menu = view->UserMenu();
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            items.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(items, (std::vector<std::string>{"User status...", "Disconnect user", "Server shutdown"}));
    menu->actions()[0]->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].rfind("Nick:\t\t\tzoe\n", 0), 0u) << dialogs.Messages[0];
    EXPECT_NE(dialogs.Messages[0].find("Max Gets:\t\t3\n"), std::string::npos);

    menu->actions()[1]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Users()->model()->rowCount() == 1; }, 20000));
    EXPECT_FALSE(view->UserMenu()->actions()[0]->isEnabled());
    view->UserMenu()->actions()[2]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Users()->model()->rowCount() == 0; }, 20000));

    // Closing the window hides it; the menu item brings it back.
    frame->close();
    EXPECT_FALSE(form->Shown());
    EXPECT_EQ(TFileServerForm::Find(h.Main.get()), form);
    item->trigger();
    EXPECT_TRUE(form->Shown());
}
