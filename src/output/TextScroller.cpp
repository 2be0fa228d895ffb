/*
 * Keeps a window's lines and turns them into display rows. AddBmp splits the added text into
 * lines; AddOne stores each one unparsed and trims the store; Parsed turns a line into parts on
 * first use; LayoutLine wraps the measured parts into TDrawLine rows. Lines carry sequence numbers
 * counting up from FFirstSeq. FNextLayoutSeq marks the next line without rows and FLaidFromSeq the
 * oldest line that has them, so rows may cover only the newest lines until CompleteLayout adds the
 * older ones. FBottomRow is the row drawn at the view's bottom; scrolling, painting, word lookup
 * and selection all work through it.
 */
#include "output/TextScroller.h"

#include "text/TextMarkup.h"

#include "output/DisplayText.h"
#include "output/LineLimit.h"
#include "settings/IniFile.h"
#include "text/DateTimeFormat.h"
#include "text/LineTime.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>

namespace {

// Classes of a byte for the parser. ccText is 0, so every byte MakeClasses leaves unset, including
// all bytes from 0x80 up, counts as plain text.
enum TCharClass : uint8_t {
    ccText,
    ccLink,
    ccBold,
    ccColour,
    ccHex,
    ccPlain,
    ccFixed,
    ccSymbol,
    ccWingding,
    ccItalic,
    ccWebdings,
    ccEscape,
    ccUnderline,
    ccStrike,
    ccSpace,
    ccM,
    ccControl,
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> t{};
    // Control bytes that are no code of ours are never shown (a font draws them as boxes).
    for (int c = 0; c < 0x20; ++c)
        t[c] = ccControl;
    t[0x7F] = ccControl;
    // Whitespace bytes are shown as the space they stand for.
    t['\t'] = ccSpace;
    t['\n'] = ccSpace;
    t['\r'] = ccSpace;
    // These codes are set after the control loop and override its ccControl for the bytes the
    // parser acts on.
    t[0x01] = ccLink;
    t[0x02] = ccBold;
    t[0x03] = ccColour;
    t[0x04] = ccHex;
    t[0x0F] = ccPlain;
    t[0x11] = ccFixed;
    t[0x12] = ccSymbol;
    t[0x13] = ccWingding;
    t[0x16] = ccItalic;
    t[0x19] = ccWebdings;
    t[0x1B] = ccEscape;
    // Other clients send italic as 0x1D and strike-through as 0x1E.
    t[0x1D] = ccItalic;
    t[0x1E] = ccStrike;
    t[0x1F] = ccUnderline;
    t[' '] = ccSpace;
    // 'm' ends an ANSI sequence begun by ESC; outside one the parser keeps it as text.
    t['m'] = ccM;
    return t;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

constexpr uint8_t kBold = TFontDesc::fsBold;
constexpr uint8_t kItalic = TFontDesc::fsItalic;
constexpr uint8_t kUnderline = TFontDesc::fsUnderline;
constexpr uint8_t kStrike = TFontDesc::fsStrikeOut;
// A part's text is kept below this; a longer run is cut at a character boundary.
constexpr size_t kMaxRun = 65535;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    // Callers pass only hex digits; OR with 0x20 lowers a letter, so 'B' becomes 'b' and gives 11.
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// RRGGBB as written in a hex colour code, to 0x00BBGGRR.
uint32_t HexColour(std::string_view six)
{
    auto byte = [&](size_t i) { return uint32_t(HexValue(six[i]) * 16 + HexValue(six[i + 1])); };
    return RGBColour(byte(0), byte(2), byte(4));
}

size_t CountLeading(std::string_view t, size_t from, size_t max, bool (*pred)(char))
{
    size_t n = 0;
    // Stops after max matches, at the end of t, or at the first byte failing pred; "12x" from 0
    // with max 2 gives 2.
    while (n < max && from + n < t.size() && pred(t[from + n]))
        ++n;
    return n;
}

// A whole decimal number with an optional sign, or -1.
int WholeNumberOrMinusOne(std::string_view s)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return -1;
    long value = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i]))
            return -1;
        value = value * 10 + (s[i] - '0');
        // Values above a million give -1, so long digit runs cannot overflow; "+5" gives 5, while
        // "-" and "" give -1.
        if (value > 1000000)
            return -1;
    }
    return int(negative ? -value : value);
}

int16_t Saturate16(int v)
{
    // Negative widths become 0 and any beyond 32767 become 32767, keeping results in
    // TPart::Width's range.
    return int16_t(std::clamp(v, 0, 32767));
}


} // namespace

// Fixed metrics are in place from the start, so layout works before real fonts are supplied; the
// space width, indent and row height are then derived from the main font.
TTextScroller::TTextScroller(QObject* parent) : QObject(parent), FMetrics(std::make_shared<TFixedTextMetrics>())
{
    auto face = [](const char* name, int charSet) {
        TFontDesc f;
        f.Name = name;
        f.CharSet = charSet;
        f.Size = 9;
        return f;
    };
    FFonts[frFont] = face("Arial", 1);
    FFonts[frFixed] = face("Courier New", 1);
    FFonts[frSymbol] = face("Symbol", 2);
    FFonts[frWingding] = face("Wingdings", 2);
    FFonts[frWebdings] = face("Webdings", 2);
    UpdateMeasures();
}

TTextScroller::~TTextScroller()
{
    // Lines are raw blocks, so each one must go through Destroy rather than delete.
    for (TRawLine* line : FStore)
        TRawLine::Destroy(line);
}

// ------------------------------------------------------------------------------------------------
// Adding

void TTextScroller::AddFg(uint32_t color, std::string_view text)
{
    AddBmp(0, color, text);
}

void TTextScroller::AddBmp(int glyph, uint32_t color, std::string_view text)
{
    if (glyph < 0)
        glyph = 0;
    // Without a CR LF the whole text is one line, even with lone CR or LF bytes in it; the parser
    // shows those as spaces.
    if (text.find("\r\n") == std::string_view::npos) {
        AddOne(glyph, color, text);
        return;
    }
    // With a CR LF anywhere, every CR LF, lone CR and lone LF ends a line; a final break does
    // not make an empty last line.
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            AddOne(glyph, color, text.substr(pos));
            break;
        }
        AddOne(glyph, color, text.substr(pos, end - pos));
        // "a\r\nb\nc\r" adds "a", "b" and "c": a CR LF steps 2, a lone CR or LF steps 1, and the
        // loop stops at the text's end without an empty line.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

