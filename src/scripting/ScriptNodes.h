#pragma once

// The compiled tree of a script: expressions evaluate to values, statements execute. Every
// node knows where in the source it came from, for the error messages.

#include "scripting/ScriptEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace script {

struct TFunc;
struct TUnitScope;

// One routine activation: its locals, the var parameters' targets, the globals.
struct TFrame
{
    TValue* Locals = nullptr;
    TValue** Refs = nullptr;
    TValue* Globals = nullptr;
    TScriptRun* Run = nullptr;
};

// The declared type of a variable: what it starts as and what assigning to it converts.
struct TType
{
    enum TKind : uint8_t { tVariant, tInt, tReal, tBool, tStr, tObj, tStaticArray, tDynArray };
    TKind Kind = tVariant;
    int64_t Low = 0, High = -1; // static arrays
    std::shared_ptr<TType> Element;
    const TScriptClass* Class = nullptr;
    bool HasInit = false; // var x: Integer = 5;
    TValue InitValue;
    TValue Initial() const;
};

struct TNode
{
    int Line = 0;
    int Col = 0;
    TUnitScope* Unit = nullptr;
    [[noreturn]] void Fail(const std::string& message) const;
};

struct TExpr : TNode
{
    virtual ~TExpr() = default;
    virtual TValue Eval(TFrame& f) = 0;
    // The variable this expression names, or nullptr when it is no variable.
    virtual TValue* Ref(TFrame&) { return nullptr; }
    virtual bool IsVariable() const { return false; }
    // Same variable as another (for the in-place append).
    virtual bool SameVariable(const TExpr*) const { return false; }
    // Evaluating it calls nothing that could change a variable.
    virtual bool Pure() const { return false; }
    const TType* DeclaredType = nullptr; // for variables
    int Height = 1;                      // of the operator tree below
};
using PExpr = std::unique_ptr<TExpr>;

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TStmt : TNode
{
    virtual ~TStmt() = default;
    virtual TFlow Exec(TFrame& f) = 0;
};
using PStmt = std::unique_ptr<TStmt>;

// --- routines ---

struct TParam
{
    std::string Name;
    bool IsVar = false;
    std::shared_ptr<TType> Type;
    PExpr Default;
};

struct TFunc
{
    std::string Name;
    bool IsFunction = false;
    std::vector<TParam> Params;
    int LocalCount = 0;                        // value parameters, Result and locals
    int RefCount = 0;                          // var parameters
    std::vector<std::shared_ptr<TType>> LocalTypes;
    std::vector<int> ParamSlot;                // per parameter: local slot or ref index
    int ResultSlot = -1;
    PStmt Body;                                // null until defined
    int Line = 0, Col = 0;
    TUnitScope* Unit = nullptr;
};

// Stores a value into a variable of a declared type (numbers widened, mismatches refused).
void StoreInto(TValue& target, TValue value, const TType* type, const TNode& where);

// Evaluates call arguments into values (and var arguments into their variables).
struct TArgList
{
    std::vector<PExpr> Items;
    uint32_t VarMask = 0;
};

TValue CallFunc(TFunc& func, TFrame& caller, TArgList& args, const TNode& where);
TValue CallFuncWithValues(TFunc& func, TScriptRun& run, TValue* globals, std::vector<TValue>& args);

// --- expression nodes ---

struct TConst : TExpr
{
    TValue Value;
    TValue Eval(TFrame&) override { return Value; }
    bool Pure() const override { return true; }
};

// A variable of the host's (var arguments of a call made by the host).
struct TConstRef : TExpr
{
    TValue* Target = nullptr;
    TValue Eval(TFrame&) override { return *Target; }
    TValue* Ref(TFrame&) override { return Target; }
    bool IsVariable() const override { return true; }
};

