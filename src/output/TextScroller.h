#pragma once

#include "output/ColourCodes.h"
#include "output/RawLine.h"
#include "output/TextFind.h"
#include "output/TextMetrics.h"
#include "output/Transcript.h"
#include "settings/ColourScheme.h"
#include "settings/FontSetting.h"

#include <QObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The scrolling text output every window shows its traffic in (`Output`). This is the model:
// it stores the lines with their formatting, lays them out into display rows for the current
// width, keeps the scroll state and the mouse selection, and finds words and links under the
// mouse. ui/TextScrollerWidget paints it and feeds it mouse and scroll-bar input; without a
// widget (headless, tests) it works the same with the metrics it was given.
class TTextScroller : public QObject
{
    Q_OBJECT
public:
    enum TFontRef : uint8_t { frFont, frFixed, frSymbol, frWingding, frWebdings, FontRefCount };
    enum TBackgroundStyle { bsNoBitmap, bsStretched, bsTiled };
    enum TBorderStyle { bsNone, bsSingle };
    enum TScrollRequest { srLineUp, srLineDown, srPageUp, srPageDown, srTop, srBottom, srThumb, srEndScroll };
    enum TShift { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };

    using TNotifyEvent = std::function<void(TTextScroller* sender)>;
    using TTextEvent = std::function<void(TTextScroller* sender, const std::string& text)>;
    using TLinkClickEvent = std::function<void(TTextScroller* sender, const std::string& clickedWord)>;
    using TMouseEvent = std::function<void(TTextScroller* sender, int shift, int x, int y)>;

    static constexpr int LeftMargin = 2;
    static constexpr int GlyphWidth = 34;
    static constexpr int GlyphHeight = 12;

    explicit TTextScroller(QObject* parent = nullptr);
    ~TTextScroller() override;
    TTextScroller(const TTextScroller&) = delete;
    TTextScroller& operator=(const TTextScroller&) = delete;

    // --- Adding text -------------------------------------------------------------------------
    void AddFg(uint32_t color, std::string_view text);
    // Glyph <= 0 means no badge.
    void AddBmp(int glyph, uint32_t color, std::string_view text);
    // Drops every stored line and row; the transcript and LastLine stay.
    void Clear();

    // Stored lines as plain text joined by CR LF.
    std::string GetBufferText() const;
    std::string BufferText() const { return GetBufferText(); }
    // Text of display row index (empty when out of range).
    std::string Items(int index) const;
    const TTranscript& Lines() const { return FLines; }
    const std::string& LastLine() const { return FLastLine; }
    // Bounds of the transcript (lines, bytes).
    void SetTranscriptLimits(size_t maxLines, size_t maxBytes) { FLines.SetLimits(maxLines, maxBytes); }

    size_t StoredCount() const { return FStore.size(); }
    // A stored line, parsed (lines are kept unparsed until they are first read or shown).
    const TRawLine& Stored(size_t index) const { return Parsed(index); }
    // The badge of a stored line, read without parsing it.
    int StoredGlyph(size_t index) const { return FStore[index]->Glyph(); }
    size_t RowCount() const { return Rows().size(); }
    const TDrawLine& Row(size_t index) const { return Rows()[index]; }
    const TRawLine& LineOf(const TDrawLine& row) const { return Parsed(row.LineSeq - FFirstSeq); }

    // One run of a display row: a whole part or a piece of one cut by wrapping.
    struct TRowItem
    {
        const TPart* Part;
        uint32_t PartIndex;
        uint32_t Offset; // byte offset of Text inside the part's text
        uint32_t LineOffset; // byte offset of Text inside the line's text
        std::string_view Text;
        std::string_view Codes; // the codes that opened the part; empty for continued pieces
        int Width;
        int Glyph; // badge number when this item shows one
        bool Piece;
    };
    void RowItems(size_t row, std::vector<TRowItem>& items) const;
    // How many times a stored line was laid out into rows (benchmarks and tests read it).
    uint64_t LinesLaidOut() const { return FLinesLaidOut; }
    // A view that paints the rows sets this: while it follows a flood, only the newest lines
    // that fill it are laid out, the older ones when they may be looked at (CompleteLayout).
    bool LazyRows = false;
    // Whether older lines still wait for their rows (the scroll range does not count them yet).
    bool LayoutIncomplete() const { return FLaidFromSeq != FFirstSeq; }
    // Gives every stored line its rows; returns how many rows were put before those there were.
    // Scrolling, selecting and finding do it first.
    int CompleteLayout();
    // How many stored lines were parsed (benchmarks and tests read it).
    uint64_t LinesParsed() const { return FLinesParsed; }