void TTextScroller::AddOne(int glyph, uint32_t color, std::string_view text)
{
    std::string limited;
    text = LimitStoredLine(text, limited);
    bool follow;
    {
        FLines.Append(text);
        if (Logging && OnLogging)
            OnLogging(this, glyph > 0 ? "* " + std::string(text) : std::string(text));
        FLastLine.assign(text);
        // The palette in force now is stored with the line, so its later parse reads colour codes
        // as they were meant when it was added.
        FStore.push_back(TRawLine::CreateUnparsed(LineTimeOrNowMs(), glyph, color, uint8_t(FourBitPalette()), text));
        if (OnChange)
            OnChange(this);

        // The view follows new text only when it is at the bottom and no selection is under way.
        follow = AtBottom() && !FSelecting;
        // Following new text, the line is laid out when it is painted (or dropped unseen);
        // a view scrolled back needs its rows now for the scroll range.
        if (!follow)
            CompleteLayout();
        // The buffer is cut while the user looks at the newest text. Scrolled back or
        // selecting it grows, but only up to ScrollBackLimit lines, so a window left scrolled
        // back in a busy channel does not take memory without end.
        if (follow && MaxBuffer > 0) {
            while (FStore.size() > size_t(MaxBuffer))
                DropOldest();
        } else if (MaxBuffer > 0 && FStore.size() > ScrollBackLimit()) {
            const size_t rows = FRows.size();
            while (FStore.size() > ScrollBackLimit())
                DropOldest();
            // Dropping lines removed rows from the front and shifted every row index down, so
            // FBottomRow moves down by that count to keep showing the same row, but never above
            // the first full page.
            FBottomRow = std::max(FirstBottomRow(), FBottomRow - int(rows - FRows.size()));
        }
        // With no rows, FLastRow is 0 here as elsewhere.
        const int last = FRows.empty() ? 0 : int(FRows.size()) - 1;
        if (follow)
            FBottomRow = last;
        FLastRow = last;
    }
    Q_EMIT ScrollChanged();
    if (follow)
        Q_EMIT RepaintRequested();
}

void TTextScroller::DropOldest()
{
    // Rows stay in line order, so the oldest line's rows are at the front; a line never laid out
    // has none to drop.
    while (!FRows.empty() && FRows.front().LineSeq == FFirstSeq)
        FRows.pop_front();
    TRawLine::Destroy(FStore.front());
    FStore.pop_front();
    ++FFirstSeq;
    // Marks below the new first line are raised so layout never asks for a dropped line.
    FNextLayoutSeq = std::max(FNextLayoutSeq, FFirstSeq);
    FLaidFromSeq = std::max(FLaidFromSeq, FFirstSeq);
}

void TTextScroller::LayoutPending(bool follow)
{
    // end is the sequence number just past the newest stored line.
    const uint32_t end = FFirstSeq + uint32_t(FStore.size());
    if (FNextLayoutSeq == end)
        return;
    // A flood brought pages of lines since the last look while the view follows: only the
    // newest lines, enough to fill the view, get rows now; the older ones wait until the view
    // is scrolled, selected in, searched or the flood is over (CompleteLayout).
    if (follow && LazyRows && !FSelecting) {
        // fill is the number of rows the view holds plus 2; a 300 pixel view of 14 pixel rows
        // gives 21 + 2 = 23.
        const uint32_t fill = uint32_t(FClientHeight / std::max(FRowHeight, 1)) + 2;
        // Only when more than twice fill lines are waiting are all current rows dropped;
        // FLaidFromSeq then records that lines before end - fill have none.
        if (end - FNextLayoutSeq > 2 * fill) {
            FRows.clear();
            FLaidFromSeq = end - fill;
            FNextLayoutSeq = FLaidFromSeq;
        }
    }
    for (; FNextLayoutSeq != end; ++FNextLayoutSeq)
        LayoutLine(FNextLayoutSeq, Parsed(FNextLayoutSeq - FFirstSeq));
    FLastRow = FRows.empty() ? 0 : int(FRows.size()) - 1;
    if (follow)
        FBottomRow = FLastRow;
}

int TTextScroller::CompleteLayout()
{
    // LazyRows is switched off so every waiting line gets rows now, then restored for later adds.
    const bool follow = AtBottom() && !FSelecting;
    const bool lazy = LazyRows;
    LazyRows = false;
    LayoutPending(follow);
    LazyRows = lazy;
    // When no older line lacks rows, nothing is added and the current row indexes stay valid.
    if (FLaidFromSeq == FFirstSeq)
        return 0;
    // The older lines' rows go before the newer ones'.
    std::deque<TDrawLine> newer;
    newer.swap(FRows);
    // The older lines are laid out into the emptied FRows, so their rows come out in line order,
    // and the newer rows are appended after them.
    for (uint32_t seq = FFirstSeq; seq != FLaidFromSeq; ++seq)
        LayoutLine(seq, Parsed(seq - FFirstSeq));
    const int added = int(FRows.size());
    FRows.insert(FRows.end(), newer.begin(), newer.end());
    FLaidFromSeq = FFirstSeq;
    // Every existing row moved down by added, so both indexes shift; the count is returned so a
    // caller holding a row index can shift it too, as Scroll does for the thumb.
    FLastRow += added;
    FBottomRow += added;
    Q_EMIT ScrollChanged();
    return added;
}

void TTextScroller::Clear()
{
    for (TRawLine* line : FStore)
        TRawLine::Destroy(line);
    // Sequence numbers carry on past a clear, so the next lines do not reuse the numbers of the
    // cleared ones.
    FFirstSeq += uint32_t(FStore.size());
    FStore.clear();
    FNextLayoutSeq = FFirstSeq;
    FLaidFromSeq = FFirstSeq;
    FRows.clear();
    FLastRow = 0;
    FBottomRow = 0;
    Q_EMIT ScrollChanged();
    Q_EMIT RepaintRequested();
}

// Parses the line on first use: ParseLine fills FParts, FText and FCodes, a parsed line is built
// from them and replaces the unparsed one in the store, so later calls return it directly.
TRawLine& TTextScroller::Parsed(size_t index) const
{
    // The parser's scratch space is shared by the lines; parsing changes no value anyone reads.
    auto* self = const_cast<TTextScroller*>(this);
    TRawLine*& stored = self->FStore[index];
    if (!stored->Unparsed())
        return *stored;
    const TRawLine& raw = *stored;
    self->ParseLine(raw.Glyph(), raw.AddedColour(), T4bitColor(raw.Palette()), raw.Text());
    TRawLine* line = TRawLine::Create(raw.Stamp(), raw.Glyph(), FParts.data(), uint32_t(FParts.size()), FText, FCodes);
    TRawLine::Destroy(stored);
    stored = line;
    ++FLinesParsed;
    return *line;
}

