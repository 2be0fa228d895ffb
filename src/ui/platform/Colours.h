#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

// A stored colour as the screen shows it: 0x00BBGGRR, or system colour 0x800000nn taken from
// the widget palette's role that plays the same part on this desktop.
QColor ResolveColour(uint32_t colour, const QPalette& palette);
