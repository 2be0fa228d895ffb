#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The program's one media player, for sound requests, PLAYMEDIA and the media player window.
// The program with windows installs a TModuleSoundPlayer, which loads the real player (Qt
// Multimedia, its decoders and the sound server's client) at the first file played; the
// headless program and tests keep the silent one.
//
// What a media player window uses, all through SoundPlayer() (never a Qt Multimedia class, so
// the program still starts without those libraries):
//   Play(path, failed), Stop(), Pause(), Resume()  the buttons; Play also serves "next"
//   State(), Current()                              what is playing (also what a sound request or
//                                                   PLAYMEDIA started elsewhere)
//   Position(), Duration()                          where the file is, in milliseconds
//   Volume(), SetVolume(0..100)                     the volume slider (kept before the first sound)
//   SetStateChanged(listener)                       told after every change of State() or
//                                                   Current(); ended is set when a file played
//                                                   to its end by itself. One listener: the
//                                                   media player's model (TMediaPlayer)
class TSoundPlayer
{
public:
    enum class TState { Stopped, Playing, Paused };
    // Why a file did not play; Unsupported when the player cannot play that kind of file.
    using TFailed = std::function<void(const std::string& reason, bool unsupported)>;
    using TStateChanged = std::function<void(TState state, bool ended)>;

    virtual ~TSoundPlayer() = default;
    virtual TState State() const = 0;
    virtual void Stop() = 0;
    // Starts playing a file. A failure is reported once through failed, at once or later
    // (formats are found out while decoding). A machine without an audio device is no failure.
    virtual void Play(const std::string& path, TFailed failed) = 0;
    // Pause holds a playing file, Resume goes on with a held one; otherwise they do nothing.
    virtual void Pause() {}
    virtual void Resume() {}
    // The file last started, until it stops or ends (empty when nothing plays).
    virtual std::string Current() const { return {}; }
    // Where the current file is and how long it lasts, in milliseconds; -1 when not known.
    virtual int64_t Position() const { return -1; }
    virtual int64_t Duration() const { return -1; }
    virtual int Volume() const { return FVolume; }
    virtual void SetVolume(int percent) { FVolume = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
    void SetStateChanged(TStateChanged changed) { FStateChanged = std::move(changed); }

protected:
    // For implementations: tells the listener the state now; ended when the file played to
    // its end by itself.
    void NotifyState(bool ended = false)
    {
        if (FStateChanged)
            FStateChanged(State(), ended);
    }

private:
    int FVolume = 100;
    TStateChanged FStateChanged;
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

// The entry point of a media module: a new player (the caller owns it), or nullptr when the
// module was built against another version of this interface.
constexpr int SoundModuleVersion = 2;
constexpr const char* SoundModuleEntry = "NimbalCreateSoundPlayer";
using TCreateSoundPlayer = TSoundPlayer* (*)(int version);

// The player of a media module loaded with the first file played (State, Stop, Volume and
// a file that cannot be read need no module). A module that cannot be loaded fails that file
// with the reason; it is tried again at the next file.
class TModuleSoundPlayer : public TSoundPlayer
{
public:
    // The module's possible paths, tried in order.
    explicit TModuleSoundPlayer(std::vector<std::string> paths);
    ~TModuleSoundPlayer() override;

    TState State() const override;
    void Stop() override;
    void Play(const std::string& path, TFailed failed) override;
    void Pause() override;
    void Resume() override;
    std::string Current() const override;
    int64_t Position() const override;
    int64_t Duration() const override;
    void SetVolume(int percent) override;
    bool Loaded() const { return FPlayer != nullptr; }

private:
    TSoundPlayer* Load(std::string& error);
    std::vector<std::string> FPaths;
    std::unique_ptr<TSoundPlayer> FPlayer;
};

// Where the program looks for its media module: beside the executable (a build folder), then
// in the installed library folder.
std::vector<std::string> SoundModulePaths();

// Why a file cannot be handed to a player (empty when it can be read).
std::string UnreadableReason(const std::string& path);

// The installed player (the silent one until something else is installed).
TSoundPlayer& SoundPlayer();
// Installs a player; the caller keeps ownership. nullptr goes back to the silent one.
void SetSoundPlayer(TSoundPlayer* player);