// [a, b, c]: an open array (the arguments of Format).
struct TArrayLit : TExpr
{
    std::vector<PExpr> Items;
    TValue Eval(TFrame& f) override
    {
        auto* a = new TScriptArray;
        TValue v = TValue::Array(a);
        for (auto& e : Items)
            a->Items.push_back(e->Eval(f));
        a->Recount();
        return v;
    }
};

struct TGlobalVar : TExpr
{
    int Slot = 0;
    TValue Eval(TFrame& f) override { return f.Globals[Slot]; }
    TValue* Ref(TFrame& f) override { return &f.Globals[Slot]; }
    bool IsVariable() const override { return true; }
    bool Pure() const override { return true; }
    bool SameVariable(const TExpr* o) const override
    {
        auto* g = dynamic_cast<const TGlobalVar*>(o);
        return g && g->Slot == Slot;
    }
};

struct TLocalVar : TExpr
{
    int Slot = 0;
    TValue Eval(TFrame& f) override { return f.Locals[Slot]; }
    TValue* Ref(TFrame& f) override { return &f.Locals[Slot]; }
    bool IsVariable() const override { return true; }
    bool Pure() const override { return true; }
    bool SameVariable(const TExpr* o) const override
    {
        auto* g = dynamic_cast<const TLocalVar*>(o);
        return g && g->Slot == Slot;
    }
};

struct TRefVar : TExpr
{
    int Index = 0;
    TValue Eval(TFrame& f) override { return *f.Refs[Index]; }
    TValue* Ref(TFrame& f) override { return f.Refs[Index]; }
    bool IsVariable() const override { return true; }
    bool Pure() const override { return true; }
    bool SameVariable(const TExpr* o) const override
    {
        auto* g = dynamic_cast<const TRefVar*>(o);
        return g && g->Index == Index;
    }
};

enum class TOp : uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Gt, Le, Ge, Neg, Not, Plus
};

struct TBinary : TExpr
{
    TOp Op = TOp::Add;
    PExpr Left, Right;
    TValue Eval(TFrame& f) override;
    bool Pure() const override { return Left->Pure() && Right->Pure(); }
};

struct TUnary : TExpr
{
    TOp Op = TOp::Neg;
    PExpr Operand;
    TValue Eval(TFrame& f) override;
    bool Pure() const override { return Operand->Pure(); }
};

// x in [a, b..c]
struct TInSet : TExpr
{
    PExpr Value;
    std::vector<std::pair<PExpr, PExpr>> Ranges; // second null for a single element
    TValue Eval(TFrame& f) override;
};

struct TCallScript : TExpr
{
    TFunc* Func = nullptr;
    TArgList Args;
    TValue Eval(TFrame& f) override { return CallFunc(*Func, f, Args, *this); }
};

struct TCallNative : TExpr
{
    const TNativeRoutine* Routine = nullptr;
    TArgList Args;
    TValue Eval(TFrame& f) override;
    bool Pure() const override;
};

// A name nothing in the program or the libraries declares: asked of the host at run time.
struct TCallUnknown : TExpr
{
    std::string Name;
    TFunc* Bound = nullptr; // a routine declared after the call
    TArgList Args;
    TValue Eval(TFrame& f) override;
};

// base[index]: a character of a text, an element of an array, the default property of an
// object.
struct TIndex : TExpr
{
    PExpr Base;
    std::vector<PExpr> Indexes;
    TValue Eval(TFrame& f) override;
    TValue* Ref(TFrame& f) override; // array elements only
    bool IsVariable() const override { return Base->IsVariable(); }
};

// object.Name, object.Name(args), object.Name[index]
struct TMember : TExpr
{
    PExpr Object;
    std::string Name; // upper case
    std::string Spelling;
    TArgList Args;
    bool HasArgs = false;
    TValue Eval(TFrame& f) override;
};

// ClassName.Create(args)
struct TNew : TExpr
{
    const TScriptClass* Class = nullptr;
    TArgList Args;
    TValue Eval(TFrame& f) override;
};

// --- statements ---

