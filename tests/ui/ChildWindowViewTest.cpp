// Channel and query windows in the real main window: what they show, and clicks and keys
// reaching the window.
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/IniFile.h"
#include "support/Pixels.h"
#include "support/SessionHarness.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/platform/Colours.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/NickListView.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A main window with a logged-in session that has joined #chan.
struct TShownChannel
{
    // Builds the harness before the window, because the window takes H.Main, then joins #chan as
    // me with op, voice and zed, maximises the channel's frame and makes it active. H.Sent is
    // emptied last, so each test sees only what it sends itself.
    explicit TShownChannel(const std::string& profile) : H(profile), Window(H.Main.get())
    {
        // Default colours, so pixel checks against scheme colours do not depend on what an earlier
        // test left in the shared scheme.
        TColourScheme::Instance().ResetDefaults();
        Window.resize(1000, 640);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // The session logs in only once the window is shown, so each window the session opens gets
        // its frame in the main window.
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :me @op +voice zed");
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        // View stays null if the channel has no frame or its widget is not a TChildWindowView;
        // every test asserts on View first.
        Chan = qobject_cast<TChildForm*>(H.Window("#chan"));
        View = ViewOf(Chan);
        if (View)
            Window.FrameOf(Chan)->showMaximized();
        // Done even when View is null, so the channel is the active window in both cases.
        H.Main->ActivateWindow(Chan, true);
        H.Sent.clear();
    }
    // Returns null for a null form, for a form without a frame, or for a frame holding another
    // kind of widget.
    TChildWindowView* ViewOf(TNimbalForm* form) const
    {
        QMdiSubWindow* frame = form ? Window.FrameOf(form) : nullptr;
        return frame ? qobject_cast<TChildWindowView*>(frame->widget()) : nullptr;
    }
    // Processes pending events first, so pending repaints and layout changes reach the grab; RGB32
    // gives every image one pixel format for colour counting.
    static QImage Grab(QWidget* widget)
    {
        QApplication::processEvents();
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Declared before Window: members are built in declaration order, and Window's initialiser
    // reads H.Main.
    TSessionHarness H;
    TMainWindow Window;
    TChildForm* Chan = nullptr;
    TChildWindowView* View = nullptr;
};

} // namespace

