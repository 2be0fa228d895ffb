#pragma once

class TMainWindow;

// Lets MAX and DETACH act on the frames of this main window's windows, CHANMODE and SETUP open
// their dialogs, and SET's options of the windows' looks act on it.
void InstallWindowRequests(TMainWindow* window);
