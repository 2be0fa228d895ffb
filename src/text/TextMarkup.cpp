/*
 * Finds links in displayed text and colours highlighted lines. WalkLinks steps from word start to
 * word start and asks LinkLength whether one of a list of prefixes begins a link there. MarkLinks
 * encloses each link in byte 1 and offers some of them to the hook that SetLinkCaughtHook stores.
 * LastLink keeps the last link found with a shorter prefix list. HighlightText chooses a line by
 * the whole-line flag, the highlight words or NamesNick, wraps it in a byte 3 colour code and may
 * beep.
 */
#include "text/TextMarkup.h"

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "text/TextUtils.h"

#include <array>
#include <functional>
#include <span>

namespace {

// Shared by every MarkLinks call; while it is empty, links are marked but reported to no one.
std::function<void(const std::string&)> gLinkCaughtHook;

// Web addresses today are mostly https; the other prefixes are the traditional ones.
constexpr std::string_view kMarkPrefixes[] = {"ftp.",    "ftp://", "www.",   "http://", "https://",
                                              "news:",   "mailto:", "#",     "irc://",  "dcc://"};
constexpr std::string_view kLastLinkPrefixes[] = {"www.", "http://", "https://", "news:"};

// Builds a byte lookup table, so each character test is a single index.
constexpr std::array<bool, 256> MakeTable(std::string_view chars)
{
    std::array<bool, 256> t{};
    for (char c : chars)
        t[static_cast<unsigned char>(c)] = true;
    return t;
}

// Ends of a plain word.
constexpr auto kDelimiter = MakeTable(std::string_view("\t \"'(),./:;=@[]{}", 17));
// The single character dropped from the end of a link.
constexpr auto kLinkTrailer = MakeTable("\"'),.:;]}");
// First characters of the link prefixes, both cases: most positions need no prefix test.
constexpr auto kLinkStart = MakeTable("fFwWhHnNmM#iIdD");

// Bytes from 27 up, except space, belong to a link, so tabs, line breaks and the byte 1 marker end
// it, while UTF-8 bytes stay inside it.
bool IsLinkChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 27 && u != ' ';
}

// The length of the link that starts the text, 0 when there is none. The first prefix the
// text begins with (followed by a link character) decides.
size_t LinkLength(std::string_view rest, std::span<const std::string_view> prefixes)
{
    // Most words start with a letter some prefix starts with: compare the first one first.
    const char first = char(rest.front() | 0x20);
    for (std::string_view prefix : prefixes) {
        if ((prefix.front() | 0x20) != first)
            continue;
        // A prefix counts only if a link character follows it; when the first prefix that matches
        // gives 0, the later ones are not tried.
        if (rest.size() <= prefix.size() || !StartsTextNoCase(rest, prefix) || !IsLinkChar(rest[prefix.size()]))
            continue;
        size_t len = prefix.size();
        while (len < rest.size() && IsLinkChar(rest[len]))
            ++len;
        if (kLinkTrailer[static_cast<unsigned char>(rest[len - 1])])
            --len;
        return len > prefix.size() ? len : 0;
    }
    return 0;
}

bool IsChannelLink(std::string_view link)
{
    const char c = link.empty() ? '\0' : link.front();
    return c == '#' || c == '%' || c == '&' || c == '+';
}

// Walks the text as the link marking does and calls found(start, length) for each link. Links
// start only at the beginning of a word.
template <class Found> void WalkLinks(std::string_view text, std::span<const std::string_view> prefixes, Found found)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (kLinkStart[static_cast<unsigned char>(text[i])]) {
            if (const size_t len = LinkLength(text.substr(i), prefixes)) {
                found(i, len);
                // The scan resumes right after the link, so a dropped closing character is treated
                // as a delimiter or as part of the next word.
                i += len;
                continue;
            }
        }
        while (i < n && !kDelimiter[static_cast<unsigned char>(text[i])])
            ++i;
        if (i < n)
            ++i;
    }
}

} // namespace

