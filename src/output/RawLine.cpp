/*
 * Builds and frees stored lines, each in one raw block. Create sizes the block for the header,
 * parts, text and codes, constructs the header in place, then copies everything behind it.
 * CreateUnparsed makes a line with no parts or codes and records what a later parse needs. Destroy
 * runs the destructor and frees the block.
 */
#include "output/RawLine.h"

#include <cstring>
#include <new>

TRawLine* TRawLine::Create(int64_t stamp, int glyph, const TPart* parts, uint32_t partCount, std::string_view text,
                           std::string_view codes)
{
    const size_t size = sizeof(TRawLine) + partCount * sizeof(TPart) + text.size() + codes.size();
    void* block = ::operator new(size);
    auto* line = new (block) TRawLine;
    line->FStamp = stamp;
    line->FGlyph = glyph;
    line->FPartCount = partCount;
    line->FTextSize = uint32_t(text.size());
    line->FCodesSize = uint32_t(codes.size());
    if (partCount)
        std::memcpy(line->Parts(), parts, partCount * sizeof(TPart));
    // TextData is derived from FPartCount, so the counts must be set before this pointer is taken.
    char* data = const_cast<char*>(line->TextData());
    if (!text.empty())
        std::memcpy(data, text.data(), text.size());
    if (!codes.empty())
        std::memcpy(data + text.size(), codes.data(), codes.size());
    return line;
}

TRawLine* TRawLine::CreateUnparsed(int64_t stamp, int glyph, uint32_t colour, uint8_t palette,
                                   std::string_view text)
{
    TRawLine* line = Create(stamp, glyph, nullptr, 0, text, {});
    line->FColour = colour;
    line->FPalette = palette;
    line->FUnparsed = true;
    return line;
}

void TRawLine::Destroy(TRawLine* line)
{
    if (!line)
        return;
    line->~TRawLine();
    ::operator delete(line);
}
