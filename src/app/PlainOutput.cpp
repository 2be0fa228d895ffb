/*
 * Keeps output as a capped deque of plain lines, each holding a glyph, a colour, its text and the
 * time it was added; AddFg is AddBmp without a glyph, and every line added emits LineAdded.
 */
#include "app/PlainOutput.h"

#include <QDateTime>

TPlainOutput::TPlainOutput(QObject* parent) : QObject(parent)
{
}

void TPlainOutput::AddFg(uint32_t colour, std::string_view text)
{
    AddBmp(0, colour, text);
}

void TPlainOutput::AddBmp(int glyph, uint32_t colour, std::string_view text)
{
    // A text with CR LF inside becomes several lines; only the first carries the glyph.
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        TLine line;
        line.Glyph = start == 0 ? glyph : 0;
        line.Colour = colour;
        // "a\r\nb" gives the lines "a" and "b"; a trailing CR LF adds an empty last line, since
        // the substring from the end is empty.
        line.Text = std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
        line.Time = QDateTime::currentMSecsSinceEpoch();
        FItems.push_back(std::move(line));
        // The oldest line is dropped once the count exceeds MaxBuffer, so at most MaxBuffer lines
        // remain.
        if (MaxBuffer > 0 && int(FItems.size()) > MaxBuffer)
            FItems.pop_front();
        Q_EMIT LineAdded();
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
}

void TPlainOutput::Clear()
{
    FItems.clear();
    Q_EMIT Cleared();
}

std::vector<std::string> TPlainOutput::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(FItems.size());
    for (const TLine& l : FItems)
        lines.push_back(l.Text);
    return lines;
}
