#pragma once

#include <functional>
#include <string>
#include <vector>

// The program's one media player, for sound requests and PLAYMEDIA. The program with windows
// installs one that really plays; the headless program and tests keep the silent one.
class TSoundPlayer
{
public:
    enum class TState { Stopped, Playing, Paused };
    // Why a file did not play; Unsupported when the player cannot play that kind of file.
    using TFailed = std::function<void(const std::string& reason, bool unsupported)>;

    virtual ~TSoundPlayer() = default;
    virtual TState State() const = 0;
    virtual void Stop() = 0;
    // Starts playing a file. A failure is reported once through failed, at once or later
    // (formats are found out while decoding). A machine without an audio device is no failure.
    virtual void Play(const std::string& path, TFailed failed) = 0;
};

// Plays nothing: checks that the file can be read and remembers what it was asked to play.
class TSilentSoundPlayer : public TSoundPlayer
{
public:
    TState State() const override { return TState::Stopped; }
    void Stop() override {}
    void Play(const std::string& path, TFailed failed) override;
    std::vector<std::string> Played;
};

// Why a file cannot be handed to a player (empty when it can be read).
std::string UnreadableReason(const std::string& path);

// The installed player (the silent one until something else is installed).
TSoundPlayer& SoundPlayer();
// Installs a player; the caller keeps ownership. nullptr goes back to the silent one.
void SetSoundPlayer(TSoundPlayer* player);
