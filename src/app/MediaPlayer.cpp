/*
 * Keeps the media player's list, selection, volume and play state, and drives the program's sound
 * player. Refresh builds the list from the sound folder (sorted and capped), followed by the
 * profile's added files. AddFile and RemoveFile change only that added tail and its [MPlayer]
 * record. Play, Next and the end-of-file chain go through PlayFile, which hooks the player's state
 * callback through Listen, sets the volume, starts the file and records it in Playing. Files
 * played elsewhere arrive through the hook the constructor installs, and state reports come back
 * through PlayerChanged, which may schedule PlayedToTheEnd to go on with the next file.
 */
#include "app/MediaPlayer.h"

#include "commands/CommandSeams.h"
#include "platform/SoundPlayer.h"
#include "session/SoundRequests.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The latest constructed player; QPointer turns null once that object is destroyed, so Instance
// never hands out a dangling pointer.
QPointer<TMediaPlayer> sInstance;

} // namespace

TMediaPlayer::TMediaPlayer(QObject* parent) : QObject(parent)
{
    sInstance = this;
    // The folder is read when the window first shows (Refresh), not at start.
    CommandSeams().SelectedMediaFile = [this] { return SelectedFile(); };
    // The destructor removes both hooks only while this object is still the instance, so the hooks
    // of a player made later are left in place.
    SetMediaPlayedHook([this](const std::string& path) { Played(path); });
}

TMediaPlayer::~TMediaPlayer()
{
    // The callback captures this object, so it is cleared, but only on the player Listen last
    // hooked and only while that player is still the installed one.
    if (FListening == &SoundPlayer())
        SoundPlayer().SetStateChanged(nullptr);
    if (sInstance == this) {
        CommandSeams().SelectedMediaFile = nullptr;
        SetMediaPlayedHook(nullptr);
    }
}

TMediaPlayer* TMediaPlayer::Instance()
{
    return sInstance;
}

bool TMediaPlayer::IsMediaFile(const std::string& path)
{
    static const QStringList kinds = {"wav", "mp3", "ogg", "oga", "opus", "flac", "m4a", "aac", "wma", "mid", "midi"};
    // suffix() is the text after the last dot, so "song.MP3" matches and a name without a dot
    // never does.
    return kinds.contains(QFileInfo(QString::fromStdString(path)).suffix(), Qt::CaseInsensitive);
}

std::vector<std::string> TMediaPlayer::AddedFiles() const
{
    // Reads go through the cached profile; StoreAddedFiles opens, writes and commits the file.
    return IniCached(ActiveProfile())->ReadList("MPlayer", "File");
}

void TMediaPlayer::StoreAddedFiles(const std::vector<std::string>& files)
{
    TIniFile profile = IniOpen(ActiveProfile());
    profile.WriteList("MPlayer", "File", files);
    IniCommit(profile);
}

void TMediaPlayer::Refresh()
{
    // The selection is kept by path, not by index, because the rebuilt list may hold or order
    // files differently.
    const std::string selected = SelectedFile();
    // A missing key gives 80; a stored 150 becomes 100.
    FVolume = std::clamp(int(IniCached(ActiveProfile())->ReadInteger("MPlayer", "Volume", 80)), 0, 100);
    std::vector<std::string> files;
    QDirIterator it(QString::fromStdString(SoundPath()), QDir::Files, QDirIterator::Subdirectories);
    // The cap counts media files after the extension filter, and which files make it depends on
    // the iterator's order, since sorting happens afterwards.
    while (it.hasNext() && files.size() < MaxFolderFiles) {
        const std::string path = it.next().toStdString();
        if (IsMediaFile(path))
            files.push_back(path);
    }
    // Sorted by full path without regard to case, e.g. "a/B.wav" before "a/c.mp3".
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    // Indexes below FFolderCount are folder files, which RemoveFile refuses; an added file that
    // the folder already holds is not listed twice.
    FFolderCount = files.size();
    for (const std::string& added : AddedFiles())
        if (std::find(files.begin(), files.end(), added) == files.end())
            files.push_back(added);
    FFiles = std::move(files);
    const auto at = std::find(FFiles.begin(), FFiles.end(), selected);
    // -1 when the previously selected file is no longer listed.
    FSelected = at == FFiles.end() ? -1 : int(at - FFiles.begin());
    Q_EMIT ListChanged();
}

