/*
 * Tests the editor for automated events in events.ini, in the harness's home folder. Levels are
 * listed by name, and choosing one shows its user masks and event lines. Add, delete and Save
 * write the file through the window, while Cancel must leave it unchanged. TScriptedDialogs
 * supplies queued answers to the editor's prompts and questions and logs what was asked. A last
 * test checks that the editor marks levels and lines that can never run.
 */
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/EventsWindow.h"
#include "ui/frame/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Friends is switched on and Bots has no Enabled key, so it is off; Friends has two masks and two
// lines.
const char* const kFile = "[Levels]\nEnabled=1\nCount=2\nLevel1=Friends\nLevel2=Bots\nFriendsEnabled=1\n"
                          "[Friends]\nUserCount=2\nUser1=*!*@pc7\nUser2=amy!*@*\nEventCount=2\n"
                          "Event1=ON TEXT:*hello*:#:/msg # Hi $nick $+ , welcome!\n"
                          "Event2=ON JOIN:#nimbal:/notice $nick Rules: be nice\n"
                          "[Bots]\nUserCount=1\nUser1=*!*@*.bots.example\nEventCount=1\nEvent1=VERSION:/notice $nick no:-\n";

} // namespace

TEST(EventsWindow, LevelsUsersAndLinesAreEditedAndSaved)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("events.ini", kFile);
    TEventsWindow window(h.Server);
    // The window lives on the stack, so it must not delete itself when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_EQ(window.Levels()->count(), 2);
    // Listed by name, so Bots comes before Friends, though the file lists Friends first.
    EXPECT_EQ(window.Levels()->item(0)->text(), QStringLiteral("Bots"));
    EXPECT_EQ(window.Levels()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window.Levels()->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(window.EnabledBox()->isChecked());

    window.Select(1);
    EXPECT_EQ(window.Users()->count(), 2);
    EXPECT_TRUE(window.Events()->toPlainText().startsWith(QStringLiteral("ON TEXT:*hello*")));

    // A new level, its masks (the second time the same mask is not added) and its lines.
    dialogs.Inputs = {std::string("Family")};
    window.AddClicked();
    EXPECT_EQ(window.Levels()->currentItem()->text(), QStringLiteral("Family"));
    // It starts enabled, for everybody.
    EXPECT_EQ(window.Levels()->currentItem()->checkState(), Qt::Checked);
    ASSERT_EQ(window.Users()->count(), 1);
    EXPECT_EQ(window.Users()->item(0)->text(), QStringLiteral("*!*@*"));
    // No queued input is left, so the prompt counts as cancelled.
    window.AddUserClicked(); // cancelled
    EXPECT_EQ(window.Users()->count(), 1);
    // The level already holds *!*@*, so neither added copy appears.
    dialogs.Inputs = {std::string("*!*@*"), std::string("*!*@*")};
    window.AddUserClicked();
    window.AddUserClicked();
    EXPECT_EQ(window.Users()->count(), 1);
    window.Events()->setPlainText(QStringLiteral("ON NICK:#:/msg # $oldnick is now $newnick\n"));
    window.Levels()->item(window.Levels()->currentRow())->setCheckState(Qt::Checked);

    // The same name twice: refused.
    dialogs.Inputs = {std::string("friends")};
    // friends differs from Friends only in case, and it is refused.
    window.AddClicked();
    EXPECT_EQ(window.Levels()->count(), 3);
    // Deleting asks first.
    window.Select(0);
    // The first answer is No, so nothing is deleted; the second is Yes.
    dialogs.Answers = {TDialogs::mrNo};
    window.DeleteClicked();
    EXPECT_EQ(window.Levels()->count(), 3);
    dialogs.Answers = {TDialogs::mrYes};
    window.DeleteClicked();
    EXPECT_EQ(window.Levels()->count(), 2);
    EXPECT_EQ(window.Levels()->item(0)->text(), QStringLiteral("Family"));

    window.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    // Save closes the window as well as writing the file.
    EXPECT_FALSE(window.isVisible());
    const auto ini = IniCached(h.Home.File("events.ini"));
    EXPECT_EQ(ini->ReadString("Levels", "Level1", ""), "Family");
    EXPECT_EQ(ini->ReadString("Levels", "Level2", ""), "Friends");
    EXPECT_TRUE(ini->ReadBool("Levels", "FamilyEnabled", false));
    EXPECT_EQ(ini->ReadList("Family", "Event"), (std::vector<std::string>{"ON NICK:#:/msg # $oldnick is now $newnick"}));
    EXPECT_TRUE(std::find(dialogs.Log.begin(), dialogs.Log.end(),
                          "Ask: Delete event level | Are you sure you want to delete level?") != dialogs.Log.end())
        << ::testing::PrintToString(dialogs.Log);
}

