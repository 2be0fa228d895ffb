// SET's options of the windows' looks act on the main window and its windows' views.
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/WindowTabBar.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/ChannelListWindow.h"
#include "ui/views/OpsPanelWidget.h"
#include "ui/views/ServerWindowView.h"
#include "windows/ChildForm.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// H is declared before Window, so the harness's main form exists when Window is built from it. The
// INI text turns the ops panel on, which the nick-list test relies on.
struct TViewOptionsTest : ::testing::Test
{
    TSessionHarness H{"[Misc]\nOpsPanel=1\n"};
    TMainWindow Window{H.Main.get()};
    TServerWindowView* ServerView = nullptr;
    TChildWindowView* ChanView = nullptr;

    // The JOIN, names reply and end-of-names make the harness open the #chan window, so both views
    // can be looked up from their frames.
    void SetUp() override
    {
        Window.resize(1000, 700);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :me zed");
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        ServerView = qobject_cast<TServerWindowView*>(Window.FrameOf(H.Server)->widget());
        ChanView = qobject_cast<TChildWindowView*>(Window.FrameOf(H.Window("#chan"))->widget());
        ASSERT_TRUE(ServerView && ChanView);
    }

    // Runs the line through the server's command interpreter, with target naming the window it is
    // typed in.
    void Type(const std::string& line, const std::string& target = "")
    {
        H.Server->Interpreter->ExecuteLine(target, line, false);
    }
};

} // namespace

// Each option should hide its part when set off and show it again when set on; cmdbar and headers
// both act on the server view's tool bar.
TEST_F(TViewOptionsTest, BarsAndListsFollowTheirOptions)
{
    struct TCase
    {
        const char* Option;
        std::function<QWidget*()> Part;
    } cases[] = {
        {"toolbar", [&] { return static_cast<QWidget*>(Window.ToolBar()); }},
        {"statusbar", [&] { return static_cast<QWidget*>(Window.statusBar()); }},
        {"tabs", [&] { return static_cast<QWidget*>(Window.TabBar()); }},
        {"cmdbar", [&] { return static_cast<QWidget*>(ServerView->ToolBar()); }},
        {"headers", [&] { return static_cast<QWidget*>(ServerView->ToolBar()); }},
        {"chanlist", [&] { return static_cast<QWidget*>(ServerView->ChannelListWindow()); }},
        {"tag", [&] { return static_cast<QWidget*>(ChanView->ToolBar()); }},
    };
    // Off then on, so every part is shown again before the next case starts.
    for (const TCase& c : cases) {
        Type(std::string("/set ") + c.Option + " off");
        EXPECT_TRUE(c.Part()->isHidden()) << c.Option;
        Type(std::string("/set ") + c.Option + " on");
        EXPECT_FALSE(c.Part()->isHidden()) << c.Option;
    }
    // The View menu's ticks follow.
    Type("/set statusbar off");
    // The statusbar option also updates the check mark on the View menu's action.
    EXPECT_FALSE(Window.Action(QStringLiteral("mnuStatusbar"))->isChecked());
    // No option in the loop may be refused with a "cannot be changed" message.
    for (const auto& shown : H.ShownTexts())
        EXPECT_EQ(shown.find("cannot be changed"), std::string::npos) << shown;
}

TEST_F(TViewOptionsTest, TheCurrentChannelWindowMovesItsNickListAndShowsOrHidesItsButtons)
{
    // Gives the nick panel's index in the splitter: 1 when it sits right of the output, 0 when
    // left.
    auto side = [&] { return ChanView->findChild<QSplitter*>(QStringLiteral("Splitter1"))->indexOf(ChanView->NickPanel()); };
    ASSERT_EQ(side(), 1);
    Type("/set nicklist left", "#chan");
    EXPECT_EQ(side(), 0);
    Type("/set nicklist middle", "#chan");
    // Middle puts the nick list at index 0, the same place as left.
    EXPECT_EQ(side(), 0);
    Type("/set nicklist right", "#chan");
    EXPECT_EQ(side(), 1);

    // The panel exists and starts visible because the fixture's INI sets OpsPanel=1.
    auto* buttons = ChanView->findChild<TOpsPanelWidget*>();
    ASSERT_TRUE(buttons);
    ASSERT_FALSE(buttons->isHidden());
    Type("/set oppanel off", "#chan");
    EXPECT_TRUE(buttons->isHidden());
    Type("/set oppanel on", "#chan");
    EXPECT_FALSE(buttons->isHidden());
}

// Setting defpos on records the active window's bounds in the main INI file and in Layout; windows
// opened later use those bounds.
TEST_F(TViewOptionsTest, DefposStoresTheActiveWindowsBoundsForNewWindows)
{
    QMdiSubWindow* frame = Window.FrameOf(H.Window("#chan"));
    Window.MdiArea()->setActiveSubWindow(frame);
    ASSERT_EQ(H.Main->ActiveWindow(), H.Window("#chan"));
    // Sets bounds of 10, 20, 400 by 200, which the INI file then holds as X=10 and H=200.
    frame->setGeometry(10, 20, 400, 200);
    Type("/set defpos on", "#chan");
    EXPECT_EQ(IniRead(MainIni(), "DefWindowPos", "Active", ""), "1");
    EXPECT_EQ(IniRead(MainIni(), "DefWindowPos", "X", ""), "10");
    EXPECT_EQ(IniRead(MainIni(), "DefWindowPos", "H", ""), "200");
    EXPECT_TRUE(H.Main->Layout.DefPosActive);
    EXPECT_TRUE(H.ExpectShown("", 12, clStatus, "DEFPOS set ON"));

    // A new window takes those bounds.
    H.Recv(":me!u@my.host JOIN :#other");
    QMdiSubWindow* other = Window.FrameOf(H.Window("#other"));
    ASSERT_TRUE(other);
    // The new window's placement is waited for, up to 5 seconds, rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->geometry() == QRect(10, 20, 400, 200); }, 5000));

    Type("/set defpos off");
    EXPECT_EQ(IniRead(MainIni(), "DefWindowPos", "Active", ""), "0");
    EXPECT_FALSE(H.Main->Layout.DefPosActive);
    EXPECT_TRUE(H.ExpectShown("", 12, clStatus, "DEFPOS set OFF"));
}

TEST_F(TViewOptionsTest, NotifyTurnsPollingOffAndOn)
{
    // Notify must exist before polling can be switched.
    ASSERT_TRUE(H.Server->Notify);
    Type("/set notify off");
    EXPECT_FALSE(H.Server->Notify->Polling());
    Type("/set notify on");
    EXPECT_TRUE(H.Server->Notify->Polling());
}
