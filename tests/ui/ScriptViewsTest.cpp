#include "app/MainForm.h"
#include "scripting/ScriptForms.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "support/TempHome.h"
#include "ui/dialogs/ScriptEditor.h"
#include "ui/views/ScriptWindowView.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(ScriptEditor, CheckMarksTheLineOfTheError)
{
    TTempHome home;
    TScriptEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("begin\n  Print('a');\n  i := ;\nend."));
    EXPECT_FALSE(editor.Check());
    EXPECT_EQ(editor.MarkedLine(), 3);
    EXPECT_EQ(editor.Editor()->extraSelections().size(), 1);
    EXPECT_EQ(editor.Editor()->textCursor().blockNumber(), 2);
    EXPECT_TRUE(editor.StatusLabel()->text().startsWith(QStringLiteral("Line 3, position"))) << editor.StatusLabel()->text().toStdString();

    // Typing clears the mark; a correct text has none.
    editor.Editor()->setPlainText(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\nend."));
    EXPECT_EQ(editor.MarkedLine(), 0);
    EXPECT_TRUE(editor.Check());
    EXPECT_TRUE(editor.Editor()->extraSelections().isEmpty());

    // Saving writes the file whole.
    editor.SetFileName(QString::fromStdString(home.File("Scripts/ok.ops")));
    QDir().mkpath(QString::fromStdString(home.File("Scripts")));
    EXPECT_TRUE(editor.Save());
    EXPECT_EQ(home.Read("Scripts/ok.ops"), "var i: Integer;\nbegin\n  i := 1;\nend.");
}

TEST(ScriptWindowView, WidgetsFollowTheirModelsAndHandBackClicks)
{
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Caption = "Tools";
    window.Width = 300;
    window.Height = 200;
    auto* button = new TScriptControl(TScriptControl::gkButton, &window, nullptr);
    button->Caption = "Go";
    button->Width = 60;
    button->Height = 20;
    TScriptWindowView view(&window);
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Tools"));

    auto* pushButton = qobject_cast<QPushButton*>(view.WidgetOf(button));
    ASSERT_NE(pushButton, nullptr);
    EXPECT_EQ(pushButton->text(), QStringLiteral("Go"));
    button->SetCaption("Stop");
    EXPECT_EQ(pushButton->text(), QStringLiteral("Stop"));
    button->SetAttribute(6, 0);
    EXPECT_FALSE(pushButton->isEnabled());

    // A control made after the window was shown gets its widget too.
    auto* list = new TScriptControl(TScriptControl::gkListBox, &window, nullptr);
    list->SetItems({"a", "b"});
    auto* listWidget = qobject_cast<QListWidget*>(view.WidgetOf(list));
    ASSERT_NE(listWidget, nullptr);
    EXPECT_EQ(listWidget->count(), 2);
    listWidget->setCurrentRow(1);
    EXPECT_EQ(list->Selection, 1);

    auto* check = new TScriptControl(TScriptControl::gkCheckBox, &window, nullptr);
    auto* checkBox = qobject_cast<QCheckBox*>(view.WidgetOf(check));
    ASSERT_NE(checkBox, nullptr);
    checkBox->setChecked(true);
    EXPECT_EQ(check->Attribute(8), 1);

    // The model going takes its widget with it.
    delete list;
    EXPECT_EQ(view.WidgetOf(list), nullptr);
}

// Not a check: pictures of the script editor with an error marked and of a script window, for
// review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot).
TEST(ScreenshotScripts, EditorWithAnErrorAndAScriptWindow)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    TScriptEditor editor;
    editor.resize(640, 360);
    editor.Editor()->setPlainText(QStringLiteral("var i, total: Integer;\nbegin\n  total := 0;\n  for i := 1 to 10 do\n"
                                                 "    total := total + i * ;\n  Print(IntToStr(total));\nend."));
    editor.Check();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.grab().save(dir + QStringLiteral("/script-editor.png"));

    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Caption = "Script window";
    window.Width = 320;
    window.Height = 200;
    auto add = [&](TScriptControl::TKind kind, int left, int top, int width, int height, const std::string& caption) {
        auto* c = new TScriptControl(kind, &window, nullptr);
        c->Left = left;
        c->Top = top;
        c->Width = width;
        c->Height = height;
        c->Caption = caption;
        return c;
    };
    add(TScriptControl::gkLabel, 10, 10, 200, 20, "Pick a nick:");
    add(TScriptControl::gkListBox, 10, 35, 150, 110, "")->SetItems({"ann", "bob", "zed"});
    add(TScriptControl::gkCheckBox, 175, 35, 130, 22, "Say hello");
    add(TScriptControl::gkEdit, 175, 65, 130, 22, "hello there");
    add(TScriptControl::gkButton, 175, 120, 80, 26, "Send");
    TScriptWindowView view(&window);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab().save(dir + QStringLiteral("/script-window.png"));
}

TEST(ScriptEditor, RunRunsTheTextInTheActiveServerWindowAndSaysWhatHappened)
{
    TSessionHarness h;
    h.LogIn();
    h.Main->ActivateWindow(h.Server, true);
    TScriptEditor editor;
    // Never saved: it runs as it stands, nothing is asked.
    editor.Editor()->setPlainText(QStringLiteral("begin\n  WriteLn('from the editor');\nend."));
    editor.Run();
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "from the editor"));
    EXPECT_TRUE(editor.StatusLabel()->text().startsWith(QStringLiteral("Ran [Script editor] in"))) << editor.StatusLabel()->text().toStdString();
    EXPECT_TRUE(editor.FileName().isEmpty());

    // With a name it is saved first, then run; a failure is marked where it happened.
    editor.SetFileName(QString::fromStdString(h.Home.File("Scripts/edited.ops")));
    editor.Editor()->setPlainText(QStringLiteral("begin\n  WriteLn('saved');\n  WriteLn(IntToStr(1 div StrToInt('0')));\nend."));
    editor.Run();
    EXPECT_EQ(h.Home.Read("Scripts/edited.ops"), "begin\n  WriteLn('saved');\n  WriteLn(IntToStr(1 div StrToInt('0')));\nend.");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "saved"));
    EXPECT_EQ(editor.MarkedLine(), 3);
}
