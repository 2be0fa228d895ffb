#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small pieces of the command language that need no window or connection.

// The parameter words of ExecuteWithParameters: split at single spaces.
std::vector<std::string> ParameterWords(std::string_view parameters);

// $$1 ... $$9 become words 1 ... 9 (stopping at the first missing word), then $1 ... $9 become
// the same words, a missing word nothing. Plain replacements anywhere in the command.
std::string SubstituteParameterWords(std::string command, const std::vector<std::string>& words);

// Cuts a command text at every bare "|" (popup items, buttons, parameter lists).
std::vector<std::string> SplitAtBars(std::string_view text);

// The command word of a "/word args" line: without the slash, lower-cased; and the arguments
// (everything after the first space, unchanged).
void SplitCommand(std::string_view line, std::string& word, std::string& arguments);

// Replaces every occurrence of from by to.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
