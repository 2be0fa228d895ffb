#pragma once

// Pixel checks of widget tests (header only: the support library links no GUI module).
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

// Pixels of a colour in an area, give or take what anti-aliased text blends into its edges
// (tolerance: the sum of the three channel differences).
inline int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 0)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                     std::abs(c.blue() - colour.blue()) <=
                 tolerance;
        }
    return n;
}
