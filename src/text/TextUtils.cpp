/*
 * Byte-string helpers for searching, replacing, splitting tokens, stripping formatting codes,
 * substituting alias and script parameters, parsing numbers and formatting sizes and durations.
 * Searches go through PosFrom, which scans byte by byte on short texts and builds a Horspool shift
 * table on long ones; StringReplace uses the shift table at any length. GetToken is the splitting
 * step that ParamTail, SplitWords and both substitution routines build on. The substitution
 * routines take words from SplitWords and tails from the raw parameter text. Case-insensitive
 * paths fold only ASCII letters, through UpperByte.
 */
#include "text/TextUtils.h"

#include "text/ScriptOperand.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cstring>

namespace {

// Boyer-Moore-Horspool searcher: the shift table is built once per pattern, so a replace over
// many occurrences does not rebuild it.
template <bool NoCase> class THorspool
{
public:
    // The shift for a byte is how far the pattern may slide when that byte sits under its last
    // position. Every byte starts at the full length m, and each pattern byte except the last
    // takes its distance from the end, so no shift is 0. For "abc" the table gives 'a' 2, 'b' 1
    // and every other byte 3.
    explicit THorspool(std::string_view pattern) : FPattern(pattern)
    {
        const size_t m = pattern.size();
        FShift.fill(m);
        for (size_t i = 0; i + 1 < m; ++i)
            FShift[Key(pattern[i])] = m - 1 - i;
    }

    // 0-based index of the first occurrence at or after from, or npos.
    size_t Find(std::string_view text, size_t from) const
    {
        const size_t m = FPattern.size();
        const size_t n = text.size();
        // The n - from < m test comes after from > n, so the unsigned subtraction cannot wrap; an
        // empty pattern finds nothing.
        if (m == 0 || from > n || n - from < m)
            return std::string_view::npos;
        const unsigned char last = Key(FPattern[m - 1]);
        size_t pos = from;
        while (pos + m <= n) {
            const unsigned char c = Key(text[pos + m - 1]);
            // The other bytes are compared only when the last byte matches, going from the end
            // backwards; j reaching 0 means all m bytes matched.
            if (c == last) {
                size_t j = m - 1;
                while (j > 0 && Key(text[pos + j - 1]) == Key(FPattern[j - 1]))
                    --j;
                if (j == 0)
                    return pos;
            }
            // The step depends on the text byte under the pattern's last position, whether or not
            // the comparison matched.
            pos += FShift[c];
        }
        return std::string_view::npos;
    }

private:
    static unsigned char Key(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return NoCase ? UpperByte(u) : u;
    }

    std::string_view FPattern;
    std::array<size_t, 256> FShift;
};

// The first occurrence at or after from, compared byte by byte: for a short text this is
// cheaper than building a shift table.
template <bool NoCase> size_t NaiveFind(std::string_view text, std::string_view pattern, size_t from)
{
    const size_t m = pattern.size();
    const size_t n = text.size();
    if (m == 0 || from > n || n - from < m)
        return std::string_view::npos;
    const auto key = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return NoCase ? UpperByte(u) : u;
    };
    const unsigned char first = key(pattern[0]);
    for (size_t pos = from; pos + m <= n; ++pos) {
        if (key(text[pos]) != first)
            continue;
        size_t j = 1;
        while (j < m && key(text[pos + j]) == key(pattern[j]))
            ++j;
        if (j == m)
            return pos;
    }
    return std::string_view::npos;
}

template <bool NoCase> size_t PosFrom(std::string_view text, std::string_view pattern, size_t start)
{
    // A start of 0 is read as 1, and the search itself runs on 0-based indexes. For "abcabc",
    // pattern "bc" and start 3, the search begins at index 2, finds index 4 and returns 5.
    if (start < 1)
        start = 1;
    // Received lines are short: the shift table pays only on long texts.
    constexpr size_t kShortText = 1024;
    const size_t i = text.size() < kShortText ? NaiveFind<NoCase>(text, pattern, start - 1)
                                              : THorspool<NoCase>(pattern).Find(text, start - 1);
    return i == std::string_view::npos ? 0 : i + 1;
}