    // --- Properties ----------------------------------------------------------------------------
    const TFontDesc& FontOf(TFontRef ref) const { return FFonts[ref]; }
    void SetFontOf(TFontRef ref, const TFontDesc& font);
    const TFontDesc& Font() const { return FFonts[frFont]; }
    void SetFont(const TFontDesc& font) { SetFontOf(frFont, font); }

    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t color);
    uint32_t BoldColor() const { return FBoldColor; }
    void SetBoldColor(uint32_t c) { SetParseValue(FBoldColor, c); }
    uint32_t ItalicColor() const { return FItalicColor; }
    void SetItalicColor(uint32_t c) { SetParseValue(FItalicColor, c); }
    uint32_t LinkColor() const { return FLinkColor; }
    void SetLinkColor(uint32_t c) { SetParseValue(FLinkColor, c); }
    uint32_t TimestampColor() const { return FTimestampColor; }
    void SetTimestampColor(uint32_t c) { SetPaintValue(FTimestampColor, c); }
    uint32_t SelColor() const { return FSelColor; }
    void SetSelColor(uint32_t c) { SetPaintValue(FSelColor, c); }
    uint32_t SelFontColor() const { return FSelFontColor; }
    void SetSelFontColor(uint32_t c) { SetPaintValue(FSelFontColor, c); }

    bool TimeStamps() const { return FTimeStamps; }
    void SetTimeStamps(bool on);
    const std::string& TimestampFormat() const { return FTimestampFormat; }
    void SetTimestampFormat(const std::string& format);
    bool ShowGlyphs() const { return FShowGlyphs; }
    void SetShowGlyphs(bool on);
    T4bitColor FourBitColorTheme() const { return FFourBitColorTheme; }
    // Loads the palette for every output of the process when it differs from this output's.
    void SetFourBitColorTheme(T4bitColor theme);

    // Plain values read by the next add.
    int MaxBuffer = 500;
    // How many lines a view scrolled back (or selecting) keeps at most before the oldest go.
    size_t ScrollBackLimit() const { return size_t(MaxBuffer) * 10 + 10000; }
    bool Logging = false;
    // Stored only: layout always wraps, as every window expects.
    bool WordWrap = false;
    bool UseHyperLinks = true;
    // Chat lines show their speaker's nick in the nick's own colour (painting decides it).
    bool NickColours = false;
    // The user's nick where this output is (unset: nobody's): the user's own chat lines keep
    // the colour of their slot when nicks are coloured.
    std::function<std::string()> OwnNick;

    // A picture file painted behind the text, and how.
    const std::string& Background() const { return FBackground; }
    void SetBackground(const std::string& file);
    TBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
    void SetBackgroundStyle(TBackgroundStyle style);
    // None, as the windows use it, or a single sunken edge.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);

    // How text is measured; a new output measures with TFixedTextMetrics. Re-measures and
    // re-lays out everything stored.
    void SetMetrics(std::shared_ptr<TTextMetrics> metrics);
    TTextMetrics& Metrics() const { return *FMetrics; }

    // --- Geometry and scrolling ---------------------------------------------------------------
    // The client area the rows are laid out for; a change of width lays out every line again.
    void SetClientSize(int width, int height);
    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }

    int LastRow() const { return Rows(), FLastRow; }
    int BottomRow() const { return Rows(), FBottomRow; }
    // The lowest BottomRow: the one at which the oldest row reaches the top edge, so the view
    // never shows a blank page above the oldest line (LastRow when everything fits).
    int FirstBottomRow() const;
    int VisibleRows() const { return FVisibleRows; }
    // Rows a page step moves: the rows wholly shown at the last paint, at least one.
    int PageRows() const { return std::max(FFullRows, 1); }
    bool Selecting() const { return FSelecting; }
    bool AtBottom() const { return FBottomRow == FLastRow; }

    void ScrollUp(int n);
    void ScrollDown(int n);
    // A scroll-bar request; thumb is the thumb position for srThumb.
    void Scroll(TScrollRequest request, int thumb = 0);
    // A wheel turn: delta > 0 is away from the user; lines is the desktop's wheel line count.
    void Wheel(int delta, int lines);

    // The rows a paint shows, bottom-up from BottomRow, with their vertical spans.
    struct TViewRow
    {
        int Index;
        int Top;
        int Bottom;
    };
    std::vector<TViewRow> ViewRows() const;
    // What painting does first: takes the rows to show and counts them as VisibleRows.
    std::vector<TViewRow> BeginPaint();
    // Display row under client position y (strictly inside its span), or -1.
    int FindLineAtPos(int y) const;

    // Where text starts on every row: the margin plus the reserved width of the time stamp.
    int TextIndent() const { return FIndent; }
    // Horizontal room a badge takes: its width plus a space in Font.
    int GlyphAdvance() const { return GlyphWidth + FSpaceWidth; }
    // The painted time stamp of a row, with its trailing space.
    std::string StampText(const TDrawLine& row) const;

    // --- Mouse, selection and links -----------------------------------------------------------
    void MouseDown(int x, int y, int shift);
    void MouseMove(int x, int y, bool leftHeld, int shift);
    void MouseUp(int x, int y);
    void RightButtonDown(int x, int y);
    void DoubleClick();

    std::string WordAt(int x, int y) const;
    static bool IsLink(std::string_view word);
    const std::string& LinkWord() const { return FLinkWord; }
    // The mouse is over a link: the view shows the hand cursor.
    bool OverLink() const { return FOverLink; }

    int DownX() const { return FDownX; }
    int DownY() const { return FDownY; }

    // The selected stretch of one visible row, in pixels: characters whose span overlaps
    // [From, To) are selected. Valid is false when nothing of the row is selected.
    struct TRowSelection
    {
        bool Valid = false;
        int From = std::numeric_limits<int>::min();
        int To = std::numeric_limits<int>::max();
    };
    TRowSelection SelectionOf(int row) const;
    // The bytes [begin, end) of a row item starting at x that a row selection covers.
    bool ItemSelection(const TRowItem& item, int x, const TRowSelection& sel, size_t& begin, size_t& end) const;
    // The selected text, with the codes of the runs after the first selected one when
    // withCodes is set; rows of a new stored line are preceded by CR LF (a leading one dropped).
    std::string SelectedText(bool withCodes) const;

    // --- Finding in the stored lines -------------------------------------------------------
    // Searches every stored line: the hits are marked in the view, the newest one becomes the
    // current one and is scrolled into view. The number of hits, or -1 (error says why) for a
    // query that cannot run.
    int Find(const TFindQuery& query, std::string* error = nullptr);
    // Makes the next older (or newer) hit current, wrapping round, and shows it.
    void FindStep(bool older);
    // Drops the hits and their marks.
    void EndFind();
    const std::vector<TFindHit>& FindHits() const { return FHits; }
    // Index of the current hit in FindHits, -1 for none.
    int FindIndex() const { return FHitIndex; }
    uint32_t FirstSeq() const { return FFirstSeq; }
    // The stored line of a sequence number, or null when it is gone.
    const TRawLine* StoredBySeq(uint32_t seq) const
    {
        return seq - FFirstSeq < FStore.size() ? &Parsed(seq - FFirstSeq) : nullptr;
    }
    // Scrolls so that the stored line seq is in the middle of the view.
    void ShowLine(uint32_t seq);
    // The hits inside one item of a row: mark(begin, end, current) with byte offsets into
    // item.Text. Painting asks only for the rows it shows.
    template <class F> void ForEachHit(const TDrawLine& row, const TRowItem& item, F&& mark) const
    {
        if (FHits.empty())
            return;
        auto it = std::lower_bound(FHits.begin(), FHits.end(), row.LineSeq,
                                   [](const TFindHit& h, uint32_t seq) { return h.LineSeq < seq; });
        const uint32_t from = item.LineOffset;
        const uint32_t to = from + uint32_t(item.Text.size());
        for (; it != FHits.end() && it->LineSeq == row.LineSeq; ++it) {
            if (it->End <= from || it->Begin >= to)
                continue;
            mark(std::max(it->Begin, from) - from, std::min(it->End, to) - from,
                 int(it - FHits.begin()) == FHitIndex);
        }
    }

    // --- Events ---------------------------------------------------------------------------------
    TNotifyEvent OnChange;
    TTextEvent OnLogging;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TLinkClickEvent OnLinkClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;

