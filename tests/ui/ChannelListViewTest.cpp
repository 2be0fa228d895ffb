#include "app/MainForm.h"
#include "session/ListWindows.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChannelListView.h"
#include "ui/views/ServerWindowView.h"
#include "ui/views/TextScrollerWidget.h"

#include <QDialog>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QAction* Item(QMenu* menu, const char* name)
{
    return menu->findChild<QAction*>(QLatin1String(name));
}

} // namespace

TEST(ChannelListView, ListingFillsTheViewHeadersSortAndTheMenuActs)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    TSessionHarness h;
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = qobject_cast<TServerWindowView*>(window.FrameOf(h.Server)->widget());
    ASSERT_NE(view, nullptr);
    TChannelListView* list = view->ChanList();
    h.LogIn();
    h.Recv(":irc.test 321 me Channel :Users Name");
    EXPECT_EQ(list->cursor().shape(), Qt::WaitCursor);
    h.Recv(":irc.test 322 me #b 10 :two");
    h.Recv(":irc.test 322 me #a 9 :one https://a.example/");
    h.Recv(":irc.test 323 me :End of LIST");
    EXPECT_NE(list->cursor().shape(), Qt::WaitCursor);
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "#a");

    // Members twice: descending by count.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "#b");

    list->setCurrentIndex(list->model()->index(1, 0));
    h.Sent.clear();
    Item(list->Menu(), "mnuShowUsers")->trigger();
    EXPECT_TRUE(h.ExpectSent("WHO #a"));
    Item(list->Menu(), "mnuVisitWebsite")->trigger();
    EXPECT_EQ(platform.Opened, std::vector<std::string>{"https://a.example/"});

    // Zoomed, the list fills the window; unzoomed the output is back.
    Item(list->Menu(), "mnuZoomList")->trigger();
    EXPECT_FALSE(view->Output()->isVisible());
    Item(list->Menu(), "mnuZoomList")->trigger();
    EXPECT_TRUE(view->Output()->isVisible());

    // A double click joins.
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(h.WaitSent("join #b"));
}

TEST(ChannelListView, BanListWindowOpensWithTheFirstEntry)
{
    TSessionHarness h;
    TMainWindow window(h.Main.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Made when first needed, not at start.
    EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("BanListWindow")), nullptr);
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Recv(":irc.test 367 me #chan *!*@pc7 zed 1700000000");
    h.Recv(":irc.test 368 me #chan :End of Channel Ban List");
    auto* banList = window.findChild<QDialog*>(QStringLiteral("BanListWindow"));
    ASSERT_NE(banList, nullptr);
    EXPECT_TRUE(banList->isVisible());
    auto* rows = banList->findChild<QTreeView*>(QStringLiteral("List"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), "*!*@pc7");
    // The mask carries the ban picture.
    EXPECT_FALSE(rows->model()->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(rows->model()->index(0, 1).data(Qt::DecorationRole).isNull());
    banList->close();
    EXPECT_FALSE(BanList().IsOpen());
}
