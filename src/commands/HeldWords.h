#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text a command line carries as data: other users' words, and the values identifiers put in.
// While the line is evaluated they stand in it as placeholder words (no identifier, prompt,
// file read or " |" can come from them); only the finished line gets them back, as plain text.
class THeldWords
{
public:
    // The placeholder word that stands for value. A value from outside (another user's word, a
    // topic, a channel name ...) is foreign; one the program or the user made is not.
    std::string Hold(std::string_view value, bool foreign = true);
    // Appends the placeholder of value to out.
    void Hold(std::string_view value, std::string& out, bool foreign = true);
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
    // Whether the text holds a foreign value.
    bool ForeignIn(std::string_view text) const;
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
    struct TSpan
    {
        size_t Start;
        size_t Size;
        bool Foreign;
    };
    std::vector<TSpan> FSpans;
    // The span of the placeholder at pos in text, or null; end is set to the position after it.
    const TSpan* SpanAt(std::string_view text, size_t pos, size_t& end) const;
};
