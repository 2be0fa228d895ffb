#pragma once

#include <QObject>
#include <QTimer>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

class QNetworkAccessManager;
class QNetworkReply;

// A program version: major.minor.release.build.
struct TVersion
{
    unsigned Major = 0, Minor = 0, Release = 0, Build = 0;
    std::string Text() const;
    friend bool operator<(const TVersion& a, const TVersion& b)
    {
        return std::tie(a.Major, a.Minor, a.Release, a.Build) < std::tie(b.Major, b.Minor, b.Release, b.Build);
    }
};

// The running program's version (missing numbers of the build's version are 0).
TVersion ProgramVersion();
// "1.2.3.4": the pieces between dots (at most four; fewer leave the rest 0) as decimal numbers;
// nothing when a piece is not a number.
std::optional<TVersion> ParseVersion(std::string_view text);

// The version file: name=value lines (names compare without regard to case).
std::map<std::string, std::string> ReadVersionFile(std::string_view text);
// SAVEVERSIONINFO: writes the running version, the download address and either the notes (when
// not blank) or the notes address into the file, replacing it only once the whole file is
// written. False with the reason when the file cannot be written.
bool SaveVersionInfo(const std::string& file, const std::string& updateUrl, const std::string& notes,
                     const std::string& notesUrl, std::string* error = nullptr);

// Where the published version file and the download page are; nimbal.ini [Main]
// "UpdateCheckURL" and "DownloadPage" override them (mirrors, tests).
std::string VersionFileAddress();
std::string DownloadPageAddress();
// The update window's "Don't show this again": no more checks at start.
void DisableAutoUpdate();

// The background check at start: a while after the main window is created it fetches the
// version file and, when a newer build is published, hands the notes over. Every failure is
// silent; the only visible result is UpdateAvailable.
class TUpdateCheck : public QObject
{
    Q_OBJECT
public:
    explicit TUpdateCheck(QObject* parent = nullptr);
    ~TUpdateCheck() override;

    // Arms the one-shot timer (the program waits 30 s so the check does not slow the start).
    void Arm(int delayMs = 30000);
    bool Armed() const { return FTimer.isActive(); }
    // Checks now against a version file address.
    void Run(const std::string& address);
    bool Running() const { return FReply != nullptr; }
    // The version compared against (the program's own unless a test sets another).
    TVersion RunningVersion = ProgramVersion();

Q_SIGNALS:
    void UpdateAvailable(const QString& notes, const QString& downloadUrl);
    // The check ended (with or without a window); for tests and logs.
    void Finished();

private:
    void VersionFileArrived();
    void NotesArrived();
    void Offer(const std::string& notes);
    void End();

    QTimer FTimer;
    QNetworkAccessManager* FNet = nullptr;
    QNetworkReply* FReply = nullptr;
    std::string FPublished;
    std::string FDownloadUrl;
    std::string FNotesUrl;
};
