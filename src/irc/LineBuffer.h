#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Received bytes cut into lines: a line ends at LF, one CR right before the LF is dropped.
// Appending and taking lines cost time proportional to the bytes, however the data is chunked
// (a long line arriving a byte at a time is not rescanned from its start).
class TLineBuffer
{
public:
    void Append(std::string_view bytes);
    // Copies the next complete line into line (reusing its capacity); false when none is complete.
    bool NextLine(std::string& line);
    // Takes whatever is left without a line end as the last line; false when nothing is left.
    bool TakeRemainder(std::string& line);
    // Whether a complete line waits (scans each byte once, as NextLine does).
    bool HasLine();
    bool Empty() const { return FPos == FData.size(); }
    // Bytes not yet taken as lines (with no complete line: the line still waiting for its LF).
    size_t PartialSize() const { return FData.size() - FPos; }
    // Empties the buffer and gives back the memory a huge line took.
    void Clear();

private:
    size_t FindLf();

    std::string FData;
    size_t FPos = 0;  // start of the first unprocessed byte
    size_t FScan = 0; // bytes before this offset are known to hold no LF
};
