#pragma once

#include "scripting/ScriptEngine.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TServerForm;
class TTextScroller;
struct TMainFormHooks;

// One compiled script of a server window: the program, its name and the parameters of the
// latest call. Scripts see it as "Scripter".
class TScriptModule : public TScriptObject
{
public:
    const TScriptClass* Class() const override;

    std::shared_ptr<TScriptProgram> Program;
    QPointer<TServerForm> Server;
    std::string Name;
    std::string Source;             // the text it was compiled from (after parameter names)
    std::string Folder;             // where its units are looked for first
    std::array<std::string, 9> Params;     // words 1-9
    std::array<std::string, 9> ParamTails; // word n to the end
    // Form programs: the windows made from the form files, by form class (upper case).
    std::map<std::string, QPointer<class TScriptControl>> Forms;
    void SetParameters(const std::string& text);
};

// The script host of one server window: its cache of compiled scripts, running script files,
// named scripts and inline scripts, serving raw-line callbacks, and what scripts may call.
// It lives as a child of its server window and goes with it.
class TScriptHost : public QObject
{
    Q_OBJECT
public:
    explicit TScriptHost(TServerForm* server);
    ~TScriptHost() override;

    // The host of a server window (made on first use).
    static TScriptHost* Of(TServerForm* server);

    // Runs "Scripts/" + name (".ops" added to a name without "."). Not cached. False when
    // there is no such file there; the file looked for is put in lookedFor.
    bool RunScriptFile(const std::string& name, const std::string& parameters, std::string* lookedFor = nullptr);
    // Runs a text under a name (the script editor's text), as a file of the script folder
    // runs. Not cached. False when it did not compile or failed while running.
    bool RunText(const std::string& name, const std::string& source);
    // The cached script NAME: run anew, or its ScriptEvent called when it has one.
    void RunNamedScript(const std::vector<std::string>* lines, const std::string& name, const std::string& parameters);
    // Drops one cached script, or (for a name not cached) all of them, each with a message.
    void ClearScriptCache(const std::string& name);
    // A raw line held back for the scripts registered under its command word.
    void ServeCallbacks(const std::vector<std::string>& names, const std::string& line);

    bool IsCached(const std::string& name) const;
    std::vector<std::string> CachedNames() const;

    // Asks every running script (of every window) to stop; the number asked.
    static int StopAll();
    static int RunningCount();

    // Compiles without running, as the editor checks a text: the error, if any.
    static std::optional<EScriptError> Check(const std::string& source);

    // The host's routines and classes (shared by all windows).
    static const TScriptLibrary& Library();

    TServerForm* Server() const { return FServer; }
    // Where scripts print (WriteLn, Print): the text output of an open script window, else
    // the active window when it is one of this server window's, else the server window.
    void Print(const std::string& text);
    // Where errors of scripts go: the server window.
    void Error(const std::string& text);
    // An error of something a script asked for (a command, a page), shown where it prints.
    void PrintError(const std::string& text);
    // Runs a command line for a script in the window of target (empty: the server window),
    // with identifiers evaluated unless told otherwise. An error that ends it is shown where
    // the script prints, and the script goes on. False when an error ended it.
    bool RunCommand(const std::string& target, const std::string& line, bool evaluate = true);
    // The text output of the script window of this server window opened last that has one.
    TTextScroller* ScriptWindowOutput() const;
    // Resolves a name nothing in the script declares (parameters, Dll, windows, the
    // server window's handler table).
    TValue Resolve(TScriptModule& module, const std::string& name, TArgs args, bool& handled);
    // Calls a routine of a compiled script; a failure is shown as "Call to function NAME::F
    // failed: ...". False when it failed.
    bool CallFunction(TValue moduleValue, const std::string& function, std::vector<TValue> arguments);
    // Lets the program work while a script runs (and ends the run when it should stop).
    void Breathe();

    // The folder of script files.
    static std::string ScriptFolder();
    // The source text of a script file with parameter names in place of $1 ... and *1 ...
    static std::string PrepareSource(const std::string& text);

Q_SIGNALS:
    // A script failed: its name, the message and where (for the editor).
    void ScriptFailed(const QString& name, const QString& message, int line, int position);

private:
    struct TEntry
    {
        std::string Name; // upper case
        TValue Module;    // a TScriptModule
    };
    TValue NewModule(const std::string& name);
    void CompileAndRun(TValue moduleValue, const std::vector<std::string>* lines, const std::string& fileName,
                       const std::string& parameters);
    void ReportError(const std::string& name, const EScriptError& e);
    TScriptHostCallbacks Callbacks(TScriptModule& module);

    QPointer<TServerForm> FServer;
    std::vector<TEntry> FCache;
};

// Lets server windows hand the received lines scripts registered for to their script host;
// hooks give scripts the main window's own operations.
void InstallScriptHost(TMainFormHooks hooks);