template <bool NoCase>
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    const THorspool<NoCase> searcher(find);
    std::string out;
    // This reserves room for the worst case when the replacement is longer: a 10-byte text, a
    // 2-byte find and a 5-byte replacement give 10 / 2 * 5 + 10 = 35. StringReplace never passes
    // an empty find.
    out.reserve(replacement.size() > find.size() ? text.size() / find.size() * replacement.size() + text.size()
                                                 : text.size());
    size_t from = 0;
    // The search resumes after the whole match, so matches never overlap: "aaa" with find "aa" and
    // replacement "X" gives "Xa".
    for (size_t at; (at = searcher.Find(text, from)) != std::string_view::npos; from = at + find.size()) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
    }
    out.append(text.substr(from));
    return out;
}

// Bytes StripAttrs looks at: the removed codes and the colour code.
constexpr std::array<bool, 256> MakeAttrTable()
{
    std::array<bool, 256> t{};
    for (unsigned char c : {1, 2, 3, 12, 15, 18, 22, 31})
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kAttr = MakeAttrTable();

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Tail k of a parameter text: the text with its first k words (split at single spaces)
// removed. Tails are never empty; false when there is no tail k.
bool ParamTail(std::string_view params, size_t k, std::string_view& tail)
{
    // Each GetToken call drops one word. For "a b c" and k 1 the tail is "b c"; for "a b" and k 2
    // nothing remains and the result is false.
    for (size_t i = 0; i < k && !params.empty(); ++i)
        GetToken(params, " ");
    tail = params;
    return !params.empty();
}

// A Pascal string literal: quotes doubled, so a parameter cannot end the literal early.
void AppendPascalLiteral(std::string& out, std::string_view value)
{
    out += '\'';
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
}

QLocale NumberLocale()
{
    QLocale locale;
    // Without a configured locale numbers are written the way the program always wrote them:
    // 1,024.00.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The default options keep group separators, which is what makes 1024 show as 1,024.00.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale;
}

} // namespace

bool StartsTextNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperByte(static_cast<unsigned char>(text[i])) != UpperByte(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

size_t FastPos(std::string_view text, std::string_view pattern, size_t start)
{
    return PosFrom<false>(text, pattern, start);
}

size_t FastPosNoCase(std::string_view text, std::string_view pattern, size_t start)
{
    return PosFrom<true>(text, pattern, start);
}

std::string StringReplace(std::string_view text, std::string_view find, std::string_view replacement,
                          bool caseSensitive)
{
    if (find.empty())
        return std::string(text);
    return caseSensitive ? ReplaceAll<false>(text, find, replacement)
                         : ReplaceAll<true>(text, find, replacement);
}

std::string_view GetToken(std::string_view& text, std::string_view separator)
{
    // An empty separator counts as absent, so the whole text is the token. For "a b" and " ", the
    // token is "a" and text becomes "b".
    const size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    std::string_view token = text;
    if (at == std::string_view::npos) {
        text = {};
        return token;
    }
    token = text.substr(0, at);
    text.remove_prefix(at + separator.size());
    return token;
}

std::string GetToken(std::string& text, std::string_view separator)
{
    const size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        // The moved-from string is cleared because its contents after a move are not specified.
        std::string token = std::move(text);
        text.clear();
        return token;
    }
    std::string token = text.substr(0, at);
    text.erase(0, at + separator.size());
    return token;
}

std::string Gettokenex(std::string& text, std::string_view separator)
{
    // With no separator anywhere there is nothing to protect, so the whole text is the token.
    if (text.empty() || separator.empty() || text.find(separator) == std::string::npos) {
        std::string token = std::move(text);
        text.clear();
        return token;
    }
    size_t partEnd = 0; // one past a leading quoted or bracketed part; 0 when there is none
    if (text[0] == '"') {
        for (size_t i = 1; i < text.size(); ++i) {
            // A backslash skips the next byte, so an escaped quote does not close the part. An
            // unclosed quote leaves partEnd at 0, and the text splits as in GetToken.
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                partEnd = i + 1;
                break;
            }
        }
    } else if (text[0] == '<') {
        // Brackets nest: in "<a <b> c> d" the part ends at the second '>'.
        int depth = 1;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '<') {
                ++depth;
            } else if (text[i] == '>' && --depth == 0) {
                partEnd = i + 1;
                break;
            }
        }
    }
    // For the text "x y" c, quotes included, and separator " ", partEnd is 5, so the space at
    // index 5 splits it: the token is the quoted part and the rest is c.
    const size_t at = text.find(separator, partEnd);
    if (at != std::string::npos) {
        std::string token = text.substr(0, at);
        text.erase(0, at + separator.size());
        return token;
    }
    // The separator occurred only inside the part. What follows the part is kept as the rest
    // rather than losing its first character.
    std::string token = text.substr(0, partEnd);
    text.erase(0, partEnd);
    return token;
}