void TTextScroller::ParseAll()
{
    for (size_t i = 0; i < FStore.size(); ++i)
        Parsed(i);
}

int TTextScroller::MeasurePart(const TPart& part, std::string_view text) const
{
    if (text.empty())
        return 0;
    // An empty run is 0 wide without asking the metrics; saturation keeps a real width from ever
    // equalling Unmeasured (-1).
    return Saturate16(FMetrics->TextWidth(FFonts[part.FontRef], part.Style, text));
}

// ------------------------------------------------------------------------------------------------
// The code parser: turns a text with formatting codes into parts. The run being collected is
// the tail of FText from runStart; the codes that opened it are the tail of FCodes.

void TTextScroller::ParseLine(int glyph, uint32_t color, T4bitColor palette, std::string_view text)
{
    // Each close() cuts the run since the previous close into a part with the attributes then in
    // force; text bytes go to FText and formatting codes to FCodes.
    FParts.clear();
    FText.clear();
    FCodes.clear();

    const TFontDesc& baseFont = FFonts[frFont];
    // Only the low three bits of the main font's style make up the starting style.
    const uint8_t baseStyle = uint8_t(baseFont.Style & 7);
    uint32_t fg = color;
    uint32_t bg = FColor;
    uint8_t style = baseStyle;
    uint8_t fontRef = frFont;
    size_t runStart = 0;
    size_t codesStart = 0;
    // A colour or hex code is applied late: the digits after it are first collected as text, then
    // read and cut from the run when that run closes.
    enum { pNone, pColour, pHex } pending = pNone;
    // Set by ESC; the run then holds "[a;b" until 'm' closes it.
    bool ansi = false;

    auto run = [&] { return std::string_view(FText).substr(runStart); };
    auto eraseRun = [&](size_t n) { FText.erase(runStart, n); };

    auto applyColour = [&] {
        const std::string_view t = run();
        // Up to two foreground digits, then an optional comma and up to two background digits:
        // "4,12hi" sets both colours and leaves "hi", while "4,hi" keeps ",hi" as text.
        const size_t f = CountLeading(t, 0, 2, IsDigit);
        const bool separator = f < t.size() && t[f] == ',';
        const size_t b = separator ? CountLeading(t, f + 1, 2, IsDigit) : 0;
        // A colour code followed by no digit and no comma resets both colours.
        if (f == 0 && !separator) {
            fg = color;
            bg = FColor;
            return;
        }
        if (f)
            fg = FourBitPaletteColour(palette, WholeNumberOrMinusOne(t.substr(0, f)));
        // A comma with no digits after it sets the background to the window colour, yet the comma
        // itself stays text.
        if (separator)
            bg = b ? FourBitPaletteColour(palette, WholeNumberOrMinusOne(t.substr(f + 1, b))) : FColor;
        // Without background digits the comma stays text, so it is not a code either.
        FCodes.append(t.substr(0, b ? f + 1 + b : f));
        eraseRun(b ? f + 1 + b : f);
    };

    auto applyHex = [&] {
        const std::string_view t = run();
        const size_t h = CountLeading(t, 0, 6, IsHex);
        // With fewer than six hex digits, a comma right after them leaves colours and text
        // untouched; otherwise both colours reset; in both cases nothing is erased.
        if (h < 6) {
            if (h < t.size() && t[h] == ',')
                return;
            fg = color;
            bg = FColor;
            return;
        }
        fg = HexColour(t.substr(0, 6));
        // A comma followed by six more hex digits sets the background too and erases all 13 bytes;
        // a comma without them resets the background and erases only the six foreground digits.
        if (t.size() > 6 && t[6] == ',') {
            if (CountLeading(t, 7, 6, IsHex) == 6) {
                bg = HexColour(t.substr(7, 6));
                eraseRun(13);
                return;
            }
            bg = FColor;
        }
        eraseRun(6);
    };

    auto applyAnsi = [&] {
        std::string_view rest = run();
        // The byte after ESC is taken as "["; a stays -1 when no ";" is given, so "[31" counts as
        // bright, while "[0;31" does not.
        if (!rest.empty())
            rest.remove_prefix(1); // the "["
        int a = -1;
        int b;
        const size_t semi = rest.find(';');
        if (semi != std::string_view::npos) {
            a = WholeNumberOrMinusOne(rest.substr(0, semi));
            b = WholeNumberOrMinusOne(rest.substr(semi + 1));
        } else {
            b = WholeNumberOrMinusOne(rest);
        }
        // A first number other than 0 or 1 leaves the state alone; a second number of 0, or one
        // that cannot be read, resets colours and font and takes the style of the last closed
        // part.
        if (a != 0 && a != 1 && a != -1)
            return;
        const bool bright = a != 0;
        if (b == 0 || b == -1) {
            fg = color;
            bg = FColor;
            fontRef = frFont;
            style = FParts.empty() ? baseStyle : FParts.back().Style;
        } else if (b >= 30 && b <= 37) {
            fg = AnsiColour(bright, b - 30);
        } else if (b >= 40 && b <= 47) {
            bg = AnsiColour(bright, b - 40);
        }
    };

    auto close = [&] {
        if (pending == pColour)
            applyColour();
        else if (pending == pHex)
            applyHex();
        pending = pNone;
        if (ansi) {
            applyAnsi();
            // The sequence's own text is dropped from the run, so the part closed here has no
            // text.
            FText.resize(runStart);
            ansi = false;
        }
        TPart part{};
        part.Fg = fg;
        part.Bg = bg;
        part.FontRef = fontRef;
        part.Style = style;
        // appendText closes a run before it would exceed kMaxRun bytes, so the length fits 16
        // bits.
        part.TextLen = uint16_t(FText.size() - runStart);
        // Codes only serve a formatted copy; an absurd pile of them is cut, never the text.
        if (FCodes.size() - codesStart > 0xFFFF)
            FCodes.resize(codesStart + 0xFFFF);
        part.CodesLen = uint16_t(FCodes.size() - codesStart);
        part.Width = TPart::Unmeasured;
        FParts.push_back(part);
        runStart = FText.size();
        codesStart = FCodes.size();
    };
    auto closeIfText = [&] {
        // Codes met right after a close do not make an empty part; they gather in FCodes and go
        // with the next part that closes.
        if (FText.size() > runStart)
            close();
    };
    auto appendText = [&](std::string_view s) {
        // The fast path needs room for 4 more bytes below kMaxRun. Otherwise bytes go one at a
        // time, and the run is cut before any lead byte once it is within 4 of the limit, or at
        // the limit itself, so a well-formed UTF-8 character stays in one part.
        if (FText.size() - runStart + s.size() < kMaxRun - 4) {
            FText.append(s);
            return;
        }
        for (char ch : s) {
            const size_t len = FText.size() - runStart;
            if (len >= kMaxRun || (len >= kMaxRun - 4 && (static_cast<unsigned char>(ch) & 0xC0) != 0x80))
                close();
            FText.push_back(ch);
        }
    };
    auto toggleFont = [&](uint8_t ref) {
        // A font code toggles: when the current font has the same face as ref, it returns to the
        // main font, so the same code twice switches back.
        fontRef = FFonts[fontRef].Name == FFonts[ref].Name ? uint8_t(frFont) : ref;
    };
    auto toggleStyle = [&](uint8_t bit, uint32_t styleColour) {
        style ^= bit;
        // A style colour equal to the main font's colour leaves the foreground alone; otherwise
        // the foreground follows the style, returning to the line colour when the style goes off.
        if (styleColour != baseFont.Color)
            fg = (style & bit) ? styleColour : color;
    };

    // A line with a glyph starts with an empty part; layout and RowItems give the glyph's room to
    // the first part.
    if (glyph > 0)
        close();

    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        const uint8_t cls = kClasses[static_cast<unsigned char>(ch)];
        switch (cls) {
        case ccText: {
            // A stretch of plain text bytes is appended in one call.
            size_t j = i + 1;
            while (j < n && kClasses[static_cast<unsigned char>(text[j])] == ccText)
                ++j;
            appendText(text.substr(i, j - i));
            i = j - 1;
            break;
        }
        case ccSpace:
            // Every space ends its part, so parts are words with their trailing space, and
            // wrapping moves whole parts.
            appendText(" ");
            close();
            break;
        case ccControl:
            break;
        case ccM:
            if (ansi)
                close();
            else
                appendText("m");
            break;
        case ccLink:
            closeIfText();
            // The link code toggles the foreground between the link colour and the line colour; it
            // closes the run but is not kept among the codes.
            fg = fg != FLinkColor ? FLinkColor : color;
            break;
        case ccHex:
            closeIfText();
            pending = pHex;
            break;
        case ccEscape:
            closeIfText();
            ansi = true;
            break;
        default:
            closeIfText();
            FCodes.push_back(ch);
            switch (cls) {
            case ccBold:
                toggleStyle(kBold, FBoldColor);
                break;
            case ccItalic:
                toggleStyle(kItalic, FItalicColor);
                break;
            case ccUnderline:
                style ^= kUnderline;
                break;
            case ccStrike:
                style ^= kStrike;
                break;
            case ccColour:
                pending = pColour;
                break;
            case ccPlain:
                fontRef = frFont;
                style = baseStyle;
                fg = color;
                bg = FColor;
                break;
            case ccFixed:
                toggleFont(frFixed);
                break;
            case ccSymbol:
                toggleFont(frSymbol);
                break;
            case ccWingding:
                toggleFont(frWingding);
                break;
            case ccWebdings:
                toggleFont(frWebdings);
                break;
            }
            break;
        }
    }
    // Every line ends with a part, an empty one when the text ended with a space or a code.
    close();
}

