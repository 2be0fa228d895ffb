#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The small badges in front of status and event lines: a label in white on a body of the
// line's colour, with a lighter top and left edge. 34 x 12 pixels; the last row is not shown.
namespace GlyphBadge {

constexpr int Width = 34;
constexpr int Height = 12;

// "ACTION", "JOIN" ... for a glyph number; empty for the media symbols (15) and for numbers
// without a badge of their own, which show a plain body.
QString Label(int glyph);
// The badge recoloured to body (cached).
QImage Image(int glyph, QColor body);
// The colour of the highlight edge: each component c becomes c + c * 100 / 255, at most 255.
QColor Lighter(QColor body);

} // namespace GlyphBadge
