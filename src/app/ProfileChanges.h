#pragma once

#include <string>

class TMainForm;

// A profile's file was changed by the settings dialog: every server window on it reloads its
// settings, every output of those windows is set up anew (fonts, colours, time stamps,
// wrapping, buffer), the colours and the main window's look follow when it is the active
// profile, and the views hear of it through TMainForm::ProfileChanged.
void ApplyProfileChanges(TMainForm& main, const std::string& profile);

// Whether two profile paths name the same file.
bool SameProfile(const std::string& a, const std::string& b);