// ------------------------------------------------------------------------------------------------
// Layout

void TTextScroller::UpdateMeasures()
{
    const TFontDesc& font = FFonts[frFont];
    FSpaceWidth = FMetrics->TextWidth(font, font.Style & 7, " ");
    FIndent = LeftMargin;
    if (FTimeStamps) {
        // The pattern's own width is reserved; a pattern whose times come out wider (h, n,
        // month names) gets room for the widest so the stamp never runs into the text.
        static const QDateTime wide(QDate(2000, 12, 27), QTime(23, 58, 58, 888));
        FIndent += std::max(FMetrics->TextWidth(font, font.Style & 7, FTimestampFormat + " "),
                            FMetrics->TextWidth(font, font.Style & 7, FormatDateTime(FTimestampFormat, wide) + " "));
    }
    // Row height is clamped to 0 to 255 to fit TDrawLine's 8-bit Height.
    FRowHeight = std::clamp(FMetrics->TextHeight(font), 0, 255);
}

// Appends one line's rows to FRows, measuring any unmeasured parts first. A part that fits goes
// whole onto the row; a part that does not either moves whole to a new row when the row is
// four-fifths full, or is cut at the right edge into pieces.
void TTextScroller::LayoutLine(uint32_t seq, TRawLine& line)
{
    ++FLinesLaidOut;
    Measure(line);
    const int width = FClientWidth;
    const int indent = FIndent;
    const std::string_view lineText = line.Text();

    TDrawLine row{};
    row.LineSeq = seq;
    row.Flags = TDrawLine::Empty;
    // finish pushes the current row and starts an empty continuation row of the same line.
    auto finish = [&] {
        FRows.push_back(row);
        row = TDrawLine{};
        row.LineSeq = seq;
        row.Flags = TDrawLine::Empty | TDrawLine::Continued;
    };
    auto begin = [&](uint32_t index, uint32_t start, uint32_t offset, bool piece, int w) {
        // Only the first item put on a row sets its start; later items only move its end.
        if (!(row.Flags & TDrawLine::Empty))
            return;
        row.Flags &= uint8_t(~TDrawLine::Empty);
        row.FirstPart = index;
        row.FirstStart = start;
        row.HeadOffset = uint16_t(offset);
        if (piece) {
            row.Flags |= TDrawLine::HeadPiece;
            row.HeadWidth = Saturate16(w);
        }
    };
    auto putWhole = [&](uint32_t index, uint32_t start, const TPart& part) {
        begin(index, start, 0, false, 0);
        row.LastPart = index;
        row.TailEnd = part.TextLen;
        // A whole part ends the row, so any TailPiece set by an earlier piece is cleared.
        row.Flags &= uint8_t(~TDrawLine::TailPiece);
        row.Height = uint8_t(FRowHeight);
    };
    auto putPiece = [&](uint32_t index, uint32_t start, const TPart& part, uint32_t from, uint32_t to, int w) {
        begin(index, start, from, true, w);
        row.LastPart = index;
        row.TailEnd = uint16_t(to);
        row.Flags |= TDrawLine::TailPiece;
        row.TailWidth = Saturate16(w);
        // A piece's row takes the height of the piece's own font while whole parts use FRowHeight;
        // whichever item is put last decides the row's height.
        row.Height = uint8_t(std::clamp(FMetrics->TextHeight(FFonts[part.FontRef]), 0, 255));
    };

    int pos = indent;
    uint32_t start = 0;
    for (uint32_t i = 0; i < line.PartCount(); ++i) {
        const TPart& part = line.Part(i);
        // The glyph's room comes before the first part, matching the x positions WordAt and
        // SelectedText use.
        if (i == 0 && line.Glyph() > 0 && FShowGlyphs)
            pos += GlyphAdvance();
        // In a 500 pixel view, a part that does not fit moves whole once pos is 400 or more (400 ×
        // 5 ≥ 500 × 4); at 399 it is cut to fill the row.
        if (pos + part.Width <= width) {
            putWhole(i, start, part);
            pos += part.Width;
        } else if (int64_t(pos) * 5 >= int64_t(width) * 4) {
            // The row is four-fifths full: the whole word moves to the next row.
            finish();
            putWhole(i, start, part);
            pos = indent + part.Width;
        } else {
            // Fill the row up to its edge, character by character.
            const std::string_view text = lineText.substr(start, part.TextLen);
            // FStops[k].Width is the width up to and including character k; inside the loop,
            // widths are taken relative to baseWidth, the start of the current piece.
            FMetrics->CharStops(FFonts[part.FontRef], part.Style, text, FStops);
            uint32_t pieceBegin = 0;
            int baseWidth = 0;
            for (size_t k = 0; k < FStops.size(); ++k) {
                // Characters ending left of the edge stay on the row. At pos 480 in a 500 pixel
                // view with 7 pixel characters, the third character reaches 501, so the cut falls
                // at the end of the second.
                if (pos + (FStops[k].Width - baseWidth) < width)
                    continue;
                const uint32_t charBegin = k ? FStops[k - 1].End : 0;
                const int charBeginWidth = k ? FStops[k - 1].Width : 0;
                putPiece(i, start, part, pieceBegin, charBegin, charBeginWidth - baseWidth);
                finish();
                pos = indent;
                pieceBegin = charBegin;
                baseWidth = charBeginWidth;
            }
            // The rest after the last cut becomes the row's tail piece, and pos moves past it for
            // the next part.
            const int last = FStops.empty() ? 0 : FStops.back().Width - baseWidth;
            putPiece(i, start, part, pieceBegin, part.TextLen, last);
            pos += last;
        }
        // start keeps the byte offset of the next part in the line's text.
        start += part.TextLen;
    }
    // The last row is always pushed, so every line has at least one row, even one without parts.
    FRows.push_back(row);
}

