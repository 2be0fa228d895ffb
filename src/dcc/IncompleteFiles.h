#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The received files this program left incomplete. Only these are continued without asking
// when an offer of the same name and size arrives: any other file of that name is the
// user's own, and a stranger's offer must not append to it. Kept in the program folder
// ("incomplete.ini") so a restart still knows them; the oldest are forgotten beyond a bound.

// A receive into path of an offer of size started (reached -1: not known yet) or stopped
// with reached bytes on disk.
void RememberIncomplete(const std::string& path, int64_t size, int64_t reached);
// The file was completed (or is no longer ours to continue).
void ForgetIncomplete(const std::string& path);
// Whether path is a file we left incomplete for an offer of this size, still as we left it
// (shorter than the offer and, where we know it, of the length we stopped at).
bool LeftIncompleteByUs(const std::string& path, int64_t size);

constexpr size_t MaxIncompleteFiles = 200;
