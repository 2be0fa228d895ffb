#pragma once

#include <string>

// Where a window stands, as stored in WinPos.ini (child and server windows) or nimbal.ini
// (the main window). The GUI fills it from a real window and applies it back.
struct TWindowPlacement
{
    enum TKind { wkMain, wkServer, wkPopupEditor, wkOther };
    enum TState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

    TKind Kind = wkOther;
    std::string Caption; // for wkOther: the section is the caption up to its first space
    int X = 0, Y = 0, W = 0, H = 0;
    int State = wsNormal;
};

std::string PlacementSection(const TWindowPlacement& window);

// Writes "WS" (when storeState) and, only for a window in the normal state, "X", "Y", "W",
// "H", so a maximised window keeps its last normal rectangle. Saves the file.
void SaveWindowPlacement(const TWindowPlacement& window, const std::string& iniPath, bool storeState = true);

// Reads the stored placement into window (its current values are the defaults). Does nothing
// when the main window's active child is maximised (new windows then open maximised too).
// A stored "WS" of -1 is reset to 2 and the window shown normal.
void RestoreWindowPlacement(TWindowPlacement& window, const std::string& iniPath, bool activeChildMaximized = false);

// Moves the window's rectangle into the area, shrinking it first where it is larger, so a
// window stored at another screen size or scale never opens off the visible area.
void KeepInside(TWindowPlacement& window, int areaX, int areaY, int areaW, int areaH);