void TTextScroller::Relayout()
{
    // Scrolled back, the view keeps showing the same stored line at its bottom.
    const bool atBottom = AtBottom();
    // The bottom line is remembered by sequence, as its row index changes with the new wrapping.
    const bool keep = !atBottom && FBottomRow >= 0 && size_t(FBottomRow) < FRows.size();
    const uint32_t keepSeq = keep ? FRows[size_t(FBottomRow)].LineSeq : 0;
    FRows.clear();
    for (size_t i = 0; i < FStore.size(); ++i)
        LayoutLine(FFirstSeq + uint32_t(i), Parsed(i));
    FNextLayoutSeq = FFirstSeq + uint32_t(FStore.size());
    FLaidFromSeq = FFirstSeq;
    FLastRow = FRows.empty() ? 0 : int(FRows.size()) - 1;
    if (keep) {
        int row = FLastRow;
        // Scanning up from the newest row finds that line's last row; if the line is not found,
        // the scan stops at row 0.
        while (row > 0 && FRows[size_t(row)].LineSeq != keepSeq)
            --row;
        FBottomRow = row;
    } else {
        FBottomRow = FLastRow;
    }
    // The bottom row is never set above the first full page, so a short store leaves no blank
    // space above the oldest row.
    FBottomRow = std::max(FBottomRow, FirstBottomRow());
    Q_EMIT ScrollChanged();
    Q_EMIT RepaintRequested();
}

// A width is computed once and kept in the part until Remeasure marks it Unmeasured again.
void TTextScroller::Measure(TRawLine& line) const
{
    const std::string_view text = line.Text();
    uint32_t start = 0;
    for (uint32_t i = 0; i < line.PartCount(); ++i) {
        TPart& part = line.Parts()[i];
        if (part.Width == TPart::Unmeasured)
            part.Width = int16_t(MeasurePart(part, text.substr(start, part.TextLen)));
        start += part.TextLen;
    }
}

// The next layout measures every line again.
void TTextScroller::Remeasure()
{
    // Unparsed lines have no parts, so they get their widths when they are first parsed and laid
    // out.
    for (TRawLine* line : FStore)
        for (uint32_t i = 0; i < line->PartCount(); ++i)
            line->Parts()[i].Width = TPart::Unmeasured;
}

void TTextScroller::SetMetrics(std::shared_ptr<TTextMetrics> metrics)
{
    // A null argument falls back to fixed metrics, so FMetrics is never left null.
    if (!metrics)
        metrics = std::make_shared<TFixedTextMetrics>();
    FMetrics = std::move(metrics);
    UpdateMeasures();
    Remeasure();
    Relayout();
}

void TTextScroller::SetClientSize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 0);
    // Only a width change rewraps, and only when rows exist; a height change alone repaints.
    const bool relayout = width != FClientWidth && !FRows.empty();
    const bool taller = height > FClientHeight;
    FClientWidth = width;
    FClientHeight = height;
    if (relayout) {
        Relayout();
    } else {
        // A taller view scrolled back to the top would show blank space above the oldest row.
        if (taller && FBottomRow < FirstBottomRow()) {
            FBottomRow = FirstBottomRow();
            Q_EMIT ScrollChanged();
        }
        Q_EMIT RepaintRequested();
    }
}

// ------------------------------------------------------------------------------------------------
// Properties

void TTextScroller::SetPaintValue(uint32_t& field, uint32_t value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT RepaintRequested();
}

