#include "ui/platform/NickColours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Twelve hues, each as a dark and a light variant: a light background takes the dark ones, a
// dark background the light ones, so a nick keeps its hue when the scheme changes.
constexpr std::array<std::array<QRgb, 2>, 12> kHues = {{
    {0xB02020, 0xFF7A7A}, // red
    {0xA65000, 0xFFA050}, // orange
    {0x726300, 0xE8D44D}, // olive / yellow
    {0x367400, 0x9BE060}, // green
    {0x007566, 0x50E0C0}, // teal
    {0x00728C, 0x60D0F0}, // cyan
    {0x1F5FC0, 0x80B0FF}, // blue
    {0x5A3FC0, 0xB0A0FF}, // indigo
    {0x8A2BB0, 0xE090FF}, // violet
    {0xB0207A, 0xFF80C8}, // magenta
    {0x8A5A2B, 0xE0B080}, // brown / tan
    {0x4F6F7F, 0xA8C8D8}, // slate
}};

double Channel(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(QColor c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

char LowerIrc(char c)
{
    if (c >= 'A' && c <= 'Z')
        return char(c + 32);
    // IRC's own case rules: []\~ are the capitals of {}|^.
    switch (c) {
    case '[': return '{';
    case ']': return '}';
    case '\\': return '|';
    case '~': return '^';
    default: return c;
    }
}

} // namespace

uint32_t TNickColours::Hash(std::string_view nick)
{
    // FNV-1a: the same on every machine and in every session.
    uint32_t h = 2166136261u;
    for (char c : nick) {
        h ^= uint8_t(LowerIrc(c));
        h *= 16777619u;
    }
    return h;
}

double TNickColours::Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TNickColours::TNickColours(QColor background) : FBackground(background.rgb())
{
    FHueColour.assign(kHues.size(), -1);
    for (size_t h = 0; h < kHues.size(); ++h) {
        // The variant with more contrast, when it has enough.
        const QColor dark(kHues[h][0]);
        const QColor light(kHues[h][1]);
        const double cd = Contrast(dark, background);
        const double cl = Contrast(light, background);
        const QColor best = cd >= cl ? dark : light;
        if (std::max(cd, cl) >= MinContrast) {
            FHueColour[h] = int(FColours.size());
            FColours.push_back(best);
        }
    }
}

QColor TNickColours::Of(std::string_view nick) const
{
    if (FColours.empty())
        return {};
    // A hue the background rules out passes the nick on to the next hue that reads.
    const size_t hues = FHueColour.size();
    const size_t first = Hash(nick) % hues;
    for (size_t k = 0; k < hues; ++k)
        if (const int i = FHueColour[(first + k) % hues]; i >= 0)
            return FColours[size_t(i)];
    return {};
}

QColor TNickColours::Readable(QColor colour) const
{
    const QColor background = QColor::fromRgb(FBackground);
    if (Contrast(colour, background) >= MinUiContrast)
        return colour;
    if (colour.hsvHue() < 0 || FColours.empty())
        return Contrast(Qt::black, background) >= Contrast(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
    const auto hueDistance = [&](const QColor& c) {
        const int d = std::abs(c.hsvHue() - colour.hsvHue());
        return std::min(d, 360 - d);
    };
    return *std::min_element(FColours.begin(), FColours.end(),
                             [&](const QColor& a, const QColor& b) { return hueDistance(a) < hueDistance(b); });
}

const TNickColours& TNickColours::For(QColor background)
{
    // Few backgrounds are ever in use (outputs, nick lists, a scheme or two): the last ones
    // asked for are kept, so a palette stays valid while it is painted with.
    static std::array<std::unique_ptr<TNickColours>, 16> cache;
    static size_t next = 0;
    for (const auto& p : cache)
        if (p && p->FBackground == background.rgb())
            return *p;
    cache[next].reset(new TNickColours(background));
    const TNickColours& made = *cache[next];
    next = (next + 1) % cache.size();
    return made;
}
