#pragma once

#include <string>

class TMainWindow;
class TServerForm;

// The main window's three panels as the profile's "Layout" keys WindowListVisible, NotifyVisible
// and ChanMonVisible name them.

// The server window's settings record takes the panels as its main window shows them now (the
// user may have closed or opened them since the record was read), so the settings dialog shows
// the truth.
void TakePanelsShown(TServerForm* server);

// After the settings were written: the panels follow the profile's keys, when the profile is the
// one the main window's layout comes from.
void ShowPanelsOfProfile(TMainWindow* window, const std::string& profile);
