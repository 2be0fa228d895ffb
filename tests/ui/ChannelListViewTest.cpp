/*
 * Checks the channel list and ban list windows, fed with server replies through a session harness.
 * A 321 reply starts a listing, each 322 adds a row and 323 ends it; the list window is built on
 * the first 321, and the wait cursor stays until 323. The tests sort by a header, narrow the rows
 * by search text, name and topic boxes and member bounds, and check that menu items and double
 * clicks act on the row shown. A ban list dialog appears with the first 367 reply.
 */
#include "app/MainForm.h"
#include "session/ListWindows.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChannelListView.h"
#include "ui/views/ChannelListWindow.h"
#include "ui/views/ServerWindowView.h"
#include "ui/views/TextScrollerWidget.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Finds a menu action by its object name among the menu's children.
QAction* Item(QMenu* menu, const char* name)
{
    return menu->findChild<QAction*>(QLatin1String(name));
}

} // namespace

TEST(ChannelListView, ListingOpensTheWindowHeadersSortAndTheMenuActs)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    TSessionHarness h;
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The server's frame holds a TServerWindowView, which is searched for a list window before and
    // after the listing starts.
    auto* view = qobject_cast<TServerWindowView*>(window.FrameOf(h.Server)->widget());
    ASSERT_NE(view, nullptr);
    // The list has a window of its own, built and shown when channels come (most sessions
    // never list, so it is not built before).
    EXPECT_EQ(view->findChild<TChannelListWindow*>(), nullptr);
    h.LogIn();
    h.Recv(":irc.test 321 me Channel :Users Name");
    TChannelListWindow* listWindow = view->findChild<TChannelListWindow*>();
    ASSERT_NE(listWindow, nullptr);
    EXPECT_EQ(listWindow, view->ChannelListWindow());
    EXPECT_TRUE(listWindow->isVisible());
    TChannelListView* list = view->ChanList();
    EXPECT_EQ(list->cursor().shape(), Qt::WaitCursor);
    h.Recv(":irc.test 322 me #b 10 :two");
    h.Recv(":irc.test 322 me #a 9 :one https://a.example/");
    h.Recv(":irc.test 323 me :End of LIST");
    EXPECT_NE(list->cursor().shape(), Qt::WaitCursor);
    ASSERT_EQ(list->model()->rowCount(), 2);
    // Rows start sorted by name: #a comes ahead of #b, even though #b arrived first.
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "#a");
    EXPECT_EQ(listWindow->Count()->text(), "2 channels");
    // The topic column is in sight without dragging anything.
    const int topicAt = list->header()->sectionViewportPosition(TChannelList::colTopic);
    EXPECT_LT(topicAt + 100, list->viewport()->width());

    // Members twice: descending by count.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "#b");

    // After the descending sort, row 1 is #a, so the menu sends WHO #a and opens the link in #a's
    // topic.
    list->setCurrentIndex(list->model()->index(1, 0));
    h.Sent.clear();
    Item(list->Menu(), "mnuShowUsers")->trigger();
    EXPECT_TRUE(h.ExpectSent("WHO #a"));
    Item(list->Menu(), "mnuVisitWebsite")->trigger();
    EXPECT_EQ(platform.Opened, std::vector<std::string>{"https://a.example/"});

    // A double click joins.
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    // A click first selects the cell, then a double click on row 0, #b, joins it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(h.WaitSent("join #b"));

    // Closed, the server menu brings it back.
    listWindow->close();
    EXPECT_FALSE(listWindow->isVisible());
    view->Action(QStringLiteral("mnuChannelList"))->trigger();
    EXPECT_TRUE(listWindow->isVisible());
}

TEST(ChannelListView, TheSearchNarrowsTheRowsAsTheUserTypesAndActsOnWhatIsShown)
{
    TScriptedDialogs dialogs;
    // MemLow=2 is the listing's own filter: #tiny, with 1 member, never enters the rows.
    TSessionHarness h("[Filters]\nMemLow=2\n");
    TMainWindow window(h.Main.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = qobject_cast<TServerWindowView*>(window.FrameOf(h.Server)->widget());
    ASSERT_NE(view, nullptr);
    TChannelListWindow* w = view->ChannelListWindow();
    h.LogIn();
    h.Recv(":irc.test 321 me Channel :Users Name");
    h.Recv(":irc.test 322 me #help 50 :Ask about Linux here");
    h.Recv(":irc.test 322 me #linux 300 :Kernel talk");
    h.Recv(":irc.test 322 me #games 12 :Board games");
    h.Recv(":irc.test 322 me #tiny 1 :kept out by the listing filter");
    h.Recv(":irc.test 322 me #lounge 4 :anything");
    h.Recv(":irc.test 323 me :End of LIST");
    const auto shown = [&] {
        std::vector<std::string> names;
        for (int row = 0; row < w->List()->model()->rowCount(); ++row)
            names.push_back(w->List()->model()->index(row, 0).data().toString().toStdString());
        return names;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"#games", "#help", "#linux", "#lounge"}));

    // Typed into the search box, the rows follow a moment later.
    w->Present();
    // The search ignores case and looks in names and topics. "LINUX" finds #linux by its name and
    // #help by its topic, and the count gives shown of total.
    QTest::keyClicks(w->FindText(), "LINUX");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"#help", "#linux"}; }, 5000));
    EXPECT_EQ(w->Count()->text(), "2 of 4 channels shown");
    // Unchecking the topic box leaves only the name match, and unchecking the name box leaves only
    // the topic match.
    w->InTopic()->setChecked(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"#linux"}; }, 5000));
    w->InTopic()->setChecked(true);
    w->InName()->setChecked(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"#help"}; }, 5000));
    w->InName()->setChecked(true);
    w->FindText()->clear();
    // With the search cleared, bounds of 10 to 100 keep #games (12) and #help (50) and drop #linux
    // (300) and #lounge (4).
    w->MinMembers()->setValue(10);
    w->MaxMembers()->setValue(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"#games", "#help"}; }, 5000));

    // The menu and a double click act on the channel shown, not on the list's row of that number.
    w->List()->setCurrentIndex(w->List()->model()->index(1, 0));
    h.Sent.clear();
    Item(w->List()->Menu(), "mnuShowTopic")->trigger();
    EXPECT_TRUE(h.ExpectSent("TOPIC #help"));
    const QRect cell = w->List()->visualRect(w->List()->model()->index(0, 0));
    QTest::mouseClick(w->List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(h.WaitSent("join #games"));

    // A new listing keeps the search; the listing's own filter still leaves #tiny out.
    w->MinMembers()->setValue(0);
    w->MaxMembers()->setValue(0);
    QTest::keyClicks(w->FindText(), "t");
    h.Recv(":irc.test 321 me Channel :Users Name");
    h.Recv(":irc.test 322 me #tiny 1 :still too small");
    h.Recv(":irc.test 322 me #tea 3 :green");
    h.Recv(":irc.test 322 me #coffee 3 :black");
    h.Recv(":irc.test 323 me :End of LIST");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"#tea"}; }, 5000));
    // The new listing replaced the old rows: the session's channel list holds just #tea and
    // #coffee.
    EXPECT_EQ(h.Server->ChannelList->Rows().size(), 2u);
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
    // Closing the dialog leaves BanList() reporting it closed.
    EXPECT_FALSE(BanList().IsOpen());
}
