/*
 * Screenshot-only tests that build a busy channel and save pictures of the main window: the find
 * bar with matches, the nick colours under the current scheme and a dark one, and the spelling
 * menu over a misspelt word. TBusyChannel does the common work in its constructor. It shows a main
 * window, logs in, feeds raw server lines for a join, a names list and a run of messages, then
 * types the user's own line and maximises the channel. Each test skips when no output folder is
 * set, and the colour test changes the shared scheme instance and restores it afterwards.
 */
#include "app/MainForm.h"
#include "platform/SpellChecker.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/FindBar.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/SpellHighlighter.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/ChildForm.h"

#include <QGuiApplication>
#include <array>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

// Not checks: the find bar, nick colours in a busy channel (light and dark scheme) and a
// misspelt word with its menu, saved for review when NIMBAL_SCREENSHOT_DIR is set
// (scripts/screenshot runs them under Xvfb).
namespace {

// Member order matters: H is constructed first, so Window can use H.Main in its default member
// initialiser.
struct TBusyChannel
{
    TSessionHarness H;
    TMainWindow Window{H.Main.get()};
    TChildForm* Chan = nullptr;

    // The profile argument is appended to the base profile, so a test can add sections such as
    // spelling without repeating the rest.
    explicit TBusyChannel(const std::string& profile = "")
        : H("[Main]\nShowDialog=0\n[Layout]\nTimestamps=1\n" + profile)
    {
        Window.setGeometry(20, 20, 1180, 720);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // zed is the logged-in nick, so the JOIN by zed below opens the channel window and the
        // typed line later is zed's own.
        H.LogIn("zed", "irc.nimbal.test");
        H.Recv(":zed!zed@pc7.example.org JOIN :#nimbal");
        // The 353 reply lists the members with their mode prefixes and 366 ends the list. The long
        // list gives the nick list and the messages many different nicks to colour.
        H.Recv(":irc.nimbal.test 353 zed = #nimbal :@kim @zed +rob +ann amy bob carol dan eve frank gina hal ivy "
               "jack kate leo mia ned olga pete");
        H.Recv(":irc.nimbal.test 366 zed #nimbal :End of NAMES list");
        // One entry is a CTCP ACTION wrapped in \x01 bytes, so the picture also includes an action
        // line.
        const char* talk[][2] = {
            {"kim", "morning all, the release build is running"},  {"rob", "did anyone look at the build log?"},
            {"ann", "yes: two warnings, nothing serious"},           {"amy", "the installer build broke on my machine"},
            {"bob", "amy: which version of cmake?"},                 {"carol", "3.25 here and it builds fine"},
            {"dan", "same, builds fine"},                            {"eve", "coffee first, then builds"},
            {"frank", "who broke the tests again?"},                 {"gina", "not me, I only touched the docs"},
            {"hal", "the flood test is slow on my laptop"},          {"ivy", "it waits for PONG, be patient"},
            {"kim", "ok, release build done: all green"},            {"jack", "\x01" "ACTION cheers\x01"},
            {"leo", "nice work kim"},                                {"mia", "tagging it now"},
        };
        for (const auto& [nick, text] : talk)
            H.Recv(std::string(":") + nick + "!" + nick + "@host.example PRIVMSG #nimbal :" + text);
        // The channel form only exists after the JOIN above; H.Window finds it by name.
        Chan = qobject_cast<TChildForm*>(H.Window("#nimbal"));
        EXPECT_NE(Chan, nullptr);
        Chan->TypeLine("thanks all, my build is green too");
        Window.FrameOf(Chan)->showMaximized();
        // The channel is activated and maximised, and the wait gives it time to paint before any
        // grab.
        H.Main->ActivateWindow(Chan, true);
        QTest::qWait(300);
    }
    // Returns the widget inside the channel's MDI frame; the tests search it for the Output and
    // Input children.
    QWidget* View() { return Window.FrameOf(Chan)->widget(); }
};

// Read anew on each call; an empty result makes every test skip.
QString Dir()
{
    return qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
}

} // namespace

