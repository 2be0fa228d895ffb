/*
 * Drives the alias editor and other tool windows through a session harness with scripted dialog
 * answers, checking what they show and what they write. An alias file holds one CRLF-ended entry
 * per line, with the name before a colon and \xff ending each body line. Bracketed names are
 * scripts: they get script highlighting and a Check button whose error list leads back to a line
 * of the body. Further tests check that the options menu opens a single editor, that six tool
 * windows reopen where they were closed, and that formatting codes are painted as key letters.
 */
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/AliasWindow.h"
#include "ui/dialogs/CommandHighlighter.h"
#include "ui/dialogs/EventsWindow.h"
#include "ui/dialogs/ListDialogs.h"
#include "ui/dialogs/FormattingKeys.h"
#include "ui/dialogs/PopupWindow.h"
#include "ui/frame/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

// Entries are listed sorted by name, AB before ZED, and the first one is selected with its
// \xff-separated body shown as lines.
TEST(AliasWindow, ListsEntriesEditsBodiesWithCodesAndSaves)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("Aliases.naf", "ZED:/quote z\xff\r\nAB:/quote a\xff/quote b\xff\r\n");
    h.LogIn();
    TAliasWindow window(h.Server);
    // Deletion on close is turned off because the window lives on the stack and Save closes it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_EQ(window.List()->count(), 2);
    EXPECT_EQ(window.List()->item(0)->text(), QStringLiteral("AB"));
    EXPECT_EQ(window.Body()->toPlainText(), QStringLiteral("/quote a\n/quote b"));
    EXPECT_TRUE(window.Status()->text().contains(QString::fromStdString(h.Home.File("Aliases.naf"))));

    // The scripted input answers the name prompt, and the name is stored in upper case.
    dialogs.Inputs = {std::string("greet")};
    window.AddClicked();
    EXPECT_EQ(window.List()->currentItem()->text(), QStringLiteral("GREET"));
    window.Body()->setFocus();
    QTest::keyClicks(window.Body(), "/msg $1 ");
    // Ctrl+B and Ctrl+U type the bold and underline codes. Ctrl+E asks for a colour, and the
    // scripted 0x00336699 is saved as \x04 followed by 996633, its bytes in reverse order.
    QTest::keyClick(window.Body(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(window.Body(), "hi");
    QTest::keyClick(window.Body(), Qt::Key_U, Qt::ControlModifier);
    dialogs.Colours = {0x00336699u};
    QTest::keyClick(window.Body(), Qt::Key_E, Qt::ControlModifier);
    // The status starts with the caret's line, here "1:", and shows Modified once the body has
    // changed.
    EXPECT_TRUE(window.Status()->text().startsWith(QStringLiteral("1:")));
    EXPECT_TRUE(window.Status()->text().contains(QStringLiteral("Modified")));

    // Replacing an existing alias empties the editor for the new text.
    dialogs.Answers = {TDialogs::mrYes};
    dialogs.Inputs = {std::string("zed")};
    window.AddClicked();
    EXPECT_EQ(window.List()->currentItem()->text(), QStringLiteral("ZED"));
    EXPECT_TRUE(window.Body()->toPlainText().isEmpty());
    QTest::keyClicks(window.Body(), "/quote new");

    // Save writes every entry sorted by name, ending each body line with \xff and each entry with
    // CRLF, then closes the window.
    window.SaveClicked();
    EXPECT_EQ(h.Home.Read("Aliases.naf"), "AB:/quote a\xff/quote b\xff\r\n"
                                          "GREET:/msg $1 \x02hi\x1f\x04" "996633\xff\r\n"
                                          "ZED:/quote new\xff\r\n");
    EXPECT_FALSE(window.isVisible());
}

TEST(AliasWindow, ScriptEntriesAreHighlightedAsScriptsAndAnErrorLeadsToItsLine)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("Aliases.naf", "GO:/join #go\xff\r\n[BAD]:begin\xff  Print('x');\xff  x := ;\xff" "end.\xff\r\n");
    h.LogIn();
    TAliasWindow window(h.Server);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    auto* check = window.findChild<QPushButton*>(QStringLiteral("btnCheck"));
    ASSERT_NE(check, nullptr);

    // Select takes a list row: row 1 is GO and row 0 is the bracketed script; only the script
    // turns on script highlighting and Check.
    window.Select(1);
    EXPECT_EQ(window.List()->currentItem()->text(), QStringLiteral("GO"));
    EXPECT_FALSE(window.Highlighter()->IsScript());
    EXPECT_FALSE(check->isEnabled());

    window.Select(0);
    EXPECT_TRUE(window.Highlighter()->IsScript());
    EXPECT_TRUE(check->isEnabled());
    // The script's third line, "x := ;", is reported as "[Error] (3:". Return on that error moves
    // the caret to block 2, the zero-based number of that line.
    window.CheckClicked();
    ASSERT_EQ(window.Errors()->count(), 1);
    EXPECT_TRUE(window.Errors()->isVisible());
    EXPECT_TRUE(window.Errors()->item(0)->text().startsWith(QStringLiteral("[Error] (3:")));
    window.Errors()->setCurrentRow(0);
    window.Errors()->setFocus();
    QTest::keyClick(window.Errors(), Qt::Key_Return);
    EXPECT_EQ(window.Body()->textCursor().blockNumber(), 2);

    // The file is written only by Save: Cancel leaves it as it was.
    window.Body()->setPlainText(QStringLiteral("begin end."));
    window.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_EQ(h.Home.Read("Aliases.naf"), "GO:/join #go\xff\r\n[BAD]:begin\xff  Print('x');\xff  x := ;\xff" "end.\xff\r\n");
}