bool TMediaPlayer::AddFile(const std::string& path)
{
    // An already listed file is refused whether it came from the folder or was added.
    if (!UnreadableReason(path).empty() || std::find(FFiles.begin(), FFiles.end(), path) != FFiles.end())
        return false;
    std::vector<std::string> added = AddedFiles();
    added.push_back(path);
    StoreAddedFiles(added);
    FFiles.push_back(path);
    FSelected = int(FFiles.size()) - 1;
    Q_EMIT ListChanged();
    return true;
}

void TMediaPlayer::RemoveFile(int index)
{
    // Only added files can go: with 3 folder files and 2 added, only indexes 3 and 4 qualify.
    if (index < int(FFolderCount) || index >= int(FFiles.size()))
        return;
    // Copied, because erasing the entry destroys the string it refers to.
    const std::string path = FFiles[size_t(index)];
    std::vector<std::string> added = AddedFiles();
    // Every stored copy of the path is removed.
    added.erase(std::remove(added.begin(), added.end(), path), added.end());
    StoreAddedFiles(added);
    FFiles.erase(FFiles.begin() + index);
    // Only a selection past the new end moves, to the last file, or to -1 when the list is now
    // empty.
    if (FSelected >= int(FFiles.size()))
        FSelected = int(FFiles.size()) - 1;
    Q_EMIT ListChanged();
}

void TMediaPlayer::Select(int index)
{
    // Any index outside the list means no selection; an unchanged selection emits nothing.
    const int selected = index >= 0 && index < int(FFiles.size()) ? index : -1;
    if (selected == FSelected)
        return;
    FSelected = selected;
    Q_EMIT StateChanged();
}

std::string TMediaPlayer::SelectedFile() const
{
    return FSelected >= 0 && FSelected < int(FFiles.size()) ? FFiles[size_t(FSelected)] : std::string();
}

void TMediaPlayer::Listen()
{
    // Set at every file: cheap, and right also after another player was installed.
    TSoundPlayer* player = &SoundPlayer();
    // Remembered so the destructor can tell whether its callback is still on the installed player.
    FListening = player;
    QPointer<TMediaPlayer> self(this);
    // The QPointer makes a report arriving after this object is gone do nothing.
    player->SetStateChanged([self](TSoundPlayer::TState state, bool ended) {
        if (self)
            self->PlayerChanged(state, ended);
    });
}

void TMediaPlayer::PlayerChanged(TSoundPlayer::TState state, bool ended)
{
    // At its end a file has stopped, whatever the player says of itself meanwhile.
    FState = ended ? TSoundPlayer::TState::Stopped : state;
    // Only a file started from the list goes on; one played elsewhere (fromList false) just stops.
    if (ended && FFromList) {
        // The next file starts once the player is done telling about this one.
        QPointer<TMediaPlayer> self(this);
        // Deferred through the event loop, so PlayFile does not run inside the player's own
        // callback; PlayedToTheEnd checks the state again because Stop or another play may come in
        // between.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->PlayedToTheEnd();
        });
    }
    Q_EMIT StateChanged();
}

void TMediaPlayer::PlayedToTheEnd()
{
    // Stopped, or something else started meanwhile: nothing to go on with.
    if (!FFromList || FState != TSoundPlayer::TState::Stopped)
        return;
    // The finished file is found by path, so a list rebuilt while it played still chains from the
    // right place; a file no longer listed ends the chain.
    const auto at = std::find(FFiles.begin(), FFiles.end(), FNowPlaying);
    // With files a, b, c: when b ends, next is 2 (c); when c ends, next is 3, past the end, so
    // playing stops.
    const size_t next = at == FFiles.end() ? FFiles.size() : size_t(at - FFiles.begin()) + 1;
    if (next >= FFiles.size()) {
        FFromList = false;
        Q_EMIT StateChanged();
        return;
    }
    FSelected = int(next);
    PlayFile(FFiles[next]);
}

