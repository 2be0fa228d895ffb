#include "text/Masks.h"

#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/TextUtils.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The matcher walks pattern and text directly, which is fastest for real masks. A walk that
// needs more steps than a small multiple of the input sizes (a pattern full of stars against
// a long text can need exponentially many) is abandoned and the same result is computed by a
// table over (pattern position, text position) instead, column by column, without recursion.
class TMatcher
{
public:
    TMatcher(std::string_view pattern, std::string_view text)
        : FPat(reinterpret_cast<const unsigned char*>(pattern.data())), FP(pattern.size()),
          FTxt(reinterpret_cast<const unsigned char*>(text.data())), FT(text.size())
    {
    }

    bool Run(size_t budget)
    {
        FBudget = budget;
        const int r = Walk(0, 0, 0);
        return r == kGaveUp ? Table() : r == kYes;
    }

    static size_t DefaultBudget(size_t patternSize, size_t textSize) { return 256 + 8 * (patternSize + textSize); }

private:
    enum { kNo, kYes, kGaveUp };
    static constexpr int kMaxDepth = 64;
    // Above this many table cells the inputs are absurd (a long pattern full of wildcards
    // against a text of hundreds of kilobytes); they do not match.
    static constexpr size_t kMaxCells = size_t(1) << 27;

    bool Eq(size_t p, size_t t) const { return UpperByte(FPat[p]) == UpperByte(FTxt[t]); }

    // The end marker: the byte 0xAC, or its UTF-8 form C2 AC as typed today. A lone 0xAC after
    // a byte above 127 is part of another UTF-8 character (the euro sign ends in AC).
    size_t MarkerLen(size_t p) const
    {
        if (FPat[p] == 0xAC && (p == 0 || FPat[p - 1] < 0x80))
            return 1;
        if (FPat[p] == 0xC2 && p + 1 < FP && FPat[p + 1] == 0xAC)
            return 2;
        return 0;
    }

    // Whether the pattern from position np (the character after a "*" or "%") may start at
    // text position s.
    bool Candidate(size_t np, size_t s) const
    {
        const unsigned char n = FPat[np];
        return Eq(np, s) || n == '?' || (n == '\\' && np + 1 < FP && Eq(np + 1, s));
    }

    int Walk(size_t p, size_t t, int depth)
    {
        if (depth > kMaxDepth)
            return kGaveUp;
        for (;;) {
            if (FBudget == 0)
                return kGaveUp;
            --FBudget;
            if (p >= FP)
                return kNo;
            const unsigned char c = FPat[p];
            if (c == '\\') {
                if (p + 1 >= FP || t >= FT || !Eq(p + 1, t))
                    return kNo;
                if (p + 2 == FP && t + 1 == FT)
                    return kYes;
                p += 2;
                ++t;
                continue;
            }
            if (c == '*' || c == '%') {
                if (c == '%' && t < FT && FTxt[t] == ' ') {
                    ++p;
                    ++t;
                    continue;
                }
                if (p + 1 == FP)
                    return c == '*' || t >= FT || !std::memchr(FTxt + t, ' ', FT - t) ? kYes : kNo;
                for (size_t s = t; s < FT; ++s) {
                    if (FBudget == 0)
                        return kGaveUp;
                    --FBudget;
                    if (Candidate(p + 1, s)) {
                        const int r = Walk(p + 1, s, depth + 1);
                        if (r != kNo)
                            return r;
                    }
                    if (c == '%' && FTxt[s] == ' ')
                        return kNo;
                }
                ++p;
                if (t < FT)
                    ++t;
                continue;
            }
            if (const size_t len = MarkerLen(p))
                return p + len == FP || FPat[p + len] == ' ' ? kYes : kNo;
            if (t >= FT || (c != '?' && !Eq(p, t)))
                return kNo;
            if (p + 1 == FP && t + 1 == FT)
                return kYes;
            ++p;
            ++t;
        }
    }

    // M(p, t) = the walk from pattern position p and text position t matches. Column p needs
    // only columns p + 1 and p + 2, so three columns of the text's length suffice.
    bool Table() const
    {
        if (FP == 0)
            return false;
        const size_t T = FT;
        if (FP > kMaxCells / (T + 1))
            return false;
        std::vector<unsigned char> next2(T + 1, 0), next1(T + 1, 0), cur(T + 1, 0);
        for (size_t p = FP; p-- > 0;) {
            const unsigned char c = FPat[p];
            if (c == '\\') {
                for (size_t t = 0; t <= T; ++t)
                    cur[t] = p + 1 < FP && t < T && Eq(p + 1, t) && ((p + 2 == FP && t + 1 == T) || next2[t + 1]);
            } else if (c == '*' && p + 1 == FP) {
                std::fill(cur.begin(), cur.end(), 1);
            } else if (c == '*') {
                bool found = false; // some s >= t is a candidate from which the rest matches
                cur[T] = next1[T];
                for (size_t t = T; t-- > 0;) {
                    found = found || (Candidate(p + 1, t) && next1[t]);
                    cur[t] = found || next1[t + 1];
                }
            } else if (c == '%') {
                // The scan from t ends in a match (1), at a space (0) or at the end of the text (2).
                int scan = 2;
                bool noSpace = true;
                cur[T] = p + 1 == FP ? 1 : next1[T];
                for (size_t t = T; t-- > 0;) {
                    const bool space = FTxt[t] == ' ';
                    noSpace = noSpace && !space;
                    if (p + 1 < FP && Candidate(p + 1, t) && next1[t])
                        scan = 1;
                    else if (space)
                        scan = 0;
                    if (space)
                        cur[t] = next1[t + 1];
                    else if (p + 1 == FP)
                        cur[t] = noSpace;
                    else
                        cur[t] = scan == 2 ? next1[t + 1] : scan;
                }
            } else if (const size_t len = MarkerLen(p)) {
                std::fill(cur.begin(), cur.end(), p + len == FP || FPat[p + len] == ' ');
            } else {
                for (size_t t = 0; t <= T; ++t)
                    cur[t] = t < T && (c == '?' || Eq(p, t)) && ((p + 1 == FP && t + 1 == T) || next1[t + 1]);
            }
            std::swap(next2, next1);
            std::swap(next1, cur);
        }
        return next1[0];
    }

