#pragma once

#include <string>

class TWindowHost;
class TSettings;
class TTextScroller;

// Sets up a window's output from its profile when the window is made: the font of the
// "Fonts" prefix ("Status", "Channel", "Query", "DCC"), the link, bold, italic and background
// colours from the profile's "Colors" (the current colours where it has none), time stamps,
// line limit, wrapping, glyphs and links from the settings record, and the border the main
// window's look asks for.
void ConfigureOutput(TTextScroller& output, const std::string& profile, const TSettings& settings,
                     const std::string& fontPrefix, const TWindowHost* mainForm);

// "Save buffer...": asks for a file (in the log folder, proposing the running log's name) and
// writes the output's transcript to it, one line each with CR LF. The text of a failure for
// the window, or empty when saved or cancelled.
std::string SaveOutputBuffer(const TTextScroller& output, const std::string& logFile);
