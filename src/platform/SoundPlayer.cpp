#include "platform/SoundPlayer.h"

#include <QFileInfo>

namespace {

TSilentSoundPlayer& Silent()
{
    static TSilentSoundPlayer player;
    return player;
}

TSoundPlayer* Installed = nullptr;

} // namespace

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

TSoundPlayer& SoundPlayer()
{
    return Installed ? *Installed : Silent();
}

void SetSoundPlayer(TSoundPlayer* player)
{
    Installed = player;
}
