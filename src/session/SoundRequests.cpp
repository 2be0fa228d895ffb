/*
 * Resolves and plays sound files for CTCP SOUND requests, both a peer's and our own, plus quiet
 * playback for other callers. A name with a path separator may point straight at a file; otherwise
 * the sound folder tree is searched by exact name, then optionally by Soundex. PlaySoundRequest
 * fires "ON SOUND" or "ON NOSOUND", plays through PlayMediaFile, then shows the request in the
 * target's window. PlayMediaFile stops what is playing, tells the media-played hook, and reports
 * failures to the server window while it still exists.
 */
#include "session/SoundRequests.h"

#include "platform/Platform.h"
#include "platform/SoundPlayer.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "text/TextMarkup.h"
#include "text/TextUtils.h"
#include "windows/NimbalForm.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <functional>

namespace {

// A sound folder is walked on the user-interface thread for every request; a huge tree (or one
// a peer's requests could make us walk over and over) must not freeze the program.
constexpr int kMaxWalkEntries = 20000;
// Example: walking stops after 20000 files and folders have been counted, and folders deeper than
// 16 levels below the start are not listed.
constexpr int kMaxWalkDepth = 16;

// Depth-first: the files of a folder (by name), then its sub-folders. Linked folders are not
// entered, so a loop or a link out of the folder is never walked.
void WalkFiles(const QString& folder, int depth, int& budget, const std::function<void(const QFileInfo&)>& visit)
{
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        // Each file and each sub-folder uses one unit of the shared budget; once it is negative
        // the whole walk unwinds.
        if (--budget < 0)
            return;
        visit(file);
    }
    if (depth >= kMaxWalkDepth)
        return;
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& sub : folders) {
        if (--budget < 0)
            return;
        // The budget is passed by reference, so all levels draw on one count.
        WalkFiles(sub.filePath(), depth + 1, budget, visit);
    }
}

std::string FindInTree(const std::string& folder, const std::function<bool(const QString& name)>& matches)
{
    std::string found;
    if (folder.empty())
        return found;
    int budget = kMaxWalkEntries;
    // The walk does not stop at a match: each later match overwrites found, so the last one in
    // walk order wins.
    WalkFiles(QString::fromStdString(folder), 0, budget, [&](const QFileInfo& file) {
        if (matches(file.fileName()))
            found = file.filePath().toStdString();
    });
    return found;
}

bool IsMediaType(const std::string& path)
{
    // The MIME type comes from Qt's database for the file.
    const QString name = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name();
    return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/"));
}

// Our own request may name a file by its path; otherwise the sound folder is searched.
std::string ResolveSound(const std::string& file, bool soundex)
{
    // A name with '/' or '\\' is tried as a path first, with backslashes turned to '/'; when no
    // such file exists it falls back to a search by the whole text.
    if (file.find_first_of("/\\") != std::string::npos) {
        std::string path = file;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        if (QFileInfo(QString::fromStdString(path)).isFile())
            return path;
    }
    std::string found = FindMediaFile(SoundPath(), file);
    // The Soundex search runs only when the exact name is not found and soundex is on.
    if (found.empty() && soundex)
        found = FindSoundAlike(SoundPath(), file);
    return found;
}

void ShowRequest(TNimbalForm* window, const std::string& nick, const std::string& message, const std::string& file,
                 const TSettings& settings)
{
    // The message, with its links marked, is shown when there is one or when ShowEvents is off;
    // otherwise the file name is shown.
    const std::string text = !message.empty() || !settings.ShowEvents
                                 ? nick + " " + MarkLinks(message, settings.LinkHandler)
                                 : nick + " " + file;
    window->Output.AddBmp(15, ColourOf(clMedia), text);
}

} // namespace

std::string FindMediaFile(const std::string& folder, const std::string& name)
{
    const QString wanted = QString::fromStdString(name);
    // An empty name finds nothing rather than matching every file.
    if (wanted.isEmpty())
        return {};
    return FindInTree(folder, [&](const QString& entry) { return entry.compare(wanted, Qt::CaseInsensitive) == 0; });
}

std::string FindSoundAlike(const std::string& folder, const std::string& name)
{
    // Each file's whole name, extension included, is keyed with Soundex and compared exactly; a
    // name with an empty key searches nothing.
    const std::string key = Soundex(name);
    if (key.empty())
        return {};
    return FindInTree(folder, [&](const QString& entry) { return Soundex(entry.toStdString()) == key; });
}

