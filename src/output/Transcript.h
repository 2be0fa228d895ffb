#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The texts added to an output exactly as they were handed in, oldest first, for "Save
// buffer..." and printing. Unlike the stored lines it is not cut by the buffer limit or by
// Clear, but it is bounded (MaxLines, MaxBytes) so a window left open for weeks does not grow
// without end. Texts are packed into shared chunks: a line costs its bytes plus four.
class TTranscript
{
public:
    static constexpr size_t DefaultMaxLines = 10000;
    static constexpr size_t DefaultMaxBytes = 4u << 20;

    size_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    size_t Bytes() const { return FBytes; }
    // Lines dropped from the front because of the bounds.
    size_t Dropped() const { return FFirstIndex; }

    std::string_view operator[](size_t index) const;
    std::string_view Back() const { return (*this)[FCount - 1]; }

    void Append(std::string_view text);
    // Bounds of at least one line; the newest line is always kept.
    void SetLimits(size_t maxLines, size_t maxBytes);
    size_t MaxLines() const { return FMaxLines; }
    size_t MaxBytes() const { return FMaxBytes; }

    std::vector<std::string> ToVector() const;

    template <typename F> void ForEach(F&& f) const
    {
        size_t skip = FSkip;
        for (const TChunk& c : FChunks) {
            for (size_t i = skip; i < c.Ends.size(); ++i)
                f(std::string_view(c.Data).substr(i ? c.Ends[i - 1] : 0, c.Ends[i] - (i ? c.Ends[i - 1] : 0)));
            skip = 0;
        }
    }

private:
    struct TChunk
    {
        size_t FirstIndex; // index of the chunk's first line counted from the first line ever
        std::string Data;
        std::vector<uint32_t> Ends;
    };
    static constexpr size_t ChunkBytes = 16 * 1024;

    void Trim();

    std::deque<TChunk> FChunks;
    size_t FSkip = 0;       // lines of the first chunk already dropped
    size_t FFirstIndex = 0; // index of the first kept line counted from the first line ever
    size_t FCount = 0;
    size_t FBytes = 0;
    size_t FMaxLines = DefaultMaxLines;
    size_t FMaxBytes = DefaultMaxBytes;
};
