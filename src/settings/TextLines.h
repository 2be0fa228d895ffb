#pragma once

#include <string>
#include <vector>

// The lines of a text file (CR LF or LF line ends); exists tells whether it could be read.
std::vector<std::string> ReadTextLines(const std::string& path, bool& exists);
// Writes the lines, each ended by CR LF, through a temporary file: a failed write keeps the
// old file whole.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines);