TEST(ChildWindowView, ChannelShowsColouredOutputMembersInStatusColoursAndItsLabel)
{
    // MemberCount=1 turns the members label on; the second test turns it off.
    TShownChannel s("[Misc]\nMemberCount=1\n");
    ASSERT_NE(s.View, nullptr);
    // The literal is split after \x03 so the 4 starts a new literal; otherwise the compiler would
    // read \x034 as one hex escape.
    s.H.Recv(":op!o@h PRIVMSG #chan :\x03" "4red words here\x03 and plain");
    NickListView* list = s.View->NickList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.View->Output()->isVisible() && list->isVisible(); }, 5000));

    // The output shows the line in its colour code (4 is red).
    const QImage output = s.Grab(s.View->Output()->viewport());
    // More than 20 pixels must match red; the last argument is passed as CountColour takes it.
    EXPECT_GT(CountColour(output, output.rect(), QColor(255, 0, 0), 60), 20);

    // The nick list beside it, on the right, operator first in the operator colour.
    EXPECT_GT(list->mapTo(s.View, QPoint(0, 0)).x(), s.View->Output()->mapTo(s.View, QPoint(0, 0)).x());
    const QModelIndex op = s.Chan->NickList->index(s.Chan->NickList->RowOfNick("op"));
    // The NAMES reply lists me first, yet op is row 0, so operators sort to the top.
    EXPECT_EQ(op.row(), 0);
    const QImage members = s.Grab(list->viewport());
    const QColor opColour = ResolveColour(ColourOf(clNickListOps), list->palette());
    EXPECT_GT(CountColour(members, list->visualRect(op), opColour, 40), 5);
    const QRect zed = list->visualRect(s.Chan->NickList->index(s.Chan->NickList->RowOfNick("zed")));
    // Zed has no mode, so not one pixel of its row may match the operator colour.
    EXPECT_EQ(CountColour(members, zed, opColour, 40), 0);

    EXPECT_TRUE(s.View->MemberCount()->isVisible());
    // Four from the NAMES reply: me, op, voice and zed.
    EXPECT_EQ(s.View->MemberCount()->text(), "4 members");
    s.H.Recv(":amy!a@h JOIN :#chan");
    EXPECT_EQ(s.View->MemberCount()->text(), "5 members");
    // The label starts with the user's own nick and follows a NICK change of that nick.
    EXPECT_TRUE(s.View->WindowLabel()->text().startsWith("me on "));
    s.H.Recv(":me!u@my.host NICK :me2");
    EXPECT_TRUE(s.View->WindowLabel()->text().startsWith("me2 on "));

    // The "Channel" menu: on the tool bar and in the menu bar while the window is active.
    QStringList items;
    for (QAction* a : s.View->ChannelMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Part channel", "Channel mode...", "View log"}));
    EXPECT_TRUE(s.Window.menuBar()->actions().contains(s.View->ChannelMenu()->menuAction()));
    QStringList system;
    for (QAction* a : s.Window.FrameOf(s.Chan)->systemMenu()->actions())
        system << a->text();
    EXPECT_TRUE(system.contains("Background"));
    EXPECT_TRUE(system.contains("Toggle \"Stay on top\""));
    // QMdiSubWindow's own system menu has a Stay on Top entry; exactly one visible match means
    // only one of the two entries is shown.
    int stayOnTop = 0;
    for (QAction* a : s.Window.FrameOf(s.Chan)->systemMenu()->actions())
        stayOnTop += a->isVisible() && a->text().remove('&').contains("Stay on", Qt::CaseInsensitive);
    EXPECT_EQ(stayOnTop, 1);
    s.View->Action("mnuPartChannel")->trigger();
    EXPECT_EQ(s.H.Sent.size(), 1u);
    // rfind at position 0 is a starts-with check; lowering the line first means the case of the
    // command does not matter.
    EXPECT_EQ(LowerAscii(s.H.Sent.front()).rfind("part #chan", 0), 0u) << s.H.Sent.front();
}

