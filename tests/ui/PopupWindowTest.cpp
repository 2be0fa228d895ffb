/*
 * Tests the popup-file editor and the menus built from popup files. The editor tests open
 * TPopupWindow on the harness's profile, type into one tab's text box, then build a test menu or
 * press Save and compare captions or the bytes written back to the home folder, where each line
 * ends in CRLF. Other tests check that mainmenu.pop items join the menu bar after Help and are
 * read again when a window opens, that /max and /detach act on a channel's MDI frame, and that
 * PopupLineProblem and PopupItemLine judge and build single lines. TScriptedDialogs supplies
 * dialog answers through Inputs and records shown text in Messages.
 */
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/PopupWindow.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Turns actions into their captions with "-" for separators, so a whole menu compares as one list.
QStringList Captions(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Types the text, a line end as the Return key.
void Type(QWidget* widget, const QString& text)
{
    // Return is pressed between parts but not after the last, so "a\nb" types a, Return, b and
    // leaves no empty line at the end.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClicks(widget, lines[i]);
    }
}

} // namespace

TEST(PopupWindow, TabsEditWithCodesTestShowsTheMenuAndSaveWritesTheFiles)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("server.pop", "Join,:/join #a\r\n");
    TPopupWindow window(h.Server->Profile, {});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    // Five tabs, one per popup file; the window title follows the file path of the current tab, so
    // switching to tab 1 moves it to nicklist.pop.
    ASSERT_EQ(window.Tabs()->count(), 5);
    EXPECT_EQ(window.Tabs()->tabText(1), QStringLiteral("Channel (Names List)"));
    EXPECT_EQ(window.Text(0)->toPlainText(), QStringLiteral("Join,:/join #a"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Popups - ") + QString::fromStdString(h.Home.File("server.pop")));
    window.Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("nicklist.pop")));

    QPlainTextEdit* nicks = window.Text(1);
    nicks->setFocus();
    Type(nicks, "Op,:/mode # +o $1\nKick\n.Now,3:/kick # $1 ");
    // Ctrl+B puts the byte 0x02 at the cursor, as the saved text shows right after "$1 ".
    QTest::keyClick(nicks, Qt::Key_B, Qt::ControlModifier);
    Type(nicks, "bye\n-\nPlain");
    // InsertCode(31) adds character 31 at the cursor, seen as QChar(31) after "Plain" in the menu
    // and as \x1f in the file.
    window.InsertCode(31);

    QMenu* test = window.BuildTestMenu();
    ASSERT_NE(test, nullptr);
    // Kick becomes a submenu because the dotted ".Now" follows it; the number after Now's comma
    // does not appear in its caption.
    EXPECT_EQ(Captions(test->actions()), (QStringList{"Op", "Kick", "-", QStringLiteral("Plain") + QChar(31)}));
    EXPECT_EQ(Captions(test->actions()[1]->menu()->actions()), QStringList{"Now"});
    // A test item shows what it would run.
    test->actions()[1]->menu()->actions()[0]->trigger();
    ASSERT_FALSE(dialogs.Messages.empty());
    EXPECT_EQ(dialogs.Messages.back(), "/kick # $1 \x02" "bye");

    QSignalSpy saved(&window, &TPopupWindow::Saved);
    // SaveClicked emits Saved once, hides the window and writes the tabs back with CRLF line ends;
    // server.pop comes back exactly as it was read.
    window.SaveClicked();
    EXPECT_EQ(saved.size(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(h.Home.Read("nicklist.pop"), "Op,:/mode # +o $1\r\nKick\r\n.Now,3:/kick # $1 \x02" "bye\r\n-\r\nPlain\x1f\r\n");
    EXPECT_EQ(h.Home.Read("server.pop"), "Join,:/join #a\r\n");
}

TEST(UserMenus, MainMenuFileItemsFollowTheBuiltInMenusAndRunTheLastCommandOfTheirCaption)
{
    // ShowDialog=0 starts the main window without the connection dialog.
    TSessionHarness h("[Main]\nShowDialog=0\n");
    // Hello and hello differ only in case; both captions show, yet the expected trigger result is
    // SECOND, the command of the later line, with $$1 sent as the server's network name.
    h.Home.Write("mainmenu.pop", "Tools\n.Hello,:/quote HELLO $1\n.hello,:/quote SECOND $$1\nGo,:/quote GO\n");
    TMainWindow window(h.Main.get());
    window.show();
    h.LogIn();
    auto userMenus = [&] {
        QList<QAction*> out;
        for (QAction* a : window.menuBar()->actions())
            if (a->objectName() == QStringLiteral("UserMenu"))
                out << a;
        return out;
    };
    QList<QAction*> items = userMenus();
    ASSERT_EQ(Captions(items), (QStringList{"Tools", "Go"}));
    const QList<QAction*> bar = window.menuBar()->actions();
    const auto help = std::find_if(bar.begin(), bar.end(), [](QAction* a) { return a->text() == QStringLiteral("&Help"); });
    ASSERT_NE(help, bar.end());
    // User menus must come directly after the built-in &Help entry.
    EXPECT_EQ(bar.indexOf(items[0]), bar.indexOf(*help) + 1);
    EXPECT_EQ(Captions(items[0]->menu()->actions()), (QStringList{"Hello", "hello"}));

    const std::string name = h.Server->NetworkName;
    items[0]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(h.WaitSent("SECOND " + name));
    items[1]->trigger();
    EXPECT_TRUE(h.WaitSent("GO"));

    // A changed file is read again when a window opens or becomes active.
    h.Home.Write("mainmenu.pop", "Only,:/quote ONLY\n");
    // The JOIN opens a channel window, which is what makes the main window read mainmenu.pop
    // again.
    h.Recv(":me!u@h JOIN #chan");
    EXPECT_EQ(Captions(userMenus()), QStringList{"Only"});
}

// Not a check: a picture of the popup editor for review (scripts/screenshot).
TEST(ScreenshotPopupWindow, NickListTab)
{
    // Skipped unless the variable names a folder, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h;
    h.Home.Write("nicklist.pop", "Whois,:/whois $1\r\nQuery,:/query $1\r\n-\r\nControl\r\n.Op,12:/mode # +o $1\r\n"
                                 ".Deop,:/mode # -o $1\r\n.Kick,:/kick # $1\r\n.Ban,:/ban # $1|/kick # $1 Bye\r\n"
                                 "CTCP\r\n.Ping,:/ctcp $1 ping\r\n.Version,:/ctcp $1 version\r\n-\r\n"
                                 "Op all,:/mode # +ooo $1 $2 $3\r\n");
    TPopupWindow window(h.Server->Profile, {});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // The tab is chosen before showing so the picture shows the nick-list file.
    window.Tabs()->setCurrentIndex(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.grab().save(dir + QStringLiteral("/popup-editor.png"));
}

TEST(WindowRequests, MaxAndDetachActOnTheWindowsFrame)
{
    TSessionHarness h("[Main]\nShowDialog=0\n");
    TMainWindow window(h.Main.get());
    window.show();
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    TNimbalForm* chan = h.Window("#chan");
    ASSERT_NE(chan, nullptr);
    QMdiSubWindow* frame = window.FrameOf(chan);
    ASSERT_NE(frame, nullptr);

    // Given "#chan" as the current window, /max needs no argument; with "" the window is named in
    // the command instead.
    h.Server->Interpreter->ExecuteLine("#chan", "/max", false);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    h.Server->Interpreter->ExecuteLine("", "/detach #chan", false);
    // A detached frame leaves the MDI area and is kept on top; "-r" returns it to the main
    // window's own MDI area.
    EXPECT_EQ(frame->mdiArea(), nullptr);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    h.Server->Interpreter->ExecuteLine("", "/detach -r #chan", false);
    EXPECT_EQ(frame->mdiArea(), static_cast<QMdiArea*>(window.MdiArea()));
}

TEST(PopupWindow, ShowsTheFormatAddsCorrectLinesAndMarksLinesItCannotRead)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("nicklist.pop", "Control\r\n");
    TPopupWindow window(h.Server->Profile, {});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    auto* hint = window.findChild<QLabel*>(QStringLiteral("FormatHint"));
    ASSERT_NE(hint, nullptr);
    // The hint label spells out the line format for the user.
    EXPECT_TRUE(hint->text().contains(QStringLiteral("Caption,:/command")));
    auto* problems = window.findChild<QLabel*>(QStringLiteral("ProblemLabel"));
    ASSERT_NE(problems, nullptr);

    // What the user typed on a first try: marked, with the way to write it.
    window.Tabs()->setCurrentIndex(1);
    QPlainTextEdit* text = window.Text(1);
    text->moveCursor(QTextCursor::End);
    // A missing comma is reported for the second line, and the line is marked with exactly one
    // extra selection in the text box.
    text->insertPlainText(QStringLiteral("\nWhois:/whois $1"));
    EXPECT_TRUE(problems->isVisibleTo(&window));
    EXPECT_TRUE(problems->text().startsWith(QStringLiteral("Line 2: no comma"))) << problems->text().toStdString();
    EXPECT_EQ(text->extraSelections().size(), 1);

    // "Add item" under the heading "Control" writes a submenu item that reads back as one.
    text->setPlainText(QStringLiteral("Control"));
    text->moveCursor(QTextCursor::End);
    // The two inputs answer the caption and the command; the comma in "Op, now" is dropped, and
    // with the cursor after the heading "Control" the new line gets a leading dot.
    dialogs.Inputs = {std::string("Op, now"), std::string("/op $nick")};
    window.findChild<QPushButton*>(QStringLiteral("btnAddItem"))->click();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Control\n.Op now,:/op $nick"));
    EXPECT_FALSE(problems->isVisibleTo(&window));
    // Parsing the written lines back proves the new line is a child of Control with the command as
    // typed.
    const TPopupMenuModel model = ParsePopupLines({"Control", ".Op now,:/op $nick"});
    ASSERT_EQ(model.Items.size(), 1u);
    ASSERT_EQ(model.Items[0].Children.size(), 1u);
    EXPECT_EQ(model.Items[0].Children[0].Command, "/op $nick");
}

TEST(PopupLines, ProblemsAreNamedForLinesThatDoNotReadAsMeant)
{
    // true marks a line that must be reported; "Time: 12:00" is a heading despite its colons,
    // while the flagged ones lack the comma, lack a caption, lack ":" before the command, or put
    // "x" where the good lines have a number or nothing.
    const std::pair<const char*, bool> cases[] = {
        {"Whois,:/whois $1", false}, {"..Deep,3:/x", false}, {"-", false},          {"Heading", false},
        {"Whois:/whois $1", true},   {",:/x", true},          {"Op,/mode # +o $1", true}, {"Op,x:/y", true},
        {"Time: 12:00", false},
    };
    for (const auto& [line, bad] : cases)
        EXPECT_EQ(!PopupLineProblem(line).empty(), bad) << line;
    // With depth 1 one dot is added, dots and commas are stripped from the caption ("..A,b" gives
    // "Ab"), and the command is trimmed with its newline turned into a space; depth 0 and no
    // command give the bare caption.
    EXPECT_EQ(PopupItemLine(1, "..A,b", "  /x\ny"), ".Ab,:/x y");
    EXPECT_EQ(PopupItemLine(0, "Head", ""), "Head");
}
