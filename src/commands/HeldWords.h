#pragma once

#include <string>
#include <string_view>
#include <vector>

// Words another user sent, carried by a command line as data. While the line is evaluated they
// stand in it as placeholder words (no identifier, prompt, file read or " |" can come from
// them); only the evaluated line gets them back, as plain text.
class THeldWords
{
public:
    // The placeholder word that stands for value.
    std::string Hold(std::string value);
    // The line with every placeholder replaced by its value (values are not scanned again).
    std::string Fill(std::string_view line) const;
    // Whether the line begins with a placeholder: its first word is another user's text.
    bool StartsWithHeld(std::string_view line) const;
    bool Empty() const { return FValues.empty(); }

private:
    std::vector<std::string> FValues;
};