    const unsigned char* FPat;
    size_t FP;
    const unsigned char* FTxt;
    size_t FT;
    size_t FBudget = 0;
};

bool MatchesAny(const std::vector<std::string>& patterns, std::string_view text)
{
    for (const std::string& pattern : patterns)
        if (strmatch(pattern, text))
            return true;
    return false;
}

} // namespace

bool strmatch(std::string_view pattern, std::string_view text)
{
    return TMatcher(pattern, text).Run(TMatcher::DefaultBudget(pattern.size(), text.size()));
}

bool strmatch(std::string_view pattern, std::string_view text, size_t stepBudget)
{
    return TMatcher(pattern, text).Run(stepBudget);
}

std::string GetHostMask(std::string_view address, int type)
{
    constexpr auto npos = std::string_view::npos;
    std::string_view nick, rest = address;
    if (const size_t bang = address.find('!'); bang != npos) {
        nick = address.substr(0, bang);
        rest = address.substr(bang + 1);
    }
    std::string_view user = rest, host;
    if (const size_t at = rest.find('@'); at != npos) {
        user = rest.substr(0, at);
        host = rest.substr(at + 1);
    }
    const size_t dot = host.find('.');
    const std::string_view label = dot == npos ? host : host.substr(0, dot);
    const std::string_view domain = dot == npos ? std::string_view() : host.substr(dot + 1);
    const size_t lastDot = host.rfind('.');
    const std::string_view stem = lastDot == npos ? std::string_view() : host.substr(0, lastDot + 1);

    std::string mask;
    auto cat = [&mask](std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts)
            mask.append(part);
        return mask;
    };
    switch (type) {
    case 1: return cat({"*!", user, "@", label, ".", domain});
    case 2: return cat({"*!", user, "@*.", domain});
    case 3: return cat({"*!*@", label, ".", domain});
    case 4: return cat({nick, "!*@*.*"});
    case 5: return cat({"*!*@*.", domain});
    case 6: return cat({"*!*@", stem, "*"});
    case 7: return cat({"*!", user, "@*"});
    default: return std::string(address);
    }
}

bool IsIgnored(std::string_view address, const std::vector<std::string>& ignoreList)
{
    return MatchesAny(ignoreList, address);
}

bool IsIgnored(std::string_view address, const TSettings& settings)
{
    return MatchesAny(settings.IgnoreList, address);
}

bool IsIgnored(std::string_view nick, std::string_view address, const TSettings& settings)
{
    return !settings.IgnoreList.empty() && IsIgnored(Concat({nick, "!", address}), settings);
}

bool IsNotify(std::string_view nick, const std::vector<std::string>& notifyList)
{
    return MatchesAny(notifyList, nick);
}

std::optional<uint32_t> ParseIPv4(std::string_view dotted)
{
    uint32_t ip = 0;
    for (int i = 0; i < 4; ++i) {
        // The text is read as if a "." were appended, so the fourth part may end the text.
        const size_t dot = dotted.find('.');
        if (dot == std::string_view::npos && i < 3)
            return std::nullopt;
        const std::string_view part = dotted.substr(0, dot);
        if (part.empty() || part.size() > 3)
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 255)
            return std::nullopt;
        ip = ip << 8 | value;
        dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    return ip;
}

std::string EncodeIP(std::string_view dotted)
{
    const std::optional<uint32_t> ip = ParseIPv4(dotted);
    return ip ? std::to_string(*ip) : std::string("Invalid IP address.");
}

std::string DecodeIP(uint32_t ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24 & 0xFF, ip >> 16 & 0xFF, ip >> 8 & 0xFF, ip & 0xFF);
    return text;
}

bool IsChannelName(std::string_view text)
{
    return !text.empty() && (text[0] == '#' || text[0] == '%' || text[0] == '&' || text[0] == '+');
}

std::string_view StripNick(std::string_view text)
{
    if (!text.empty() && std::strchr("%&+.@~", text[0]) && text[0] != '\0')
        text.remove_prefix(1);
    return text;
}

int ListSearchL(const std::vector<std::string>& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string_view entry = StripNick(list[i]);
        if (entry.size() >= text.size() && SameTextAscii(entry.substr(0, text.size()), text))
            return int(i);
    }
    return -1;
}

int ListSearchA(const std::vector<std::string>& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t colon = list[i].find(':');
        if (colon != std::string::npos && SameTextAscii(std::string_view(list[i]).substr(0, colon), text))
            return int(i);
    }
    return -1;
}