void TTextScroller::SetParseValue(uint32_t& field, uint32_t value)
{
    if (field == value)
        return;
    // Lines still unparsed are parsed first with the old value, so the change only shapes lines
    // added after it.
    ParseAll();
    SetPaintValue(field, value);
}

void TTextScroller::SetFontOf(TFontRef ref, const TFontDesc& font)
{
    if (FFonts[ref] == font)
        return;
    // Pending lines are parsed with the old fonts, because the parser reads the fonts' names and
    // style.
    ParseAll();
    FFonts[ref] = font;
    // Stored widths would no longer match what is painted: measure and wrap again.
    UpdateMeasures();
    Remeasure();
    Relayout();
}

void TTextScroller::SetColor(uint32_t color)
{
    if (color == FColor)
        return;
    ParseAll();
    // Every part whose background equals the old window colour takes the new one.
    for (TRawLine* line : FStore)
        for (uint32_t i = 0; i < line->PartCount(); ++i)
            if (line->Parts()[i].Bg == FColor)
                line->Parts()[i].Bg = color;
    FColor = color;
    Relayout();
}

void TTextScroller::SetTimeStamps(bool on)
{
    if (on == FTimeStamps)
        return;
    FTimeStamps = on;
    UpdateMeasures();
    Relayout();
}

void TTextScroller::SetTimestampFormat(const std::string& format)
{
    if (format == FTimestampFormat)
        return;
    FTimestampFormat = format;
    UpdateMeasures();
    Relayout();
}

void TTextScroller::SetShowGlyphs(bool on)
{
    if (on == FShowGlyphs)
        return;
    FShowGlyphs = on;
    Relayout();
}

void TTextScroller::SetFourBitColorTheme(T4bitColor theme)
{
    if (theme == FFourBitColorTheme)
        return;
    FFourBitColorTheme = theme;
    LoadFourBitPalette(theme);
}

void TTextScroller::SetBackground(const std::string& file)
{
    FBackground = file;
    Q_EMIT BackgroundChanged();
}

void TTextScroller::SetBorderStyle(TBorderStyle style)
{
    if (style == FBorderStyle)
        return;
    FBorderStyle = style;
    Q_EMIT BackgroundChanged();
}

void TTextScroller::SetBackgroundStyle(TBackgroundStyle style)
{
    if (style == FBackgroundStyle)
        return;
    FBackgroundStyle = style;
    Q_EMIT BackgroundChanged();
}

// ------------------------------------------------------------------------------------------------
// Reading rows

void TTextScroller::RowItems(size_t rowIndex, std::vector<TRowItem>& items) const
{
    // codesStart adds up the code lengths of the parts before the row, because a part records its
    // codes only by length.
    items.clear();
    if (rowIndex >= Rows().size())
        return;
    const TDrawLine& row = FRows[rowIndex];
    if (row.IsEmpty())
        return;
    const TRawLine& line = LineOf(row);
    const std::string_view text = line.Text();
    const std::string_view codes = line.Codes();
    uint32_t codesStart = 0;
    for (uint32_t i = 0; i < row.FirstPart; ++i)
        codesStart += line.Part(i).CodesLen;
    uint32_t start = row.FirstStart;
    for (uint32_t i = row.FirstPart; i <= row.LastPart; ++i) {
        const TPart& part = line.Part(i);
        const bool head = i == row.FirstPart && (row.Flags & TDrawLine::HeadPiece);
        const bool tail = i == row.LastPart && (row.Flags & TDrawLine::TailPiece);
        const uint32_t from = i == row.FirstPart ? row.HeadOffset : 0;
        const uint32_t to = i == row.LastPart ? row.TailEnd : part.TextLen;
        TRowItem item;
        item.Part = &part;
        item.PartIndex = i;
        item.Offset = from;
        item.LineOffset = start + from;
        item.Text = text.substr(start + from, to - from);
        // A word cut by wrapping keeps its codes on its first piece, so a formatted copy of it
        // keeps its formatting.
        item.Codes = from == 0 ? codes.substr(codesStart, part.CodesLen) : std::string_view();
        item.Piece = head || tail;
        // Pieces use the widths stored in the row; whole parts use their measured widths.
        item.Width = head ? row.HeadWidth : tail ? row.TailWidth : part.Width;
        // The glyph is reported only on the line's first part, and only when that part starts the
        // row whole.
        item.Glyph = (i == 0 && i == row.FirstPart && !item.Piece && FShowGlyphs) ? line.Glyph() : 0;
        items.push_back(item);
        start += part.TextLen;
        codesStart += part.CodesLen;
    }
}

std::string TTextScroller::RowText(size_t row) const
{
    std::vector<TRowItem> items;
    RowItems(row, items);
    std::string out;
    for (const TRowItem& item : items)
        out.append(item.Text);
    return out;
}

std::string TTextScroller::Items(int index) const
{
    if (index < 0 || size_t(index) >= Rows().size())
        return {};
    return RowText(size_t(index));
}

std::string TTextScroller::GetBufferText() const
{
    std::string out;
    for (size_t i = 0; i < FStore.size(); ++i) {
        if (i)
            out += "\r\n";
        out.append(Parsed(i).Text());
    }
    return out;
}

std::string TTextScroller::StampText(const TDrawLine& row) const
{
    // A separator line is no event: it has no time.
    if (LineOf(row).Text() == "-")
        return {};
    return FormatDateTime(FTimestampFormat, QDateTime::fromMSecsSinceEpoch(LineOf(row).Stamp())) + " ";
}

// ------------------------------------------------------------------------------------------------
// Scrolling and the view

int TTextScroller::FirstBottomRow() const
{
    // Row heights are added from the oldest row, and the first row at which they reach the client
    // height is the first bottom row that fills the view: 14 pixel rows in a 30 pixel view add up
    // to 14, 28, 42, giving row 2.
    const std::deque<TDrawLine>& rows = Rows();
    int y = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        y += rows[i].Height;
        if (y >= FClientHeight)
            return int(i);
    }
    return FLastRow;
}

void TTextScroller::SetBottom(int row)
{
    Rows();
    // The bottom row is kept between the first full page and the newest row.
    row = std::clamp(row, FirstBottomRow(), FLastRow);
    if (row == FBottomRow)
        return;
    FBottomRow = row;
    Q_EMIT ScrollChanged();
    Q_EMIT RepaintRequested();
}