TEST(AliasWindow, TheOptionsMenuOpensOneEditorForTheActiveServerWindow)
{
    TSessionHarness h("[Main]\nShowDialog=0\n");
    h.Home.Write("Aliases.naf", "HI:/msg $1 hello\xff\r\n");
    TMainWindow window(h.Main.get());
    window.show();
    h.LogIn();
    QAction* item = window.findChild<QAction*>(QStringLiteral("mnuAliasEditor"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // Once the menu item has opened the editor, Open(nullptr) hands back that window, and it must
    // be the same after the second trigger.
    QPointer<TAliasWindow> editor = TAliasWindow::Open(nullptr);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->List()->count(), 1);
    EXPECT_EQ(editor->List()->item(0)->text(), QStringLiteral("HI"));
    // A second click raises the same window.
    item->trigger();
    EXPECT_EQ(TAliasWindow::Open(nullptr), editor.data());
    editor->close();
    // The editor is deleted after close, which the QPointer shows by turning null; since deletion
    // comes later, it is polled for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
}

// Not a check: a picture of the alias editor for review (scripts/screenshot).
TEST(ScreenshotAliasWindow, AliasesAndAStoredScript)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h;
    h.Home.Write("Aliases.naf", "GREET:/msg $1 Hello $1, welcome to $chan!\xff/notice $1 \x02Rules\x02: be nice | /mode $chan +v $1\xff\r\n"
                                "J:/join #$1\xff\r\nOP:/mode $chan +ooo $1 $2 $3\xff\r\nBYE:/quit $1-\xff\r\n"
                                "[COUNT]:var i: Integer;\xff{ counts to the first parameter }\xff" "begin\xff"
                                "  for i := 1 to StrToInt($1) do\xff    Print('count ' + IntToStr(i));\xff" "end.\xff\r\n");
    h.LogIn();
    TAliasWindow window(h.Server);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(760, 420);
    // Row 2 is selected before showing, so the first picture has a plain alias body; the second
    // shows the script at row 0 with its Check result.
    window.Select(2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.grab().save(dir + QStringLiteral("/alias-editor.png"));
    window.Select(0);
    window.CheckClicked();
    window.grab().save(dir + QStringLiteral("/alias-editor-script.png"));
}

// Each window writes its place to its own INI section when closed and reads it back when built
// again.
TEST(ToolWindows, EditorsAndListWindowsOpenWhereTheyWereLastClosed)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    // Sets WA_DeleteOnClose on the wrapped windows, so every window in the table is deleted on
    // close and its QPointer turns null.
    auto closing = [](QWidget* window) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    };
    struct TCase
    {
        const char* Section;
        std::function<QWidget*()> Open;
    } cases[] = {{"Aliases", [&] { return new TAliasWindow(h.Server); }},
                 {"PopupForm", [&] { return new TPopupWindow(h.Server->Profile, {}); }},
                 {"Automated", [&] { return new TEventsWindow(h.Server); }},
                 {"URL", [&] { return closing(new TUrlCatcherWindow(h.Main.get())); }},
                 {"Favorite", [&] { return closing(new TFavoritesDialog(h.Server)); }},
                 {"Auto", [&] { return closing(new TAutoConnectDialog); }}};
    for (const TCase& c : cases) {
        QPointer<QWidget> first = c.Open();
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        // Somewhere else than where it opened, at a size it can take.
        const QSize least = first->minimumSizeHint().expandedTo(first->minimumSize());
        const QRect where(5, 30, least.width() + 10, least.height() + 20);
        first->setGeometry(where);
        first->close();
        // The keys are read only after the pointer has turned null, that is once the window has
        // been closed and deleted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000)) << c.Section;
        EXPECT_EQ(IniRead(ActiveProfile(), c.Section, "X", ""), "5") << c.Section;
        EXPECT_EQ(IniRead(ActiveProfile(), c.Section, "H", ""), std::to_string(where.height())) << c.Section;
        EXPECT_EQ(IniRead(ActiveProfile(), c.Section, "WS", ""), "0") << c.Section;

        // A freshly built window must take the saved place and size exactly.
        QPointer<QWidget> again = c.Open();
        again->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
        EXPECT_EQ(again->geometry(), where) << c.Section;
        again->close();
    }
}

