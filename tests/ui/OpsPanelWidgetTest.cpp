/*
 * Tests the operators' button panel in a channel window. TOpsView shows a main window, logs a
 * session harness in, joins #chan with a names reply, maximises the channel's sub-window and finds
 * the panel by its object name. The tests check which buttons show for the user's status, and that
 * TEditOpsBtnForm adds, edits and deletes buttons in the panel's TOpsPanel. They also check that a
 * click whose handler deops the user rebuilds the panel only after the click, and that an editing
 * dialog still open after its channel window closes writes nothing to the profile.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/EditOpsBtnForm.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/OpsPanelWidget.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/OpsPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Fixture for one channel window with its ops panel. Panel stays null when the channel window or
// its frame is not found, so every test asserts on Panel before using it.
struct TOpsView
{
    // `me` is the user's own entry in the names reply: "@me" gives operator status and "me" gives
    // none. `profile` is ini text for the harness, such as "[Misc]\nOpsPanel=1\n". Window can be
    // built from H.Main only because H is declared before Window.
    explicit TOpsView(const std::string& me, const std::string& profile = "") : H(profile), Window(H.Main.get())
    {
        Window.resize(900, 600);
        Window.show();
        // An EXPECT does not stop the constructor, so a window that never shows fails the test
        // while the session setup still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :" + me + " zed +amy");
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        Chan = qobject_cast<TChildForm*>(H.Window("#chan"));
        QMdiSubWindow* frame = Chan ? Window.FrameOf(Chan) : nullptr;
        if (frame)
            frame->showMaximized();
        // The panel is looked up by object name anywhere under the sub-window's widget, so it need
        // not be a direct child.
        Panel = frame ? frame->widget()->findChild<TOpsPanelWidget*>(QStringLiteral("OpsPanel")) : nullptr;
    }
    // isVisibleTo(Panel) counts buttons that would show if the panel were shown, so the count does
    // not depend on whether the panel itself is visible at that moment.
    std::vector<QPushButton*> Shown() const
    {
        std::vector<QPushButton*> shown;
        for (QPushButton* b : Panel->findChildren<QPushButton*>())
            if (b->isVisibleTo(Panel))
                shown.push_back(b);
        return shown;
    }

    TSessionHarness H;
    TMainWindow Window;
    TChildForm* Chan = nullptr;
    TOpsPanelWidget* Panel = nullptr;
};

} // namespace

// With "@me" the user has operator status, so all four default buttons are shown, and each one has
// the panel's fixed height.
TEST(OpsPanelWidget, ShowsTheButtonsForTheUsersStatus)
{
    TOpsView op("@me");
    ASSERT_NE(op.Panel, nullptr);
    EXPECT_TRUE(op.Panel->isVisible());
    EXPECT_EQ(op.Shown().size(), 4u);
    for (QPushButton* b : op.Shown())
        EXPECT_EQ(b->height(), TOpsPanelWidget::ButtonHeight);

    // Losing operator status hides the panel (it is not asked for always).
    op.H.Recv(":zed!z@h MODE #chan -o me");
    // The hide may come from a later event, so the event loop is polled for up to 5000 ms rather
    // than checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !op.Panel->isVisible(); }, 5000));

    // With OpsPanel=1 and no status, the panel stays visible but keeps only its one button that is
    // not limited to operators.
    TOpsView always("me", "[Misc]\nOpsPanel=1\n");
    ASSERT_NE(always.Panel, nullptr);
    EXPECT_TRUE(always.Panel->isVisible());
    ASSERT_EQ(always.Shown().size(), 1u);
    EXPECT_EQ(always.Shown()[0]->text(), QStringLiteral("Mode/Topic"));
}

TEST(OpsPanelWidget, TheEditingDialogAddsEditsAndDeletes)
{
    TOpsView v("@me");
    ASSERT_NE(v.Panel, nullptr);
    TOpsPanel* panel = v.Panel->Panel();
    {
        TEditOpsBtnForm add(panel, TEditOpsBtnForm::emAdd);
        auto* caption = add.findChild<QComboBox*>(QStringLiteral("cbButtons"));
        EXPECT_EQ(caption->count(), 0);
        EXPECT_TRUE(add.findChild<QPushButton*>(QStringLiteral("btnSave"))->isDefault());
        caption->setEditText(QStringLiteral("@Voice"));
        add.findChild<QLineEdit*>(QStringLiteral("edCommand"))->setText(QStringLiteral("/mode # +v $1"));
        add.Save();
    }
    // Four default buttons plus the one added gives 5.
    ASSERT_EQ(panel->Count(), 5);
    EXPECT_TRUE(panel->Button(4).OpsOnly);
    EXPECT_EQ(v.Shown().size(), 5u);
    {
        TEditOpsBtnForm edit(panel, TEditOpsBtnForm::emEdit);
        auto* caption = edit.findChild<QComboBox*>(QStringLiteral("cbButtons"));
        // The edit dialog lists OpsOnly buttons with their "@" prefix, so index 1 reads "@Toggle
        // Ops" while the stored caption has no prefix.
        EXPECT_EQ(caption->itemText(1), QStringLiteral("@Toggle Ops"));
        edit.ChooseButton(1);
        EXPECT_EQ(edit.findChild<QLineEdit*>(QStringLiteral("edCommand"))->text(), QStringLiteral("/toggleops"));
        // Saving a caption without "@" clears OpsOnly and stores the text as typed.
        caption->setEditText(QStringLiteral("Ops?"));
        edit.Save();
    }
    EXPECT_FALSE(panel->Button(1).OpsOnly);
    EXPECT_EQ(panel->Button(1).Caption, "Ops?");
    {
        TEditOpsBtnForm nothingChosen(panel, TEditOpsBtnForm::emDelete);
        EXPECT_FALSE(nothingChosen.findChild<QComboBox*>(QStringLiteral("cbButtons"))->isEditable());
        EXPECT_EQ(nothingChosen.findChild<QPushButton*>(QStringLiteral("btnSave"))->text(), QStringLiteral("Delete"));
        // Delete mode with nothing chosen: the combo box cannot be typed into, and Save removes
        // nothing, so the count stays 5.
        nothingChosen.Save();
    }
    EXPECT_EQ(panel->Count(), 5);
    {
        TEditOpsBtnForm remove(panel, TEditOpsBtnForm::emDelete);
        // Removing index 0 shifts the others down, so the renamed "Ops?" becomes button 0.
        remove.ChooseButton(0);
        remove.Save();
    }
    EXPECT_EQ(panel->Count(), 4);
    EXPECT_EQ(panel->Button(0).Caption, "Ops?");
    // The menu keeps 3 actions no matter how many buttons the panel has.
    EXPECT_EQ(v.Panel->Menu()->actions().size(), 3);
}

namespace {

// Answers the prompt for a kick reason, letting something happen while it is open.
struct TPromptWithSideEffect : TScriptedDialogs
{
    // Runs inside the prompt, before the answer is given, so the test can change the session while
    // the click handler is still waiting.
    std::function<void()> During;
    bool InputQuery(const std::string&, const std::string&, std::string& value) override
    {
        if (During)
            During();
        // Every prompt is answered with "flooding" and accepted.
        value = "flooding";
        return true;
    }
};

// Returns the first shown button with exactly this caption, or nullptr.
QPushButton* ButtonCaptioned(const TOpsView& v, const QString& caption)
{
    for (QPushButton* b : v.Shown())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Finds the editing dialog opened from the panel's menu by scanning the visible top-level widgets,
// because the test holds no pointer to it.
TEditOpsBtnForm* OpenEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TEditOpsBtnForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

TEST(OpsPanelWidget, AClickThatChangesTheUsersStatusRebuildsThePanelOnlyAfterwards)
{
    TOpsView v("@me", "[Misc]\nOpsPanel=1\n");
    ASSERT_NE(v.Panel, nullptr);
    TPromptWithSideEffect dialogs;
    // Deopped while the reason is asked for: the panel changes under the clicked button.
    dialogs.During = [&] { v.H.Recv(":zed!z@h MODE #chan -o me"); };
    v.Chan->NickList->SelectNick("zed");
    QPointer<QPushButton> kick = ButtonCaptioned(v, QStringLiteral("Kick User"));
    ASSERT_FALSE(kick.isNull());
    kick->click();
    // The kick is still sent with the answered reason, even though the user lost operator status
    // during the prompt.
    EXPECT_TRUE(v.H.WaitSent("KICK #chan zed :flooding"));
    // Made again once the click was over: only the button for everyone is left.
    EXPECT_TRUE(kick.isNull());
    // OpsPanel=1 keeps the panel shown without status, so only the button meant for everyone is
    // left.
    ASSERT_EQ(v.Shown().size(), 1u);
    EXPECT_EQ(v.Shown()[0]->text(), QStringLiteral("Mode/Topic"));
}

TEST(OpsPanelWidget, TheEditingDialogOutlivingItsChannelWindowChangesNothing)
{
    {
        TOpsView v("@me");
        ASSERT_NE(v.Panel, nullptr);
        QPointer<TOpsPanel> panel = v.Panel->Panel();
        TEditOpsBtnForm add(panel, TEditOpsBtnForm::emAdd);
        // Closing the channel window destroys its TOpsPanel, which the QPointer sees once the
        // deletion runs in the event loop.
        v.Chan->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 5000));
        add.findChild<QComboBox*>(QStringLiteral("cbButtons"))->setEditText(QStringLiteral("@Voice"));
        add.findChild<QLineEdit*>(QStringLiteral("edCommand"))->setText(QStringLiteral("/mode # +v $1"));
        add.Save();
        // Saving against a panel that is gone rejects the dialog, and Count in the OpsPanel
        // section keeps its default of 0.
        EXPECT_EQ(add.result(), QDialog::Rejected);
        EXPECT_EQ(IniCached(v.H.Server->Profile)->ReadInteger("OpsPanel", "Count", 0), 0);
    }
    // Through the panel's menu, the channel window closing while the dialog is open.
    TOpsView v("@me");
    ASSERT_NE(v.Panel, nullptr);
    QPointer<TOpsPanel> panel = v.Panel->Panel();
    QPointer<TOpsPanelWidget> widget = v.Panel;
    TChildForm* chan = v.Chan;
    bool saved = false;
    QTimer poll;
    // Fires every 10 ms while the menu's editor is open. The first tick closes the channel window;
    // std::exchange nulls chan so it is closed only once. Later ticks wait until the panel is
    // destroyed, then save a caption.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TEditOpsBtnForm* editor = OpenEditor();
        if (!editor)
            return;
        if (chan) {
            std::exchange(chan, nullptr)->Close();
            return;
        }
        if (!panel.isNull())
            return;
        poll.stop();
        editor->findChild<QComboBox*>(QStringLiteral("cbButtons"))->setEditText(QStringLiteral("Late"));
        editor->Save();
        saved = true;
    });
    poll.start(10);
    v.Panel->Menu()->actions().at(0)->trigger();
    // saved is set only in the timer callback, so its being true right after trigger() shows that
    // the timer ran, and the save happened, before trigger() returned.
    EXPECT_TRUE(saved);
    // The panel widget itself also goes away with the closed channel window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.isNull(); }, 5000));
    EXPECT_EQ(IniCached(v.H.Server->Profile)->ReadInteger("OpsPanel", "Count", 0), 0);
}

// Not a check: the panel in a channel window and its editing dialog, for review.
TEST(ScreenshotOpsPanel, ChannelWindowAndEditingDialog)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    // Without the directory set, the test is skipped rather than failed.
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TOpsView v("@me");
    ASSERT_NE(v.Panel, nullptr);
    QTest::qWait(100);
    v.Window.grab().save(dir + QStringLiteral("/ops-panel.png"));
    TEditOpsBtnForm edit(v.Panel->Panel(), TEditOpsBtnForm::emEdit);
    // Choosing button 3 fills the dialog's fields before it is grabbed.
    edit.ChooseButton(3);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.grab().save(dir + QStringLiteral("/ops-edit-dialog.png"));
}
