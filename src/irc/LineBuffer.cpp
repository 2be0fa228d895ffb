#include "irc/LineBuffer.h"

#include <cstring>

namespace {

// Capacity kept for the next lines; more (left by a huge line) is given back.
constexpr size_t KeptCapacity = size_t(1) << 20;

} // namespace

void TLineBuffer::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // Drop consumed bytes once they outweigh what is left, so a long session does not grow.
    if (FPos > 0 && FPos >= FData.size() - FPos) {
        FData.erase(0, FPos);
        FScan -= FPos;
        FPos = 0;
        if (FData.capacity() > KeptCapacity && FData.size() + bytes.size() < KeptCapacity / 2)
            FData.shrink_to_fit();
    }
    FData.append(bytes);
}

size_t TLineBuffer::FindLf()
{
    const size_t from = FScan > FPos ? FScan : FPos;
    const void* hit = from < FData.size() ? std::memchr(FData.data() + from, '\n', FData.size() - from) : nullptr;
    // Bytes before FScan hold no LF: the next search starts where this one ended.
    FScan = hit ? size_t(static_cast<const char*>(hit) - FData.data()) : FData.size();
    return hit ? FScan : std::string::npos;
}

bool TLineBuffer::HasLine()
{
    return FindLf() != std::string::npos;
}

bool TLineBuffer::NextLine(std::string& line)
{
    const size_t lf = FindLf();
    if (lf == std::string::npos)
        return false;
    size_t end = lf;
    if (end > FPos && FData[end - 1] == '\r')
        --end;
    line.assign(FData, FPos, end - FPos);
    FPos = lf + 1;
    FScan = FPos;
    if (FPos == FData.size())
        Clear();
    return true;
}

bool TLineBuffer::TakeRemainder(std::string& line)
{
    if (Empty())
        return false;
    size_t end = FData.size();
    if (FData[end - 1] == '\r')
        --end;
    line.assign(FData, FPos, end - FPos);
    Clear();
    return true;
}

void TLineBuffer::Clear()
{
    if (FData.capacity() > KeptCapacity)
        std::string().swap(FData);
    FData.clear();
    FPos = 0;
    FScan = 0;
}
