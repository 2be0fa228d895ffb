#pragma once

#include "platform/SoundPlayer.h"

#include <QObject>

#include <string>
#include <vector>

// The media player window's model: the media files of the sound folder and the files the user
// added (kept in the active profile's [MPlayer] section), the selected one ($mediafile),
// what plays now (also what PLAYMEDIA and others' sound requests play), and play, pause, stop,
// next and the volume through the program's player (TSoundPlayer), whose changes it follows:
// a file that ends, is paused or fails elsewhere shows as such, and a file of the list that
// plays to its end is followed by the next one (after the last, playing stops).
class TMediaPlayer : public QObject
{
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;

    // The one of the program (the latest made), or nullptr.
    static TMediaPlayer* Instance();

    // Reads the sound folder and the added files anew.
    void Refresh();
    const std::vector<std::string>& Files() const { return FFiles; }
    // Adds a file (kept in the profile); false for one that cannot be read or is listed.
    bool AddFile(const std::string& path);
    // Takes a file the user added off the list (the sound folder's stay).
    void RemoveFile(int index);

    int Selected() const { return FSelected; }
    void Select(int index);
    std::string SelectedFile() const;

    // Plays the selected file (the first when none is).
    void Play();
    void Pause();
    void Stop();
    // Selects and plays the file after the selected one (after the last, the first).
    void Next();
    int Volume() const { return FVolume; }
    void SetVolume(int percent);

    // What plays, or played last; empty at first.
    const std::string& NowPlaying() const { return FNowPlaying; }
    bool Paused() const { return FState == TSoundPlayer::TState::Paused; }
    // Playing, paused, or stopped (also after the end of a file).
    TSoundPlayer::TState State() const { return FState; }
    // Where the playing file is and how long it lasts, in milliseconds (-1 when not known).
    int64_t Position() const;
    int64_t Duration() const;
    // A file the player was given elsewhere (PLAYMEDIA, a sound request).
    void Played(const std::string& path);
    // The last problem with a file, for the window's status line.
    const std::string& Problem() const { return FProblem; }

    // Media file names the list takes (by extension, without regard to case).
    static bool IsMediaFile(const std::string& path);
    // At most this many files are listed from the sound folder.
    static constexpr size_t MaxFolderFiles = 5000;

Q_SIGNALS:
    void ListChanged();
    void StateChanged();

private:
    void PlayFile(const std::string& path);
    // Now playing path; fromList when the list started it (it goes on with the next file).
    void Playing(const std::string& path, bool fromList);
    // Follows the installed player (set again when another was installed).
    void Listen();
    void PlayerChanged(TSoundPlayer::TState state, bool ended);
    void PlayedToTheEnd();
    std::vector<std::string> AddedFiles() const;
    void StoreAddedFiles(const std::vector<std::string>& files);

    std::vector<std::string> FFiles;
    size_t FFolderCount = 0; // the first files are the sound folder's
    int FSelected = -1;
    int FVolume = 80;
    std::string FNowPlaying;
    std::string FProblem;
    TSoundPlayer::TState FState = TSoundPlayer::TState::Stopped;
    bool FFromList = false;
    TSoundPlayer* FListening = nullptr;
};
