#pragma once

#include <optional>
#include <string>
#include <vector>

// The files that decide what opens at start: a launch file named on the command line, and
// "autoconn.ini" with one profile path per line.

struct TLaunchFile
{
    std::string Title;
    std::string Server;
    std::string Port;
    std::string Channel;
    bool Tls = false;
};

// Reads a launch file: lines "SERVER host", "PORT 6667", "CHANNEL #chan", "TITLE text" (the word in
// any case, then spaces, "=" or ":"). nullopt when it does not exist, cannot be read or names no
// server; the reasons, and lines that were not understood, are added to problems.
std::optional<TLaunchFile> ReadLaunchFile(const std::string& path, std::vector<std::string>* problems = nullptr);
// An irc:// or ircs:// link ("ircs://host:port/channel", the channel also as "/%23channel" or
// "/#channel") as a launch; nullopt when the text is no such link or names no host.
std::optional<TLaunchFile> ReadLaunchLink(const std::string& link);

// The profiles listed in autoconn.ini as written (empty lines skipped); nullopt when there is
// no such file. The list's editor shows these.
std::optional<std::vector<std::string>> ReadAutoConnEntries();
// The same for opening them at start: a listed profile that does not exist is replaced by the
// active profile.
std::optional<std::vector<std::string>> ReadAutoConnList();
void WriteAutoConnList(const std::vector<std::string>& profiles);
