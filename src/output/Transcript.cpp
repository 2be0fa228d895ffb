/*
 * Stores appended lines back to back in chunk strings, each chunk keeping the end offset of every
 * line, so lookup by index, iteration and trimming from the front work without moving any text.
 * Append adds to the last chunk or opens a new one, then trims; dropped front lines are only
 * skipped until their whole chunk can be popped.
 */
#include "output/Transcript.h"

#include <algorithm>

std::string_view TTranscript::operator[](size_t index) const
{
    const size_t global = FFirstIndex + index;
    auto it = std::upper_bound(FChunks.begin(), FChunks.end(), global,
                               [](size_t g, const TChunk& c) { return g < c.FirstIndex; });
    const TChunk& c = *(it - 1);
    const size_t i = global - c.FirstIndex;
    const size_t begin = i ? c.Ends[i - 1] : 0;
    return std::string_view(c.Data).substr(begin, c.Ends[i] - begin);
}

void TTranscript::Append(std::string_view text)
{
    if (FChunks.empty() || FChunks.back().Data.size() + text.size() > ChunkBytes) {
        TChunk c;
        c.FirstIndex = FFirstIndex + FCount;
        c.Data.reserve(std::max(ChunkBytes, text.size()));
        FChunks.push_back(std::move(c));
    }
    TChunk& c = FChunks.back();
    c.Data.append(text);
    c.Ends.push_back(uint32_t(c.Data.size()));
    ++FCount;
    FBytes += text.size();
    Trim();
}

void TTranscript::SetLimits(size_t maxLines, size_t maxBytes)
{
    FMaxLines = std::max<size_t>(maxLines, 1);
    FMaxBytes = std::max<size_t>(maxBytes, 1);
    Trim();
}

void TTranscript::Trim()
{
    while (FCount > 1 && (FCount > FMaxLines || FBytes > FMaxBytes)) {
        TChunk& c = FChunks.front();
        const size_t begin = FSkip ? c.Ends[FSkip - 1] : 0;
        FBytes -= c.Ends[FSkip] - begin;
        ++FSkip;
        ++FFirstIndex;
        --FCount;
        if (FSkip == c.Ends.size()) {
            FChunks.pop_front();
            FSkip = 0;
        }
    }
}

std::vector<std::string> TTranscript::ToVector() const
{
    std::vector<std::string> lines;
    lines.reserve(FCount);
    ForEach([&](std::string_view s) { lines.emplace_back(s); });
    return lines;
}
