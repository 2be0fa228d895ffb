#include "commands/HeldWords.h"

namespace {

// SUB never occurs in a typed command and is no formatting code, so a placeholder cannot be
// mistaken for a word the user wrote; it does not begin with "$" either, so evaluation keeps it.
constexpr char kMark = '\x1A';

// Reads a placeholder at pos: its index, and the position after it; false when there is none.
bool ReadPlaceholder(std::string_view line, size_t pos, size_t& index, size_t& end)
{
    if (pos >= line.size() || line[pos] != kMark)
        return false;
    size_t i = pos + 1;
    size_t value = 0;
    const size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 9)
        value = value * 10 + size_t(line[i++] - '0');
    if (i == digits || i >= line.size() || line[i] != kMark)
        return false;
    index = value;
    end = i + 1;
    return true;
}

} // namespace

std::string THeldWords::Hold(std::string value)
{
    FValues.push_back(std::move(value));
    return std::string(1, kMark) + std::to_string(FValues.size() - 1) + kMark;
}

std::string THeldWords::Fill(std::string_view line) const
{
    std::string out;
    out.reserve(line.size());
    size_t pos = 0;
    while (pos < line.size()) {
        size_t index = 0, end = 0;
        if (ReadPlaceholder(line, pos, index, end) && index < FValues.size()) {
            out += FValues[index];
            pos = end;
        } else {
            out += line[pos++];
        }
    }
    return out;
}

bool THeldWords::StartsWithHeld(std::string_view line) const
{
    size_t index = 0, end = 0;
    return ReadPlaceholder(line, 0, index, end) && index < FValues.size();
}
