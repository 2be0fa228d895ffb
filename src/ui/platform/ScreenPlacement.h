#pragma once

#include "settings/WindowPlacement.h"

class QWidget;

// Gives a top-level window the placement's rectangle (at least minW x minH), moved onto the
// screen it is nearest when it was stored on another screen or at another scale, and maximises
// it when the placement says so.
void PlaceOnScreen(QWidget* window, TWindowPlacement placement, int minW, int minH);

// A tool window (alias editor, popup editor ...) stands where it stood last: its placement is
// read from the active profile before it is first shown and written there whenever it is
// hidden or closed. The section is the kind's, else the window's caption up to its first space.
void KeepToolPlacement(QWidget* window, TWindowPlacement::TKind kind = TWindowPlacement::wkOther);
