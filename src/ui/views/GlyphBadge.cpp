/*
 * Draws the 34 by 12 badges shown before status and event lines, and caches them by glyph number
 * and body colour. Image looks in the cache and otherwise calls Draw. Draw fills the body and adds
 * a dark bottom and right edge and a lighter top and left edge. It then draws either the media
 * symbols for glyph 15 or the white label from Label, in the font LabelFont shrinks until the
 * label fits.
 */
#include "ui/views/GlyphBadge.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace GlyphBadge {

QString Label(int glyph)
{
    // Several glyph numbers share the NOTE label; any number not listed gets an empty label, and
    // Draw leaves its body plain.
    switch (glyph) {
    case 1:
        return QStringLiteral("ACTION");
    case 2:
        return QStringLiteral("JOIN");
    case 3:
        return QStringLiteral("PART");
    case 4:
        return QStringLiteral("QUIT");
    case 5:
    case 12:
    case 14:
    case 99:
        return QStringLiteral("NOTE");
    case 6:
        return QStringLiteral("TOPIC");
    case 7:
        return QStringLiteral("MODE");
    case 8:
        return QStringLiteral("KICK");
    case 9:
        return QStringLiteral("CTCP");
    case 10:
        return QStringLiteral("DCC");
    case 11:
        return QStringLiteral("NICK");
    case 13:
        return QStringLiteral("ERROR");
    case 16:
        return QStringLiteral("IRCX");
    default:
        return {};
    }
}

QColor Lighter(QColor body)
{
    // Example: a component of 128 becomes round(128 + 50.2) = 178; 200 would become 278 and is
    // capped at 255; 0 stays 0.
    auto up = [](int c) { return std::min(255, int(std::lround(c + c * 100.0 / 255.0))); };
    return QColor(up(body.red()), up(body.green()), up(body.blue()));
}

namespace {

// The largest label font that leaves a pixel free on either side.
QFont LabelFont(const QString& label)
{
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Tries 9 down to 6 pixels and, at each size, stretch 100 down to 60 percent, returning the
    // first combination whose label fits in 31 pixels. If none fits, the last one tried, 6 pixels
    // at 60 percent, is returned.
    for (int px = 9; px >= 6; --px) {
        font.setPixelSize(px);
        for (int stretch = 100; stretch >= 60; stretch -= 10) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(label) <= Width - 3)
                return font;
        }
    }
    return font;
}

void DrawMediaSymbols(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Left-pointing triangles sit at x 3 and 7, a square spans 14 to 20, and right-pointing
    // triangles sit at 23 and 27; each triangle is 4 wide and 6 high.
    auto triangle = [&](int x, bool left) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 4, 2.5);
            path.lineTo(x + 4, 8.5);
            path.lineTo(x, 5.5);
        } else {
            path.moveTo(x, 2.5);
            path.lineTo(x, 8.5);
            path.lineTo(x + 4, 5.5);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    triangle(3, true);
    triangle(7, true);
    p.drawRect(14, 3, 6, 5);
    triangle(23, false);
    triangle(27, false);
}

QImage Draw(int glyph, QColor body)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(body);
    QPainter p(&image);
    // A darker bottom and right edge set the badge off from a background of its own colour.
    const QColor dark(body.red() * 2 / 3, body.green() * 2 / 3, body.blue() * 2 / 3);
    p.setPen(dark);
    // The bottom edge is drawn on row Height - 2, the lowest row that is shown.
    p.drawLine(Width - 1, 0, Width - 1, Height - 2);
    p.drawLine(0, Height - 2, Width - 1, Height - 2);
    p.setPen(Lighter(body));
    p.drawLine(0, 0, 0, 9);
    p.drawLine(0, 0, 32, 0);
    if (glyph == 15) {
        p.setRenderHint(QPainter::Antialiasing);
        DrawMediaSymbols(p);
    } else {
        const QString label = Label(glyph);
        if (!label.isEmpty()) {
            p.setFont(LabelFont(label));
            p.setPen(Qt::white);
            // The text is centred in the badge minus its one-pixel edges and the hidden last row.
            p.drawText(QRect(1, 0, Width - 2, Height - 1), Qt::AlignCenter, label);
        }
    }
    return image;
}

} // namespace

QImage Image(int glyph, QColor body)
{
    static QHash<quint64, QImage> cache;
    // The glyph number sits in the high 32 bits and the colour's RGB value in the low 32, so each
    // pair gets its own key.
    const quint64 key = (quint64(uint32_t(glyph)) << 32) | body.rgb();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // Once the cache holds more than 512 images it is emptied whole rather than evicting single
    // entries, which keeps its size bounded.
    if (cache.size() > 512)
        cache.clear();
    QImage image = Draw(glyph, body);
    cache.insert(key, image);
    return image;
}

} // namespace GlyphBadge
