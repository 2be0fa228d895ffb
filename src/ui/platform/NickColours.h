#pragma once

#include <QColor>

#include <cstdint>
#include <string_view>
#include <vector>

// Nick colours: every nick gets a colour of its own from a hash of the nick without case, so
// it is the same in every window and every session. A colour is used only where it reads on
// the background it is drawn on: the palette keeps the candidates with enough contrast.
class TNickColours
{
public:
    // WCAG's contrast for normal text.
    static constexpr double MinContrast = 4.5;

    // The palette for a background (cached: outputs and nick lists share one background).
    static const TNickColours& For(QColor background);

    // The colour of a nick; nick compared without case (IRC's case rules).
    QColor Of(std::string_view nick) const;
    // A colour that stays close to the one asked for and reads on this background: that one
    // when it has at least MinUiContrast, else the palette's colour of the nearest hue (a grey:
    // black or white, whichever reads). Status colours chosen for a light desktop stay
    // visible on a dark one.
    static constexpr double MinUiContrast = 3.0;
    QColor Readable(QColor colour) const;
    // The colours in use on this background, in the order of the hues.
    const std::vector<QColor>& Colours() const { return FColours; }
    // Whether the background left any colour at all (a mid grey may leave none).
    bool Usable() const { return !FColours.empty(); }

    static uint32_t Hash(std::string_view nick);
    static double Contrast(QColor a, QColor b);

private:
    explicit TNickColours(QColor background);
    QRgb FBackground;
    // Per hue: the index into FColours of the variant that reads on the background.
    std::vector<int> FHueColour;
    std::vector<QColor> FColours;
};
