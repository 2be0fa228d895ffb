/*
 * Tests the media player window against a logged-in session whose home folder holds four sound
 * files. The list shows the files, and the chosen row sets $mediafile. A file played by PLAYMEDIA
 * gets its row selected and a status text, stopping changes that text, and the slider sets the
 * player's volume. A second test only saves a picture of the window, and only when an environment
 * variable names a folder. TMediaFiles is built first in both, so the files exist before the
 * window is made.
 */
#include "app/MainForm.h"
#include "app/MediaPlayer.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/MediaPlayerWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TMediaFiles
{
    TMediaFiles()
    {
        H.LogIn();
        for (const char* name : {"Sounds/ding.wav", "Sounds/applause.wav", "Sounds/music/evening.ogg",
                                 "Sounds/music/morning.mp3"})
            H.Home.Write(name, "data");
    }
    TSessionHarness H;
};

} // namespace

TEST(MediaPlayerWindow, ListsTheFilesAndTheRowChosenIsMediafile)
{
    TMediaFiles f;
    TMediaPlayerWindow window(TMediaPlayer::Instance());
    ASSERT_EQ(window.List()->count(), 4);
    EXPECT_EQ(window.List()->item(0)->text(), QStringLiteral("applause.wav"));
    // The rows run in name order: applause.wav, ding.wav, music/evening.ogg, music/morning.mp3.
    // Row 2 is therefore evening.ogg, shown with its subfolder.
    window.List()->setCurrentRow(2);
    f.H.Server->Interpreter->ExecuteLine("", "/display $mediafile", true);
    EXPECT_TRUE(f.H.ExpectShown("", 0, clOutputFg, SoundPath() + "music/evening.ogg"));

    // What PLAYMEDIA plays shows in the window, its row chosen.
    f.H.Server->Interpreter->ExecuteLine("", "/playmedia ding.wav", false);
    // ding.wav sits in row 1 of that order.
    EXPECT_EQ(window.List()->currentRow(), 1);
    EXPECT_EQ(window.Status()->text(), QStringLiteral("Playing: ding.wav"));
    TMediaPlayer::Instance()->Stop();
    EXPECT_EQ(window.Status()->text(), QStringLiteral("Stopped: ding.wav"));
    window.VolumeSlider()->setValue(40);
    EXPECT_EQ(TMediaPlayer::Instance()->Volume(), 40);
}

// Not a check: a picture of the media player window for review when NIMBAL_SCREENSHOT_DIR is
// set (scripts/screenshot).
TEST(ScreenshotMediaPlayer, WindowWithTheSoundFolder)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TMediaFiles f;
    TMediaPlayerWindow window(TMediaPlayer::Instance());
    f.H.Server->Interpreter->ExecuteLine("", "/playmedia evening.ogg", false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.grab().save(dir + QStringLiteral("/media-player.png"));
}