void TTextScroller::ScrollUp(int n)
{
    if (FSelecting)
        return;
    // Older rows are laid out first so scrolling can reach them; CompleteLayout has already
    // shifted FBottomRow, so BottomRow reads the right row.
    CompleteLayout();
    SetBottom(BottomRow() - n);
}

void TTextScroller::ScrollDown(int n)
{
    if (FSelecting)
        return;
    CompleteLayout();
    SetBottom(BottomRow() + n);
}

void TTextScroller::Scroll(TScrollRequest request, int thumb)
{
    if (FSelecting)
        return;
    // A thumb position counts the rows the scroll bar knew of.
    thumb += CompleteLayout();
    switch (request) {
    case srLineUp:
        SetBottom(BottomRow() - 1);
        break;
    case srLineDown:
        SetBottom(BottomRow() + 1);
        break;
    case srPageUp:
        SetBottom(BottomRow() - PageRows());
        break;
    case srPageDown:
        SetBottom(BottomRow() + PageRows());
        break;
    case srTop:
        SetBottom(FirstBottomRow());
        break;
    case srBottom:
        SetBottom(FLastRow);
        break;
    case srThumb:
        SetBottom(thumb);
        break;
    case srEndScroll:
        break;
    }
}

void TTextScroller::Wheel(int delta, int lines)
{
    // A delta of zero counts as scrolling down.
    if (delta <= 0)
        ScrollDown(lines);
    else
        ScrollUp(lines);
}

// Rows are stacked upward from the bottom row, starting at the view's bottom edge, until the top
// is passed; the first entry is the bottom row, and the last may have a negative Top when it is
// cut off.
std::vector<TTextScroller::TViewRow> TTextScroller::ViewRows() const
{
    const int last = int(Rows().size()) - 1;
    std::vector<TViewRow> rows;
    int y = FClientHeight;
    for (int index = std::min(FBottomRow, last); index >= 0 && y > 0; --index) {
        const int h = FRows[size_t(index)].Height;
        rows.push_back({index, y - h, y});
        y -= h;
    }
    return rows;
}

std::vector<TTextScroller::TViewRow> TTextScroller::BeginPaint()
{
    std::vector<TViewRow> rows = ViewRows();
    FVisibleRows = int(rows.size());
    // Full rows are those whose top is inside the view.
    FFullRows = int(std::count_if(rows.begin(), rows.end(), [](const TViewRow& r) { return r.Top >= 0; }));
    return rows;
}

int TTextScroller::FindLineAtPos(int y) const
{
    if (y < 0 || y > FClientHeight)
        return -1;
    // Both edges are exclusive, so a point on a boundary between rows hits none.
    for (const TViewRow& r : ViewRows())
        if (r.Top < y && y < r.Bottom)
            return r.Index;
    return -1;
}

// ------------------------------------------------------------------------------------------------
// Words and links

bool TTextScroller::IsLink(std::string_view word)
{
    // "<...>" followed by one more byte, such as the word's trailing space, counts as a link.
    if (word.size() >= 2 && word.front() == '<' && word[word.size() - 2] == '>')
        return true;
    for (std::string_view prefix : LinkPrefixes())
        if (SameTextAscii(word.substr(0, prefix.size()), prefix))
            return true;
    return false;
}

std::string TTextScroller::WordAt(int x, int y) const
{
    if (x <= 0 || x > FClientWidth || y <= 0 || y > FClientHeight || Rows().empty())
        return {};
    int rowIndex = -1;
    for (const TViewRow& r : ViewRows())
        if (r.Top < y && y < r.Bottom) {
            rowIndex = r.Index;
            break;
        }
    if (rowIndex < 0)
        return {};

    std::vector<TRowItem> items;
    RowItems(size_t(rowIndex), items);
    // Items are placed from the indent as LayoutLine placed them, with the glyph's room before a
    // glyph item; a point on an item's edge hits nothing.
    int pos = FIndent;
    size_t hit = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Glyph > 0)
            pos += GlyphAdvance();
        if (pos < x && x < pos + items[i].Width) {
            hit = i;
            break;
        }
        pos += items[i].Width;
    }
    if (hit == items.size())
        return {};

    std::string word(items[hit].Text);
    // A word cut by wrapping is put together again from the rows around it.
    if (hit == 0 && FRows[size_t(rowIndex)].IsContinued()) {
        std::vector<TRowItem> prev;
        for (int r = rowIndex - 1; r >= 0; --r) {
            RowItems(size_t(r), prev);
            if (prev.empty() || (!prev.back().Text.empty() && prev.back().Text.back() == ' '))
                break;
            word.insert(0, prev.back().Text);
            if (!FRows[size_t(r)].IsContinued() || prev.size() != 1)
                break;
        }
    }
    // Extends forward through continued rows only when the hit item is the row's last and the word
    // does not end in a space.
    if ((word.empty() || word.back() != ' ') && hit + 1 == items.size()) {
        std::vector<TRowItem> next;
        for (size_t r = size_t(rowIndex) + 1; r < FRows.size() && FRows[r].IsContinued(); ++r) {
            RowItems(r, next);
            if (next.empty())
                break;
            word.append(next.front().Text);
            // Only a word still running on: a row that holds more than its end, or an end
            // with a space, finishes it.
            if (next.size() != 1 || word.empty() || word.back() == ' ')
                break;
        }
    }
    return word;
}

// ------------------------------------------------------------------------------------------------
// Mouse and selection

void TTextScroller::MouseDown(int x, int y, int shift)
{
    // Rows are completed first so row indexes stay fixed during the selection; FWasAtBottom lets
    // the release return the view to the newest row.
    CompleteLayout();
    FWasAtBottom = AtBottom();
    FSelecting = true;
    FDownX = FCurX = x;
    FDownY = FCurY = y;
    if (OnMouseDown)
        OnMouseDown(this, shift, x, y);
}

