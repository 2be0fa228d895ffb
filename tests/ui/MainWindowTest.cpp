/*
 * Exercises TMainWindow as the view of a TMainForm. The main form holds the server and child
 * forms, and the window mirrors them as tabs, a tree in the window-list panel, MDI frames and
 * docked panels. Clicks, menu items and frame changes in the window go back to the main form. Each
 * test writes its files into a temporary home, creates the main form and calls Create before
 * building the window over it. Most tests open unconnected server windows and attach child forms
 * with AddChild; one connects to a local ngircd, and scripted dialogs collect message texts in
 * Messages.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/NgircdServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"
#include "ui/dialogs/CustomizeForm.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/TrayIcon.h"
#include "ui/frame/WindowTabBar.h"
#include "windows/NimbalForm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fills in only network, host and nick. The host is derived from the network, for example alpha
// gives irc.alpha.example.
TServerSetup Server(const std::string& network)
{
    TServerSetup s;
    s.Network = network;
    s.Host = "irc." + network + ".example";
    s.Nick = "zed";
    return s;
}

// The server form is passed for three constructor arguments. Naming the child and registering it
// with AddWindow is what makes its tab, tree entry and frame appear.
TNimbalForm* AddChild(TMainForm& main, TServerForm* server, TNimbalForm::TTabKind kind, const std::string& name)
{
    auto* child = new TNimbalForm(&main, kind, server, server, server);
    child->WindowName = name;
    child->SetCaption(name);
    main.AddWindow(child, name, kind);
    return child;
}

// Some pixel of the image is close to the colour.
bool Shows(const QImage& image, QColor colour)
{
    // Returns at the first pixel within 23 of the colour in every channel, which tolerates
    // antialiasing and scaling. The cost grows with the image size.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24 &&
                qAbs(c.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
}

// The icon draws something at a small size.
bool Visible(const QIcon& icon)
{
    // A null icon counts as invisible. Otherwise any pixel with non-zero alpha at 16×16 is enough,
    // so a fully transparent blank does not count.
    if (icon.isNull())
        return false;
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// Reference colours that Shows looks for in grabs of the tab bar and the window list.
const QColor kServerBlue(0x2f, 0x7d, 0xe1);
const QColor kAlertRed(0xe0, 0x3e, 0x3e);

struct TMainWindowTest : ::testing::Test
{
    TTempHome Home;
    TScriptedDialogs Dialogs;
    TScriptedPlatform Platform;

    // The profile is written before any main form exists, so every test starts from a profile that
    // has ShowDialog=0.
    void SetUp() override { Home.Write("default.npf", "[Main]\nShowDialog=0\n"); }

    // A server window's setup on the test's profile file.
    TServerSetup OnProfile(const std::string& network) const
    {
        // Same as Server, but tied to the test's profile file, so settings applied through this
        // window go to that file.
        TServerSetup setup = Server(network);
        setup.Profile = Home.File("default.npf");
        return setup;
    }

    // Returns whether the window was exposed, so tests can ASSERT on it. The fixed size gives
    // later tab and area checks a known starting point.
    static bool ShowOnScreen(TMainWindow& window)
    {
        window.resize(1000, 700);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

TEST_F(TMainWindowTest, ShowsServerAndChildWindowsInTabsTreeAndFrames)
{
    // A small plain green picture means the centre pixel of the empty MDI area must be exactly
    // that colour when it is drawn stretched with BGImageDM=2.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(Home.File("bg.bmp")), "BMP"));
    IniWrite(Home.File("default.npf"), "Layout", "BGImage", Home.File("bg.bmp"));
    IniWrite(Home.File("default.npf"), "Layout", "BGImageDM", "2");

    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    // The picture stretched behind the (not yet opened) windows.
    const QImage empty = window.MdiArea()->viewport()->grab().toImage();
    EXPECT_EQ(empty.pixelColor(empty.width() / 2, empty.height() / 2), QColor(10, 200, 30));

    // Tabs follow the order in which windows are added: alpha, beta, #help, kim. The indices 2 and
    // 3 used below rely on this order.
    TServerForm* alpha = main.OpenServerWindow(Server("alpha"));
    TServerForm* beta = main.OpenServerWindow(Server("beta"));
    TNimbalForm* chan = AddChild(main, alpha, TNimbalForm::tkChannel, "#help");
    TNimbalForm* query = AddChild(main, beta, TNimbalForm::tkQuery, "kim");
    alpha->ShowStatus("Welcome to alpha");

    TWindowTabBar* tabs = window.TabBar();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "alpha");
    EXPECT_EQ(tabs->tabText(3), "kim");
    EXPECT_EQ(window.MdiArea()->subWindowList().size(), 4);
    EXPECT_EQ(window.FrameOf(chan)->windowTitle(), "#help");

    // One top-level item per server. Each has a Channels group first and, at index 1, the group
    // that receives the query. The notify list also gets one item per server.
    QTreeWidget* tree = window.WindowList();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "alpha");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Channels");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0), "#help");
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->child(0)->text(0), "kim");
    EXPECT_EQ(window.NotifyList()->topLevelItemCount(), 2);

    // Activating through the MDI area presses the tab and selects the tree entry.
    window.MdiArea()->setActiveSubWindow(window.FrameOf(query));
    EXPECT_EQ(main.ActiveWindow(), query);
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(tree->currentItem()->text(0), "kim");

    // The server kind image is painted on the tabs (beta has nothing new to blink for yet).
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(tabs->grab().toImage(), kServerBlue); }, 5000));

    // Function keys run their aliases in the active window.
    QSignalSpy commands(beta, &TServerForm::CommandRequested);
    // Ctrl+Shift+F5 on kim's frame raises CommandRequested on beta, kim's server, with the alias
    // /CSF5.
    QTest::keyClick(window.FrameOf(query)->widget(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toString(), "/CSF5");

    // New text in #help while kim is active: its tab blinks between the alert image and none.
    chan->Output.AddFg(0, "hello");
    ASSERT_TRUE(chan->Activity());
    // The three waits see the tab's data go to alert, then -1 for the blank, then alert again, so
    // it alternates rather than being set once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->tabData(2).toInt() == TNimbalForm::AlertImage; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->tabData(2).toInt() == -1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->tabData(2).toInt() == TNimbalForm::AlertImage; }, 5000));
    EXPECT_TRUE(Shows(tabs->grab().toImage(), kAlertRed));


    // A click on the blinking tab shows #help and ends the blinking.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
    EXPECT_EQ(main.ActiveWindow(), chan);
    EXPECT_FALSE(chan->Activity());
    // Tab data holds the image shown: AlertImage while blinking, -1 for the blank, otherwise the
    // window's own image, here 1 for the channel.
    EXPECT_EQ(tabs->tabData(2).toInt(), 1);
    EXPECT_EQ(window.MdiArea()->activeSubWindow(), window.FrameOf(chan));

    // Minimising hides the window; its tab brings it back.
    window.FrameOf(chan)->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chan->Shown(); }, 5000));
    EXPECT_FALSE(window.FrameOf(chan)->isVisible());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
    EXPECT_TRUE(chan->Shown());
    EXPECT_TRUE(window.FrameOf(chan)->isVisible());

    // Ctrl+click closes the window the tab stands for.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::ControlModifier, tabs->tabRect(3).center());
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->childCount(), 0);
    // Tab and tree change at once, but frames are deleted later, so deferred deletes are flushed
    // before counting subwindows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.MdiArea()->subWindowList().size(), 3);

    // Closing a server window takes its child windows along.
    window.FrameOf(alpha)->close();
    // Closing alpha removes alpha and #help. kim was closed above, so only beta is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "beta");
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    window.close();
}

TEST_F(TMainWindowTest, DockStateSurvivesARestart)
{
    {
        TMainForm main;
        main.Create();
        TMainWindow window(&main);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.dockWidgetArea(window.NotifyPanel()), Qt::LeftDockWidgetArea);
        EXPECT_TRUE(window.ChannelMonitorPanel()->isHidden()); // off in a fresh profile
        // Three changes to persist: the notify panel moves to the right area, the channel monitor
        // is shown, and the window list floats at a given place.
        window.addDockWidget(Qt::RightDockWidgetArea, window.NotifyPanel());
        window.ChannelMonitorPanel()->show();
        window.WindowListPanel()->setFloating(true);
        window.WindowListPanel()->move(120, 140);
        // Closing the window is what writes the dock state into nimbal.ini.
        window.close();
    }
    auto ini = IniCached(Home.File("nimbal.ini"));
    // Dock Host holds the Qt dock area value, and Qt::RightDockWidgetArea is 2.
    EXPECT_EQ(ini->ReadString("NotifyList", "Dock Host", ""), "2");
    EXPECT_EQ(ini->ReadString("NotifyList", "Docked", ""), "1");
    EXPECT_EQ(ini->ReadString("WindowList", "Docked", ""), "0");
    EXPECT_EQ(ini->ReadString("ChannelMonitor", "Visible", ""), "1");
    // DockSites/Data holds Qt's own saved state; here it only has to be non-empty.
    EXPECT_FALSE(ini->ReadString("DockSites", "Data", "").empty());

    // Builds a fresh main form and window from the stored ini and checks every panel. The channel
    // monitor is expected in the top area, although it was only shown and never moved.
    auto check = [&](const char* what) {
        TMainForm main;
        main.Create();
        TMainWindow window(&main);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.dockWidgetArea(window.NotifyPanel()), Qt::RightDockWidgetArea) << what;
        EXPECT_FALSE(window.NotifyPanel()->isFloating()) << what;
        EXPECT_TRUE(window.WindowListPanel()->isFloating()) << what;
        EXPECT_FALSE(window.ChannelMonitorPanel()->isHidden()) << what;
        EXPECT_EQ(window.dockWidgetArea(window.ChannelMonitorPanel()), Qt::TopDockWidgetArea) << what;
        EXPECT_TRUE(window.Action("mnuChannelMonitor")->isChecked()) << what;
        window.close();
    };
    check("with Qt's record");
    // Without a usable record the per-panel keys alone put the panels back.
    IniWrite(Home.File("nimbal.ini"), "DockSites", "Data", "not hex");
    check("from the panel keys");
}

TEST_F(TMainWindowTest, UserToolbarButtonsAndTheCustomisingDialog)
{
    // Three user buttons: Connect names a bitmap, Nothing has neither icon nor command, and Quit
    // gives its image as the number 10.
    Home.Write("toolbar.irc", "[toolbar]\ndefault=0\ntoolcount=3\ntool1=Connect\ntool2=Nothing\ntool3=Quit\n"
                              "[Connect]\nicon=BMP_LOGIN\nhint=Open a connection\ncommand=mnuNewConnection\n"
                              "[Nothing]\nhint=empty\n"
                              "[Quit]\nicon=10\ncommand=mnuExit\n");
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QList<QAction*> visible;
    for (QAction* a : window.ToolBar()->actions())
        if (a->isVisible())
            visible << a;
    ASSERT_EQ(visible.size(), 3); // the sixteen built-in ones stay hidden
    EXPECT_EQ(visible[0]->objectName(), "PTB_mnuNewConnection");
    EXPECT_EQ(visible[1]->text(), "Nothing");
    EXPECT_FALSE(visible[1]->icon().isNull()); // no "icon": the image of its position
    // A button without a command only reports that through a message box.
    visible[1]->trigger();
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"No command assigned to button!"});

    // The customising dialog: the built-in buttons come back with "Default".
    window.ShowCustomizeForm();
    TCustomizeForm* customize = window.CustomizeForm();
    ASSERT_TRUE(customize);
    EXPECT_FALSE(customize->DefaultBox()->isChecked());
    customize->CaptionEdit()->setText("Half");
    // A caption alone, without a command, is refused with a message.
    customize->AddButtonClicked();
    EXPECT_EQ(Dialogs.Messages.back(), "Incomplete fields!");
    // Default switches to the built-in set at once and writes default=1. The user buttons are
    // deleted later, hence the deferred-delete flush before looking for PTB_mnuNewConnection.
    customize->DefaultClicked();
    EXPECT_TRUE(customize->DefaultBox()->isChecked());
    EXPECT_EQ(IniRead(Home.File("toolbar.irc"), "toolbar", "default", ""), "1");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QAction*>("PTB_mnuNewConnection"), nullptr);
    int shown = 0;
    for (QAction* a : window.ToolBar()->actions())
        shown += a->isVisible();
    EXPECT_EQ(shown, 16);
    customize->CancelClicked();

    // Opening it with the built-in set hides every button; Cancel brings them back.
    window.ShowCustomizeForm();
    // While the dialog is open over the built-in set, no button shows; Cancel brings all sixteen
    // back.
    for (QAction* a : window.ToolBar()->actions())
        EXPECT_FALSE(a->isVisible());
    customize->CancelClicked();
    shown = 0;
    for (QAction* a : window.ToolBar()->actions())
        shown += a->isVisible();
    EXPECT_EQ(shown, 16);

    // Adding a button with image 10 from the "Exit" item; pressing it closes the program.
    window.ShowCustomizeForm();
    // Exit is the last child of the first command group. Selecting it fills the action field with
    // its menu name.
    QTreeWidgetItem* irc = customize->CommandTree()->topLevelItem(0);
    QTreeWidgetItem* exitItem = irc->child(irc->childCount() - 1);
    ASSERT_EQ(exitItem->text(0), "Exit");
    customize->CommandTree()->setCurrentItem(exitItem);
    EXPECT_EQ(customize->ActionEdit()->text(), "mnuExit");
    customize->IconList()->setCurrentRow(10);
    customize->CaptionEdit()->setText("Bye");
    customize->AddButtonClicked();
    customize->CancelClicked();
    // Image 10 is stored under the name BMP_EXIT, not as a number. The new action is named PTB_
    // plus its command.
    EXPECT_EQ(IniRead(Home.File("toolbar.irc"), "Bye", "icon", ""), "BMP_EXIT");
    QAction* bye = window.findChild<QAction*>("PTB_mnuExit");
    ASSERT_TRUE(bye);
    EXPECT_TRUE(bye->isVisible());
    // The toolbar style is stored at once in nimbal.ini under Layout/TBStyle.
    window.SetToolbarStyle(0);
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Layout", "TBStyle", ""), "0");
    // The new button runs mnuExit, which closes the main window.
    bye->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST(TrayIcon, FlashingAlternatesWithTheBlankIcon)
{
    TTrayIcon tray;
    // An 80-character hint is cut to 63 characters in the tip.
    tray.SetHint(QString(80, QLatin1Char('x')));
    EXPECT_EQ(tray.Tip().size(), 63);
    // A short flash time keeps the waits for both phases brief.
    tray.SetFlashTime(20);
    tray.SetFlashing(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray.ShowsBlank(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.ShowsBlank(); }, 5000));
    // Stopping the flash puts the normal icon back at once, not on the next tick.
    tray.SetFlashing(false);
    EXPECT_FALSE(tray.ShowsBlank());
    EXPECT_FALSE(tray.Flashing());
}

// The blinking alert never changes a tab's width (the tabs after it stay put), and the window
// list shows the same activity until the window is looked at.
TEST_F(TMainWindowTest, ActivityBlinksInPlaceAndShowsInTheWindowList)
{
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    TServerForm* alpha = main.OpenServerWindow(Server("alpha"));
    TNimbalForm* chan = AddChild(main, alpha, TNimbalForm::tkChannel, "#busy");
    TNimbalForm* query = AddChild(main, alpha, TNimbalForm::tkQuery, "kim");
    window.MdiArea()->setActiveSubWindow(window.FrameOf(query));
    ASSERT_EQ(main.ActiveWindow(), query);

    TWindowTabBar* tabs = window.TabBar();
    // Tab 1 is #busy. Its rectangle and the x of the next tab are taken before any blink, and
    // every phase must leave both unchanged, so the blank and the alert image take the same room.
    const QRect before = tabs->tabRect(1);
    const int after = tabs->tabRect(2).x();
    chan->Output.AddFg(0, "something new");
    ASSERT_TRUE(chan->Activity());
    for (int image : {TNimbalForm::AlertImage, -1, TNimbalForm::AlertImage, -1}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabData(1).toInt() == image; }, 5000));
        EXPECT_EQ(tabs->tabRect(1).width(), before.width()) << "image " << image;
        EXPECT_EQ(tabs->tabRect(2).x(), after) << "image " << image;
    }

    // The path is server alpha, then its Channels group, then #busy. A bold font marks unread
    // activity, while the query entry stays normal.
    QTreeWidgetItem* item = window.WindowList()->topLevelItem(0)->child(0)->child(0);
    ASSERT_EQ(item->text(0), "#busy");
    EXPECT_TRUE(item->font(0).bold());
    EXPECT_TRUE(Shows(window.WindowList()->grab().toImage(), kAlertRed));
    EXPECT_FALSE(window.WindowList()->topLevelItem(0)->child(1)->child(0)->font(0).bold());

    // A nick change renames the query; every picture stays.
    main.RenameWindow(query, "kimmy");
    // Renaming the query and the server must keep every tab and tree icon, and the server colour
    // is checked again on the tabs.
    main.RenameWindow(alpha, "alpha:zed2");
    item = window.WindowList()->topLevelItem(0)->child(0)->child(0);
    EXPECT_TRUE(item->font(0).bold());
    EXPECT_FALSE(tabs->tabIcon(0).isNull());
    EXPECT_FALSE(tabs->tabIcon(2).isNull());
    EXPECT_FALSE(window.WindowList()->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(tabs->grab().toImage(), kServerBlue); }, 5000));

    // Looking at #busy clears the activity, drops the bold font and sets the tab data back to
    // tkChannel.
    window.MdiArea()->setActiveSubWindow(window.FrameOf(chan));
    EXPECT_FALSE(chan->Activity());
    item = window.WindowList()->topLevelItem(0)->child(0)->child(0);
    EXPECT_FALSE(item->font(0).bold());
    EXPECT_EQ(tabs->tabData(1).toInt(), TNimbalForm::tkChannel);
    window.close();
}

// Server, channel and query windows open where they were last closed (WinPos.ini) and always
// inside the visible area, also after a maximised window closes; the main window is brought
// onto the screen when it was stored elsewhere.
TEST_F(TMainWindowTest, WindowsOpenWhereTheyWereAndStayInsideTheArea)
{
    // kim's stored place lies far off any screen, and the main window's stored rectangle is
    // off-screen and wider than any screen; both must be brought inside.
    Home.Write("WinPos.ini", "[kim]\nX=5000\nY=4000\nW=3000\nH=2000\nWS=0\n");
    Home.Write("nimbal.ini", "[MainForm]\nX=-4000\nY=9000\nW=30000\nH=100\nWS=0\n");
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    const QRect screen = window.screen()->availableGeometry();
    // Checked before show, so the main window is already placed on the screen when the form is
    // built.
    EXPECT_TRUE(screen.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    ASSERT_TRUE(ShowOnScreen(window));
    auto area = [&] { return window.MdiArea()->viewport()->rect(); };

    TServerForm* alpha = main.OpenServerWindow(Server("alpha"));
    TNimbalForm* kim = AddChild(main, alpha, TNimbalForm::tkQuery, "kim");
    EXPECT_TRUE(area().contains(window.FrameOf(kim)->geometry()));

    TNimbalForm* chan = AddChild(main, alpha, TNimbalForm::tkChannel, "#help");
    // Close writes the frame's rectangle and its state WS into WinPos.ini under the window's name.
    window.FrameOf(chan)->setGeometry(30, 40, 300, 200);
    chan->Close();
    auto winPos = [&](const char* section, const char* key) { return IniRead(Home.File("WinPos.ini"), section, key, ""); };
    EXPECT_EQ(winPos("#help", "X"), "30");
    EXPECT_EQ(winPos("#help", "Y"), "40");
    EXPECT_EQ(winPos("#help", "W"), "300");
    EXPECT_EQ(winPos("#help", "H"), "200");
    EXPECT_EQ(winPos("#help", "WS"), "0");
    // Reopening a window of the same name uses the stored rectangle unchanged, since it already
    // fits.
    chan = AddChild(main, alpha, TNimbalForm::tkChannel, "#help");
    EXPECT_EQ(window.FrameOf(chan)->geometry(), QRect(30, 40, 300, 200));

    // Maximised: the state is stored, the normal rectangle kept; the others fit afterwards.
    window.FrameOf(kim)->setGeometry(0, 0, 400, area().height() + 300);
    window.FrameOf(chan)->showMaximized();
    chan->Close();
    // WS 2 marks the window as maximised, while X keeps the normal rectangle's 30.
    EXPECT_EQ(winPos("#help", "WS"), "2");
    EXPECT_EQ(winPos("#help", "X"), "30");
    EXPECT_TRUE(QTest::qWaitFor([&] { return area().contains(window.FrameOf(kim)->geometry()); }, 5000));
    // The window that came to the front instead is maximised in its turn.
    ASSERT_NE(window.MdiArea()->activeSubWindow(), nullptr);
    EXPECT_TRUE(window.MdiArea()->activeSubWindow()->isMaximized());
    for (QMdiSubWindow* frame : window.MdiArea()->subWindowList())
        frame->showNormal();

    // A smaller main window pulls the windows in with it.
    window.FrameOf(kim)->setGeometry(500, 300, 400, 300);
    window.resize(700, 500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return area().contains(window.FrameOf(kim)->geometry()); }, 5000));

    // Closing the server writes its own state under ServerForm, and kim's entry must still be
    // present afterwards.
    window.FrameOf(alpha)->close();
    EXPECT_EQ(winPos("ServerForm", "WS"), "0");
    EXPECT_FALSE(winPos("kim", "X").empty());
    window.close();
}

// The tab, window-list and frame pictures of a server window and its channel stay through a nick
// change and a disconnection on a real server.
TEST_F(TMainWindowTest, PicturesStayAfterANickChangeAndADisconnection)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    TServerSetup setup = OnProfile("alpha");
    // The setup points at the local server and connects at once. The test waits for ConnState 2
    // before joining.
    setup.Host = server.Host();
    setup.Port = server.Port();
    setup.UserName = "Zed";
    setup.Email = "zed";
    setup.ConnectNow = true;
    TServerForm* form = main.OpenServerWindow(setup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ConnState() == 2; }, 60000));
    form->Interpreter->ExecuteLine("", "/join #pics", false);
    // The join has been handled once a second tab appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Tabs().size() == 2; }, 20000));

    // Every tab shows its picture (or, blinking, the blank of the same size), every frame and
    // every window-list entry has one.
    const auto picturesShown = [&] {
        TWindowTabBar* tabs = window.TabBar();
        // Tabs with negative data are in the blank phase of a blink and need not draw anything.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabData(i).toInt() >= 0 && !Visible(tabs->tabIcon(i)))
                return false;
        for (const TTabButton& tab : main.Tabs())
            if (!Visible(window.FrameOf(tab.Window)->windowIcon()))
                return false;
        for (QTreeWidgetItemIterator it(window.WindowList()); *it; ++it)
            if (!Visible((*it)->icon(0)))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(picturesShown, 5000));
    form->Interpreter->ExecuteLine("", "/nick zed_renamed", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->MyNick() == "zed_renamed"; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(picturesShown, 5000));
    // The pictures must also survive the disconnect, which is over at ConnState 0.
    form->DisconnectButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ConnState() == 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor(picturesShown, 5000));
}

// /setup typed in a server window opens the settings dialog over the main window.
TEST_F(TMainWindowTest, SetupCommandOpensTheSettingsDialog)
{
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    TServerForm* alpha = main.OpenServerWindow(Server("alpha"));
    bool opened = false;
    // The settings dialog is modal, so ExecuteLine blocks in the dialog's event loop. This
    // single-shot runs inside that loop, checks the dialog's type and parent, and rejects it so
    // ExecuteLine can return.
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        QWidget* dialog = QApplication::activeModalWidget();
        opened = qobject_cast<TSettingsDialog*>(dialog) != nullptr && dialog->parentWidget() == &window;
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    });
    alpha->Interpreter->ExecuteLine("", "/setup", false);
    EXPECT_TRUE(opened);
}

TEST_F(TMainWindowTest, TheSettingsDialogShowsThePanelsAsTheyAreAndItsChangesApplyAtOnce)
{
    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    TServerSetup setup = OnProfile("alpha");
    TServerForm* alpha = main.OpenServerWindow(setup);
    TNimbalForm* chan = AddChild(main, alpha, TNimbalForm::tkChannel, "#busy");
    AddChild(main, alpha, TNimbalForm::tkQuery, "kim");
    // Pairs each dock panel with the object name of its check box in the dialog and of its View
    // menu action.
    struct TPanel
    {
        QDockWidget* Dock;
        const char* Editor;
        const char* MenuItem;
    } panels[] = {{window.WindowListPanel(), "Layout/WindowListVisible", "mnuWindowList"},
                  {window.NotifyPanel(), "Layout/NotifyVisible", "mnuNotifyList"},
                  {window.ChannelMonitorPanel(), "Layout/ChanMonVisible", "mnuChannelMonitor"}};
    // Returns which panels are shown, and also checks that the View menu ticks agree with them.
    auto shown = [&] {
        std::vector<bool> panelShown, ticked;
        for (const TPanel& p : panels) {
            panelShown.push_back(!p.Dock->isHidden());
            ticked.push_back(window.Action(QLatin1String(p.MenuItem))->isChecked());
        }
        EXPECT_EQ(panelShown, ticked) << "the View menu's ticks follow the panels";
        return panelShown;
    };
    // In a fresh profile the window list and notify panels are shown and the channel monitor is
    // hidden.
    ASSERT_EQ(shown(), (std::vector<bool>{true, true, false}));

    // Closed from the View menu since the profile was read: the dialog shows it closed.
    window.Action(QStringLiteral("mnuWindowList"))->trigger();
    ASSERT_EQ(shown(), (std::vector<bool>{false, true, false}));
    {
        TSettingsDialog dialog(alpha, &window);
        std::vector<bool> boxes;
        for (const TPanel& p : panels)
            boxes.push_back(dialog.findChild<QCheckBox*>(QLatin1String(p.Editor))->isChecked());
        EXPECT_EQ(boxes, (std::vector<bool>{false, true, false}));
        // All three panels are flipped and tab highlighting is turned off; Apply must show and
        // hide the panels at once.
        dialog.findChild<QCheckBox*>(QLatin1String(panels[0].Editor))->setChecked(true);
        dialog.findChild<QCheckBox*>(QLatin1String(panels[1].Editor))->setChecked(false);
        dialog.findChild<QCheckBox*>(QLatin1String(panels[2].Editor))->setChecked(true);
        dialog.findChild<QCheckBox*>(QStringLiteral("Layout/HighlightTabs"))->setChecked(false);
        ASSERT_TRUE(dialog.Apply());
    }
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));

    // A panel closed afterwards stays closed when the dialog is applied with other changes.
    window.Action(QStringLiteral("mnuChannelMonitor"))->trigger();
    {
        TSettingsDialog dialog(alpha, &window);
        // This dialog changes only timestamps, yet the channel monitor closed just before must
        // stay closed. The dialog takes the panel state from the window when it is built, not from
        // the profile.
        dialog.findChild<QCheckBox*>(QStringLiteral("Layout/Timestamps"))->setChecked(true);
        ASSERT_TRUE(dialog.Apply());
    }
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

    // "Flash window tabs on activity" off: a window's news shows in its tab without blinking.
    chan->Output.AddFg(0, "something new");
    ASSERT_TRUE(chan->Activity());
    // alpha is tab 0, so #busy is tab 1.
    const int tab = 1;
    for (int tick = 0; tick < 3; ++tick) {
        // BlinkTick is called by hand. With flashing off, the tab keeps the alert image on every
        // tick instead of switching to -1.
        main.BlinkTick();
        EXPECT_EQ(window.TabBar()->tabData(tab).toInt(), TNimbalForm::AlertImage) << "tick " << tick;
    }
    window.close();
}

TEST_F(TMainWindowTest, MaximisedWindowsStayMaximisedAndANewFolderOpensThemSo)
{
    // A new program folder: no profile yet.
    QFile::remove(QString::fromStdString(Home.File("default.npf")));
    // With the profile removed this is a new program folder, and OpenMaximized comes out true.
    TMainForm main;
    main.Create();
    EXPECT_TRUE(main.Layout.OpenMaximized);
    TMainWindow window(&main);
    ASSERT_TRUE(ShowOnScreen(window));
    TServerForm* alpha = main.OpenServerWindow(Server("alpha"));
    TNimbalForm* first = AddChild(main, alpha, TNimbalForm::tkChannel, "#first");
    first->ShowWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.FrameOf(first)->isMaximized(); }, 5000));
    TNimbalForm* second = AddChild(main, alpha, TNimbalForm::tkChannel, "#second");
    second->ShowWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.FrameOf(second)->isMaximized(); }, 5000));

    // Closing the maximised window leaves the next one maximised, not a heap of small ones.
    second->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.MdiArea()->activeSubWindow() != nullptr; }, 5000));
    EXPECT_TRUE(window.MdiArea()->activeSubWindow()->isMaximized());

    // One setting, in the Window menu too; it is stored.
    QAction* setting = window.Action(QStringLiteral("mnuOpenMaximized"));
    ASSERT_NE(setting, nullptr);
    EXPECT_TRUE(setting->isChecked());
    // The Window-menu item turns the setting off and writes OpenMaximized=0 into nimbal.ini at
    // once.
    setting->trigger();
    EXPECT_FALSE(main.Layout.OpenMaximized);
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Layout", "OpenMaximized", ""), "0");
    // Frames go back to normal first, so a new window is not maximised merely because another one
    // is.
    for (QMdiSubWindow* frame : window.MdiArea()->subWindowList())
        frame->showNormal();
    TNimbalForm* third = AddChild(main, alpha, TNimbalForm::tkChannel, "#third");
    third->ShowWindow();
    EXPECT_FALSE(window.FrameOf(third)->isMaximized());
    window.close();
}
