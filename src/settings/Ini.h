#pragma once

#include "settings/IniFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The INI operations every part of the program (and the scripts) uses on named files.
// Files are never held open: each call reads the file (through a cache that notices changes
// on disk), and each write saves the whole file at once.

// A bare or relative file name given to IniRead, IniWrite and IniErase names a file in the
// program folder; an absolute path is used as it is.
std::string IniPathInAppFolder(std::string_view file);

std::string IniRead(std::string_view file, std::string_view section, std::string_view key, std::string_view def);
bool IniWrite(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
// With a key, deletes that key; with an empty key, the whole section. Saves the file either way.
bool IniErase(std::string_view file, std::string_view section, std::string_view key);
// IniLoad and IniSave take the file name as it is (relative to the current folder).
void IniLoad(std::vector<std::string>& list, std::string_view file, std::string_view section,
             std::string_view prefix);
bool IniSave(const std::vector<std::string>& list, std::string_view file, std::string_view section,
             std::string_view prefix);

// The current contents of a file, shared and read again only when the file changed on disk.
// Readers that consult a file on every event (events, aliases) use this.
std::shared_ptr<const TIniFile> IniCached(std::string_view file);
// How many times the program has written a file through IniCommit: readers that keep what they
// parsed from a file look at the disk less often and still see the program's own writes at once.
uint64_t IniCommitCount();
// Reads a file into a fresh model for changing it; a read failure is reported once.
TIniFile IniOpen(std::string_view file);
// Saves a changed model, refreshes the cache and reports a failure once per file (until the
// file can be written again). Returns whether the file was written.
bool IniCommit(TIniFile& ini);

// Where write failures are reported: one line of text the caller can show. The default
// handler writes a warning to the program's log.
void SetIniErrorHandler(std::function<void(const std::string&)> handler);

// Scrambles or unscrambles a stored password: byte i (from 1) is XORed with i.
std::string XorCrypt(std::string_view text);

// A password as a profile stores it: scrambled with XorCrypt. A scramble that a profile line
// could not keep (a space at either end, a control character: "!" first scrambles to a space)
// is stored as "~" and the base64 of the scramble instead.
std::string StoredPassword(std::string_view password);
// The password of a stored value of either form.
std::string PasswordOfStored(std::string_view stored);
