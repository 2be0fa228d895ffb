/*
 * Drives the real main window on the screen and saves pictures of it, but only when the screenshot
 * directory variable is set. Each test builds a session harness from a profile text and shows a
 * 1100 by 680 TMainWindow. It waits until the window is exposed, logs in and feeds raw server
 * lines through the harness. It then arranges the resulting child window and writes PNG files into
 * that directory. The assertions only guard the steps that lead up to each capture.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChannelListView.h"
#include "ui/views/ChannelListWindow.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/NickListView.h"
#include "ui/views/ServerWindowView.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

// Not checks: windows a newcomer meets (a channel's nick list with the menu a new program
// folder ships, the channel list window with its search), saved for review when
// NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs them under Xvfb).
namespace {

QString Dir()
{
    // An unset variable reads as empty, and both tests take that as the signal to skip; every PNG
    // is written under this directory.
    return qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
}

} // namespace

TEST(ScreenshotNickListMenu, TheShippedMenuOnANick)
{
    if (Dir().isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h("[Main]\nShowDialog=0\n[Layout]\nTimestamps=1\n");
    // What a new program folder starts with.
    InstallStarterFiles(AppPath());
    TMainWindow window(h.Main.get());
    window.setGeometry(20, 20, 1100, 680);
    window.show();
    // Nothing may be grabbed until the frame is exposed; the wait fails the test rather than
    // capture a blank area.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    h.LogIn("zed", "irc.nimbal.test");
    h.Recv(":zed!zed@pc7.example.org JOIN :#nimbal");
    // Two ops, two voiced members and plain nicks give the list every kind of entry; the 366 that
    // follows ends the sequence.
    h.Recv(":irc.nimbal.test 353 zed = #nimbal :@kim @zed +rob +ann amy bob carol dan eve frank gina");
    h.Recv(":irc.nimbal.test 366 zed #nimbal :End of NAMES list");
    h.Recv(":kim!kim@host.example PRIVMSG #nimbal :morning all");
    h.Recv(":rob!rob@10.0.0.7 PRIVMSG #nimbal :who has the release notes?");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#nimbal"));
    ASSERT_NE(chan, nullptr);
    // The channel is maximized inside the frame and made active, so it fills the picture.
    window.FrameOf(chan)->showMaximized();
    h.Main->ActivateWindow(chan, true);
    auto* view = qobject_cast<TChildWindowView*>(window.FrameOf(chan)->widget());
    ASSERT_NE(view, nullptr);
    NickListView* nicks = view->NickList();
    chan->NickList->SelectNick("rob");
    QTest::qWait(300);
    auto* menu = nicks->findChild<QMenu*>(QStringLiteral("NickListPopup"));
    ASSERT_NE(menu, nullptr);
    const QRect row = nicks->visualRect(nicks->model()->index(chan->NickList->RowOfNick("rob"), 0));
    // The menu opens 260 pixels left of the selected row's centre, mapped from viewport to global
    // screen coordinates.
    menu->popup(nicks->viewport()->mapToGlobal(row.center()) - QPoint(260, 0));
    // Waits up to five seconds for the menu to be visible with its actions filled in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && !menu->actions().isEmpty(); }, 5000));
    QTest::qWait(300);
    // Grabbing window 0 takes the whole primary screen, so the popup, a separate top-level window,
    // is in the picture.
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Dir() + "/nicklist-menu.png"));
    menu->hide();
}

TEST(ScreenshotChannelList, TheWindowWithItsSearch)
{
    if (Dir().isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h("[Main]\nShowDialog=0\n");
    TMainWindow window(h.Main.get());
    window.setGeometry(20, 20, 1100, 680);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    h.LogIn("zed", "irc.nimbal.test");
    auto* view = qobject_cast<TServerWindowView*>(window.FrameOf(h.Server)->widget());
    ASSERT_NE(view, nullptr);
    h.Recv(":irc.nimbal.test 321 zed Channel :Users Name");
    const char* const topics[] = {
        "Linux help: ask, then wait | rules at https://example.org/rules",
        "\x02Debian\x02 and Ubuntu users, all \x03" "4releases\x03 welcome",
        "Kernel development talk, no support questions",
        "Music, films and books",
        "Board games and card games, weekly tournaments",
        "Photography: share your linux photo workflow",
        "Coffee, tea and other hot drinks",
        "Rust, C++ and Go programmers",
    };
    const char* const names[] = {"#linux", "#debian", "#kernel", "#media", "#games", "#photo", "#coffee", "#code"};
    // Builds 400 rows from eight names and topics: row i uses kind i % 8, and rows past the first
    // eight get "-i", so i = 9 gives "#debian-9". Members are (i * 37) % 900 + 2, from 2 to 901,
    // so i = 3 gives 113. Rows 0, 3, 6 and every third after carry a "[+nt] " prefix.
    for (int i = 0; i < 400; ++i) {
        const int kind = i % 8;
        const std::string channel = i < 8 ? names[kind] : std::string(names[kind]) + "-" + std::to_string(i);
        h.Recv(":irc.nimbal.test 322 zed " + channel + " " + std::to_string((i * 37) % 900 + 2) + " :" +
               (i % 3 == 0 ? "[+nt] " : "") + topics[kind]);
    }
    h.Recv(":irc.nimbal.test 323 zed :End of LIST");
    TChannelListWindow* list = view->ChannelListWindow();
    ASSERT_TRUE(list->isVisible());
    list->move(120, 80);
    list->resize(900, 520);
    list->Present();
    QTest::keyClicks(list->FindText(), "linux");
    list->MinMembers()->setValue(20);
    // The wait needs only one row filtered out; row 0, "#linux" with 2 members, is already below
    // the floor of 20.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->List()->model()->rowCount() < 400; }, 5000));
    list->List()->setCurrentIndex(list->List()->model()->index(2, 0));
    QTest::qWait(300);
    // The list window alone, then the whole screen with it over the main window.
    ASSERT_TRUE(list->grab().save(Dir() + "/channel-list.png"));
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Dir() + "/channel-list-over-the-window.png"));
}
