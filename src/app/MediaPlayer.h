#pragma once

#include <QObject>

#include <string>
#include <vector>

// The media player window's model: the media files of the sound folder and the files the user
// added (kept in the active profile's [MPlayer] section), the selected one ($mediafile),
// what plays now (also what PLAYMEDIA and others' sound requests play), and play, pause, stop,
// next and the volume through the program's player (TSoundPlayer).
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
    bool Paused() const { return FPaused; }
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
    std::vector<std::string> AddedFiles() const;
    void StoreAddedFiles(const std::vector<std::string>& files);

    std::vector<std::string> FFiles;
    size_t FFolderCount = 0; // the first files are the sound folder's
    int FSelected = -1;
    int FVolume = 80;
    std::string FNowPlaying;
    std::string FProblem;
    bool FPaused = false;
};