Q_SIGNALS:
    // The view should be painted again.
    void RepaintRequested();
    // LastRow or BottomRow changed: the scroll bar follows.
    void ScrollChanged();
    // A mouse selection ended with text: the view puts it on the clipboard.
    void SelectionCopied(const std::string& plain, const std::string& formatted);
    // The background picture, its style or the border changed.
    void BackgroundChanged();

private:
    void AddOne(int glyph, uint32_t color, std::string_view text);
    void ParseLine(int glyph, uint32_t color, T4bitColor palette, std::string_view text);
    // The stored line at index, parsed first when it is not yet.
    TRawLine& Parsed(size_t index) const;
    // Parses every line not parsed yet: done before a value the parse reads changes, so each
    // line is parsed with the values in force when it was added.
    void ParseAll();
    void LayoutLine(uint32_t seq, TRawLine& line);
    // Measures the parts of a line not measured yet.
    void Measure(TRawLine& line) const;
    void Relayout();
    void Remeasure();
    void UpdateMeasures();
    void DropOldest();
    void SetBottom(int row);
    // Lines are laid out when their rows are first needed (a paint, a scroll, the mouse), so a
    // flood that drops lines before the next paint never lays them out.
    const std::deque<TDrawLine>& Rows() const
    {
        // Lines wait only while the view follows new text, so it follows them.
        if (FNextLayoutSeq != FFirstSeq + FStore.size())
            const_cast<TTextScroller*>(this)->LayoutPending(true);
        return FRows;
    }
    void LayoutPending(bool follow);
    void SetPaintValue(uint32_t& field, uint32_t value);
    void SetParseValue(uint32_t& field, uint32_t value);
    int MeasurePart(const TPart& part, std::string_view text) const;
    struct TSelGeometry
    {
        bool Valid = false;
        int StartRow = 0;
        int EndRow = 0;
        int StartX = 0;
        int EndX = 0;
    };
    TSelGeometry SelectionGeometry() const;
    std::string RowText(size_t row) const;

    std::array<TFontDesc, FontRefCount> FFonts;
    uint32_t FColor = clSysWindow;
    uint32_t FBoldColor = 0;
    uint32_t FItalicColor = 0;
    uint32_t FLinkColor = 0;
    uint32_t FTimestampColor = RGBColour(0x80, 0x80, 0x80);
    uint32_t FSelColor = SystemColourFlag | 13;     // highlight
    uint32_t FSelFontColor = SystemColourFlag | 14; // highlight text
    bool FTimeStamps = false;
    std::string FTimestampFormat = "[hh:nn]";
    bool FShowGlyphs = true;
    T4bitColor FFourBitColorTheme = mIRCColor;
    std::string FBackground;
    TBackgroundStyle FBackgroundStyle = bsNoBitmap;
    TBorderStyle FBorderStyle = bsNone;

    std::shared_ptr<TTextMetrics> FMetrics;
    int FIndent = LeftMargin;
    int FSpaceWidth = 0;
    int FRowHeight = 0;

    std::deque<TRawLine*> FStore;
    uint32_t FFirstSeq = 0; // sequence number of FStore.front()
    uint32_t FNextLayoutSeq = 0; // the first stored line without rows yet
    uint32_t FLaidFromSeq = 0;   // the first stored line with rows (older ones wait, LazyRows)
    std::deque<TDrawLine> FRows;
    TTranscript FLines;
    std::string FLastLine;

    int FClientWidth = 640;
    int FClientHeight = 400;
    int FLastRow = 0;
    int FBottomRow = 0;
    int FVisibleRows = 0;
    int FFullRows = 0;
    uint64_t FLinesLaidOut = 0;
    mutable uint64_t FLinesParsed = 0;
    bool FSelecting = false;

    int FDownX = -1;
    int FDownY = -1;
    int FCurX = -1;
    int FCurY = -1;
    bool FWasAtBottom = false;
    std::string FLinkWord;
    bool FOverLink = false;
    std::vector<TFindHit> FHits;
    int FHitIndex = -1;

    // Scratch space of the parser, kept to spare a heap allocation per line.
    std::vector<TPart> FParts;
    std::string FText;
    std::string FCodes;
    std::vector<TCharStop> FStops;
};
