#pragma once

#include "scripting/ScriptEngine.h"

#include <functional>
#include <string>

class TScriptHost;
class TServerForm;
class TWindowHost;

// The objects the host hands to scripts (server window, channel snapshot, text output, main
// window) and the server window's table of names.

// "MainForm".
TValue MainFormObject();
// What scripts reach of the main window beyond TWindowHost; the main window's floor sets it.
struct TMainFormHooks
{
    std::function<void(TWindowHost& main)> ArrangeWindows;
    std::function<TServerForm*(TWindowHost& main, const std::string& profile)> OpenProfile;
};
TMainFormHooks& MainFormHooks();
// The handler table of a server window; handled false for a name not in it.
TValue HandlerTable(TScriptHost& host, const std::string& upperName, TArgs args, bool& handled);
// Builds the host's units into a library.
void AddHostRoutines(TScriptLibrary& lib);
