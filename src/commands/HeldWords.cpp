/*
 * Keeps held values end to end in one text, each located by a span, and writes each value into a
 * line as a placeholder made of a SUB mark, its decimal span index and another SUB. Hold stores
 * the value and its span, then emits the placeholder. Fill scans for marks and swaps each valid
 * placeholder for its span's text. All the queries read placeholders through SpanAt, so an index
 * with no stored span counts as plain text. Clear drops every span, after which earlier
 * placeholders no longer resolve.
 */
#include "commands/HeldWords.h"

#include <charconv>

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
    // At most nine digits are read, so value cannot overflow; a tenth digit leaves i off a mark
    // and the read fails.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 9)
        value = value * 10 + size_t(line[i++] - '0');
    if (i == digits || i >= line.size() || line[i] != kMark)
        return false;
    index = value;
    end = i + 1;
    return true;
}

} // namespace

std::string THeldWords::Hold(std::string_view value, bool foreign)
{
    std::string placeholder;
    Hold(value, placeholder, foreign);
    return placeholder;
}

void THeldWords::Hold(std::string_view value, std::string& out, bool foreign)
{
    if (FSpans.empty())
        FSpans.reserve(8);
    // Start is the text length before appending, so holding "ab" then "xyz" gives spans {0,2} and
    // {2,3}, written as SUB0SUB and SUB1SUB.
    FSpans.push_back({FText.size(), value.size(), foreign});
    FText.append(value);
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, FSpans.size() - 1).ptr;
    out += kMark;
    out.append(digits, end);
    out += kMark;
}

std::string THeldWords::Fill(std::string_view line) const
{
    // A line without any mark is returned as a copy without scanning.
    if (!MayHold(line))
        return std::string(line);
    std::string out;
    Fill(line, out);
    return out;
}

void THeldWords::Clear()
{
    FText.clear();
    FSpans.clear();
}

void THeldWords::Fill(std::string_view line, std::string& out) const
{
    out.clear();
    out.reserve(line.size() + FText.size());
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t mark = line.find(kMark, pos);
        if (mark == std::string_view::npos) {
            out.append(line.substr(pos));
            break;
        }
        out.append(line.substr(pos, mark - pos));
        size_t end = 0;
        if (const TSpan* span = SpanAt(line, mark, end)) {
            out.append(FText, span->Start, span->Size);
            pos = end;
        } else {
            // A stray or unknown mark is copied and scanning resumes one past it, so a valid
            // placeholder starting at its closing mark is still found.
            out += kMark;
            pos = mark + 1;
        }
    }
}

bool THeldWords::InFirstWord(std::string_view line) const
{
    return HoldsIn(line.substr(0, line.find(' ')));
}

bool THeldWords::HoldsIn(std::string_view text) const
{
    size_t end = 0;
    for (size_t pos = text.find(kMark); pos != std::string_view::npos; pos = text.find(kMark, pos + 1))
        if (SpanAt(text, pos, end))
            return true;
    return false;
}

bool THeldWords::ForeignIn(std::string_view text) const
{
    size_t end = 0;
    for (size_t pos = text.find(kMark); pos != std::string_view::npos; pos = text.find(kMark, pos + 1))
        if (const TSpan* span = SpanAt(text, pos, end); span && span->Foreign)
            return true;
    return false;
}

bool THeldWords::ValueAt(std::string_view text, size_t pos, std::string_view& value, size_t& end) const
{
    const TSpan* span = SpanAt(text, pos, end);
    if (!span)
        return false;
    value = std::string_view(FText).substr(span->Start, span->Size);
    return true;
}

const THeldWords::TSpan* THeldWords::SpanAt(std::string_view text, size_t pos, size_t& end) const
{
    size_t index = 0;
    // An index beyond the stored spans, such as one written before Clear, yields null rather than
    // reading past FSpans.
    return ReadPlaceholder(text, pos, index, end) && index < FSpans.size() ? &FSpans[index] : nullptr;
}

bool THeldWords::MayHold(std::string_view text)
{
    return text.find(kMark) != std::string_view::npos;
}
