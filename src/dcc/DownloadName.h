#pragma once

#include <functional>
#include <string>
#include <string_view>

// Names in file offers come from other people: whatever they carry, a received file is saved
// inside the download folder under a plain name.

// The name to save an offered file under: the part after the last "/" or "\", without
// control bytes and the characters Windows forbids, without leading and trailing dots and
// spaces, never a device name (CON, NUL, COM1 ...), at most MaxNameBytes bytes (keeping the
// extension, never cutting a UTF-8 character) and never empty ("file").
std::string CleanOfferedName(std::string_view offered);
constexpr size_t MaxNameBytes = 200;

// The extension of a name from its last "." on, lower-cased ("" without one).
std::string NameExtension(std::string_view name);

// Whether path, taken as written (".." resolved) and with its folders' links followed, names a
// file directly inside folder.
bool IsInsideFolder(const std::string& folder, const std::string& path);

// folder + name when nothing of that name exists there (and taken does not claim it), else
// the first free "name (2).ext", "name (3).ext" ... (empty when all are taken)
std::string FreePath(const std::string& folder, const std::string& name,
                     const std::function<bool(const std::string& path)>& taken = {});
