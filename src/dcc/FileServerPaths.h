#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a file-server argument names, confined to the granted folder. Arguments are taken
// relative to the current folder with "\" read as "/"; the path is cleaned before the disk is
// asked anything, so ".." chains, doubled separators and absolute paths that lead out are
// refused without probing outside, and symbolic links count by where they point.
struct TServedPath
{
    enum TResult {
        spInside,  // exists inside the granted folder; Path is its canonical path
        spMissing, // would lie inside but does not exist
        spOutside, // leads outside the granted folder
        spInvalid, // control characters (NUL ...) or longer than MaxArgument
    };
    TResult Result = spMissing;
    std::string Path;

    // Longer arguments are refused outright: no file name of ours is that long.
    static constexpr size_t MaxArgument = 1024;
};

// base: the granted folder; current: a folder inside it (both with a trailing "/").
TServedPath ResolveServedPath(const std::string& base, const std::string& current, const std::string& argument);

// The canonical form of a folder with a trailing "/", or the cleaned path when it does not
// exist (yet).
std::string CanonicalFolder(const std::string& folder);

// The lines DIR sends for the entries of folder (canonical, inside base) that match the mask:
// files and folders sorted by name, each "name", eight no-break spaces, "<DIR> " for a folder,
// four no-break spaces, then in bold the size and the modification time. Entries that are
// links leading out of base are left out.
std::vector<std::string> DirectoryLines(const std::string& base, const std::string& folder, const std::string& mask);

// Whether path (canonical) is folder (canonical, without trailing "/") or lies below it.
bool IsWithinFolder(const std::string& folder, const std::string& path);

// Whether sharing folder would share the program folder (profiles with their stored
// passwords, logs): it is the program folder, or a folder that holds it. Links count by
// where they lead.
bool HoldsProgramFolder(const std::string& folder);
