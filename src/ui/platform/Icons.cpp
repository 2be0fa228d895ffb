/*
 * Draws the program's icons as vector drawings on a 24-unit grid, each wrapped in a QIcon backed
 * by TLineIconEngine. Definition maps an icon id to a drawing function, an accent colour and
 * whether the ink follows the application palette. NimbalIcon turns that into an engine, and
 * KindIcon and ProgramIcon choose ids for tab kinds and for the program. When painting, the engine
 * picks the ink, centres and scales the grid, sets a round 2-unit pen and calls the drawing; pen
 * and brush changes inside a drawing do not last, because the engine restores the painter
 * afterwards.
 */
#include "ui/platform/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

#include <functional>

namespace {

// Accent colours of the kinds, readable on light and dark backgrounds.
const QColor kBlue(0x2f, 0x7d, 0xe1);
const QColor kGreen(0x2e, 0xa0, 0x5a);
const QColor kOrange(0xe0, 0x8a, 0x1e);
const QColor kPurple(0x8e, 0x5b, 0xd6);
const QColor kRed(0xe0, 0x3e, 0x3e);
const QColor kGrey(0x8a, 0x8f, 0x98);

using TDraw = std::function<void(QPainter&)>;

// Draws a 24 x 24 line drawing scaled into whatever size is asked for.
class TLineIconEngine : public QIconEngine
{
public:
    // accent is used only when usesPalette is false, because paint replaces it otherwise.
    TLineIconEngine(TDraw draw, QColor accent, bool usesPalette)
        : FDraw(std::move(draw)), FAccent(accent), FUsesPalette(usesPalette)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Palette icons take Highlight in Active and Selected modes and WindowText otherwise. The
        // palette is read on every paint, so a theme change shows the next time the icon is drawn.
        // Disabled lowers the alpha of either kind of ink.
        QColor ink = FAccent;
        if (FUsesPalette) {
            const QPalette pal = QApplication::palette();
            ink = mode == QIcon::Active || mode == QIcon::Selected ? pal.color(QPalette::Highlight)
                                                                     : pal.color(QPalette::WindowText);
        }
        if (mode == QIcon::Disabled)
            ink.setAlphaF(0.38);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Fits the largest centred square: a 48 x 32 rect gives side 32, a shift of 8 in x and 0
        // in y, and a scale of 32/24 ≈ 1.33, so the 2-unit pen is about 2.7 pixels wide.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        QPen pen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        FDraw(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // A transparent pixmap of exactly the requested size; a size that is not square leaves
        // empty bands beside the centred square.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new TLineIconEngine(FDraw, FAccent, FUsesPalette); }

private:
    TDraw FDraw;
    QColor FAccent;
    bool FUsesPalette;
};

// The first point starts the path and each later point adds a segment; an empty list gives an
// empty path.
QPainterPath Polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

// Fills a disc in the current pen colour; restoring the painter gives the caller back its pen and
// brush, so strokes drawn after a dot are unchanged.
void Dot(QPainter& p, qreal x, qreal y, qreal r = 1.2)
{
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}

void DrawLogin(QPainter& p)
{
    QPainterPath door;
    door.moveTo(15, 3);
    door.lineTo(19, 3);
    door.quadTo(21, 3, 21, 5);
    door.lineTo(21, 19);
    door.quadTo(21, 21, 19, 21);
    door.lineTo(15, 21);
    p.drawPath(door);
    p.drawPath(Polyline({{10, 7}, {15, 12}, {10, 17}}));
    p.drawLine(QPointF(15, 12), QPointF(3, 12));
}

void DrawOptions(QPainter& p)
{
    p.drawLine(QPointF(4, 21), QPointF(4, 14));
    p.drawLine(QPointF(4, 10), QPointF(4, 3));
    p.drawLine(QPointF(12, 21), QPointF(12, 12));
    p.drawLine(QPointF(12, 8), QPointF(12, 3));
    p.drawLine(QPointF(20, 21), QPointF(20, 16));
    p.drawLine(QPointF(20, 12), QPointF(20, 3));
    p.drawLine(QPointF(1, 14), QPointF(7, 14));
    p.drawLine(QPointF(9, 8), QPointF(15, 8));
    p.drawLine(QPointF(17, 16), QPointF(23, 16));
}

void DrawAliases(QPainter& p)
{
    p.drawPath(Polyline({{4, 17}, {10, 11}, {4, 5}}));
    p.drawLine(QPointF(12, 19), QPointF(20, 19));
}

void DrawPopups(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2.5, 2.5);
    for (qreal y : {8.0, 12.0, 16.0})
        p.drawLine(QPointF(7.5, y), QPointF(16.5, y));
}