void TMediaPlayer::PlayFile(const std::string& path)
{
    // Listen comes first, so the new play's state reports reach this object.
    Listen();
    // Cleared before Play, so a problem set by the failure callback during Play can be told apart
    // from an earlier one.
    FProblem.clear();
    QPointer<TMediaPlayer> self(this);
    SoundPlayer().SetVolume(FVolume);
    // The failure callback records the reason, ends any list chain and shows the file as stopped;
    // it can run inside Play itself or later.
    SoundPlayer().Play(path, [self](const std::string& reason, bool) {
        if (!self)
            return;
        self->FProblem = reason;
        self->FFromList = false;
        self->FState = TSoundPlayer::TState::Stopped;
        Q_EMIT self->StateChanged();
    });
    // Failed at once (a file that cannot be read, no media module).
    if (!FProblem.empty()) {
        // A file that failed at once still shows as the one now playing, alongside its problem,
        // while the state stays Stopped.
        FNowPlaying = path;
        Q_EMIT StateChanged();
        return;
    }
    Playing(path, true);
}

void TMediaPlayer::Play()
{
    // It resumes only when both this model and the player are paused and the selected file is
    // still the paused one; otherwise the selected file starts from the beginning.
    if (FState == TSoundPlayer::TState::Paused && SoundPlayer().State() == TSoundPlayer::TState::Paused &&
        FSelected >= 0 && FFiles[size_t(FSelected)] == FNowPlaying) {
        SoundPlayer().Resume();
        FState = TSoundPlayer::TState::Playing;
        Q_EMIT StateChanged();
        return;
    }
    if (FFiles.empty())
        return;
    if (FSelected < 0)
        FSelected = 0;
    PlayFile(FFiles[size_t(FSelected)]);
}

void TMediaPlayer::Pause()
{
    // Asks the player rather than FState, so nothing happens unless something is really playing.
    if (SoundPlayer().State() != TSoundPlayer::TState::Playing)
        return;
    SoundPlayer().Pause();
    FState = TSoundPlayer::TState::Paused;
    Q_EMIT StateChanged();
}

void TMediaPlayer::Stop()
{
    // Clearing FFromList first keeps a pending end-of-file from chaining on to the next file.
    FFromList = false;
    SoundPlayer().Stop();
    FState = TSoundPlayer::TState::Stopped;
    Q_EMIT StateChanged();
}

void TMediaPlayer::Next()
{
    if (FFiles.empty())
        return;
    // Wraps around: with 3 files, selection 2 goes to 0; with no selection it starts at 0.
    FSelected = FSelected < 0 ? 0 : (FSelected + 1) % int(FFiles.size());
    PlayFile(FFiles[size_t(FSelected)]);
}

int64_t TMediaPlayer::Position() const
{
    // -1 while stopped, whatever the player still reports.
    return FState == TSoundPlayer::TState::Stopped ? -1 : SoundPlayer().Position();
}

int64_t TMediaPlayer::Duration() const
{
    return FState == TSoundPlayer::TState::Stopped ? -1 : SoundPlayer().Duration();
}

void TMediaPlayer::SetVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // An unchanged value writes nothing to the profile and emits nothing.
    if (percent == FVolume)
        return;
    FVolume = percent;
    SoundPlayer().SetVolume(percent);
    TIniFile profile = IniOpen(ActiveProfile());
    profile.WriteInteger("MPlayer", "Volume", percent);
    IniCommit(profile);
    Q_EMIT StateChanged();
}

void TMediaPlayer::Played(const std::string& path)
{
    Listen();
    // Passing fromList false means a file played elsewhere never chains on to the next one.
    Playing(path, false);
}

void TMediaPlayer::Playing(const std::string& path, bool fromList)
{
    FNowPlaying = path;
    FFromList = fromList;
    FState = TSoundPlayer::TState::Playing;
    // A file played from elsewhere that is listed becomes the selected one.
    const auto at = std::find(FFiles.begin(), FFiles.end(), path);
    if (at != FFiles.end())
        FSelected = int(at - FFiles.begin());
    Q_EMIT StateChanged();
}