std::string StripQuotes(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.front() == '<' && text.back() == '>')
        return std::string(text);
    if (text.front() == '"' && text.back() == '"')
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // A backslash keeps the byte after it, whatever that byte is; a backslash at the very
            // end is dropped.
            if (++i >= text.size())
                break;
        }
        out += text[i];
    }
    return out;
}

std::string Concat(std::initializer_list<std::string_view> pieces)
{
    size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces)
        out.append(piece);
    return out;
}

void StripAttrs(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kAttr[static_cast<unsigned char>(*p)])
            ++p;
        out.append(run, size_t(p - run));
        if (p == end)
            break;
        if (*p++ != 3)
            continue;
        // Code 3 takes up to two digits, then an optional comma and up to two more digits. Code 3
        // followed by 04,12text leaves text; code 3 followed by 123 leaves 3.
        for (int k = 0; k < 2 && p < end && IsDigit(*p); ++k)
            ++p;
        if (p < end && *p == ',') {
            ++p;
            for (int k = 0; k < 2 && p < end && IsDigit(*p); ++k)
                ++p;
        }
    }
}

std::string StripAttrs(std::string_view text)
{
    std::string out;
    StripAttrs(text, out);
    return out;
}

std::string SafeFileName(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (std::strchr("\"*/:<>?\\|", c) && c != '\0')
            c = '_';
    return out;
}

std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    // A trailing space ends the loop with an empty rest, so "a " gives just "a", while "a  b"
    // gives "a", an empty word and "b".
    while (!text.empty()) {
        words.emplace_back(GetToken(text, " "));
        if (text.size() > 512)
            text = text.substr(0, 512);
    }
    return words;
}

std::string SubstituteParams(std::string_view templ, std::string_view params, std::string_view quote,
                             bool& missingRequired)
{
    const std::vector<std::string> words = SplitWords(params);
    std::string out;
    out.reserve(templ.size() + params.size());
    // Appends one word made of three pieces and skips it only when all three are empty. An empty
    // parameter between non-empty quotes therefore still appears, for example as ''.
    auto append = [&out](std::string_view a, std::string_view b, std::string_view c) {
        if (a.empty() && b.empty() && c.empty())
            return;
        if (!out.empty())
            out += ' ';
        out.append(a).append(b).append(c);
    };
    while (!templ.empty()) {
        const std::string_view w = GetToken(templ, " ");
        if (w.empty())
            continue;
        const bool required = w.size() >= 3 && w[0] == '$' && w[1] == '$' && IsDigit(w[2]);
        if (required || (w.size() >= 2 && w[0] == '$' && IsDigit(w[1]))) {
            // Only the digit right after the marker is read, and 0 picks the same word as 1. For
            // params "a b c", "say $1 *2" gives "say a b c" with an empty quote, and "say 'a' 'b
            // c'" with quote "'".
            const int d = w[required ? 2 : 1] - '0';
            const size_t i = d == 0 ? 0 : size_t(d - 1);
            if (i < words.size()) {
                // An empty word, from two spaces in params, counts as missing only when there is
                // no quote to make it visible.
                if (required && quote.empty() && words[i].empty())
                    missingRequired = true;
                append(quote, words[i], quote);
            } else if (quote == "'") {
                append("''", {}, {});
            } else if (required) {
                missingRequired = true;
            }
        } else if (w.size() >= 2 && w[0] == '*' && IsDigit(w[1])) {
            const int d = w[1] - '0';
            std::string_view tail;
            // The tail comes from the raw parameter text rather than from words, so its inner
            // spacing stays as sent.
            if (ParamTail(params, d == 0 ? 0 : size_t(d - 1), tail))
                append(quote, tail, quote);
            else
                append(quote, quote, {});
        } else {
            append(w, {}, {});
        }
    }
    return out;
}

