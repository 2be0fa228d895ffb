#include "app/MediaPlayer.h"
#include "commands/CommandSeams.h"
#include "commands/Interpreter.h"
#include "platform/SoundPlayer.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"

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
