#pragma once

#include <optional>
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

// Event actions, before their parameters: the whole words "$nick" and "$address" (exact case)
// become the event's nick and address and a word "#" its target; the spacing stays as written.
std::string PreSubstituteEvent(std::string_view action, std::string_view nick, std::string_view address,
                               std::string_view target);

// The argument text of a command taken apart at single spaces: Word(i) is word i (from 0,
// empty when missing), Rest(n) everything after the first n words, unchanged.
class TCommandArgs
{
public:
    explicit TCommandArgs(std::string_view text);
    std::string Word(size_t i) const;
    std::string Rest(size_t n) const;

private:
    std::string_view FText;
    std::vector<size_t> FStarts, FEnds;
};

// A whole number as commands read them (an optional sign and digits); nothing for any other
// text and for numbers too long to be meant.
std::optional<long long> ParseInteger(std::string_view text);
