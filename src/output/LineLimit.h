#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest text one stored line keeps (32 times what an IRC line may hold), so a server sending
// huge lines cannot make every window and its transcript hold megabytes per line.
constexpr size_t MaxStoredLineBytes = 16 * 1024;

// The text itself when it fits; otherwise its first MaxStoredLineBytes, cut before a UTF-8
// character that would not fit whole, followed by a visible mark saying how much was cut,
// built in scratch.
std::string_view LimitStoredLine(std::string_view text, std::string& scratch);
