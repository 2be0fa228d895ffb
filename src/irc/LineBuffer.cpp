#include "irc/LineBuffer.h"

#include <cstring>

void TLineBuffer::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // Drop consumed bytes once they outweigh what is left, so a long session does not grow.
    if (FPos > 0 && FPos >= FData.size() - FPos) {
        FData.erase(0, FPos);
        FScan -= FPos;
        FPos = 0;
    }
    FData.append(bytes);
}

bool TLineBuffer::NextLine(std::string& line)
{
    const size_t from = FScan > FPos ? FScan : FPos;
    const void* hit = from < FData.size() ? std::memchr(FData.data() + from, '\n', FData.size() - from) : nullptr;
    if (!hit) {
        FScan = FData.size();
        return false;
    }
    const size_t lf = size_t(static_cast<const char*>(hit) - FData.data());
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
    FData.clear();
    FPos = 0;
    FScan = 0;
}