void DrawEvents(QPainter& p)
{
    QPolygonF bolt({{13, 2}, {3, 14}, {12, 14}, {11, 22}, {21, 10}, {12, 10}, {13, 2}});
    p.drawPolygon(bolt);
}

void DrawDCCSend(QPainter& p)
{
    p.drawLine(QPointF(22, 2), QPointF(11, 13));
    p.drawPolygon(QPolygonF({{22, 2}, {15, 22}, {11, 13}, {2, 9}, {22, 2}}));
}

void DrawMedia(QPainter& p)
{
    p.drawPath(Polyline({{9, 18}, {9, 5}, {21, 3}, {21, 16}}));
    p.drawEllipse(QPointF(6, 18), 3, 3);
    p.drawEllipse(QPointF(18, 16), 3, 3);
}

void DrawLinks(QPainter& p)
{
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.drawLine(QPointF(2, 12), QPointF(22, 12));
    p.drawEllipse(QRectF(8, 2, 8, 20));
}

void DrawNotify(QPainter& p)
{
    QPainterPath bell;
    bell.moveTo(6, 8);
    // Qt angles run counter-clockwise from 3 o'clock, so starting at 180 with a sweep of -180
    // traces the top half of the circle centred at (12, 8), from (6, 8) to (18, 8).
    bell.arcTo(QRectF(6, 2, 12, 12), 180, -180);
    bell.lineTo(18, 12);
    bell.cubicTo(18, 15, 19.5, 16.5, 21, 17);
    bell.lineTo(3, 17);
    bell.cubicTo(4.5, 16.5, 6, 15, 6, 12);
    bell.closeSubpath();
    p.drawPath(bell);
    QPainterPath clapper;
    clapper.moveTo(10.3, 20.5);
    clapper.quadTo(12, 22.5, 13.7, 20.5);
    p.drawPath(clapper);
}

void DrawHelp(QPainter& p)
{
    p.drawEllipse(QPointF(12, 12), 10, 10);
    QPainterPath q;
    q.moveTo(9.2, 9.2);
    // Sweeps clockwise from 165 degrees through 255 degrees and ends at the circle's bottom point
    // (12, 12); the quad curve then drops the stem to y 14.
    q.arcTo(QRectF(9.1, 6.2, 5.8, 5.8), 165, -255);
    q.quadTo(12, 12.5, 12, 14);
    p.drawPath(q);
    Dot(p, 12, 17.3, 1.3);
}

void DrawExit(QPainter& p)
{
    QPainterPath door;
    door.moveTo(9, 21);
    door.lineTo(5, 21);
    door.quadTo(3, 21, 3, 19);
    door.lineTo(3, 5);
    door.quadTo(3, 3, 5, 3);
    door.lineTo(9, 3);
    p.drawPath(door);
    p.drawPath(Polyline({{16, 17}, {21, 12}, {16, 7}}));
    p.drawLine(QPointF(21, 12), QPointF(9, 12));
}

void DrawServer(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 3, 18, 7.5), 2, 2);
    p.drawRoundedRect(QRectF(3, 13.5, 18, 7.5), 2, 2);
    Dot(p, 7, 6.75);
    Dot(p, 7, 17.25);
}

void DrawChannel(QPainter& p)
{
    p.drawLine(QPointF(4, 9), QPointF(20, 9));
    p.drawLine(QPointF(4, 15), QPointF(20, 15));
    p.drawLine(QPointF(10, 3), QPointF(8, 21));
    p.drawLine(QPointF(16, 3), QPointF(14, 21));
}

void DrawQuery(QPainter& p)
{
    QPainterPath bubble;
    bubble.moveTo(21, 15);
    bubble.quadTo(21, 17, 19, 17);
    bubble.lineTo(7, 17);
    bubble.lineTo(3, 21);
    bubble.lineTo(3, 5);
    bubble.quadTo(3, 3, 5, 3);
    bubble.lineTo(19, 3);
    bubble.quadTo(21, 3, 21, 5);
    bubble.closeSubpath();
    p.drawPath(bubble);
}

void DrawDCCChat(QPainter& p)
{
    p.drawLine(QPointF(4, 8), QPointF(20, 8));
    p.drawPath(Polyline({{16, 4}, {20, 8}, {16, 12}}));
    p.drawLine(QPointF(20, 16), QPointF(4, 16));
    p.drawPath(Polyline({{8, 12}, {4, 16}, {8, 20}}));
}

