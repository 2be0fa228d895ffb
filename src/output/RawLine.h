#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One run of a stored line drawn with one set of attributes. The run's text and the codes
// that opened it live in the line's buffers; a part holds only their lengths, so a typical
// chat line costs a few hundred bytes.
struct TPart
{
    uint32_t Fg;
    uint32_t Bg;
    // Pixels, saturated; Unmeasured until the line is first laid out, so lines a flood pushes
    // out before they are shown are never measured.
    int16_t Width;
    uint16_t TextLen; // bytes of text; longer runs are cut into several parts
    uint16_t CodesLen;
    uint8_t FontRef; // index into the output's fonts (TTextScroller::TFontRef)
    uint8_t Style;   // TFontDesc::TStyle bits

    static constexpr int16_t Unmeasured = -1;
};
static_assert(sizeof(TPart) == 16);

// One stored line, kept in a single allocation: this header, the parts, the text of all parts
// one after another, then all their codes.
//
// A line is first kept unparsed: the text as it was added, with its codes, and what its parse
// needs (the colour it was added in and the palette in force then). The output parses it when
// it is first shown or read, so a line a flood pushes out unseen (and every line of a session
// without windows) is never parsed.
class TRawLine
{
public:
    static TRawLine* Create(int64_t stamp, int glyph, const TPart* parts, uint32_t partCount, std::string_view text,
                            std::string_view codes);
    static TRawLine* CreateUnparsed(int64_t stamp, int glyph, uint32_t colour, uint8_t palette,
                                    std::string_view text);
    static void Destroy(TRawLine* line);

    bool Unparsed() const { return FUnparsed; }
    // Of an unparsed line: the colour it was added in, and the palette of the colour codes.
    uint32_t AddedColour() const { return FColour; }
    uint8_t Palette() const { return FPalette; }

    int64_t Stamp() const { return FStamp; } // ms since the epoch
    int Glyph() const { return FGlyph; }     // glyph number of the first part, 0 for none
    uint32_t PartCount() const { return FPartCount; }
    const TPart* Parts() const { return reinterpret_cast<const TPart*>(this + 1); }
    TPart* Parts() { return reinterpret_cast<TPart*>(this + 1); }
    const TPart& Part(uint32_t i) const { return Parts()[i]; }
    // The visible text of the line: every part's text in order, no codes (of an unparsed line:
    // the text as added).
    std::string_view Text() const { return {TextData(), FTextSize}; }
    std::string_view Codes() const { return {TextData() + FTextSize, FCodesSize}; }

    // Bytes this line occupies (not counting the allocator's own overhead).
    size_t Size() const { return sizeof(TRawLine) + FPartCount * sizeof(TPart) + FTextSize + FCodesSize; }

private:
    TRawLine() = default;
    const char* TextData() const { return reinterpret_cast<const char*>(Parts() + FPartCount); }

    int64_t FStamp = 0;
    int32_t FGlyph = 0;
    uint32_t FPartCount = 0;
    uint32_t FTextSize = 0;
    uint32_t FCodesSize = 0;
    uint32_t FColour = 0;
    uint8_t FPalette = 0;
    bool FUnparsed = false;
};
static_assert(sizeof(TRawLine) % alignof(TPart) == 0);

// One display row: a stretch of one stored line's text from (FirstPart, HeadOffset) to
// (LastPart, TailEnd). The rows of a line follow each other; a part cut by wrapping shows its
// pieces at the end of one row and the start of the next.
struct TDrawLine
{
    enum TFlag : uint8_t { Continued = 1, HeadPiece = 2, TailPiece = 4, Empty = 8 };

    uint32_t LineSeq;    // sequence number of the stored line
    uint32_t FirstPart;  // index of the first part shown
    uint32_t LastPart;   // index of the last part shown
    uint32_t FirstStart; // byte offset of FirstPart's text in the line's text
    uint16_t HeadOffset; // the row starts this many bytes into FirstPart
    uint16_t TailEnd;    // and ends this many bytes into LastPart
    int16_t HeadWidth;   // widths of the pieces at either end when they are pieces
    int16_t TailWidth;
    uint8_t Height;
    uint8_t Flags;

    bool IsContinued() const { return Flags & Continued; }
    bool IsEmpty() const { return Flags & Empty; }
};
