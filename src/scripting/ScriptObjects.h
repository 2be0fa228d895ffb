#pragma once

#include "scripting/ScriptEngine.h"

#include <string>

class TScriptHost;

// The objects the host hands to scripts (server window, channel snapshot, text output, main
// window) and the server window's table of names.

// "MainForm".
TValue MainFormObject();
// The handler table of a server window; handled false for a name not in it.
TValue HandlerTable(TScriptHost& host, const std::string& upperName, TArgs args, bool& handled);
// Builds the host's units into a library.
void AddHostRoutines(TScriptLibrary& lib);