std::string PeerSoundName(std::string_view file)
{
    // Example: "a/b\\c.wav" gives "c.wav"; "." and ".." give an empty name.
    const size_t slash = file.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? file : file.substr(slash + 1));
    if (name == "." || name == "..")
        name.clear();
    return name;
}

namespace {
std::function<void(const std::string&)>& MediaPlayedHook()
{
    // A function-local static, so the hook lives for the whole program.
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void SetMediaPlayedHook(std::function<void(const std::string& path)> hook)
{
    MediaPlayedHook() = std::move(hook);
}

void PlayMediaFile(TServerForm* server, const std::string& path, bool useDefaultApplication)
{
    // Whatever is playing stops first; the hook is told even if playback then fails.
    SoundPlayer().Stop();
    if (MediaPlayedHook() && !path.empty())
        MediaPlayedHook()(path);
    QPointer<TServerForm> window(server);
    // The failure callback runs later, so it holds a QPointer that goes null once the window is
    // destroyed; a media file the desktop accepts counts as handled and shows no error.
    SoundPlayer().Play(path, [window, path, useDefaultApplication](const std::string& reason, bool) {
        if (useDefaultApplication && !path.empty() && IsMediaType(path) && Platform().OpenDocument(path))
            return;
        if (window && window->Settings.ShowErrors)
            window->ShowError("Media player: " + reason);
    });
}

void PlaySoundRequest(TServerForm* server, const TSoundRequest& request)
{
    const TSettings& settings = server->Settings;
    if (!settings.MediaEnabled)
        return;
    // A request is dropped only while the player is actually playing.
    if (settings.IgnoreIfPlaying && SoundPlayer().State() == TSoundPlayer::TState::Playing)
        return;
    QPointer<TServerForm> window(server);
    const std::string found = ResolveSound(request.File, settings.UseSoundex);
    const std::string parameters = request.File + " " + request.Message;
    if (!found.empty()) {
        // FireEvent may run script; the QPointer check stops here if the window was destroyed
        // meanwhile. A false return from the event cancels playing and showing.
        if (!server->FireEvent("ON SOUND", parameters, request.Target, request.Address, request.Nick) || !window)
            return;
        PlayMediaFile(server, found, settings.UseMediaTypes);
    } else {
        // With ShowErrors off a missing file is neither reported nor shown.
        if (!server->FireEvent("ON NOSOUND", parameters, request.Target, request.Address, request.Nick) || !window ||
            !settings.ShowErrors)
            return;
        server->ShowError("Media file " + SoundPath() + request.File + " not found");
    }
    // Reached after playing, or after reporting a missing file; the request is shown only when the
    // target has a window.
    if (TNimbalForm* target = window ? server->LookupWindow(request.Target, "", false) : nullptr)
        ShowRequest(target, request.Nick, request.Message, request.File, server->Settings);
}

void PlaySoundQuietly(TServerForm* server, const std::string& file)
{
    PlayMediaFile(server, ResolveSound(file, server->Settings.UseSoundex), server->Settings.UseMediaTypes);
}

void PlayOwnSound(TServerForm* server, const std::string& target, std::string_view text)
{
    // Blanks and control characters (the closing 0x01 among them) trimmed from both ends.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    // Example: "\x01hello.wav Hi there\x01" trims to "hello.wav Hi there".
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    const std::string argument(text);
    const size_t dot = argument.find('.');
    // With a dot the name is cut three characters after it: "hello.wav Hi there" gives dot 5, file
    // "hello.wav" and message "Hi there". Without a dot it ends at the first space: "beep now"
    // gives "beep" and no message.
    const std::string file = argument.substr(0, dot == std::string::npos ? argument.find(' ') : dot + 4);
    const std::string message = dot == std::string::npos || dot + 5 > argument.size() ? "" : argument.substr(dot + 5);
    TNimbalForm* window = server->LookupWindow(target, "", false);
    if (!window)
        return;
    // Here anything other than stopped, a pause included, skips the sound.
    if (server->Settings.IgnoreIfPlaying && SoundPlayer().State() != TSoundPlayer::TState::Stopped)
        return;
    // Our own request is shown under our nick before the sound is played.
    if (!message.empty() || server->Settings.ShowEvents)
        ShowRequest(window, server->MyNick(), message, file, server->Settings);
    PlaySoundQuietly(server, file);
}
