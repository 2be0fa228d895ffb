#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// SEAM(output): the windows' `Output` until the text output control (TTextScroller) is on
// main. It keeps what TTextScroller's callers rely on - AddFg/AddBmp, CR LF splitting,
// MaxBuffer, the transcript - without formatting or layout; the switch replaces this class
// by TTextScroller and the plain view in ui/ by its painting widget.
class TPlainOutput : public QObject
{
    Q_OBJECT
public:
    struct TLine
    {
        int Glyph = 0;
        uint32_t Colour = 0;
        std::string Text;
        qint64 Time = 0; // ms since the epoch
    };

    explicit TPlainOutput(QObject* parent = nullptr);

    // Most lines kept; older ones are dropped. 0 keeps everything.
    int MaxBuffer = 1000;
    bool TimeStamps = false;

    void AddFg(uint32_t colour, std::string_view text);
    void AddBmp(int glyph, uint32_t colour, std::string_view text);
    void Clear();

    const std::deque<TLine>& Items() const { return FItems; }
    // The transcript: every kept line's text.
    std::vector<std::string> Lines() const;
    std::string LastLine() const { return FItems.empty() ? std::string() : FItems.back().Text; }

Q_SIGNALS:
    void LineAdded();
    void Cleared();

private:
    std::deque<TLine> FItems;
};
