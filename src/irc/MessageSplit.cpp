#include "irc/MessageSplit.h"

#include <algorithm>

namespace {

constexpr size_t kUserLength = 11; // "~" + a 10-character user name
constexpr size_t kHostLength = 63;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a lead byte starts, or 0 for a byte that starts none.
size_t SequenceLength(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// The largest cut at or before limit that does not split a UTF-8 sequence. Text that is not
// UTF-8 (a legacy code page) has one byte per character, so any cut is a boundary there.
size_t CharacterBoundary(std::string_view text, size_t limit)
{
    if (limit >= text.size())
        return text.size();
    size_t lead = limit;
    while (lead > 0 && limit - lead < 3 && IsContinuation(static_cast<unsigned char>(text[lead])))
        --lead;
    if (lead == limit)
        return limit;
    const size_t length = SequenceLength(static_cast<unsigned char>(text[lead]));
    // The bytes from lead form one sequence that the limit would cut: cut before it.
    if (length > limit - lead && lead + length <= text.size()) {
        for (size_t i = lead + 1; i < lead + length; ++i)
            if (!IsContinuation(static_cast<unsigned char>(text[i])))
                return limit;
        return lead > 0 ? lead : lead + length;
    }
    return limit;
}

} // namespace

size_t WorstPrefixLength(std::string_view nick)
{
    return 1 + nick.size() + 1 + kUserLength + 1 + kHostLength + 1;
}

size_t MessageRoom(std::string_view command, std::string_view target, size_t prefixLength, size_t wrapperLength)
{
    const size_t used = prefixLength + command.size() + 1 + target.size() + 2 + wrapperLength + 2;
    return used + 1 >= kIrcLineLimit ? 1 : kIrcLineLimit - used;
}

std::vector<std::string> SplitMessage(std::string_view text, size_t room)
{
    room = std::max<size_t>(room, 1);
    std::vector<std::string> pieces;
    if (text.size() <= room) {
        pieces.emplace_back(text);
        return pieces;
    }
    while (!text.empty()) {
        size_t cut = CharacterBoundary(text, room);
        if (cut < text.size()) {
            const size_t space = text.substr(0, cut).rfind(' ');
            if (space != std::string_view::npos && space + 1 >= cut / 2 && space + 1 < cut)
                cut = space + 1;
        }
        pieces.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    return pieces;
}

std::vector<std::string> MassModeLines(std::string_view channel, std::string_view signAndLetter,
                                       const std::vector<std::string>& targets, size_t perLine)
{
    std::vector<std::string> lines;
    const std::string head = "MODE " + std::string(channel) + " " + std::string(signAndLetter.substr(0, 1));
    const char letter = signAndLetter.size() > 1 ? signAndLetter[1] : 'o';
    std::string letters, words;
    size_t count = 0;
    auto flush = [&] {
        if (count)
            lines.push_back(head + letters + words);
        letters.clear();
        words.clear();
        count = 0;
    };
    for (const std::string& target : targets) {
        if (target.empty())
            continue;
        // CR LF and a letter for each word included.
        const size_t length = head.size() + letters.size() + 1 + words.size() + 1 + target.size() + 2;
        if (count && ((perLine && count >= perLine) || length > kIrcLineLimit))
            flush();
        letters += letter;
        words += " " + target;
        ++count;
    }
    flush();
    return lines;
}

size_t ModesPerLine(const std::string* announced)
{
    if (!announced)
        return 3;
    if (announced->empty())
        return 0;
    size_t n = 0;
    for (char c : *announced) {
        if (c < '0' || c > '9')
            return 3;
        n = std::min<size_t>(n * 10 + size_t(c - '0'), 1000);
    }
    return n ? n : 3;
}
