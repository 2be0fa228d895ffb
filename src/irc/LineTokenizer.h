#pragma once

#include <string>
#include <string_view>

// Cuts a received line into white-space separated tokens without copying. A colon is an
// ordinary character here; callers strip the IRC trailing-parameter colon where they need to.
class TLineTokenizer
{
public:
    TLineTokenizer() = default;
    explicit TLineTokenizer(std::string_view text) : FBuf(text) {}

    static constexpr bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void SetBuffer(std::string_view text) { FBuf = text; }

    // Skips leading white space and takes the token up to the next white space; the buffer keeps
    // everything from that delimiter on.
    std::string_view NextToken()
    {
        size_t i = 0;
        const size_t n = FBuf.size();
        while (i < n && IsWhite(FBuf[i]))
            ++i;
        size_t j = i;
        while (j < n && !IsWhite(FBuf[j]))
            ++j;
        std::string_view token = FBuf.substr(i, j - i);
        FBuf.remove_prefix(j);
        return token;
    }

    // Everything after the leading white space of what is left (possibly empty).
    std::string_view Rest() const
    {
        size_t i = 0;
        while (i < FBuf.size() && IsWhite(FBuf[i]))
            ++i;
        return FBuf.substr(i);
    }

private:
    std::string_view FBuf;
};

// Removes at most one leading colon.
inline std::string_view StripColon(std::string_view text)
{
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    return text;
}

// Parameters as a reader expects them: the colon that opens the last parameter goes
// ("+k :key" and ":+nt" read "+k key" and "+nt").
inline std::string ReadableParams(std::string_view params)
{
    if (!params.empty() && params.front() == ':')
        return std::string(params.substr(1));
    std::string text(params);
    if (const size_t colon = text.find(" :"); colon != std::string::npos)
        text.erase(colon + 1, 1);
    return text;
}
