#pragma once

#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

// Parts of the program that bring big libraries most sessions never use (the media player,
// printing) are modules of their own, loaded the first time they are needed.

// Where the program looks for the module file `file`: beside the executable (a build folder),
// then in the installed library folder of its own.
std::vector<std::string> ModulePaths(const char* file);

// Loads the first of `paths` that exists, resolves `entry` in it and hands that to `take`,
// which says whether the module fits (a module built for another version of the program does
// not); the next path is tried when it does not. A module taken stays loaded for the rest of
// the run. False with the reason of the last failure.
bool LoadModule(const std::vector<std::string>& paths, const char* entry,
                const std::function<bool(QFunctionPointer)>& take, std::string& error);
