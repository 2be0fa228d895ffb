#pragma once

#include <functional>
#include <optional>
#include <string>

class TIniFile;

// The program folder, the active profile and the four data folders (logs, sounds, downloads,
// uploads). Every path is returned with a trailing '/'.

// The program folder: the folder given with --home, else $NIMBAL_HOME, else the executable's
// folder when a nimbal.ini lies beside it (a portable install), else ~/.config/nimbal/.
std::string AppPath();
// Fixes the program folder (for --home, and for tests). An empty text goes back to resolving.
void SetAppPath(const std::string& folder);
// The resolution rule above, given its inputs.
std::string ResolveAppPath(const std::string& home, const std::string& envHome, const std::string& exeFolder,
                           const std::string& configFolder);

// "nimbal.ini" in the program folder.
std::string MainIni();

// The profile of the active window. The main window installs a hook that answers for its
// active child; without an answer the profile named in nimbal.ini is used.
std::string ActiveProfile();
void SetActiveProfileHook(std::function<std::optional<std::string>()> hook);
// nimbal.ini [Main] Profile, a bare file name taken inside the program folder.
std::string ConfiguredProfile();
// A file that settings are written to as a profile: one ending in ".npf", or the one named
// in nimbal.ini.
bool IsProfilePath(const std::string& file);
// Whether a file as read from disk can be taken for a profile: missing or empty, or INI text
// with at least one section a profile has. Anything else (a wrong path in nimbal.ini naming
// a system file) is never written as a profile.
bool ParsesAsProfile(const TIniFile& file);
// Makes a profile the one opened at the next start.
void SetConfiguredProfile(const std::string& profile);

std::string LogPath();
std::string SoundPath();
std::string GetPath();  // DCC downloads
std::string SendPath(); // DCC uploads: what the file server shares by default
// Two names of one folder (links followed, trailing separators ignored).
bool SameFolder(const std::string& a, const std::string& b);
void SetLogPath(const std::string& folder);
void SetSoundPath(const std::string& folder);
void SetGetPath(const std::string& folder);
void SetSendPath(const std::string& folder);

// The user's documents folder, with a trailing '/', or empty when there is none.
std::string DocumentsFolder();

// Start-up: finds the program folder and the data folders, creates what is missing and
// installs the shipped default files into an empty program folder. Returns false with a
// message when the program folder cannot be created.
bool InitDataFolders(std::string* error = nullptr);
// The popup menus and the alias file a new program folder starts with (files already there
// stay as they are).
void InstallStarterFiles(const std::string& app);
// Exit: writes the data folders back to the active profile (this creates default.npf on a
// first run).
void StoreDataFolders();

// Adds a trailing '/' unless the text already ends in a separator.
std::string WithTrailingSeparator(std::string path);

// The main window makes sure the default log and download folders exist, whatever the
// configured folders are.
void CreateDefaultFolders();
