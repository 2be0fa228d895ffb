/*
 * Checks the module-backed sound player against three kinds of input: a missing file, a short
 * silent WAVE file written to a temporary folder, and bytes that only look like a sound by name.
 * It also checks a media module path that does not exist or is not a library. The player reports
 * each failure through the callback passed to Play. State changes and the end of playback go to
 * the listener set with SetStateChanged. The checks that need real playback run only when the
 * desktop has an audio output.
 */
#include "platform/SoundPlayer.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// A tenth of a second of silence as 8 kHz mono 16-bit PCM.
QByteArray SilentWave()
{
    // 800 samples at 2 bytes each give 1600 data bytes; the RIFF size field counts everything
    // after itself, so it is 36 + 1600 = 1636.
    const uint32_t samples = 800, bytes = samples * 2;
    QByteArray wave;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { wave.append(char(v & 0xFF)); wave.append(char(v >> 8)); };
    wave.append("RIFF");
    u32(36 + bytes);
    wave.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    // Sample rate 8000, then byte rate 8000 × 2 = 16000, then block align 2 and 16 bits per
    // sample.
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wave.append("data");
    u32(bytes);
    wave.append(QByteArray(int(bytes), '\0'));
    return wave;
}

// The returned path is the one the caller passes to Play.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path.toStdString();
}

} // namespace

// The program's player: the media module is loaded by the first file that can be played.
TEST(QtSoundPlayer, PlaysAWaveFileAndReportsWhatCannotBePlayed)
{
    QTemporaryDir dir;
    // The module path list comes from the NIMBAL_MEDIA_MODULE_PATH macro.
    TModuleSoundPlayer player({NIMBAL_MEDIA_MODULE_PATH});
    // Decides which expectations below can hold, because nothing plays without an output device.
    const bool hasDevice = !QMediaDevices::audioOutputs().isEmpty();
    std::vector<TSoundPlayer::TState> changes;
    bool ended = false;
    // Keeps every reported state, and latches ended once any change says playback finished.
    player.SetStateChanged([&](TSoundPlayer::TState state, bool end) {
        changes.push_back(state);
        ended = ended || end;
    });

    std::optional<std::string> failure;
    auto record = [&](const std::string& reason, bool) { failure = reason; };

    // Set before any module is loaded and checked again after loading, so the volume must survive
    // the load.
    player.SetVolume(40);
    player.Stop();
    // The failure is checked right after Play returns, so a missing file must be reported at once,
    // before the module is loaded.
    player.Play(dir.filePath(QStringLiteral("missing.wav")).toStdString(), record);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("does not exist"), std::string::npos) << *failure;
    EXPECT_FALSE(player.Loaded());
    EXPECT_EQ(player.State(), TSoundPlayer::TState::Stopped);

    failure.reset();
    const std::string quiet = WriteFile(dir, "quiet.wav", SilentWave());
    // The first playable file loads the module.
    player.Play(quiet, record);
    EXPECT_TRUE(player.Loaded());
    EXPECT_EQ(player.Volume(), 40);
    if (hasDevice) {
        EXPECT_EQ(player.Current(), quiet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.State() == TSoundPlayer::TState::Stopped; }, 20000));
        EXPECT_FALSE(changes.empty());
        // Played to its end: the listener hears so (the media player goes on with the next).
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        EXPECT_EQ(player.Current(), "");
    }
    EXPECT_FALSE(failure.has_value()) << *failure;

    // Noise under a sound's name: a player with a device finds out while decoding; without
    // one nothing is played and nothing is wrong.
    player.Play(WriteFile(dir, "noise.wav", QByteArray(4096, 'x')), record);
    // With a device the bad data is found only while decoding, so the failure arrives later and is
    // waited for.
    if (hasDevice) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 20000));
    } else {
        EXPECT_FALSE(failure.has_value());
    }
    player.Stop();
    EXPECT_EQ(player.State(), TSoundPlayer::TState::Stopped);
    EXPECT_EQ(player.Current(), "");
}

// Each path list gets a fresh player, so each failed load starts from nothing loaded.
TEST(QtSoundPlayer, AMissingMediaModuleFailsTheSoundWithTheReason)
{
    QTemporaryDir dir;
    const std::string quiet = WriteFile(dir, "quiet.wav", SilentWave());
    const std::string notALibrary = WriteFile(dir, "libbroken.so", QByteArray("not a library"));
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{dir.filePath(QStringLiteral("absent.so")).toStdString()},
          std::vector<std::string>{notALibrary}}) {
        TModuleSoundPlayer player(paths);
        std::optional<std::string> failure;
        player.Play(quiet, [&](const std::string& reason, bool) { failure = reason; });
        ASSERT_TRUE(failure.has_value());
        // Checks that the message starts with the prefix: rfind from position 0 can only match
        // there.
        EXPECT_EQ(failure->rfind("sound cannot be played: ", 0), 0u) << *failure;
        EXPECT_FALSE(player.Loaded());
        EXPECT_EQ(player.State(), TSoundPlayer::TState::Stopped);
    }
}
