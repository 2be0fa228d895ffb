#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text a command line carries as data: other users' words, and the values identifiers put in.
// While the line is evaluated they stand in it as placeholder words (no identifier, prompt,
// file read or " |" can come from them); only the finished line gets them back, as plain text.
class THeldWords
{
public:
    // The placeholder word that stands for value.
    std::string Hold(std::string_view value);
    // Appends the placeholder of value to out.
    void Hold(std::string_view value, std::string& out);
    // The line with every placeholder replaced by its value (values are not scanned again).
    std::string Fill(std::string_view line) const;
    void Fill(std::string_view line, std::string& out) const;
    // Lets go of every value, keeping the room they took.
    void Clear();
    // Whether the first word of the line (up to its first space) holds a placeholder: such a
    // word is another user's text or an inserted value, never a command word.
    bool InFirstWord(std::string_view line) const;
    // Whether the text holds a placeholder anywhere.
    bool HoldsIn(std::string_view text) const;
    // The value of the placeholder at pos in text, and the position after it; false when none
    // stands there.
    bool ValueAt(std::string_view text, size_t pos, std::string_view& value, size_t& end) const;
    bool Empty() const { return FSpans.empty(); }

    // Whether a text could hold a placeholder at all (a cheap test before the others).
    static bool MayHold(std::string_view text);

private:
    // The values one after another in one text, each found by its start and length: a line
    // holds several, and they are all let go together.
    std::string FText;
    std::vector<std::pair<size_t, size_t>> FSpans;
};