TEST(ChildWindowView, TypingCompletingAndOpeningQueriesFromTheNickList)
{
    // Puts the nick list on the left and hides the members label, the opposite of the first test's
    // layout.
    TShownChannel s("[Layout]\nNickListOnLeft=1\n[Misc]\nMemberCount=0\n");
    ASSERT_NE(s.View, nullptr);
    NickListView* list = s.View->NickList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    // isVisibleTo asks the view itself, so the label counts as hidden only if the view hides it.
    EXPECT_FALSE(s.View->MemberCount()->isVisibleTo(s.View));
    EXPECT_LT(s.View->NickList()->mapTo(s.View, QPoint(0, 0)).x(), s.View->Output()->mapTo(s.View, QPoint(0, 0)).x());

    TInputLineWidget* input = s.View->Input();
    input->setFocus();
    QTest::keyClicks(input, "hi v");
    // Only voice starts with v, so Tab completes to it and appends a space.
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->toPlainText(), "hi voice ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :hi voice "));
    EXPECT_EQ(input->toPlainText(), "");

    // A double-click on a member opens the query in front; a query has no nick panel and no
    // "Channel" button.
    const QRect zed = list->visualRect(s.Chan->NickList->index(s.Chan->NickList->RowOfNick("zed")));
    ASSERT_FALSE(zed.isEmpty());
    // A single click first selects zed's row, then the double-click opens the query.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, zed.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, zed.center());
    auto* query = qobject_cast<TChildForm*>(s.H.Window("zed"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(s.H.Main->ActiveWindow(), query);
    // The query must be active both in the session's forms and in the MDI area.
    EXPECT_EQ(s.Window.MdiArea()->activeSubWindow(), s.Window.FrameOf(query));
    TChildWindowView* queryView = s.ViewOf(query);
    ASSERT_NE(queryView, nullptr);
    EXPECT_FALSE(queryView->NickPanel()->isVisibleTo(queryView));
    EXPECT_TRUE(queryView->Input()->isVisibleTo(queryView));
    // Once the query is active, the channel's menu leaves the menu bar.
    EXPECT_FALSE(s.Window.menuBar()->actions().contains(s.View->ChannelMenu()->menuAction()));
    // Looks for a visible, non-separator tool-bar action whose widget is named ToolButton1,
    // skipping the action named ToolButton2; a query must have none.
    bool channelButton = false;
    for (QAction* a : queryView->ToolBar()->actions())
        channelButton |= a->isVisible() && a->objectName() != "ToolButton2" && !a->isSeparator() &&
                         queryView->ToolBar()->widgetForAction(a) &&
                         queryView->ToolBar()->widgetForAction(a)->objectName() == "ToolButton1";
    EXPECT_FALSE(channelButton);
}

TEST(ChildWindowView, AWindowSomeoneElseOpensDoesNotTakeTheKeyboard)
{
    // Runs once without and once with NoInterrupt, each time in a fresh channel window.
    for (const bool noInterrupt : {false, true}) {
        TShownChannel s(noInterrupt ? "[Layout]\nNoInterrupt=1\n" : "");
        ASSERT_NE(s.View, nullptr);
        // The channel frame is not maximised, so a new frame could show beside it.
        s.Window.FrameOf(s.Chan)->showNormal();
        s.H.Main->ActivateWindow(s.Chan, true);
        TInputLineWidget* input = s.View->Input();
        input->setFocus();
        // Partial text shows whether the keyboard stays in this input.
        QTest::keyClicks(input, "half a sen");
        s.H.Recv(":bob!b@h PRIVMSG me :hi");
        auto* bob = qobject_cast<TChildForm*>(s.H.Window("bob"));
        ASSERT_NE(bob, nullptr);
        // Lets any activation or focus change from the new query take effect before the checks.
        QApplication::processEvents();
        // The user goes on typing where they were; the new window waits with its activity mark.
        EXPECT_EQ(s.H.Main->ActiveWindow(), s.Chan) << noInterrupt;
        EXPECT_EQ(s.Window.MdiArea()->activeSubWindow(), s.Window.FrameOf(s.Chan));
        // Typing goes to whatever has focus; the finished sentence proves it was still the
        // channel's input.
        QTest::keyClicks(QApplication::focusWidget(), "tence");
        EXPECT_EQ(input->toPlainText(), QStringLiteral("half a sentence"));
        EXPECT_EQ(s.ViewOf(bob)->Input()->toPlainText(), QString());
        EXPECT_TRUE(bob->Activity());
        // With NoInterrupt it starts minimised: only its tab shows it.
        EXPECT_EQ(s.Window.FrameOf(bob)->isVisible(), !noInterrupt);

        // Behind a maximised channel window it is there, but the channel keeps the focus.
        s.Window.FrameOf(s.Chan)->showMaximized();
        s.H.Main->ActivateWindow(s.Chan, true);
        s.H.Recv(":amy!a@h PRIVMSG me :hello");
        auto* amy = qobject_cast<TChildForm*>(s.H.Window("amy"));
        ASSERT_NE(amy, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(s.H.Main->ActiveWindow(), s.Chan);
        EXPECT_TRUE(s.Window.FrameOf(amy)->isVisible());
        EXPECT_TRUE(amy->Shown());
        EXPECT_TRUE(s.Window.FrameOf(s.Chan)->isMaximized());

        // A query the user opens comes to the front.
        s.H.Server->Interpreter->ExecuteLine("#chan", "/query cid", true);
        auto* cid = qobject_cast<TChildForm*>(s.H.Window("cid"));
        ASSERT_NE(cid, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.H.Main->ActiveWindow() == cid; }, 5000));
    }
}