struct TExprStmt : TStmt
{
    PExpr Expr;
    TFlow Exec(TFrame& f) override
    {
        Expr->Eval(f);
        return TFlow::Normal;
    }
};

struct TAssign : TStmt
{
    PExpr Target;
    PExpr Value;
    TFlow Exec(TFrame& f) override;
};

// s := s + x, changing s in place (a text append costs the appended part, not the whole).
struct TAppendAssign : TStmt
{
    PExpr Target;
    PExpr Addend;
    PExpr Whole; // s + x, for when s is no text
    TFlow Exec(TFrame& f) override;
};


// object.Name := value, object.Name[i] := value, object[i] := value
struct TPropAssign : TStmt
{
    PExpr Object;
    std::string Name; // empty: the default property
    std::string Spelling;
    std::vector<PExpr> Indexes;
    PExpr Value;
    TFlow Exec(TFrame& f) override;
};

struct TBlock : TStmt
{
    std::vector<PStmt> Items;
    TFlow Exec(TFrame& f) override
    {
        for (auto& s : Items) {
            const TFlow flow = s->Exec(f);
            f.Run->Statement();
            if (flow != TFlow::Normal)
                return flow;
        }
        return TFlow::Normal;
    }
};

struct TIf : TStmt
{
    PExpr Cond;
    PStmt Then, Else;
    TFlow Exec(TFrame& f) override;
};

struct TWhile : TStmt
{
    PExpr Cond;
    PStmt Body;
    TFlow Exec(TFrame& f) override;
};

struct TRepeat : TStmt
{
    PExpr Cond;
    PStmt Body;
    TFlow Exec(TFrame& f) override;
};

struct TFor : TStmt
{
    PExpr Var;
    PExpr From, To;
    bool Down = false;
    PStmt Body;
    TFlow Exec(TFrame& f) override;
};

struct TCase : TStmt
{
    struct TBranch
    {
        std::vector<std::pair<PExpr, PExpr>> Labels;
        PStmt Body;
    };
    PExpr Selector;
    std::vector<TBranch> Branches;
    PStmt Else;
    TFlow Exec(TFrame& f) override;
};

struct TJump : TStmt
{
    TFlow Flow = TFlow::Break;
    PExpr ExitValue;
    int ResultSlot = -1; // Exit(value) in a function
    bool ResultIsGlobal = false;
    TFlow Exec(TFrame& f) override;
};

struct TTry : TStmt
{
    PStmt Body;
    PStmt Handler;   // except part (may be empty)
    PStmt Finally;   // finally part
    bool HasExcept = false;
    PExpr ErrorVar;  // on E: Exception do
    TFlow Exec(TFrame& f) override;
};

struct TRaise : TStmt
{
    PExpr Message;
    TFlow Exec(TFrame& f) override;
};

// --- scopes ---

struct TSymbol
{
    enum TKind { sGlobal, sLocal, sRef, sConst, sFunc, sType } Kind = sGlobal;
    int Slot = 0;
    TValue Value;
    TFunc* Func = nullptr;
    std::shared_ptr<TType> Type;
};

struct TUnitScope
{
    std::string Name;       // as written
    bool IsProgram = false;
    std::map<std::string, TSymbol> Symbols; // upper-cased names (interface and implementation)
    std::vector<TUnitScope*> Uses;
    PStmt Init;             // initialization part / main block
};

// The parse tree of a whole program with its units and globals.
} // namespace script

class TCompiledModule
{
public:
    std::string Name;
    std::vector<std::unique_ptr<script::TUnitScope>> Units; // used units first, the program last
    std::vector<std::unique_ptr<script::TFunc>> Funcs;
    std::vector<std::shared_ptr<script::TType>> GlobalTypes;
    std::vector<TValue> Globals; // sized once; pointers into it stay valid
    int ResultSlot = -1;
    std::vector<std::string> Forms;
    void ResetGlobals();
};
