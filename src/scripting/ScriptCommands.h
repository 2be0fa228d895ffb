#pragma once

class TInterpreter;
class TServerForm;

// Registers the script commands (ADDSCRIPT, RUNSCRIPT, SCRIPT, CLEARCACHE, CALLBACK,
// STOPSCRIPTS) with a server window's interpreter.
void RegisterScriptCommands(TInterpreter& interpreter, TServerForm* server);
