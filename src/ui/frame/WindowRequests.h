#pragma once

class TMainWindow;

// Lets MAX and DETACH act on the frames of this main window's windows.
void InstallWindowRequests(TMainWindow* window);