TEST(CodeTextEdit, FormattingCodesArePaintedAsTheLetterOfTheirKey)
{
    // Control code 2 maps to 'B' and 31 to 'U', and an ordinary letter gives a null char.
    EXPECT_EQ(FormattingBadge(2), QLatin1Char('B'));
    EXPECT_EQ(FormattingBadge(31), QLatin1Char('U'));
    EXPECT_TRUE(FormattingBadge(u'a').isNull());

    TCodeTextEdit edit;
    edit.setPlainText(QStringLiteral("ab") + QChar(2) + QStringLiteral("cd"));
    edit.resize(300, 80);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // Box of one character: from the caret's left edge before it to the caret's left edge after
    // it, over the line height.
    auto cell = [&](int position) {
        QTextCursor at(edit.document());
        at.setPosition(position);
        const QRect left = edit.cursorRect(at);
        at.setPosition(position + 1);
        return QRect(left.left(), left.top(), edit.cursorRect(at).left() - left.left(), left.height());
    };
    const QImage shot = edit.viewport()->grab().toImage();
    // Counts pixels of exactly the given colour in a box, with both edges included.
    auto count = [&](const QRect& r, QColor colour) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixelColor(x, y) == colour;
        return n;
    };
    // Position 2 holds the \x02 code, so its box must contain grey (96,96,96) badge pixels and
    // white letter pixels, while the plain 'a' at position 0 has no grey.
    const QRect code = cell(2);
    ASSERT_GT(code.width(), 0);
    EXPECT_GT(count(code, QColor(96, 96, 96)), 0);
    EXPECT_GT(count(code, Qt::white), 0) << "the letter";
    EXPECT_EQ(count(cell(0), QColor(96, 96, 96)), 0);
}
