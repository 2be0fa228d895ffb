#pragma once

#include <string>

// The folder of script files: "Scripts/" in the program folder.
std::string ScriptFolderPath();
// A file name a script gives: a relative name is in the script folder (as the user finds the
// script itself there), never in the program's working folder.
std::string ScriptPath(const std::string& name);
// A folder a script gives: a relative one is under the script folder, none is that folder.
std::string ScriptFolderOf(const std::string& folder);