TEST(ScreenshotFindBar, MatchesMarked)
{
    if (Dir().isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TBusyChannel c;
    auto* output = c.View()->findChild<TTextScrollerWidget*>(QStringLiteral("Output"));
    ASSERT_NE(output, nullptr);
    // Typing the word marks the matches in the painted text, and Return steps to another match so
    // that one appears as the current one.
    output->OpenFindBar();
    QTest::keyClicks(output->FindBar()->TextField(), "build");
    QTest::keyClick(output->FindBar()->TextField(), Qt::Key_Return);
    QTest::qWait(300);
    ASSERT_TRUE(c.Window.grab().save(Dir() + "/find-bar.png"));
}

TEST(ScreenshotNickColours, BusyChannelLightAndDark)
{
    if (Dir().isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    {
        // Each TBusyChannel lives in its own block, so its window and session are gone before the
        // next one is built under different colours.
        TBusyChannel c;
        ASSERT_TRUE(c.Window.grab().save(Dir() + "/nick-colours.png"));
    }
    TColourScheme& scheme = TColourScheme::Instance();
    // The scheme is one instance for the whole process, so the five slots are saved here and
    // written back at the end; otherwise tests run later would paint in the dark colours.
    const auto saved = std::array{scheme.Slot(clOutputBg), scheme.Slot(clOutputFg), scheme.Slot(clNickListBG),
                                  scheme.Slot(clNickListFG), scheme.Slot(clMyText)};
    scheme.SetSlot(clOutputBg, 0x1E1E1E);
    scheme.SetSlot(clOutputFg, 0xE0E0E0);
    scheme.SetSlot(clNickListBG, 0x262626);
    scheme.SetSlot(clNickListFG, 0xE0E0E0);
    scheme.SetSlot(clMyText, 0xC0C0C0);
    {
        TBusyChannel c;
        ASSERT_TRUE(c.Window.grab().save(Dir() + "/nick-colours-dark.png"));
    }
    scheme.SetSlot(clOutputBg, saved[0]);
    scheme.SetSlot(clOutputFg, saved[1]);
    scheme.SetSlot(clNickListBG, saved[2]);
    scheme.SetSlot(clNickListFG, saved[3]);
    scheme.SetSlot(clMyText, saved[4]);
}

TEST(ScreenshotSpelling, MisspeltWordAndItsMenu)
{
    if (Dir().isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    // Skips when no dictionary is available, since then no word would be marked as misspelt.
    if (!TSpellChecker::Instance().Loaded() || TSpellChecker::Instance().Languages().empty())
        GTEST_SKIP() << "no dictionary installed";
    TBusyChannel c("[Spelling]\nLanguage=en_US\n");
    auto* input = c.View()->findChild<TInputLineWidget*>(QStringLiteral("Input"));
    ASSERT_NE(input, nullptr);
    // The text goes straight into the input model, and CheckNow asks the highlighter to mark it at
    // once instead of on its own schedule.
    c.Chan->Input.Assign("kim: the relase is tagged, thanks everyone");
    input->Spelling()->CheckNow();
    QTest::qWait(100);
    QTextCursor at(input->document());
    at.setPosition(11); // inside "relase"
    // The menu pops up at the bottom left of the cursor rectangle for offset 11, which places it
    // just under the marked word.
    const QPoint where = input->mapToGlobal(input->cursorRect(at).bottomLeft());
    // MenuAt is given the same offset, so the menu it builds is the one for the word "relase".
    QMenu* menu = input->MenuAt(11);
    menu->popup(where);
    QTest::qWait(400);
    // The whole screen is grabbed rather than the window, because the popup menu is a separate
    // top-level window.
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Dir() + "/spelling-menu.png"));
    // The popup is hidden so it does not outlive the channel window that ends with the test.
    menu->hide();
}