void TTextScroller::MouseMove(int x, int y, bool leftHeld, int shift)
{
    if (FSelecting) {
        if (leftHeld) {
            FCurX = x;
            FCurY = y;
            Q_EMIT RepaintRequested();
            return;
        }
        // The button went up outside: the selection is abandoned.
        FDownX = FDownY = -1;
        FSelecting = false;
        // Lines added while selecting did not move the view, so a view that was at the bottom
        // jumps back to the newest row.
        if (FWasAtBottom && !AtBottom())
            SetBottom(FLastRow);
        Q_EMIT RepaintRequested();
        return;
    }
    const std::string word = WordAt(x, y);
    FOverLink = IsLink(word);
    if (FOverLink) {
        const size_t b = word.find_first_not_of(' ');
        const size_t e = word.find_last_not_of(' ');
        // Spaces around the link word are trimmed before it is kept for a click.
        FLinkWord = b == std::string::npos ? std::string() : word.substr(b, e - b + 1);
    } else {
        FLinkWord.clear();
    }
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TTextScroller::MouseUp(int x, int y)
{
    const bool wasSelecting = FSelecting;
    // A press that travelled is a drag, even where it selected nothing: it opens no link.
    const bool dragged = wasSelecting && (std::abs(x - FDownX) > 3 || std::abs(y - FDownY) > 3);
    // The selection is read before FSelecting is cleared, since SelectionGeometry gives nothing
    // without it.
    const std::string plain = SelectedText(false);
    const std::string formatted = plain.empty() ? std::string() : SelectedText(true);
    FDownX = FDownY = -1;
    FSelecting = false;
    // A click without a selection leaves the clipboard alone.
    if (!plain.empty())
        Q_EMIT SelectionCopied(plain, formatted);
    if (wasSelecting && FWasAtBottom && !AtBottom())
        SetBottom(FLastRow);
    else if (!plain.empty())
        Q_EMIT RepaintRequested();
    // Selecting text that starts on a link copies it and does not open it.
    if (FOverLink && plain.empty() && !dragged && OnLinkClick)
        OnLinkClick(this, FLinkWord);
    else if (OnClick)
        OnClick(this);
}

void TTextScroller::RightButtonDown(int, int)
{
    if (OnClick)
        OnClick(this);
}

void TTextScroller::DoubleClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// Turns the press and current mouse positions into a start row and x and an end row and x; only a
// drag downward, or rightward on one row, yields a valid geometry.
TTextScroller::TSelGeometry TTextScroller::SelectionGeometry() const
{
    TSelGeometry g;
    if (!FSelecting || FDownY < 0)
        return g;
    const std::vector<TViewRow> view = ViewRows();
    if (view.empty())
        return g;
    auto rowAt = [&](int y) {
        for (const TViewRow& r : view)
            if (r.Top <= y && y < r.Bottom)
                return r.Index;
        return -1;
    };
    g.StartX = FDownX;
    g.StartRow = rowAt(FDownY);
    if (g.StartRow < 0) {
        // A press on no row and not above the topmost shown row gives no selection.
        if (FDownY >= view.back().Top)
            return g;
        // Pressed above the oldest row shown: the selection starts at that row's beginning.
        g.StartRow = view.back().Index;
        g.StartX = std::numeric_limits<int>::min();
    }
    g.EndX = FCurX;
    // A drag to or below the view's bottom edge selects to the end of the bottom row.
    if (FCurY >= FClientHeight) {
        g.EndRow = view.front().Index;
        g.EndX = std::numeric_limits<int>::max();
    } else {
        g.EndRow = rowAt(FCurY);
    }
    if (g.EndRow < 0 || FCurY < FDownY || g.EndRow < g.StartRow || (g.StartRow == g.EndRow && g.EndX <= g.StartX))
        return g;
    g.Valid = true;
    return g;
}

TTextScroller::TRowSelection TTextScroller::SelectionOf(int row) const
{
    TRowSelection sel;
    const TSelGeometry g = SelectionGeometry();
    if (!g.Valid || row < g.StartRow || row > g.EndRow)
        return sel;
    sel.Valid = true;
    if (row == g.StartRow)
        sel.From = g.StartX;
    if (row == g.EndRow)
        sel.To = g.EndX;
    return sel;
}

// Gives the byte range of an item, starting at x, that lies inside sel: all of it when it lies
// wholly inside, none when it lies outside, and otherwise the characters whose spans overlap. An
// empty or zero-width item is selected when x is inside the range.
bool TTextScroller::ItemSelection(const TRowItem& item, int x, const TRowSelection& sel, size_t& begin,
                                  size_t& end) const
{
    begin = end = 0;
    if (!sel.Valid)
        return false;
    const int right = x + item.Width;
    if (item.Text.empty() || item.Width == 0) {
        if (sel.From <= x && x < sel.To) {
            end = item.Text.size();
            return true;
        }
        return false;
    }
    if (x >= sel.From && right <= sel.To) {
        end = item.Text.size();
        return true;
    }
    if (right <= sel.From || x >= sel.To)
        return false;
    // Partly selected: the characters whose spans overlap the selection.
    std::vector<TCharStop> stops;
    FMetrics->CharStops(FFonts[item.Part->FontRef], item.Part->Style, item.Text, stops);
    bool any = false;
    int left = x;
    uint32_t charBegin = 0;
    for (const TCharStop& stop : stops) {
        const int charRight = x + stop.Width;
        // With x at 100, 7 pixel characters and sel.From at 110, the first character (100 to 107)
        // is out and the second (107 to 114) overlaps, so begin is the start of the second.
        if (charRight > sel.From && left < sel.To) {
            if (!any)
                begin = charBegin;
            end = stop.End;
            any = true;
        }
        left = charRight;
        charBegin = stop.End;
    }
    return any;
}

std::string TTextScroller::SelectedText(bool withCodes) const
{
    const TSelGeometry g = SelectionGeometry();
    if (!g.Valid)
        return {};
    std::string out;
    std::vector<TRowItem> items;
    for (int row = g.StartRow; row <= g.EndRow; ++row) {
        // Every row that starts a line adds a CR LF before itself; the break before the first row
        // is removed at the end, leaving breaks only between lines.
        if (!FRows[size_t(row)].IsContinued())
            out += "\r\n";
        const TRowSelection sel = SelectionOf(row);
        RowItems(size_t(row), items);
        std::string text;
        // x follows the items as they were laid out, matching WordAt.
        int x = FIndent;
        for (const TRowItem& item : items) {
            if (item.Glyph > 0)
                x += GlyphAdvance();
            size_t b;
            size_t e;
            if (ItemSelection(item, x, sel, b, e)) {
                // The first item taken in a row goes without its codes; each later item is
                // preceded by its own codes.
                if (withCodes && !text.empty())
                    text.append(item.Codes);
                text.append(item.Text.substr(b, e - b));
            }
            x += item.Width;
        }
        out += text;
    }
    if (out.compare(0, 2, "\r\n") == 0)
        out.erase(0, 2);
    return out;
}
