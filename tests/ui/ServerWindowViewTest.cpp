/*
 * Qt-level tests of the server window view inside TMainWindow, with the session driven through
 * TSessionHarness. The harness's LogIn, Recv and Sent list let the tests trigger server traffic
 * and check which command lines went out. The tests cover tool buttons that follow the connection
 * state, menus filled on aboutToShow, the menu bar's Server entry while the server window is
 * active, and the frame's system menu. They also cover stay-on-top, input-line keys and
 * completion, and the wheel step with MouseFix on.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChannelListView.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/ServerWindowView.h"
#include "ui/views/TextScrollerWidget.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Uses the MDI frame that TMainWindow keeps for the form. Returns nullptr when there is no frame,
// or when qobject_cast finds that the frame's widget is not a server window view.
TServerWindowView* ViewOf(TMainWindow& window, TNimbalForm* form)
{
    QMdiSubWindow* frame = window.FrameOf(form);
    return frame ? qobject_cast<TServerWindowView*>(frame->widget()) : nullptr;
}

// Compares action texts exactly, mnemonic ampersand included, so callers must pass "&Server"
// rather than "Server".
bool MenuBarHas(TMainWindow& window, const QString& text)
{
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == text)
            return true;
    return false;
}

// Keeps menu order and skips separators, so comparing against a QStringList also checks the order
// of the items.
QStringList Texts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

} // namespace

TEST(ServerWindowView, ToolBarFollowsTheSessionAndTheServerMenuJoinsTheMenuBarWhileActive)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    // The harness profile holds a single favourite, #nimbal, which the Favorites menu must show
    // further down.
    TSessionHarness h("[Favorites]\nCount=1\n1=#nimbal\n");
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TServerWindowView* view = ViewOf(window, h.Server);
    ASSERT_NE(view, nullptr);

    // Looks each button up by objectName on every call, so every check reads the button's current
    // state.
    auto button = [&](const char* name) { return view->findChild<QToolButton*>(QLatin1String(name)); };
    // Before login only Connect is enabled; Disconnect, List and Usermode wait for the session.
    EXPECT_TRUE(button("btnConnect")->isEnabled());
    EXPECT_FALSE(button("btnDisconnect")->isEnabled());
    EXPECT_FALSE(button("btnList")->isEnabled());
    EXPECT_FALSE(button("btnUsermode")->isEnabled());
    h.LogIn();
    // The buttons may change after LogIn returns, so List is polled for up to 5 s; Disconnect is
    // checked only after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("btnList")->isEnabled(); }, 5000));
    EXPECT_TRUE(button("btnDisconnect")->isEnabled());

    TChannelListView* list = view->ChanList();
    // The channel list has four columns; the fourth, at index 3, is headed "Topic".
    ASSERT_EQ(list->model()->columnCount(), 4);
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "Topic");

    // Favorites come from the profile when the menu opens.
    Q_EMIT view->FavoritesMenu()->aboutToShow();
    EXPECT_EQ(Texts(view->FavoritesMenu()), QStringList{"#nimbal"});
    Q_EMIT view->ConnectMenu()->aboutToShow();
    EXPECT_EQ(Texts(view->ConnectMenu()), (QStringList{"Server list...", "irc.test"}));
    EXPECT_FALSE(view->ConnectMenu()->actions().first()->isEnabled()); // only while idle

    // The "Server" menu while the server window is active, not while a child window is.
    h.Main->ActivateWindow(h.Server, true);
    // Activating with true is what attaches the view's Server menu to the main window's menu bar.
    ASSERT_TRUE(MenuBarHas(window, "&Server"));
    QStringList items = Texts(view->ServerMenu());
    EXPECT_TRUE(items.contains("Get message of the day (MOTD)"));
    EXPECT_TRUE(items.contains("List users"));
    // Clearing Sent means ExpectSent can only match the TIME line sent by the menu action.
    h.Sent.clear();
    view->Action("mnuTIME")->trigger();
    EXPECT_TRUE(h.ExpectSent("TIME"));
    // A bare channel form under the server is enough to show that activating any other window
    // removes the Server menu, and that reactivating the server window restores it.
    auto* child = new TNimbalForm(h.Main.get(), TNimbalForm::tkChannel, h.Server, h.Server, h.Server);
    child->WindowName = "#x";
    h.Main->AddWindow(child, "#x", TNimbalForm::tkChannel);
    h.Main->ActivateWindow(child, true);
    EXPECT_FALSE(MenuBarHas(window, "&Server"));
    h.Main->ActivateWindow(h.Server, true);
    EXPECT_TRUE(MenuBarHas(window, "&Server"));

    // The frame's system menu carries the window's own items; logging waits for its step.
    QMenu* system = window.FrameOf(h.Server)->systemMenu();
    const QStringList systemItems = Texts(system);
    EXPECT_TRUE(systemItems.contains("Logging"));
    EXPECT_TRUE(systemItems.contains("Background"));
    EXPECT_TRUE(systemItems.contains("Toggle \"Stay on top\""));
    // Finds the Logging submenu by its text; the menu belongs to the action, not to the system
    // menu itself.
    QMenu* logging = nullptr;
    for (QAction* a : system->actions())
        if (a->text() == "Logging")
            logging = a->menu();
    ASSERT_NE(logging, nullptr);
    Q_EMIT logging->aboutToShow();
    EXPECT_TRUE(view->Action("mnuStartLogging")->isEnabled());
    EXPECT_FALSE(view->Action("mnuStopLogging")->isEnabled());
    view->Action("mnuStartLogging")->trigger();
    // The enabled states change only when aboutToShow is emitted again after starting, not at the
    // moment of the trigger.
    Q_EMIT logging->aboutToShow();
    EXPECT_FALSE(view->Action("mnuStartLogging")->isEnabled());
    EXPECT_TRUE(view->Action("mnuStopLogging")->isEnabled());
    view->Action("mnuStopLogging")->trigger();
    // Stopping is checked on the server form's Log object rather than on the menu.
    EXPECT_FALSE(h.Server->Log->Logging());

    // The first toggle lifts the frame out of the MDI area into a top-level window with the
    // stay-on-top flag. The second toggle puts it back into the main window's own MDI area.
    view->ToggleStayOnTop();
    QMdiSubWindow* frame = window.FrameOf(h.Server);
    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    view->ToggleStayOnTop();
    EXPECT_FALSE(frame->isWindow());
    EXPECT_EQ(frame->mdiArea(), static_cast<QMdiArea*>(window.MdiArea()));
}

TEST(ServerWindowView, InputLineActsOnKeyRelease)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    TSessionHarness h;
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // LogIn and then clearing Sent means only the lines typed below are matched.
    h.LogIn();
    h.Sent.clear();
    TServerWindowView* view = ViewOf(window, h.Server);
    ASSERT_NE(view, nullptr);
    TInputLineWidget* input = view->Input();
    // The server window must be active and the input focused so that QTest's key events reach the
    // input line.
    h.Main->ActivateWindow(h.Server, true);
    input->setFocus();

    // Enter sends without leaving a line break behind; Ctrl+B puts the bold code in.
    QTest::keyClicks(input, "/privmsg #a :");
    QTest::keyClick(input, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(input, "hi");
    QTest::keyClick(input, Qt::Key_Return);
    // The leading slash is stripped and the rest goes out as typed, with \x02 where Ctrl+B was
    // pressed; the input is empty afterwards.
    EXPECT_TRUE(h.ExpectSent("privmsg #a :\x02hi"));
    EXPECT_EQ(input->toPlainText(), "");

    // Typed text goes out as UTF-8.
    QTest::keyClicks(input, "/privmsg #a :h");
    // The accented letter is sent as an explicit press and release pair carrying its text; C3 A9
    // in the expected line is its UTF-8 form.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(input, &release);
    QTest::keyClicks(input, "llo");
    // Key_Enter, the keypad key, sends just as Key_Return does.
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_TRUE(h.ExpectSent("privmsg #a :h\xc3\xa9llo"));

    // Ctrl+Enter composes two lines; Enter sends both.
    QTest::keyClicks(input, "/admin one");
    // Ctrl+Return inserts a line break instead of sending, and each composed line is later sent as
    // its own command.
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(input, "/lusers two");
    EXPECT_EQ(input->toPlainText(), "/admin one\n/lusers two");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(h.ExpectSent("admin one"));
    EXPECT_TRUE(h.ExpectSent("lusers two"));

    // Up recalls, Tab completes and keeps the focus in the input line.
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->toPlainText(), "/lusers two");
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(input->toPlainText(), "");
    for (const char* channel : {"#Chat"})
        h.Server->ChannelList->AddRow({channel, "1", "", "", 1});
    QTest::keyClicks(input, "/join #ch");
    // Tab turns "#ch" into "#Chat", so the match ignores case and the completed text takes the
    // channel's own spelling.
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->toPlainText(), "/join #Chat");
    EXPECT_TRUE(input->hasFocus());
    QTest::keyClick(input, Qt::Key_End);
    QTest::keyClicks(input, "x");
    // The text typed into the widget is read back from the server form's Input, so both hold the
    // same line.
    EXPECT_EQ(h.Server->Input.Text(), "/join #Chatx");

    // Multi-line mode makes the line five lines high.
    const int oneLine = input->height();
    // SetMultiLine on the form's Input resizes the widget to more than three times its one-line
    // height, and turning it off restores the exact height.
    h.Server->Input.SetMultiLine(true);
    EXPECT_GT(input->height(), oneLine * 3);
    h.Server->Input.SetMultiLine(false);
    EXPECT_EQ(input->height(), oneLine);

    // The colour picker appends the chosen colour.
    dialogs.Colours = {0x0000FFu};
    for (QAction* a : input->Menu()->actions())
        if (a->text() == "Color Picker...")
            a->trigger();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("/join #Chatx\x04") + "FF0000");
}

TEST(ServerWindowView, MouseFixScrollsTheOutputTwoRowsANotch)
{
    // MouseFix=1 in the harness profile turns on the two-rows-a-notch wheel step checked here.
    TSessionHarness h("[Misc]\nMouseFix=1\n");
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TServerWindowView* view = ViewOf(window, h.Server);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 200; ++i)
        h.Server->Output.AddFg(0, "line " + std::to_string(i));
    TTextScroller& output = h.Server->Output;
    ASSERT_EQ(output.Items(output.BottomRow()), "line 199");
    QWidget* viewport = view->Output()->viewport();
    // One notch is an angle delta of 120 with a positive y, which scrolls up, toward older lines.
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    // Counted in lines shown (a flood's older rows may have been laid out by the turn itself).
    EXPECT_EQ(output.Items(output.BottomRow()), "line 197");
    EXPECT_EQ(output.BottomRow(), output.LastRow() - 2);
}
