/*
 * Stateless string helpers for the command language: splitting text at spaces or bars,
 * substituting $-parameters and event words, splitting a line into command word and arguments, and
 * reading integers. TCommandArgs keeps only a view of its text plus the start and end of each
 * word, so the text must outlive it.
 */
#include "commands/CommandLine.h"

#include "settings/IniFile.h"

// Every single space separates, so "a  b" gives "a", "" and "b", and a trailing space adds an
// empty last word; empty input gives no words at all.
std::vector<std::string> ParameterWords(std::string_view parameters)
{
    std::vector<std::string> words;
    if (parameters.empty())
        return words;
    size_t start = 0;
    while (true) {
        size_t space = parameters.find(' ', start);
        words.emplace_back(parameters.substr(start, space == std::string_view::npos ? std::string_view::npos
                                                                                     : space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return words;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    size_t pos = 0;
    // The search resumes after the inserted text, so a replacement that contains from is not
    // scanned again: from "a" and to "aa" turn "aa" into "aaaa".
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string SubstituteParameterWords(std::string command, const std::vector<std::string>& words)
{
    // $$N goes first because "$$1" contains "$1". With words {"x"}, "$$1 $1 $2" becomes "x x ". A
    // "$$2" with only one word is left for the second pass, which turns it into "$". Only digits 1
    // to 9 are handled, so "$10" becomes word 1 followed by "0".
    for (size_t i = 1; i <= 9 && i <= words.size(); ++i)
        ReplaceAll(command, "$$" + std::to_string(i), words[i - 1]);
    for (size_t i = 1; i <= 9; ++i)
        ReplaceAll(command, "$" + std::to_string(i), i <= words.size() ? std::string_view(words[i - 1]) : "");
    return command;
}

std::vector<std::string> SplitAtBars(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        // Unlike ParameterWords, empty text gives one empty part, and "a||b" keeps an empty middle
        // part.
        parts.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

void SplitCommand(std::string_view line, std::string& word, std::string& arguments)
{
    // With no space, substr(0, npos) takes the whole line and the arguments are empty. For
    // example, "/JOIN #a b" gives "join" and "#a b"; only one leading slash is removed.
    size_t space = line.find(' ');
    std::string_view w = line.substr(0, space);
    if (!w.empty() && w.front() == '/')
        w.remove_prefix(1);
    word = LowerAscii(w);
    arguments = space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1));
}

std::string PreSubstituteEvent(std::string_view action, std::string_view nick, std::string_view address,
                               std::string_view target)
{
    std::string out;
    out.reserve(action.size() + 32);
    size_t start = 0;
    while (true) {
        const size_t space = action.find(' ', start);
        const std::string_view word = action.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        // Only whole words are matched, so "$nick," or "#chan" stays as written.
        out += word == "$nick" ? nick : word == "$address" ? address : word == "#" ? target : word;
        if (space == std::string_view::npos)
            return out;
        out += ' ';
        start = space + 1;
    }
}

TCommandArgs::TCommandArgs(std::string_view text) : FText(text)
{
    size_t start = 0;
    while (true) {
        const size_t space = FText.find(' ', start);
        // There is always at least one word, so empty text gives one empty word and Word(0)
        // returns "".
        FStarts.push_back(start);
        FEnds.push_back(space == std::string_view::npos ? FText.size() : space);
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
}

std::string TCommandArgs::Word(size_t i) const
{
    return i < FStarts.size() ? std::string(FText.substr(FStarts[i], FEnds[i] - FStarts[i])) : std::string();
}

std::string TCommandArgs::Rest(size_t n) const
{
    if (n == 0)
        return std::string(FText);
    // The rest begins at word n's start and keeps later spacing: for "a b  c" the words start at
    // 0, 2, 4 and 5, so Rest(2) is " c". An n at or past the word count gives "".
    return n < FStarts.size() ? std::string(FText.substr(FStarts[n])) : std::string();
}

std::optional<long long> ParseInteger(std::string_view text)
{
    // With at most 18 characters, sign included, the value stays far below the long long limit, so
    // stoll cannot go out of range; a lone sign is rejected just below.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    const size_t first = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (first == text.size())
        return std::nullopt;
    for (size_t i = first; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return std::stoll(std::string(text));
}
