// Popup files become the right-click menus of the windows and run their items.
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/NickListView.h"
#include "ui/views/PopupMenus.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compares the whole caption exactly and looks only at this menu's own actions, not inside
// submenus, so a caller searching "Op" must pass the submenu; returns nullptr when nothing
// matches.
QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(PopupMenus, NickListFileBecomesAMenuWithSubmenusRunOnTheSelectedNicks)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    // The dotted lines become items of the "Control" submenu and the lone "-" becomes a separator,
    // as the assertions below check.
    h.Home.Write("nicklist.pop", "Control\r\n.Op,:/mode # +o $1\r\n.Op all,3:/mode # +ooo $1 $2 $3\r\n-\r\n"
                                 "Whois,:/quote WHOIS $1\r\n");
    TMainWindow window(h.Main.get());
    window.show();
    h.LogIn();
    h.Recv(":me!u@my.host JOIN :#chan");
    h.Recv(":irc.test 353 me = #chan :me @op +voice zed");
    h.Recv(":irc.test 366 me #chan :End of NAMES list");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#chan"));
    ASSERT_TRUE(chan);
    auto* view = qobject_cast<TChildWindowView*>(window.FrameOf(chan)->widget());
    ASSERT_TRUE(view);
    // Files the channel window needs and did not find are created empty.
    EXPECT_TRUE(h.Home.Exists("channel.pop"));

    auto* menu = view->findChild<QMenu*>(QStringLiteral("NickListPopup"));
    ASSERT_TRUE(menu);
    // Emitting aboutToShow stands in for opening the menu; the menu is built from nicklist.pop at
    // that moment, which is why the rewritten file later shows without recreating the view.
    Q_EMIT menu->aboutToShow();
    // Three top-level actions: the Control submenu, the separator and Whois; the two dotted lines
    // live only inside Control.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    QAction* control = FindAction(menu, QStringLiteral("Control"));
    ASSERT_TRUE(control && control->menu());
    QAction* op = FindAction(control->menu(), QStringLiteral("Op"));
    QAction* opAll = FindAction(control->menu(), QStringLiteral("Op all"));
    ASSERT_TRUE(op && opAll);

    // Nothing selected: nothing runs.
    h.Sent.clear();
    // With nothing selected this trigger must send nothing, which the exact comparison of h.Sent
    // below proves.
    op->trigger();
    TNickList* list = chan->NickList;
    // The nicks are selected as voice, zed, me, yet the expected line reads "voice me zed", so $1,
    // $2 and $3 follow the nick list's row order, not the order of selecting.
    for (const char* nick : {"voice", "zed", "me"})
        list->SelectionModel()->select(list->index(list->RowOfNick(nick)), QItemSelectionModel::Select);
    // Op uses only $1, so it sends one MODE for the first nick while Op all fills $1 to $3.
    op->trigger();
    opAll->trigger();
    // WaitSent waits for the later line; the equality then also proves nothing else went out and
    // that the two lines keep trigger order.
    EXPECT_TRUE(h.WaitSent("MODE #chan +ooo voice me zed"));
    EXPECT_EQ(h.Sent, (std::vector<std::string>{"MODE #chan +o voice", "MODE #chan +ooo voice me zed"}));

    // A changed file shows at the next opening.
    h.Home.Write("nicklist.pop", "Whois,:/quote WHOIS $1 $2\r\n");
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    h.Sent.clear();
    // The single new item now takes $1 and $2, the first two selected nicks in row order, voice
    // and me.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(h.WaitSent("WHOIS voice me"));
}

TEST(PopupMenus, ChannelOutputMenuRunsWithTheChannelAsParameter)
{
    TSessionHarness h;
    // The "|" splits one item into two commands, both of which must be sent.
    h.Home.Write("channel.pop", "Part,:/quote PART $1|/quote NAMES $1\r\n");
    TMainWindow window(h.Main.get());
    window.show();
    h.LogIn();
    h.Recv(":me!u@my.host JOIN :#chan");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#chan"));
    ASSERT_TRUE(chan);
    auto* view = qobject_cast<TChildWindowView*>(window.FrameOf(chan)->widget());
    ASSERT_TRUE(view);
    auto* menu = view->findChild<QMenu*>(QStringLiteral("OutputPopup"));
    ASSERT_TRUE(menu);
    // In the channel output menu $1 stands for the channel, so both commands name #chan.
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    h.Sent.clear();
    menu->actions()[0]->trigger();
    EXPECT_TRUE(h.WaitSent("NAMES #chan"));
    EXPECT_TRUE(h.ExpectSent("PART #chan"));
}
