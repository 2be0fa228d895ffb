#pragma once

#include "scripting/ScriptValue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The script engine: compiles a Pascal-dialect program (with the units it uses) once into a
// tree and runs it from there. What a script may call besides its own routines comes from
// libraries of routines and classes made in C++ (the language's standard routines and what
// the host offers), and, at run time, from the host's callback for unknown identifiers.

class TScriptRun;

using TNativeFn = std::function<TValue(TScriptRun& run, TArgs args)>;
using TMethodFn = std::function<TValue(TScriptRun& run, TScriptObject* self, TArgs args)>;

// A routine made in C++. Arguments are counted at compile time when the call names it.
struct TNativeRoutine
{
    std::string Name;
    std::string Unit;
    int MinArgs = 0;
    int MaxArgs = 0;      // -1: any number
    uint32_t VarMask = 0; // bit i: argument i is a var parameter
    TNativeFn Fn;
};

// A class made in C++: constructor, methods and properties (an indexed property takes its
// index as the arguments).
class TScriptClass
{
public:
    struct TMethod
    {
        int MinArgs = 0;
        int MaxArgs = 0;
        uint32_t VarMask = 0;
        TMethodFn Fn;
    };
    struct TProperty
    {
        int IndexCount = 0;
        TMethodFn Get;                                                              // args: the index
        std::function<void(TScriptRun&, TScriptObject*, TArgs, const TValue&)> Set; // empty: read-only
    };

    std::string Name;
    std::string Unit;
    const TScriptClass* Parent = nullptr;
    // Create(args) -> the new object (a value holding it).
    TScriptClass::TMethod Constructor;
    std::map<std::string, TMethod> Methods;       // upper-cased names
    std::map<std::string, TProperty> Properties;  // upper-cased names
    std::string DefaultProperty;                  // obj[i] reads this one
    // Members known only at run time (the controls of a form by name): true when found.
    std::function<bool(TScriptObject* self, const std::string& upperName, TValue& value)> DynamicMember;

    using TSetter = std::function<void(TScriptRun&, TScriptObject*, TArgs, const TValue&)>;
    void AddMethod(const std::string& name, int minArgs, int maxArgs, TMethodFn fn, uint32_t varMask = 0);
    // A property; without a setter it is read-only.
    void AddProperty(const std::string& name, int indexCount, TMethodFn get, TSetter set = {});

    const TMethod* FindMethod(const std::string& upper) const;
    const TProperty* FindProperty(const std::string& upper) const;
    bool InheritsFrom(const TScriptClass* other) const;
};

// Routines, classes and constants grouped under unit names.
class TScriptLibrary
{
public:
    void AddUnit(const std::string& unit);
    // minArgs..maxArgs arguments; var parameters marked by a bit mask.
    void AddRoutine(const std::string& unit, const std::string& name, int minArgs, int maxArgs, TNativeFn fn,
                    uint32_t varMask = 0);
    TScriptClass& AddClass(const std::string& unit, const std::string& name, const TScriptClass* parent = nullptr);
    void AddConstant(const std::string& unit, const std::string& name, TValue value);

    bool HasUnit(const std::string& upperUnit) const { return FUnits.count(upperUnit) > 0; }
    const TNativeRoutine* FindRoutine(const std::string& upper) const;
    const TScriptClass* FindClass(const std::string& upper) const;
    const TValue* FindConstant(const std::string& upper) const;

private:
    std::map<std::string, bool> FUnits;
    std::map<std::string, TNativeRoutine> FRoutines;
    std::map<std::string, std::unique_ptr<TScriptClass>> FClasses;
    std::map<std::string, TValue> FConstants;
};

// The language's own routines (Length, Copy, IntToStr ...) and classes (TStringList).
const TScriptLibrary& StandardLibrary();
const TScriptClass* StringListClass();
// A new string list object holding the lines.
TValue MakeStringList(std::vector<std::string> lines);
// The lines of a string list object (nullptr when the value is not one).
std::vector<std::string>* StringListLines(const TValue& value);
// After its lines were changed through StringListLines: counts their new size.
void StringListChanged(const TValue& value);

// The Exception objects of "raise" and "on E: Exception do".
TValue MakeErrorObject(const std::string& message);
const std::string* ErrorMessageOf(const TValue& value);

// What the host answers while a program is compiled and run.
struct TScriptHostCallbacks
{
    // The source of a unit named in a uses clause; nullopt when there is none.
    std::function<std::optional<std::string>(const std::string& unit)> FindUnit;
    // The form file of a form unit (one with {$R *.dfm}); nullopt when there is none.
    std::function<std::optional<std::string>(const std::string& unit)> FindForm;
    // An identifier nothing else resolves: handled false leaves it unknown (an error).
    std::function<TValue(TScriptRun& run, const std::string& name, TArgs args, bool& handled)> Unknown;
    // After every statement: keeps the program alive while a script runs.
    std::function<void(TScriptRun& run)> AfterStatement;
};

class TCompiledModule; // internal

// One compiled program with its units: the tree, the global variables and the routines.
class TScriptProgram
{
public:
    ~TScriptProgram();
    // Compiles a program or unit text (lines separated by CR LF or LF). Throws EScriptError.
    static std::shared_ptr<TScriptProgram> Compile(const std::string& source,
                                                   std::vector<const TScriptLibrary*> libraries,
                                                   const TScriptHostCallbacks& callbacks);

    // Runs the main block (after the units' initialisation); the value is what the main block
    // left in Result (empty when it did not set it). Throws EScriptError.
    TValue Run(TScriptRun& run);
    bool HasFunction(const std::string& name) const;
    TValue Call(TScriptRun& run, const std::string& name, std::vector<TValue> args);
    const std::string& Name() const;
    // Sets a global variable of the program or its units by name; false when there is none.
    bool SetGlobal(const std::string& name, const TValue& value);
    // The form files of the program's form units, as the host gave them.
    const std::vector<std::string>& Forms() const;

private:
    TScriptProgram() = default;
    std::unique_ptr<TCompiledModule> FModule;
};

// One run of a program (a main block or a call): callbacks, the stop request and the depth
// guards. The host reaches its own state through Host.
class TScriptRun
{
public:
    TScriptRun(const TScriptHostCallbacks& callbacks, void* host = nullptr);
    ~TScriptRun();

    const TScriptHostCallbacks& Callbacks;
    void* Host;

    // Asks the running program to stop at its next statement (with a script error).
    void Stop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }

    // What Write/Writeln print (the host sends it on).
    std::function<void(const std::string&)> Print;

    // Internal: statement and call bookkeeping.
    void Statement()
    {
        if (FStopRequested)
            StopNow();
        if (Callbacks.AfterStatement)
            Callbacks.AfterStatement(*this);
    }
    void EnterCall();
    void LeaveCall() { --FDepth; }

private:
    [[noreturn]] void StopNow();
    bool FStopRequested = false;
    int FDepth = 0;
};

// Limits that keep bad scripts from taking the program down.
constexpr int kScriptMaxNesting = 200;        // blocks, statements and expressions inside each other
constexpr int kScriptMaxCallDepth = 1000;     // script routines calling each other
constexpr size_t kScriptStackBudget = 1 << 20; // bytes of machine stack a script may use
constexpr size_t kScriptMaxString = size_t(1) << 30; // longest text a script may build
