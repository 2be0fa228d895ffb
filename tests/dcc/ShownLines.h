#pragma once

#include "settings/ColourScheme.h"
#include "windows/NimbalForm.h"

#include <QTest>

#include <string>

// Whether the window's output holds the line with this glyph and colour slot (now, or within
// a generous wait).
inline bool Shows(const TNimbalForm* w, int glyph, TColourSlot slot, const std::string& text)
{
    for (size_t i = 0; i < w->Output.StoredCount(); ++i) {
        const TRawLine& line = w->Output.Stored(i);
        if (line.Text() == text && line.Glyph() == glyph && line.PartCount() && line.Part(0).Fg == ColourOf(slot))
            return true;
    }
    return false;
}

inline bool WaitShows(const TNimbalForm* w, int glyph, TColourSlot slot, const std::string& text)
{
    return QTest::qWaitFor([&] { return Shows(w, glyph, slot, text); }, 20000);
}
