/*
 * SoundPlayer() hands out the installed player, or a static silent one while none is installed.
 * The silent player only checks the file and records what it was asked to play. The module player
 * loads the media module on its first playable request, creates the real player through the
 * module's entry point and forwards every call to it, answering stopped, empty or -1 while nothing
 * is loaded.
 */
#include "platform/SoundPlayer.h"

#include "platform/Modules.h"

#include <QFileInfo>

namespace {

TSilentSoundPlayer& Silent()
{
    static TSilentSoundPlayer player;
    return player;
}

TSoundPlayer* Installed = nullptr;

} // namespace

// An empty result means the path names an existing, readable regular file.
std::string UnreadableReason(const std::string& path)
{
    if (path.empty())
        return "no media file was found";
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return "the file " + path + " does not exist";
    if (!info.isFile() || !info.isReadable())
        return "the file " + path + " cannot be read";
    return {};
}

void TSilentSoundPlayer::Play(const std::string& path, TFailed failed)
{
    const std::string reason = UnreadableReason(path);
    if (!reason.empty()) {
        if (failed)
            failed(reason, false);
        return;
    }
    Played.push_back(path);
}

TModuleSoundPlayer::TModuleSoundPlayer(std::vector<std::string> paths) : FPaths(std::move(paths)) {}

// The state callback captures this, so it is removed before the loaded player is destroyed.
TModuleSoundPlayer::~TModuleSoundPlayer()
{
    if (FPlayer)
        FPlayer->SetStateChanged(nullptr);
    FPlayer.reset();
}

TSoundPlayer* TModuleSoundPlayer::Load(std::string& error)
{
    if (FPlayer)
        return FPlayer.get();
    const bool loaded = LoadModule(FPaths, SoundModuleEntry, [this](QFunctionPointer entry) {
        // A null player means the module does not fit this version, which makes LoadModule try the
        // next path.
        FPlayer.reset(reinterpret_cast<TCreateSoundPlayer>(entry)(SoundModuleVersion));
        return FPlayer != nullptr;
    }, error);
    if (!loaded)
        return nullptr;
    // The volume set before loading is passed on, and the player's state changes reach this
    // object's listeners.
    FPlayer->SetVolume(Volume());
    FPlayer->SetStateChanged([this](TState, bool ended) { NotifyState(ended); });
    return FPlayer.get();
}

TSoundPlayer::TState TModuleSoundPlayer::State() const
{
    return FPlayer ? FPlayer->State() : TState::Stopped;
}

void TModuleSoundPlayer::Stop()
{
    if (FPlayer)
        FPlayer->Stop();
}

void TModuleSoundPlayer::Play(const std::string& path, TFailed failed)
{
    // Whatever is playing stops even when the new file is then refused.
    Stop();
    // Nothing is loaded for a file that cannot be played anyway.
    if (const std::string reason = UnreadableReason(path); !reason.empty()) {
        if (failed)
            failed(reason, false);
        return;
    }
    std::string error;
    TSoundPlayer* player = Load(error);
    if (!player) {
        if (failed)
            failed("sound cannot be played: " + error, false);
        return;
    }
    player->Play(path, std::move(failed));
}

void TModuleSoundPlayer::Pause()
{
    if (FPlayer)
        FPlayer->Pause();
}

void TModuleSoundPlayer::Resume()
{
    if (FPlayer)
        FPlayer->Resume();
}

std::string TModuleSoundPlayer::Current() const
{
    return FPlayer ? FPlayer->Current() : std::string();
}

int64_t TModuleSoundPlayer::Position() const
{
    return FPlayer ? FPlayer->Position() : -1;
}

int64_t TModuleSoundPlayer::Duration() const
{
    return FPlayer ? FPlayer->Duration() : -1;
}

void TModuleSoundPlayer::SetVolume(int percent)
{
    // The loaded player gets Volume() rather than percent, the value the base kept.
    TSoundPlayer::SetVolume(percent);
    if (FPlayer)
        FPlayer->SetVolume(Volume());
}

std::vector<std::string> SoundModulePaths()
{
    return ModulePaths("libnimbal_media.so");
}

TSoundPlayer& SoundPlayer()
{
    return Installed ? *Installed : Silent();
}

void SetSoundPlayer(TSoundPlayer* player)
{
    Installed = player;
}