void MarkLinks(std::string_view text, uint8_t linkHandler, std::string& out)
{
    out.clear();
    // The extra 8 bytes hold the markers of four links before the buffer has to grow.
    out.reserve(text.size() + 8);
    size_t copied = 0;
    WalkLinks(text, kMarkPrefixes, [&](size_t at, size_t len) {
        const std::string_view link = text.substr(at, len);
        out.append(text.substr(copied, at - copied));
        out += '\x01';
        out.append(link);
        out += '\x01';
        copied = at + len;
        if (linkHandler < 2 && !IsChannelLink(link) && link.find("dcc://") == std::string_view::npos)
            if (gLinkCaughtHook)
                gLinkCaughtHook(std::string(link));
    });
    out.append(text.substr(copied));
}

void SetLinkCaughtHook(std::function<void(const std::string&)> hook)
{
    gLinkCaughtHook = std::move(hook);
}

std::string MarkLinks(std::string_view text, uint8_t linkHandler)
{
    std::string out;
    MarkLinks(text, linkHandler, out);
    return out;
}

std::string LastLink(std::string_view text)
{
    std::string_view last;
    // Uses only the web and news prefixes and keeps overwriting last, so the final match wins.
    WalkLinks(text, kLastLinkPrefixes, [&](size_t at, size_t len) {
        if (!IsChannelLink(text.substr(at, len)))
            last = text.substr(at, len);
    });
    return std::string(last);
}

const char* HighlightColourCode(uint32_t colour)
{
    switch (colour) {
    case 0x000000: return "01";
    case 0x000080: return "06";
    case 0x0000FF: return "04";
    case 0x008000: return "03";
    case 0x008080: return "07";
    case 0x00FF00: return "09";
    case 0x00FFFF: return "08";
    case 0x800000: return "02";
    case 0x800080: return "06";
    case 0x808000: return "10";
    case 0x808080: return "14";
    case 0xC0C0C0: return "15";
    case 0xFF0000: return "12";
    case 0xFF00FF: return "13";
    case 0xFFFF00: return "11";
    case 0xFFFFFF: return "00";
    default: return "10";
    }
}

bool NamesNick(std::string_view text, std::string_view nick)
{
    if (nick.empty())
        return false;
    auto nickChar = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= '}') || c == '-'; };
    // Positions from FastPosNoCase are 1-based here, with 0 ending the search; each new search
    // starts one character past the last match, so overlapping matches are checked too.
    for (size_t at = FastPosNoCase(text, nick); at != 0; at = FastPosNoCase(text, nick, at + 1)) {
        const size_t start = at - 1, end = start + nick.size();
        // Nick characters are digits, "-" and "A" through "}", which covers letters and [\]^_`{|}.
        // So "bob" is found in "hi bob:" but not in "bobby"; "@bob" matches because "@" lies below
        // "A".
        if ((start == 0 || !nickChar(text[start - 1])) && (end >= text.size() || !nickChar(text[end])))
            return true;
    }
    return false;
}

std::string HighlightText(std::string_view text, bool wholeLine, bool ownLine, const TSettings& settings,
                          std::string_view nick)
{
    // With wholeLine, every line counts except one starting with "/".
    bool hit = wholeLine && !(!text.empty() && text.front() == '/');
    if (!hit) {
        for (const std::string& word : settings.HighlightWords) {
            if (!word.empty() && FastPosNoCase(text, word) != 0) {
                hit = true;
                break;
            }
        }
    }
    // The nick is searched only when neither the whole-line flag nor a word has already chosen the
    // line.
    hit = hit || (settings.HighlightNick && NamesNick(text, nick));
    if (!hit)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 4);
    out += '\x03';
    out += HighlightColourCode(settings.HighlightColor);
    out.append(text);
    out += '\x03';
    // Own lines beep only when both "Own" and "Beep" are on; other lines need only "Beep".
    const bool beep = ownLine ? settings.HighlightOwn && settings.HighlightBeep : settings.HighlightBeep;
    if (beep)
        Platform().Beep();
    return out;
}

std::span<const std::string_view> LinkPrefixes()
{
    // The span views a static array, so it stays valid for the whole run.
    return kMarkPrefixes;
}