TEST(EventsWindow, CancelWritesNothingAndTheOptionsMenuOpensTheEditor)
{
    TSessionHarness h("[Main]\nShowDialog=0\n");
    h.Home.Write("events.ini", kFile);
    TMainWindow frame(h.Main.get());
    frame.show();
    h.LogIn();
    QAction* item = frame.findChild<QAction*>(QStringLiteral("mnuEventsEditor"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    // Opening while an editor exists returns that one, so triggering the menu item twice gives the
    // same window.
    QPointer<TEventsWindow> editor = TEventsWindow::Open(nullptr);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Automated Events & Controls"));
    item->trigger();
    EXPECT_EQ(TEventsWindow::Open(nullptr), editor.data());
    editor->Select(0);
    editor->Events()->setPlainText(QStringLiteral("ON TEXT:*:#:/quit"));
    editor->EnabledBox()->setChecked(false);
    editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    // The editor deletes itself on close here, so the QPointer becomes null once Cancel has closed
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    // The file must match what was written byte for byte, though text and the enabled box were
    // changed.
    EXPECT_EQ(h.Home.Read("events.ini"), kFile);
}

// Not a check: a picture of the events editor for review (scripts/screenshot).
TEST(ScreenshotEventsWindow, LevelsWithUsersAndEventLines)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h;
    h.Home.Write("events.ini", kFile);
    TEventsWindow window(h.Server);
    // The window lives on the stack, so it must not delete itself when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(760, 480);
    window.Select(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.grab().save(dir + QStringLiteral("/events-editor.png"));
}

// The editor marks what the program says when it reads the file: lines that never run, a level
// switched off or without a user mask.
TEST(EventsWindow, LinesThatNeverRunAreMarked)
{
    TSessionHarness h;
    // Empty has no Enabled key and no user masks; Greeters has one good line, one with a misspelt
    // event name and one with no colon.
    h.Home.Write("events.ini", "[Levels]\nEnabled=1\nCount=2\nLevel1=Greeters\nLevel2=Empty\nGreetersEnabled=1\n"
                               "[Greeters]\nUserCount=1\nUser1=*!*@*\nEventCount=3\n"
                               "Event1=ON TEXT:*hi*:#:/msg # hi\nEvent2=ON TEXXT:*hi*:#:/msg # hi\nEvent3=ON JOIN\n"
                               "[Empty]\nUserCount=0\nEventCount=0\n");
    TEventsWindow window(h.Server);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_EQ(window.Levels()->count(), 2);
    // Empty sorts before Greeters; only the broken level gets a tooltip.
    EXPECT_EQ(window.Levels()->item(0)->text(), QStringLiteral("Empty"));
    EXPECT_EQ(window.Levels()->item(0)->toolTip(), QStringLiteral("switched off; no user mask: its lines never run"));
    EXPECT_TRUE(window.Levels()->item(1)->toolTip().isEmpty());

    window.Select(1);
    EXPECT_EQ(window.Problems()->text(),
              QStringLiteral("Line 2: \"ON TEXXT\" is no event name (did you mean ON TEXT?)\n"
                             "Line 3: no \":\" after ON JOIN (ON JOIN:channels:command)"));
    const QList<QTextEdit::ExtraSelection> marks = window.Events()->extraSelections();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].cursor.block().blockNumber(), 1);
    EXPECT_EQ(marks[1].cursor.block().blockNumber(), 2);

    // Mended in the editor: the marks go as the text changes.
    window.Events()->setPlainText(QStringLiteral("ON TEXT:*hi*:#:/msg # hi\nON JOIN:#:/msg # welcome $nick"));
    // Setting new text checks it again, clearing both the marks and the message.
    EXPECT_TRUE(window.Events()->extraSelections().isEmpty());
    EXPECT_TRUE(window.Problems()->text().isEmpty());
    EXPECT_TRUE(window.Problems()->isHidden());

    // Row 0 is Empty, whose level-wide problems show even though it has no lines.
    window.Select(0);
    EXPECT_EQ(window.Problems()->text(),
              QStringLiteral("This level is switched off (its check mark).\n"
                             "This level has no user mask, so its lines never run (*!*@* is everybody)."));
}