void DrawAlert(QPainter& p)
{
    // The disc is filled with the engine's ink and the mark is drawn in fixed white, so the mark
    // stays visible whatever the accent.
    const QColor ink = p.pen().color();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPen white(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(white);
    p.drawLine(QPointF(12, 6.8), QPointF(12, 13));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 17), 1.4, 1.4);
}

void DrawPresence(QPainter& p)
{
    // icOnline and icOffline share this disc and differ only in accent.
    const QColor ink = p.pen().color();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
}

void DrawProgram(QPainter& p)
{
    // Uses none of the engine's ink; its fixed colours stay the same in every palette and mode,
    // Disabled included.
    QLinearGradient g(0, 0, 24, 24);
    g.setColorAt(0, QColor(0x3f, 0xa9, 0xf5));
    g.setColorAt(1, QColor(0x2f, 0x5f, 0xd0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    QPainterPath bubble;
    bubble.moveTo(18.5, 13.5);
    bubble.quadTo(18.5, 15.5, 16.5, 15.5);
    bubble.lineTo(9.5, 15.5);
    bubble.lineTo(6, 19);
    bubble.lineTo(6, 7.5);
    bubble.quadTo(6, 5.5, 8, 5.5);
    bubble.lineTo(16.5, 5.5);
    bubble.quadTo(18.5, 5.5, 18.5, 7.5);
    bubble.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bubble);
    p.setBrush(QColor(0x2f, 0x6f, 0xde));
    for (qreal x : {9.5, 12.25, 15.0})
        p.drawEllipse(QPointF(x, 10.5), 1.15, 1.15);
}

struct TIconDef
{
    TDraw Draw;
    QColor Accent;
    bool UsesPalette;
};

// The empty accent {} is an invalid colour that is never drawn: either the palette replaces it or,
// for icProgram, the drawing sets its own colours. A value outside the enum falls past the switch
// and gets the help drawing.
TIconDef Definition(TIconId id)
{
    switch (id) {
    case icLogin: return {DrawLogin, {}, true};
    case icOptions: return {DrawOptions, {}, true};
    case icAliases: return {DrawAliases, {}, true};
    case icPopups: return {DrawPopups, {}, true};
    case icEvents: return {DrawEvents, {}, true};
    case icDCCSend: return {DrawDCCSend, {}, true};
    case icMedia: return {DrawMedia, {}, true};
    case icLinks: return {DrawLinks, {}, true};
    case icNotify: return {DrawNotify, {}, true};
    case icHelp: return {DrawHelp, {}, true};
    case icExit: return {DrawExit, {}, true};
    case icServer: return {DrawServer, kBlue, false};
    case icChannel: return {DrawChannel, kGreen, false};
    case icQuery: return {DrawQuery, kOrange, false};
    case icDCCChat: return {DrawDCCChat, kPurple, false};
    case icAlert: return {DrawAlert, kRed, false};
    case icOnline: return {DrawPresence, kGreen, false};
    case icOffline: return {DrawPresence, kGrey, false};
    case icProgram: return {DrawProgram, {}, false};
    }
    return {DrawHelp, {}, true};
}

} // namespace

QIcon NimbalIcon(TIconId id)
{
    TIconDef def = Definition(id);
    return QIcon(new TLineIconEngine(std::move(def.Draw), def.Accent, def.UsesPalette));
}

QIcon KindIcon(int kind)
{
    switch (kind) {
    case 0: return NimbalIcon(icServer);
    case 1: return NimbalIcon(icChannel);
    case 2: return NimbalIcon(icQuery);
    case 3: return NimbalIcon(icDCCChat);
    case 4: return NimbalIcon(icAlert);
    default: return QIcon();
    }
}

QIcon ProgramIcon()
{
    // Drawn once: after main has made it the window icon, that is handed out again.
    static qint64 drawnKey = 0;
    // Copies of a QIcon share its cacheKey, so a match means the window icon is still the one
    // built last time. Any other window icon causes a fresh build.
    const QIcon current = QApplication::windowIcon();
    if (drawnKey != 0 && current.cacheKey() == drawnKey)
        return current;
    const QIcon drawn = NimbalIcon(icProgram);
    QIcon icon;
    // Every size goes to the window manager with each window (the launchers take the
    // installed icon files): up to 128 pixels, a quarter of what a 256-pixel one would send.
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(drawn.pixmap(size, size));
    // The key recorded is that of the assembled icon, not of drawn, because the assembled icon is
    // the one that comes back as the window icon.
    drawnKey = icon.cacheKey();
    return icon;
}