bool EndsInOperand(std::string_view done)
{
    // Trailing blanks are skipped. A letter, digit, underscore, ')', ']' or quote before them
    // means an expression has just ended, so a following '*' is a multiplication.
    size_t k = done.size();
    while (k > 0 && (done[k - 1] == ' ' || done[k - 1] == '\t'))
        --k;
    if (k == 0)
        return false;
    const char c = done[k - 1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ')' ||
           c == ']' || c == '\'';
}

std::string SubstituteScriptParams(std::string_view templ, std::string_view params)
{
    const std::vector<std::string> words = SplitWords(params);
    std::string out;
    out.reserve(templ.size() + params.size());
    // One pass over the template only: a parameter that itself contains "$2" is not expanded
    // again, and its quotes are doubled, so parameters stay data.
    for (size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        // A '*' right after an operand is left alone. In "x *2" the 2 stays a number, while in
        // "f(*2)" the '(' lets *2 become the tail from word 2. Only digits 1 to 9 count, so $0
        // stays as typed.
        if ((c == '$' || c == '*') && i + 1 < templ.size() && templ[i + 1] >= '1' && templ[i + 1] <= '9' &&
            !(c == '*' && EndsInOperand(out))) {
            const size_t d = size_t(templ[i + 1] - '0');
            std::string_view value;
            if (c == '$') {
                // A word number past the last word gives the empty literal ''.
                if (d <= words.size())
                    value = words[d - 1];
            } else {
                ParamTail(params, d - 1, value);
            }
            AppendPascalLiteral(out, value);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<int64_t> WholeNumber(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    // from_chars rejects leading spaces and '+' and reports overflow past int64 as an error; a '-'
    // is parsed, and the value < 0 test turns negative values away.
    if (text.empty() || ec != std::errc() || p != end || value < 0)
        return std::nullopt;
    return value;
}

std::string PrintableName(const std::string& name)
{
    return name.size() > 80 ? name.substr(0, 80) + "..." : name;
}

std::string FormatByteSize(int64_t bytes)
{
    constexpr int64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
    double value;
    const char* unit;
    // Each threshold is strict: 1024 stays "1024 Bytes", 1025 becomes "1.00 KB", and exactly 1 MB
    // shows as 1,024.00 KB. Negative values fall to the Bytes branch.
    if (bytes > TB) {
        value = double(bytes) / double(TB);
        unit = " TB";
    } else if (bytes > GB) {
        value = double(bytes) / double(GB);
        unit = " GB";
    } else if (bytes > MB) {
        value = double(bytes) / double(MB);
        unit = " MB";
    } else if (bytes <= KB) {
        return std::to_string(bytes) + " Bytes";
    } else {
        value = double(bytes) / double(KB);
        unit = " KB";
    }
    return NumberLocale().toString(value, 'f', 2).toStdString() + unit;
}

std::string FormatDuration(int64_t seconds)
{
    std::string out;
    // Minutes and seconds are always written, hours only from 3600 on: 3600 gives "1 hr 0 min 0
    // sec" and 59 gives "0 min 59 sec".
    if (seconds >= 3600)
        out = std::to_string(seconds / 3600) + " hr ";
    out += std::to_string(seconds % 3600 / 60) + " min " + std::to_string(seconds % 60) + " sec";
    return out;
}

std::string Soundex(std::string_view text)
{
    //                             ABCDEFGHIJKLMNOPQRSTUVWXYZ
    static constexpr char kDigits[] = "01230120022455012623010202";
    std::string key;
    for (char c : text) {
        const unsigned char u = UpperByte(static_cast<unsigned char>(c));
        // Bytes that are not letters, and letters whose table entry is '0', add nothing and do not
        // break a run, so a digit equal to the key's last one is still dropped.
        if (u < 'A' || u > 'Z' || kDigits[u - 'A'] == '0')
            continue;
        const char d = kDigits[u - 'A'];
        if (key.empty() || key.back() != d)
            key += d;
    }
    return key;
}
