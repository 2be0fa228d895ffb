#include "app/MediaPlayer.h"
#include "commands/CommandSeams.h"
#include "commands/Interpreter.h"
#include "platform/SoundPlayer.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A player that remembers what it was asked to do.
struct TRecordingPlayer : TSilentSoundPlayer
{
    TRecordingPlayer() { SetSoundPlayer(this); }
    ~TRecordingPlayer() override { SetSoundPlayer(nullptr); }
    TState State() const override { return FState; }
    void Play(const std::string& path, TFailed failed) override
    {
        TSilentSoundPlayer::Play(path, std::move(failed));
        FState = TState::Playing;
    }
    void Stop() override { FState = TState::Stopped; }
    void Pause() override { FState = TState::Paused; }
    void Resume() override { FState = TState::Playing; }
    void SetVolume(int percent) override { VolumeSet = percent; }
    TState FState = TState::Stopped;
    int VolumeSet = -1;
};

} // namespace

TEST(MediaPlayer, ListsTheSoundFolderAndAddedFilesAndTheSelectedOneIsMediafile)
{
    TSessionHarness h("[Main]\nNick1=me\n");
    h.LogIn();
    TRecordingPlayer sound;
    h.Home.Write("Sounds/ding.wav", "RIFF");
    h.Home.Write("Sounds/sub/Song.mp3", "ID3");
    h.Home.Write("Sounds/readme.txt", "not a sound");
    h.Home.Write("music/extra.ogg", "OggS");
    TMediaPlayer* player = TMediaPlayer::Instance();
    ASSERT_NE(player, nullptr);
    player->Refresh();
    EXPECT_EQ(player->Files(), (std::vector<std::string>{SoundPath() + "ding.wav", SoundPath() + "sub/Song.mp3"}));
    EXPECT_TRUE(player->AddFile(h.Home.File("music/extra.ogg")));
    EXPECT_FALSE(player->AddFile(h.Home.File("music/extra.ogg")));
    EXPECT_FALSE(player->AddFile(h.Home.File("music/missing.ogg")));
    EXPECT_EQ(IniOpen(h.Server->Profile).ReadList("MPlayer", "File"),
              std::vector<std::string>{h.Home.File("music/extra.ogg")});

    // The selection is $mediafile; nothing selected gives an empty text.
    player->Select(-1);
    EXPECT_EQ(CommandSeams().SelectedMediaFile(), "");
    player->Select(1);
    h.Server->Interpreter->ExecuteLine("", "/display $mediafile", true);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, SoundPath() + "sub/Song.mp3"));

    // Play, pause, go on, next (after the last comes the first), volume.
    player->Play();
    EXPECT_EQ(sound.Played.back(), SoundPath() + "sub/Song.mp3");
    player->Pause();
    EXPECT_TRUE(player->Paused());
    player->Play();
    EXPECT_EQ(sound.FState, TSoundPlayer::TState::Playing);
    EXPECT_EQ(sound.Played.size(), 1u); // went on, not from the start
    player->Next();
    player->Next();
    EXPECT_EQ(sound.Played.back(), SoundPath() + "ding.wav");
    player->SetVolume(35);
    EXPECT_EQ(sound.VolumeSet, 35);
    EXPECT_EQ(IniOpen(h.Server->Profile).ReadInteger("MPlayer", "Volume", 0), 35);

    // PLAYMEDIA and others' requests show in it: what plays, and its file selected.
    h.Server->Interpreter->ExecuteLine("", "/playmedia Song.mp3", false);
    EXPECT_EQ(player->NowPlaying(), SoundPath() + "sub/Song.mp3");
    EXPECT_EQ(player->Selected(), 1);
    h.Server->Interpreter->ExecuteLine("", "/playmedia -s", false);
    EXPECT_EQ(sound.FState, TSoundPlayer::TState::Stopped);

    // Only files the user added come off the list.
    player->RemoveFile(0);
    EXPECT_EQ(player->Files().size(), 3u);
    player->RemoveFile(2);
    EXPECT_EQ(player->Files().size(), 2u);
    EXPECT_TRUE(IniOpen(h.Server->Profile).ReadList("MPlayer", "File").empty());
}

namespace {

// A player that tells its listener about every change, as the real one does; End() is a file
// playing to its end.
struct TTellingPlayer : TRecordingPlayer
{
    void Play(const std::string& path, TFailed failed) override
    {
        TRecordingPlayer::Play(path, std::move(failed));
        NotifyState();
    }
    void Stop() override
    {
        TRecordingPlayer::Stop();
        NotifyState();
    }
    void Pause() override
    {
        TRecordingPlayer::Pause();
        NotifyState();
    }
    void Resume() override
    {
        TRecordingPlayer::Resume();
        NotifyState();
    }
    int64_t Position() const override { return FState == TState::Stopped ? -1 : 83000; }
    void End()
    {
        FState = TState::Stopped;
        NotifyState(true);
    }
};

} // namespace

TEST(MediaPlayer, FollowsThePlayerAndGoesOnWithTheNextFileAtTheEnd)
{
    TSessionHarness h("[Main]\nNick1=me\n");
    h.LogIn();
    TTellingPlayer sound;
    for (const char* name : {"Sounds/a.wav", "Sounds/b.wav", "Sounds/c.wav"})
        h.Home.Write(name, "RIFF");
    TMediaPlayer* player = TMediaPlayer::Instance();
    ASSERT_NE(player, nullptr);
    player->Refresh();
    player->Select(1);
    player->Play();
    EXPECT_EQ(player->State(), TSoundPlayer::TState::Playing);
    EXPECT_EQ(player->Position(), 83000);

    // Paused and stopped elsewhere (a sound request, PLAYMEDIA -s): the model says so.
    sound.Pause();
    EXPECT_TRUE(player->Paused());
    sound.Resume();
    EXPECT_EQ(player->State(), TSoundPlayer::TState::Playing);

    // The end of a listed file starts the next; the end of the last one stops.
    sound.End();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound.Played.size() == 2; }, 5000));
    EXPECT_EQ(sound.Played.back(), SoundPath() + "c.wav");
    EXPECT_EQ(player->Selected(), 2);
    EXPECT_EQ(player->State(), TSoundPlayer::TState::Playing);
    sound.End();
    QCoreApplication::processEvents();
    EXPECT_EQ(sound.Played.size(), 2u);
    EXPECT_EQ(player->State(), TSoundPlayer::TState::Stopped);
    EXPECT_EQ(player->Position(), -1);

    // Stopped by the user, or started elsewhere: nothing follows the end.
    player->Select(0);
    player->Play();
    player->Stop();
    sound.End();
    h.Server->Interpreter->ExecuteLine("", "/playmedia a.wav", false);
    sound.End();
    QCoreApplication::processEvents();
    EXPECT_EQ(sound.Played.size(), 4u);
    EXPECT_EQ(player->State(), TSoundPlayer::TState::Stopped);
}
