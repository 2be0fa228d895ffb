#pragma once

#include <functional>
#include <string>
#include <string_view>

class TServerForm;

// A user asks us to play a sound (CTCP SOUND), or we ask others and play it here too.
struct TSoundRequest
{
    std::string Nick;
    std::string Message;
    std::string File; // a peer's request: a bare file name (see PeerSoundName)
    std::string Target; // the channel or nick whose window shows the request
    std::string Address;
};

// The exact name anywhere in the folder tree (files of a folder before its sub-folders, names
// compared without regard to case; the last match wins). Empty when there is none.
std::string FindMediaFile(const std::string& folder, const std::string& name);
// The last file in the tree whose whole name sounds like the requested one (Soundex keys).
std::string FindSoundAlike(const std::string& folder, const std::string& name);

// What a peer's request may name: only the file's own name, so it is always looked up inside
// the sound folder.
std::string PeerSoundName(std::string_view file);

// Plays a file; a failure shows "Media player: ..." in the server window (with "ShowErrors"),
// or, with useDefaultApplication, hands an audio or video file to the desktop's application.
// Nothing else is ever handed over, so a request never starts a program.
void PlayMediaFile(TServerForm* server, const std::string& path, bool useDefaultApplication);

// A request: looked up in the sound folder, "ON SOUND"/"ON NOSOUND" fired, played and shown
// in the target's window.
void PlaySoundRequest(TServerForm* server, const TSoundRequest& request);
// Looked up and played without events or announcement (PLAYMEDIA, our own sounds).
void PlaySoundQuietly(TServerForm* server, const std::string& file);
// A CTCP SOUND we send (text: what follows "SOUND "): shown in the target's window and played.
void PlayOwnSound(TServerForm* server, const std::string& target, std::string_view text);

// Told of every file PlayMediaFile hands to the player (the media player window shows it).
void SetMediaPlayedHook(std::function<void(const std::string& path)> hook);
