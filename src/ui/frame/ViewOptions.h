#pragma once

class TMainWindow;

// SET's options of the windows' looks act on this main window: TOOLBAR, STATUSBAR and TABS
// (the View menu's bars), CMDBAR/HEADERS and CHANLIST (the server window's tool bar and channel
// list), TAG (the tool bars of the server window's other windows), OPPANEL and NICKLIST (the
// current channel window) and DEFPOS (the default bounds of new child windows).
void InstallViewOptions(TMainWindow* window);
