// The parser: turns the source of a program and of the units it uses into the tree of
// ScriptNodes.h, resolving every name it can at compile time.
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptLexer.h"
#include "scripting/ScriptNodes.h"

#include <algorithm>
#include <set>
#include <span>

namespace script {

namespace {

// Deeper trees than this are refused: evaluating them would need too much machine stack.
constexpr int kMaxTreeHeight = 2000;

// Reserved words in upper case, matched against a token's Text. ExpectIdent, the section loops and
// ParseDesignator refuse them as names, and ParseStatement treats one at the start of a statement
// as an empty statement. Words such as ON, OTHERWISE, EXIT, BREAK and GOTO are not in the set, so
// they can still be used as names.
const std::set<std::string>& Keywords()
{
    // A function-local static, so the set is built once, on the first call.
    static const std::set<std::string> words = {
        "AND", "ARRAY", "BEGIN", "CASE", "CONST", "DIV", "DO", "DOWNTO", "ELSE", "END", "EXCEPT", "FINALLY",
        "FOR", "FUNCTION", "IF", "IMPLEMENTATION", "IN", "INITIALIZATION", "FINALIZATION", "INTERFACE", "MOD",
        "NIL", "NOT", "OF", "OR", "PROCEDURE", "PROGRAM", "RAISE", "RECORD", "REPEAT", "SHL", "SHR", "THEN",
        "TO", "TRY", "TYPE", "UNIT", "UNTIL", "USES", "VAR", "WHILE", "WITH", "XOR", "CLASS", "OUT"};
    return words;
}

// Units every script may name without a source: the language's own.
bool IsStandardUnit(const std::string& upper)
{
    // ParseUses loads no source for these names and adds no scope to Uses for them. Any names they
    // supply must therefore come from the libraries in FLibs.
    static const std::set<std::string> units = {"SYSTEM",   "SYSUTILS", "CLASSES",  "MATH",    "STRUTILS", "VARIANTS",
                                                // what form units list; their classes come from the host
                                                "WINDOWS",  "MESSAGES", "GRAPHICS", "CONTROLS", "FORMS",   "DIALOGS",
                                                "STDCTRLS", "EXTCTRLS", "COMCTRLS", "MENUS",    "BUTTONS"};
    return units.count(upper) > 0;
}

// Returns a fresh TType on each call, so a caller can change it without touching any other
// symbol's type.
std::shared_ptr<TType> MakeType(TType::TKind kind)
{
    auto t = std::make_shared<TType>();
    t->Kind = kind;
    return t;
}

// Maps each built-in type name to one of six kinds, and ignores sizes: BYTE and INT64 both become
// tInt, and CHAR becomes tStr. Returns nullptr for any other name, so ParseType goes on to
// declared types and library classes.
std::shared_ptr<TType> BuiltInType(const std::string& upper)
{
    // Built once. A lookup copies only the kind into a new TType, so no two symbols share a
    // built-in type object.
    static const std::map<std::string, TType::TKind> types = {
        {"INTEGER", TType::tInt},   {"CARDINAL", TType::tInt},  {"LONGINT", TType::tInt},
        {"LONGWORD", TType::tInt},  {"INT64", TType::tInt},     {"WORD", TType::tInt},
        {"BYTE", TType::tInt},      {"SHORTINT", TType::tInt},  {"SMALLINT", TType::tInt},
        {"NATIVEINT", TType::tInt}, {"DWORD", TType::tInt},     {"UINT64", TType::tInt},
        {"REAL", TType::tReal},     {"DOUBLE", TType::tReal},   {"SINGLE", TType::tReal},
        {"EXTENDED", TType::tReal}, {"CURRENCY", TType::tReal}, {"TDATETIME", TType::tReal},
        {"BOOLEAN", TType::tBool},  {"BOOL", TType::tBool},     {"LONGBOOL", TType::tBool},
        {"STRING", TType::tStr},    {"ANSISTRING", TType::tStr}, {"WIDESTRING", TType::tStr},
        {"UNICODESTRING", TType::tStr}, {"SHORTSTRING", TType::tStr}, {"CHAR", TType::tStr},
        {"ANSICHAR", TType::tStr},  {"WIDECHAR", TType::tStr},  {"PCHAR", TType::tStr},
        {"VARIANT", TType::tVariant}, {"OLEVARIANT", TType::tVariant},
        {"TOBJECT", TType::tObj},   {"POINTER", TType::tObj},   {"THANDLE", TType::tInt},
        {"HWND", TType::tInt},      {"TCOLOR", TType::tInt}};
    auto it = types.find(upper);
    return it == types.end() ? nullptr : MakeType(it->second);
}

// Upper-cases ASCII a to z only and leaves every other byte unchanged. For example, "Tform1"
// becomes "TFORM1". Callers use it to turn a stored spelling back into the key form used by the
// symbol tables.
std::string UpperName(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return text;
}

} // namespace

// One parser reads one source. When a program or unit uses another unit, ParseUses starts a second
// parser that fills the same module and shares the compiling set and unit map, so a unit reached
// twice is parsed once.
class TParser
{
public:
    // Holds references to callbacks, compiling and units, so those objects must outlive the
    // parser. Compile and ParseUses keep them in their own scope for that reason.
    TParser(TCompiledModule& module, std::vector<const TScriptLibrary*> libraries, const TScriptHostCallbacks& callbacks,
            std::set<std::string>& compiling, std::map<std::string, TUnitScope*>& units)
        : M(module), FLibs(std::move(libraries)), FCallbacks(callbacks), FCompiling(compiling), FUnits(units)
    {
    }

    // Parses one source (program or unit) into a new unit scope.
    TUnitScope* ParseSource(const std::string& source, const std::string& expectedUnit);
    // Run after ParseSource. It binds the calls this parser could not resolve while reading, once
    // every routine of the source has been declared.
    void Link();

private:
    // --- tokens ---
    void Next()
    {
        // A single token of lookahead. If PeekTok has already read the next token, Next takes that
        // one instead of asking the lexer again.
        if (FHasPeek) {
            FTok = std::move(FPeek);
            FHasPeek = false;
        } else {
            FTok = FLex->Next();
        }
    }
    // Reads one token ahead without consuming it. ParseSimpleStatement uses it to see whether a
    // function's own name is followed by ':='.
    const TToken& PeekTok()
    {
        if (!FHasPeek) {
            FPeek = FLex->Next();
            FHasPeek = true;
        }
        return FPeek;
    }
    // Symbols compare the text as written. Words compare Text, which the keyword checks treat as
    // upper case. Keywords are Ident tokens, so they are matched with IsWord.
    bool IsSym(const char* s) const { return FTok.Kind == TTok::Sym && FTok.Text == s; }
    bool IsWord(const char* s) const { return FTok.Kind == TTok::Ident && FTok.Text == s; }
    bool AcceptSym(const char* s)
    {
        if (!IsSym(s))
            return false;
        Next();
        return true;
    }
    bool AcceptWord(const char* s)
    {
        if (!IsWord(s))
            return false;
        Next();
        return true;
    }
    std::string Describe(const TToken& t) const
    {
        switch (t.Kind) {
        case TTok::End: return "end of file";
        case TTok::Ident: return "'" + t.Spelling + "'";
        case TTok::Int: return "number";
        case TTok::Real: return "number";
        case TTok::Str: return "string constant";
        case TTok::Sym: return "'" + t.Text + "'";
        }
        return "token";
    }
    // Reports at the current token, which is usually the one that did not fit.
    [[noreturn]] void Fail(const std::string& message) const { FailAt(message, FTok.Line, FTok.Col); }
    [[noreturn]] void FailAt(const std::string& message, int line, int col) const
    {
        // The unit name is attached only while a unit is being parsed. Errors in the main program
        // carry an empty name, which ParseUses may fill in on the way out.
        throw EScriptError{message, line, col, FUnit && !FUnit->IsProgram ? FUnit->Name : std::string()};
    }
    void ExpectSym(const char* s)
    {
        if (!AcceptSym(s))
            Fail(std::string("'") + s + "' expected but " + Describe(FTok) + " found");
    }
    void ExpectWord(const char* s)
    {
        if (!AcceptWord(s))
            Fail(std::string("'") + s + "' expected but " + Describe(FTok) + " found");
    }
    // Returns the upper-case Text, so every symbol key is upper case. Callers that need the name
    // as written save FTok.Spelling before calling this.
    std::string ExpectIdent()
    {
        if (FTok.Kind != TTok::Ident || Keywords().count(FTok.Text))
            Fail("Identifier expected but " + Describe(FTok) + " found");
        std::string name = FTok.Text;
        Next();
        return name;
    }
    // Stamps the node with the current token's position, so it must be called before Next consumes
    // the token the node starts at.
    template <class T> std::unique_ptr<T> Make()
    {
        auto node = std::make_unique<T>();
        node->Line = FTok.Line;
        node->Col = FTok.Col;
        node->Unit = FUnit;
        return node;
    }
    // Used when the position was saved earlier, for example the start of an assignment target or
    // the operator token of a binary expression.
    template <class T> std::unique_ptr<T> MakeAt(int line, int col)
    {
        auto node = std::make_unique<T>();
        node->Line = line;
        node->Col = col;
        node->Unit = FUnit;
        return node;
    }

    // A scope guard that counts the depth of statements, compounds, expressions and factors. Its
    // destructor undoes the count even when Fail throws out of the guarded call.
    struct TDepth
    {
        TParser& P;
        explicit TDepth(TParser& p) : P(p)
        {
            // kScriptMaxNesting bounds the parser's own recursion. kMaxTreeHeight separately
            // bounds the height of the expression tree it builds.
            if (++P.FDepth > kScriptMaxNesting)
                P.Fail("Nesting too deep (more than " + std::to_string(kScriptMaxNesting) + " levels)");
        }
        ~TDepth() { --P.FDepth; }
    };

    // --- structure ---
    void ParseUses();
    void ParseDeclarations(bool interfacePart);
    void ParseVarSection();
    void ParseConstSection();
    void ParseTypeSection();
    void ParseRoutine(bool isFunction, bool interfacePart);
    std::shared_ptr<TType> ParseType();
    TValue ParseConstValue();

    // --- statements ---
    PStmt ParseStatement();
    std::unique_ptr<TBlock> ParseStatementsUntil(std::initializer_list<const char*> enders);
    PStmt ParseCompound();
    PStmt ParseIf();
    PStmt ParseWhile();
    PStmt ParseRepeat();
    PStmt ParseFor();
    PStmt ParseCase();
    PStmt ParseTry();
    PStmt ParseSimpleStatement();

    // --- expressions ---
    struct TOpToken
    {
        // MatchOp tells the two kinds apart by the first character. An upper-case letter means a
        // word; anything else means a symbol.
        const char* Text; // symbols as written, words in upper case
        TOp Op;
    };
    bool MatchOp(std::span<const TOpToken> ops, TOp& op) const;
    PExpr ParseLevel(std::span<const TOpToken> ops, PExpr (TParser::*operand)());
    PExpr ParseExpr();
    PExpr ParseSimpleExpr();
    PExpr ParseTerm();
    PExpr ParseFactor();
    PExpr ParseDesignator();
    PExpr ParseIdentifier();
    void ParseArgs(TArgList& args, const char* close);
    void ParseArgs(std::vector<PExpr>& items, const char* close);
    PExpr Binary(TOp op, PExpr l, PExpr r, int line, int col);
    PExpr Fold(PExpr e);
    void CheckArgs(const TArgList& args, int minArgs, int maxArgs, const std::string& name, int line, int col);

    // --- names ---
    const TSymbol* Lookup(const std::string& upper);
    TSymbol& Declare(const std::string& upper, int line, int col);
    PExpr VarNode(const TSymbol& s, int line, int col);
    int NewGlobal(std::shared_ptr<TType> type);
    void DeclareVariable(const std::string& upper, std::shared_ptr<TType> type, int line, int col);

    // Receives everything compiled: global types, routines, unit scopes and form names, from this
    // parser and from every sub-parser it starts.
    TCompiledModule& M;
    std::vector<const TScriptLibrary*> FLibs;
    const TScriptHostCallbacks& FCallbacks;
    // The upper-case names of the units currently being parsed along the chain of uses. A unit
    // that appears here again is a circular reference.
    std::set<std::string>& FCompiling;
    // Finished unit scopes by upper-case name, so a unit used by several sources is compiled once
    // and its scope is shared.
    std::map<std::string, TUnitScope*>& FUnits;

    std::unique_ptr<TLexer> FLex;
    TToken FTok, FPeek;
    bool FHasPeek = false;
    // The scope being filled, owned by a unique_ptr in ParseSource until that function moves it
    // into M.Units.
    TUnitScope* FUnit = nullptr;
    // Set only while a routine body is parsed. DeclareVariable uses it to make local rather than
    // global variables, and Exit and Result handling use it to find the result slot.
    TFunc* FFunc = nullptr;
    // Points at the body's local table while FFunc is set. Lookup and Declare use it first.
    std::map<std::string, TSymbol>* FLocals = nullptr;
    // Current nesting depth, kept by TDepth.
    int FDepth = 0;
    // Counts the loops that enclose the statement being parsed, so Break and Continue are accepted
    // only inside one.
    int FLoopDepth = 0;
    // Call nodes with unresolved names, owned by the tree. Link visits them after the source is
    // complete.
    std::vector<TCallUnknown*> FUnknowns;
    // Every routine this parser created. After parsing, each one must have a body.
    std::vector<TFunc*> FDeclared;
};

// --- names ---

const TSymbol* TParser::Lookup(const std::string& upper)
{
    if (FLocals) {
        auto it = FLocals->find(upper);
        if (it != FLocals->end())
            return &it->second;
    }
    auto it = FUnit->Symbols.find(upper);
    if (it != FUnit->Symbols.end())
        return &it->second;
    for (auto u = FUnit->Uses.rbegin(); u != FUnit->Uses.rend(); ++u) {
        auto found = (*u)->Symbols.find(upper);
        if (found != (*u)->Symbols.end())
            return &found->second;
    }
    return nullptr;
}

// Checks only the innermost table, so a local or parameter may reuse a unit-level name. The new
// symbol is default-constructed, and the caller sets its kind, slot and type.
TSymbol& TParser::Declare(const std::string& upper, int line, int col)
{
    auto& table = FLocals ? *FLocals : FUnit->Symbols;
    auto [it, inserted] = table.try_emplace(upper);
    if (!inserted)
        FailAt("Identifier redeclared: '" + upper + "'", line, col);
    return it->second;
}

// A global's slot is its index in M.GlobalTypes, shared by the program and every unit. If two
// entries already exist, the next slot is 2.
int TParser::NewGlobal(std::shared_ptr<TType> type)
{
    M.GlobalTypes.push_back(std::move(type));
    return int(M.GlobalTypes.size() - 1);
}

// Inside a body, the slot is counted by LocalCount, which value parameters and Result have already
// advanced. Elsewhere, the variable becomes a new module-wide global.
void TParser::DeclareVariable(const std::string& upper, std::shared_ptr<TType> type, int line, int col)
{
    TSymbol& s = Declare(upper, line, col);
    s.Type = type;
    if (FFunc) {
        s.Kind = TSymbol::sLocal;
        s.Slot = FFunc->LocalCount++;
        FFunc->LocalTypes.push_back(type);
    } else {
        s.Kind = TSymbol::sGlobal;
        s.Slot = NewGlobal(type);
    }
}

// Builds the access node for a variable symbol: a global slot, a local slot, or a by-reference
// parameter's index. DeclaredType borrows the type that s.Type points to.
PExpr TParser::VarNode(const TSymbol& s, int line, int col)
{
    PExpr node;
    switch (s.Kind) {
    case TSymbol::sGlobal: {
        auto n = MakeAt<TGlobalVar>(line, col);
        n->Slot = s.Slot;
        node = std::move(n);
        break;
    }
    case TSymbol::sLocal: {
        auto n = MakeAt<TLocalVar>(line, col);
        n->Slot = s.Slot;
        node = std::move(n);
        break;
    }
    case TSymbol::sRef: {
        auto n = MakeAt<TRefVar>(line, col);
        n->Index = s.Slot;
        node = std::move(n);
        break;
    }
    default:
        // Constants, types and routines are not variables.
        FailAt("Variable expected", line, col);
    }
    node->DeclaredType = s.Type.get();
    return node;
}

// --- structure ---

TUnitScope* TParser::ParseSource(const std::string& source, const std::string& expectedUnit)
{
    // A new lexer for each source. A sub-parser has its own lexer, so parsing a used unit does not
    // disturb this one's tokens.
    FLex = std::make_unique<TLexer>(source);
    auto scope = std::make_unique<TUnitScope>();
    FUnit = scope.get();
    // For a used unit, expectedUnit is its upper-case name. For the main program it is empty, and
    // the name comes from the header, if there is one.
    FUnit->Name = expectedUnit;
    Next();
    if (IsWord("UNIT")) {
        Next();
        const int line = FTok.Line, col = FTok.Col;
        const std::string spelling = FTok.Spelling;
        const std::string name = ExpectIdent();
        // Compares upper-case forms, so a header of `unit mylib;` matches an expected MYLIB.
        if (!expectedUnit.empty() && name != expectedUnit)
            FailAt("Unit name '" + spelling + "' does not match the file's unit '" + expectedUnit + "'", line, col);
        // Keeps the name as written for messages and form lookup. It falls back to the upper-case
        // form only when the spelling is empty.
        FUnit->Name = spelling.empty() ? name : spelling;
        ExpectSym(";");
        ExpectWord("INTERFACE");
        ParseUses();
        ParseDeclarations(true);
        ExpectWord("IMPLEMENTATION");
        ParseUses();
        ParseDeclarations(false);
        // The unit's start-up statements may follow either INITIALIZATION or BEGIN and are stored
        // as the unit's Init block.
        if (AcceptWord("INITIALIZATION") || AcceptWord("BEGIN")) {
            FUnit->Init = ParseStatementsUntil({"END", "FINALIZATION"});
            if (AcceptWord("FINALIZATION"))
                ParseStatementsUntil({"END"}); // nothing to finalise in a script
        }
        ExpectWord("END");
        ExpectSym(".");
        // A form is looked up only when the lexer saw a form directive and the host supplied
        // FindForm. Whatever FindForm returns is stored in M.Forms.
        if (FLex->HasFormDirective() && FCallbacks.FindForm)
            if (std::optional<std::string> form = FCallbacks.FindForm(FUnit->Name))
                M.Forms.push_back(std::move(*form));
    } else {
        // A source reached through uses must be a unit, not a program.
        if (!expectedUnit.empty())
            Fail("'UNIT' expected but " + Describe(FTok) + " found");
        FUnit->IsProgram = true;
        // The program header is optional. Without it, FUnit->Name stays empty.
        if (AcceptWord("PROGRAM")) {
            FUnit->Name = FTok.Spelling;
            ExpectIdent();
            // Everything between the parentheses is skipped unread.
            if (AcceptSym("(")) { // program X(input, output);
                while (!IsSym(")") && FTok.Kind != TTok::End)
                    Next();
                ExpectSym(")");
            }
            ExpectSym(";");
        }
        ParseUses();
        // The main block may leave its value in Result.
        TSymbol& result = Declare("RESULT", 0, 0);
        result.Kind = TSymbol::sGlobal;
        result.Type = MakeType(TType::tVariant);
        result.Slot = NewGlobal(result.Type);
        M.ResultSlot = result.Slot;
        ParseDeclarations(false);
        // The main block is optional. A program that only declares things may end at the end of
        // the file.
        if (IsWord("BEGIN")) {
            Next();
            FUnit->Init = ParseStatementsUntil({"END"});
            ExpectWord("END");
            // The final period is optional for a program.
            if (FTok.Kind != TTok::End)
                ExpectSym(".");
        } else if (FTok.Kind != TTok::End) {
            Fail("'BEGIN' expected but " + Describe(FTok) + " found");
        }
    }
    // Only units are checked for text after `end.`. In a program, anything after the period is not
    // read.
    if (FTok.Kind != TTok::End && !FUnit->IsProgram)
        Fail("Text after the final 'end.'");
    // FDeclared holds only this parser's routines, so each unit is checked for its own forward and
    // interface routines that were never completed.
    for (TFunc* f : FDeclared)
        if (!f->Body)
            FailAt("Unsatisfied forward or external declaration: '" + f->Name + "'", f->Line, f->Col);
    // The module now owns the scope. FUnit still points at it and is returned to the caller.
    M.Units.push_back(std::move(scope));
    return FUnit;
}

// Called twice for a unit, once after INTERFACE and once after IMPLEMENTATION, and once for a
// program. Each named unit's scope is added to FUnit->Uses.
void TParser::ParseUses()
{
    if (!AcceptWord("USES"))
        return;
    for (;;) {
        const int line = FTok.Line, col = FTok.Col;
        const std::string spelling = FTok.Spelling;
        const std::string name = ExpectIdent();
        // `Name in 'file'` is accepted, and the string is skipped.
        if (AcceptWord("IN")) {
            if (FTok.Kind != TTok::Str)
                Fail("String constant expected");
            Next();
        }
        // Upper-cases the unit's own name, because the header may store it as written.
        if (name == UpperName(FUnit->Name) && !FUnit->IsProgram)
            FailAt("Unit '" + spelling + "' uses itself", line, col);
        if (FCompiling.count(name))
            FailAt("Circular unit reference to '" + spelling + "'", line, col);
        // A unit supplied by a library needs no source. Its names are found through FLibs.
        bool known = false;
        for (const TScriptLibrary* lib : FLibs)
            known = known || lib->HasUnit(name);
        auto compiled = FUnits.find(name);
        // Already compiled: reuse the scope and skip parsing it again.
        if (compiled != FUnits.end()) {
            FUnit->Uses.push_back(compiled->second);
        } else if (!known && !IsStandardUnit(name)) {
            std::optional<std::string> source;
            // The host is given the name as written and returns the unit's source, or nothing.
            if (FCallbacks.FindUnit)
                source = FCallbacks.FindUnit(spelling);
            if (!source)
                FailAt("Unit '" + spelling + "' not found", line, col);
            // Marked as being compiled before the sub-parse, so a unit that uses this one back
            // fails with a circular reference.
            FCompiling.insert(name);
            TParser sub(M, FLibs, FCallbacks, FCompiling, FUnits);
            TUnitScope* unit = nullptr;
            try {
                unit = sub.ParseSource(*source, name);
            } catch (EScriptError& e) {
                if (e.Unit.empty())
                    e.Unit = spelling;
                throw;
            }
            // Each parser links its own unknown calls, because FUnknowns belongs to the parser
            // that read them.
            sub.Link();
            FCompiling.erase(name);
            FUnits[name] = unit;
            FUnit->Uses.push_back(unit);
        }
        // The list ends at ';'. Any other separator must be ','.
        if (AcceptSym(";"))
            break;
        ExpectSym(",");
    }
}

// Sections may come in any order and may repeat. The loop returns at the first other token, such
// as BEGIN, IMPLEMENTATION or END, and leaves it for the caller.
void TParser::ParseDeclarations(bool interfacePart)
{
    for (;;) {
        if (AcceptWord("VAR"))
            ParseVarSection();
        else if (AcceptWord("CONST"))
            ParseConstSection();
        else if (AcceptWord("TYPE"))
            ParseTypeSection();
        else if (AcceptWord("FUNCTION"))
            ParseRoutine(true, interfacePart);
        else if (AcceptWord("PROCEDURE"))
            ParseRoutine(false, interfacePart);
        else
            return;
    }
}

// Runs while the next token is a name that is not a keyword, so the section ends at the next
// section word, BEGIN or a routine header.
void TParser::ParseVarSection()
{
    while (FTok.Kind == TTok::Ident && !Keywords().count(FTok.Text)) {
        // Positions are kept per name so that a redeclaration error points at the name itself.
        std::vector<std::pair<std::string, std::pair<int, int>>> names;
        for (;;) {
            const int line = FTok.Line, col = FTok.Col;
            names.push_back({ExpectIdent(), {line, col}});
            if (!AcceptSym(","))
                break;
        }
        ExpectSym(":");
        std::shared_ptr<TType> type = ParseType();
        // `x: Integer = 5;` gives one variable an initial value. `a, b: Integer = 5;` is refused.
        if (AcceptSym("=")) {
            if (names.size() != 1)
                Fail("Only one variable can be initialised");
            // The type is copied before HasInit is set, because it may be a named type shared with
            // other symbols.
            auto withInit = std::make_shared<TType>(*type);
            withInit->HasInit = true;
            TValue v = ParseConstValue();
            // StoreInto converts the constant to the declared type. Errors are reported at the
            // token after the value.
            StoreInto(withInit->InitValue, v, type.get(), TNode{FTok.Line, FTok.Col, FUnit});
            type = withInit;
        }
        ExpectSym(";");
        // Every name in the group shares the same type object.
        for (auto& [name, where] : names)
            DeclareVariable(name, type, where.first, where.second);
    }
}

// Parses a whole expression and accepts it only if folding reduced it to one TConst. `2*3+1`
// becomes 7. A declared or library constant also becomes a TConst, but a variable or a call does
// not.
TValue TParser::ParseConstValue()
{
    const int line = FTok.Line, col = FTok.Col;
    PExpr e = ParseExpr();
    auto* c = dynamic_cast<TConst*>(e.get());
    if (!c)
        FailAt("Constant expression expected", line, col);
    return c->Value;
}

// Untyped constants become compile-time values. Typed constants become initialised variables.
void TParser::ParseConstSection()
{
    while (FTok.Kind == TTok::Ident && !Keywords().count(FTok.Text)) {
        const int line = FTok.Line, col = FTok.Col;
        const std::string name = ExpectIdent();
        std::shared_ptr<TType> type;
        if (AcceptSym(":"))
            type = ParseType(); // a typed constant is an initialised variable
        ExpectSym("=");
        TValue value = ParseConstValue();
        ExpectSym(";");
        if (type) {
            auto withInit = std::make_shared<TType>(*type);
            withInit->HasInit = true;
            StoreInto(withInit->InitValue, value, type.get(), TNode{line, col, FUnit});
            DeclareVariable(name, withInit, line, col);
        } else {
            // An untyped constant has no storage. ParseIdentifier copies its value into a TConst
            // at each use.
            TSymbol& s = Declare(name, line, col);
            s.Kind = TSymbol::sConst;
            s.Value = value;
        }
    }
}

// Each name gets a type symbol, declared after its definition is parsed, so a definition cannot
// refer to its own name.
void TParser::ParseTypeSection()
{
    while (FTok.Kind == TTok::Ident && !Keywords().count(FTok.Text)) {
        const int line = FTok.Line, col = FTok.Col;
        const std::string name = ExpectIdent();
        ExpectSym("=");
        if (IsWord("RECORD"))
            Fail("Records cannot be declared in scripts");
        std::shared_ptr<TType> type;
        if (AcceptWord("CLASS")) {
            // The class of a form: its fields and methods come from the form file and the
            // routines named Class.Method, so the body is passed over.
            type = MakeType(TType::tObj);
            // `TForm1 = class;` has no body to skip.
            if (!IsSym(";")) {
                // Counts nesting in the class body: END closes a level, and RECORD or CASE opens
                // one. `class ... x: record ... end; end` goes from depth 1 to 2, back to 1, then
                // to 0, and the final END is consumed.
                int depth = 1;
                while (depth > 0) {
                    if (FTok.Kind == TTok::End)
                        Fail("'END' expected but end of file found");
                    if (IsWord("END"))
                        --depth;
                    else if (IsWord("RECORD") || IsWord("CASE"))
                        ++depth;
                    Next();
                }
            }
        } else {
            type = ParseType();
        }
        ExpectSym(";");
        TSymbol& s = Declare(name, line, col);
        s.Kind = TSymbol::sType;
        s.Type = type;
    }
}

// Arrays are recursive: `array [1..3] of array of string` gives a static array whose element is a
// dynamic array. For other types, see the lookup order below.
std::shared_ptr<TType> TParser::ParseType()
{
    if (AcceptWord("ARRAY")) {
        auto t = std::make_shared<TType>();
        if (AcceptSym("[")) {
            t->Kind = TType::tStaticArray;
            const int line = FTok.Line, col = FTok.Col;
            TValue low = ParseConstValue();
            ExpectSym("..");
            TValue high = ParseConstValue();
            // Both bounds must fold to integer constants, for example `[0..N-1]` when N is a
            // constant.
            if (!low.IsInt() || !high.IsInt())
                FailAt("Array bounds must be integer constants", line, col);
            if (AcceptSym(","))
                FailAt("Arrays of more than one dimension are not supported", line, col);
            ExpectSym("]");
            t->Low = low.Int();
            t->High = high.Int();
            // High may be Low-1, which gives an empty array, and High-Low must stay under
            // 10,000,000. `[1..0]` passes, `[0..9999999]` passes, and `[0..10000000]` is refused.
            if (t->High < t->Low - 1 || t->High - t->Low >= 10000000)
                FailAt("Array bounds out of range", line, col);
        } else {
            t->Kind = TType::tDynArray;
        }
        ExpectWord("OF");
        t->Element = ParseType();
        return t;
    }
    const int line = FTok.Line, col = FTok.Col;
    const std::string spelling = FTok.Spelling;
    const std::string name = ExpectIdent();
    // The length in `string[n]` is parsed and then dropped.
    if (name == "STRING" && AcceptSym("[")) { // string[n]: a text like any other
        ParseConstValue();
        ExpectSym("]");
    }
    // Built-in names are checked first, then declared types, then the libraries' classes in order.
    // A type declared with a built-in name is therefore never used here.
    if (auto t = BuiltInType(name))
        return t;
    if (const TSymbol* s = Lookup(name); s && s->Kind == TSymbol::sType)
        return s->Type;
    for (const TScriptLibrary* lib : FLibs)
        if (const TScriptClass* cls = lib->FindClass(name)) {
            auto t = MakeType(TType::tObj);
            t->Class = cls;
            return t;
        }
    FailAt("Undeclared type '" + spelling + "'", line, col);
}

// Handles headers, forward and interface declarations, and the completion of an earlier
// declaration. Only a completion that is neither forward nor in an interface reads a body.
void TParser::ParseRoutine(bool isFunction, bool interfacePart)
{
    const int line = FTok.Line, col = FTok.Col;
    // FFunc is set only while a body is parsed.
    if (FFunc)
        Fail("Nested routines are not supported");
    std::string spelling = FTok.Spelling;
    std::string name = ExpectIdent();
    // TForm1.Button1Click: a form's event handler, a routine of the unit like any other.
    if (AcceptSym(".")) {
        spelling = FTok.Spelling;
        name = ExpectIdent();
    }

    // A routine declared before (forward or in the interface) is completed here.
    TFunc* func = nullptr;
    // Only the current unit's own table is searched for an earlier declaration.
    auto existing = FUnit->Symbols.find(name);
    if (existing != FUnit->Symbols.end()) {
        // Allowed only when the earlier symbol is a routine that has no body yet.
        if (existing->second.Kind != TSymbol::sFunc || existing->second.Func->Body)
            FailAt("Identifier redeclared: '" + spelling + "'", line, col);
        func = existing->second.Func;
    }
    std::map<std::string, TSymbol> locals;
    const bool redeclare = func != nullptr;
    if (!func) {
        // The module owns each TFunc through a unique_ptr, so the raw pointer kept in symbols and
        // calls stays valid.
        M.Funcs.push_back(std::make_unique<TFunc>());
        func = M.Funcs.back().get();
        func->Name = spelling;
        func->IsFunction = isFunction;
        func->Line = line;
        func->Col = col;
        func->Unit = FUnit;
        TSymbol& s = Declare(name, line, col);
        s.Kind = TSymbol::sFunc;
        s.Func = func;
        FDeclared.push_back(func);
    }

    // The parameter list (a completion may repeat it or leave it out).
    std::vector<TParam> params;
    // A completion that leaves out the parameter list keeps the earlier one. sawParams records
    // whether a list was written.
    bool sawParams = false;
    if (AcceptSym("(")) {
        sawParams = true;
        if (!IsSym(")")) {
            for (;;) {
                bool isVar = false;
                // VAR and OUT parameters are passed by reference. CONST parameters are treated as
                // value parameters.
                if (AcceptWord("VAR") || AcceptWord("OUT"))
                    isVar = true;
                else
                    AcceptWord("CONST");
                std::vector<std::string> names;
                for (;;) {
                    names.push_back(ExpectIdent());
                    if (!AcceptSym(","))
                        break;
                }
                // A parameter written without a type is a Variant.
                std::shared_ptr<TType> type = MakeType(TType::tVariant);
                if (AcceptSym(":"))
                    type = ParseType();
                PExpr def;
                // A default must fold to a constant.
                if (AcceptSym("=")) {
                    const int dl = FTok.Line, dc = FTok.Col;
                    TValue v = ParseConstValue();
                    auto c = MakeAt<TConst>(dl, dc);
                    c->Value = v;
                    def = std::move(c);
                }
                for (auto& n : names) {
                    TParam p;
                    p.Name = n;
                    p.IsVar = isVar;
                    p.Type = type;
                    if (def) {
                        // Each name gets its own copy of the default node, since a node has one
                        // owner. In `a, b: Integer = 0`, a and b each get a TConst 0.
                        auto c = MakeAt<TConst>(def->Line, def->Col);
                        c->Value = static_cast<TConst*>(def.get())->Value;
                        p.Default = std::move(c);
                    }
                    params.push_back(std::move(p));
                }
                if (AcceptSym(")"))
                    break;
                ExpectSym(";");
            }
        } else {
            // `()` is an empty list, and the ')' is consumed here.
            Next();
        }
    }
    std::shared_ptr<TType> resultType;
    if (AcceptSym(":"))
        resultType = ParseType();
    // A function header without a result type gets Variant. On a completion the result type is
    // parsed but not used, because slots come from the first declaration.
    if (isFunction && !resultType && !redeclare)
        resultType = MakeType(TType::tVariant);
    ExpectSym(";");
    bool forward = false;
    // Directives.
    for (;;) {
        if (AcceptWord("FORWARD")) {
            forward = true;
        } else if (IsWord("OVERLOAD") || IsWord("STDCALL") || IsWord("REGISTER") || IsWord("CDECL") ||
                   IsWord("INLINE")) {
            Next();
        } else if (IsWord("EXTERNAL")) {
            Fail("External routines are not supported (use Dll)");
        } else {
            break;
        }
        ExpectSym(";");
    }
    // A completion that repeats the list replaces it. Only the parameter count is compared, so
    // names, types and defaults come from the completing header.
    if (!redeclare || sawParams) {
        if (redeclare && params.size() != func->Params.size())
            FailAt("Declaration of '" + spelling + "' differs from previous declaration", line, col);
        func->Params = std::move(params);
    }
    if (!redeclare) {
        // Slots: value parameters and Result first, then locals.
        func->ParamSlot.clear();
        for (TParam& p : func->Params) {
            if (p.IsVar) {
                func->ParamSlot.push_back(func->RefCount++);
            } else {
                func->ParamSlot.push_back(func->LocalCount++);
                func->LocalTypes.push_back(p.Type);
            }
        }
        if (isFunction) {
            func->ResultSlot = func->LocalCount++;
            func->LocalTypes.push_back(resultType);
        }
    }
    // Only the header is recorded. The body must come later in the same unit, or ParseSource
    // reports the routine as unsatisfied.
    if (forward || interfacePart)
        return;

    // The body: parameters, Result and locals are in scope.
    FFunc = func;
    // The local table lives on this call's stack. Both pointers are cleared after the body has
    // been read.
    FLocals = &locals;
    for (size_t i = 0; i < func->Params.size(); ++i) {
        const TParam& p = func->Params[i];
        TSymbol s;
        s.Kind = p.IsVar ? TSymbol::sRef : TSymbol::sLocal;
        s.Slot = func->ParamSlot[i];
        s.Type = p.Type;
        // Two parameters with the same upper-case name are refused. The error points at the
        // routine name.
        if (!locals.emplace(UpperName(p.Name), s).second)
            FailAt("Identifier redeclared: '" + p.Name + "'", line, col);
    }
    if (func->IsFunction) {
        TSymbol s;
        s.Kind = TSymbol::sLocal;
        s.Slot = func->ResultSlot;
        s.Type = func->LocalTypes[size_t(func->ResultSlot)];
        // emplace does not overwrite, so a parameter named Result takes the place of the
        // function's Result.
        locals.emplace("RESULT", s);
    }
    for (;;) {
        if (AcceptWord("VAR"))
            ParseVarSection();
        else if (AcceptWord("CONST"))
            ParseConstSection();
        else if (AcceptWord("TYPE"))
            ParseTypeSection();
        else if (IsWord("FUNCTION") || IsWord("PROCEDURE"))
            Fail("Nested routines are not supported");
        else
            break;
    }
    if (!IsWord("BEGIN"))
        Fail("'BEGIN' expected but " + Describe(FTok) + " found");
    // ParseCompound consumes BEGIN and END, and the ';' after the body is required.
    func->Body = ParseCompound();
    ExpectSym(";");
    FFunc = nullptr;
    FLocals = nullptr;
}

// --- statements ---

std::unique_ptr<TBlock> TParser::ParseStatementsUntil(std::initializer_list<const char*> enders)
{
    auto block = Make<TBlock>();
    auto atEnd = [&] {
        for (const char* e : enders)
            if (IsWord(e))
                return true;
        return false;
    };
    for (;;) {
        if (atEnd())
            break;
        if (FTok.Kind == TTok::End)
            Fail(std::string("'") + *enders.begin() + "' expected but end of file found");
        if (PStmt s = ParseStatement())
            block->Items.push_back(std::move(s));
        if (atEnd())
            break;
        if (!AcceptSym(";"))
            Fail("';' expected but " + Describe(FTok) + " found");
    }
    return block;
}

// BEGIN ... END as a single statement, counted by TDepth.
PStmt TParser::ParseCompound()
{
    TDepth depth(*this);
    ExpectWord("BEGIN");
    auto block = ParseStatementsUntil({"END"});
    ExpectWord("END");
    return block;
}

// Chooses the statement by its first word. Keywords that cannot start a statement yield nullptr,
// an empty statement.
PStmt TParser::ParseStatement()
{
    TDepth depth(*this);
    if (FTok.Kind == TTok::Ident) {
        const std::string& w = FTok.Text;
        if (w == "BEGIN")
            return ParseCompound();
        if (w == "IF")
            return ParseIf();
        if (w == "WHILE")
            return ParseWhile();
        if (w == "REPEAT")
            return ParseRepeat();
        if (w == "FOR")
            return ParseFor();
        if (w == "CASE")
            return ParseCase();
        if (w == "TRY")
            return ParseTry();
        if (w == "WITH")
            Fail("'with' is not supported");
        if (w == "GOTO")
            Fail("'goto' is not supported");
        if (w == "RAISE") {
            auto r = Make<TRaise>();
            Next();
            // Raise without an expression, before a statement end, leaves Message empty.
            if (!IsSym(";") && !IsWord("END") && !IsWord("EXCEPT") && !IsWord("FINALLY") && !IsWord("ELSE") &&
                !IsWord("UNTIL"))
                r->Message = ParseExpr();
            return r;
        }
        if (w == "BREAK" || w == "CONTINUE") {
            auto j = Make<TJump>();
            j->Flow = w == "BREAK" ? TFlow::Break : TFlow::Continue;
            // FLoopDepth counts only the loops of the current parse. A Break inside a try inside a
            // loop is therefore accepted.
            if (FLoopDepth == 0)
                Fail(std::string(w == "BREAK" ? "Break" : "Continue") + " outside a loop");
            Next();
            return j;
        }
        // Exit is a statement unless a symbol named EXIT is visible. Such a symbol is parsed as an
        // ordinary name.
        if (w == "EXIT" && !(Lookup("EXIT"))) {
            auto j = Make<TJump>();
            j->Flow = TFlow::Exit;
            Next();
            if (AcceptSym("(")) {
                if (!AcceptSym(")")) {
                    j->ExitValue = ParseExpr();
                    ExpectSym(")");
                    // Inside a function, Exit(value) targets the function's result slot. In the
                    // main block it targets the program's global Result.
                    if (FFunc) {
                        if (!FFunc->IsFunction)
                            FailAt("Exit with a value in a procedure", j->Line, j->Col);
                        j->ResultSlot = FFunc->ResultSlot;
                    } else {
                        j->ResultSlot = M.ResultSlot;
                        j->ResultIsGlobal = true;
                    }
                }
            }
            return j;
        }
        // For example, `if c then else x` parses its THEN part as nullptr when ParseStatement
        // meets ELSE.
        if (Keywords().count(w) && w != "NIL")
            return nullptr; // empty statement before END, UNTIL, ELSE ...
        return ParseSimpleStatement();
    }
    // A lone ';' is an empty statement.
    if (IsSym(";"))
        return nullptr;
    if (FTok.Kind == TTok::End)
        Fail("Unexpected end of file");
    return ParseSimpleStatement();
}

// Parses an assignment, or a call used as a statement. The target is parsed first and then
// reshaped according to its node type.
PStmt TParser::ParseSimpleStatement()
{
    const int line = FTok.Line, col = FTok.Col;
    // Assigning to the function's own name sets its result.
    PExpr target;
    // Only when ':=' follows. The function's own name followed by '(' is a recursive call, which
    // ParseIdentifier handles.
    if (FTok.Kind == TTok::Ident && FFunc && FFunc->IsFunction && FTok.Text == UpperName(FFunc->Name) &&
        PeekTok().Kind == TTok::Sym && PeekTok().Text == ":=") {
        Next();
        TSymbol s;
        s.Kind = TSymbol::sLocal;
        s.Slot = FFunc->ResultSlot;
        s.Type = FFunc->LocalTypes[size_t(FFunc->ResultSlot)];
        target = VarNode(s, line, col);
    } else {
        target = ParseDesignator();
    }
    if (AcceptSym(":=")) {
        PExpr value = ParseExpr();
        // An indexed target becomes a property assignment, with the base as object and the index
        // list moved over.
        if (auto* idx = dynamic_cast<TIndex*>(target.get())) {
            auto a = MakeAt<TPropAssign>(line, col);
            a->Object = std::move(idx->Base);
            a->Indexes = std::move(idx->Indexes);
            a->Value = std::move(value);
            return a;
        }
        // `Obj.Name := v` and `Obj.Items(i) := v` become property assignments. The member's
        // arguments become the indexes.
        if (auto* mem = dynamic_cast<TMember*>(target.get())) {
            auto a = MakeAt<TPropAssign>(line, col);
            a->Object = std::move(mem->Object);
            a->Name = mem->Name;
            a->Spelling = mem->Spelling;
            for (auto& arg : mem->Args.Items)
                a->Indexes.push_back(std::move(arg));
            a->Value = std::move(value);
            return a;
        }
        // A bare unknown name on the left was never declared. Link would not bind it, because only
        // routines are bound.
        if (auto* unknown = dynamic_cast<TCallUnknown*>(target.get()); unknown && unknown->Args.Items.empty())
            FailAt("Undeclared identifier '" + unknown->Name + "'", line, col);
        if (!target->IsVariable())
            FailAt("Left side cannot be assigned to", line, col);
        // s := s + x appends in place when x cannot change s.
        if (auto* bin = dynamic_cast<TBinary*>(value.get());
            bin && bin->Op == TOp::Add && bin->Left->SameVariable(target.get()) && bin->Right->Pure()) {
            auto a = MakeAt<TAppendAssign>(line, col);
            a->Target = std::move(target);
            a->Whole = std::move(value);
            return a;
        }
        auto a = MakeAt<TAssign>(line, col);
        a->Target = std::move(target);
        a->Value = std::move(value);
        return a;
    }
    // A call as a statement.
    if (dynamic_cast<TCallScript*>(target.get()) || dynamic_cast<TCallNative*>(target.get()) ||
        dynamic_cast<TCallUnknown*>(target.get()) || dynamic_cast<TMember*>(target.get()) ||
        dynamic_cast<TNew*>(target.get())) {
        auto s = MakeAt<TExprStmt>(line, col);
        s->Expr = std::move(target);
        return s;
    }
    // A more specific message for the common mistake of writing '=' for ':='.
    if (IsSym("="))
        Fail("':=' expected but '=' found");
    FailAt("Statement expected", line, col);
}

// The inner ParseStatement takes any ELSE that directly follows its own THEN part, so in `if a
// then if b then x else y` the ELSE belongs to `if b`.
PStmt TParser::ParseIf()
{
    auto s = Make<TIf>();
    Next();
    s->Cond = ParseExpr();
    ExpectWord("THEN");
    s->Then = ParseStatement();
    if (AcceptWord("ELSE"))
        s->Else = ParseStatement();
    return s;
}

// FLoopDepth is raised only around the body, so a Break in the condition is not accepted.
PStmt TParser::ParseWhile()
{
    auto s = Make<TWhile>();
    Next();
    s->Cond = ParseExpr();
    ExpectWord("DO");
    ++FLoopDepth;
    s->Body = ParseStatement();
    --FLoopDepth;
    return s;
}

// REPEAT takes a list of statements up to UNTIL, with no BEGIN needed. The condition follows
// UNTIL.
PStmt TParser::ParseRepeat()
{
    auto s = Make<TRepeat>();
    Next();
    ++FLoopDepth;
    s->Body = ParseStatementsUntil({"UNTIL"});
    --FLoopDepth;
    ExpectWord("UNTIL");
    s->Cond = ParseExpr();
    return s;
}

// The counter must name a global, a local or a by-reference parameter, resolved before ':='. Its
// type is not checked here.
PStmt TParser::ParseFor()
{
    auto s = Make<TFor>();
    Next();
    const int line = FTok.Line, col = FTok.Col;
    const std::string name = ExpectIdent();
    const TSymbol* sym = Lookup(name);
    if (!sym || (sym->Kind != TSymbol::sGlobal && sym->Kind != TSymbol::sLocal && sym->Kind != TSymbol::sRef))
        FailAt("Variable expected as the loop counter", line, col);
    s->Var = VarNode(*sym, line, col);
    ExpectSym(":=");
    s->From = ParseExpr();
    if (AcceptWord("DOWNTO"))
        s->Down = true;
    else
        ExpectWord("TO");
    s->To = ParseExpr();
    ExpectWord("DO");
    ++FLoopDepth;
    s->Body = ParseStatement();
    --FLoopDepth;
    return s;
}

// Labels are parsed as expressions and may be ranges like `1..5`. Branches are separated by ';',
// and the last may omit it. ELSE and OTHERWISE introduce a list of statements up to END.
PStmt TParser::ParseCase()
{
    auto s = Make<TCase>();
    Next();
    s->Selector = ParseExpr();
    ExpectWord("OF");
    // OTHERWISE is compared as a word, although it is not a keyword.
    while (!IsWord("END") && !IsWord("ELSE") && !IsWord("OTHERWISE")) {
        TCase::TBranch branch;
        for (;;) {
            PExpr low = ParseExpr();
            PExpr high;
            if (AcceptSym(".."))
                high = ParseExpr();
            branch.Labels.emplace_back(std::move(low), std::move(high));
            if (!AcceptSym(","))
                break;
        }
        ExpectSym(":");
        branch.Body = ParseStatement();
        s->Branches.push_back(std::move(branch));
        if (!AcceptSym(";"))
            break;
    }
    if (AcceptWord("ELSE") || AcceptWord("OTHERWISE")) {
        s->Else = ParseStatementsUntil({"END"});
    }
    ExpectWord("END");
    return s;
}

// A try has either a FINALLY part or an EXCEPT part, not both. Its body is a list of statements.
PStmt TParser::ParseTry()
{
    auto s = Make<TTry>();
    Next();
    s->Body = ParseStatementsUntil({"EXCEPT", "FINALLY"});
    if (AcceptWord("FINALLY")) {
        s->Finally = ParseStatementsUntil({"END"});
    } else {
        ExpectWord("EXCEPT");
        s->HasExcept = true;
        // Only one `on` clause is read.
        if (IsWord("ON")) {
            // on E: Exception do statement [else ...]
            Next();
            const int line = FTok.Line, col = FTok.Col;
            std::string name = ExpectIdent();
            if (AcceptSym(":")) {
                ExpectIdent(); // the exception class: every script error is an Exception
                // Reuses a visible local or global of that name. Otherwise a new object variable
                // is declared in the current scope: local inside a routine, global elsewhere.
                const TSymbol* existing = Lookup(name);
                if (!existing || (existing->Kind != TSymbol::sLocal && existing->Kind != TSymbol::sGlobal))
                    DeclareVariable(name, MakeType(TType::tObj), line, col);
                s->ErrorVar = VarNode(*Lookup(name), line, col);
            }
            ExpectWord("DO");
            auto block = Make<TBlock>();
            // The handler is the single statement after DO. An ELSE part is parsed and not kept.
            block->Items.push_back(ParseStatement());
            AcceptSym(";");
            if (AcceptWord("ELSE"))
                ParseStatementsUntil({"END"});
            s->Handler = std::move(block);
        } else {
            s->Handler = ParseStatementsUntil({"END"});
        }
    }
    ExpectWord("END");
    return s;
}

// --- expressions ---

PExpr TParser::Fold(PExpr e)
{
    // Operations on constants are done once, here; their errors are compile errors.
    auto* b = dynamic_cast<TBinary*>(e.get());
    auto* u = dynamic_cast<TUnary*>(e.get());
    const bool constant = (b && dynamic_cast<TConst*>(b->Left.get()) && dynamic_cast<TConst*>(b->Right.get())) ||
                          (u && dynamic_cast<TConst*>(u->Operand.get()));
    if (!constant)
        return e;
    TFrame frame;
    auto c = MakeAt<TConst>(e->Line, e->Col);
    c->Value = e->Eval(frame);
    return c;
}

// Every binary node is built here, so the height limit and constant folding apply to all of them.
PExpr TParser::Binary(TOp op, PExpr l, PExpr r, int line, int col)
{
    auto b = MakeAt<TBinary>(line, col);
    b->Op = op;
    b->Left = std::move(l);
    b->Right = std::move(r);
    // Height grows by one over the taller operand. Folded operands are single constants, which
    // keeps constant chains short.
    b->Height = 1 + std::max(b->Left->Height, b->Right->Height);
    if (b->Height > kMaxTreeHeight)
        FailAt("Expression too complex", line, col);
    return Fold(std::move(b));
}

// The lowest precedence level. Comparisons chain to the left, and `x in [...]` takes the
// expression parsed so far as its value.
PExpr TParser::ParseExpr()
{
    TDepth depth(*this);
    PExpr left = ParseSimpleExpr();
    for (;;) {
        const int line = FTok.Line, col = FTok.Col;
        static constexpr TOpToken relations[] = {{"=", TOp::Eq}, {"<>", TOp::Ne}, {"<", TOp::Lt},
                                                 {">", TOp::Gt}, {"<=", TOp::Le}, {">=", TOp::Ge}};
        TOp op;
        if (MatchOp(relations, op)) {
            Next();
            left = Binary(op, std::move(left), ParseSimpleExpr(), line, col);
            continue;
        }
        // Set items may be ranges, and the set may be empty. The result is a TInSet node rather
        // than a folded binary.
        if (IsWord("IN")) {
            Next();
            auto in = MakeAt<TInSet>(line, col);
            in->Value = std::move(left);
            ExpectSym("[");
            if (!IsSym("]")) {
                for (;;) {
                    PExpr low = ParseExpr();
                    PExpr high;
                    if (AcceptSym(".."))
                        high = ParseExpr();
                    in->Ranges.emplace_back(std::move(low), std::move(high));
                    if (!AcceptSym(","))
                        break;
                }
            }
            ExpectSym("]");
            left = std::move(in);
            continue;
        }
        return left;
    }
}

// Returns the first entry that matches. For example "DIV" is tested as a word and "<=" as a
// symbol.
bool TParser::MatchOp(std::span<const TOpToken> ops, TOp& op) const
{
    for (const TOpToken& o : ops) {
        const bool word = o.Text[0] >= 'A' && o.Text[0] <= 'Z';
        if (word ? IsWord(o.Text) : IsSym(o.Text)) {
            op = o.Op;
            return true;
        }
    }
    return false;
}

// One level of left-associative operators over the next level's operands.
PExpr TParser::ParseLevel(std::span<const TOpToken> ops, PExpr (TParser::*operand)())
{
    PExpr left = (this->*operand)();
    for (;;) {
        const int line = FTok.Line, col = FTok.Col;
        TOp op;
        if (!MatchOp(ops, op))
            return left;
        Next();
        left = Binary(op, std::move(left), (this->*operand)(), line, col);
    }
}

// The additive level. OR and XOR share it with + and -.
PExpr TParser::ParseSimpleExpr()
{
    static constexpr TOpToken ops[] = {{"+", TOp::Add}, {"-", TOp::Sub}, {"OR", TOp::Or}, {"XOR", TOp::Xor}};
    return ParseLevel(ops, &TParser::ParseTerm);
}

// AND binds like *, tighter than comparisons, so `a > 0 and b > 0` parses as `a > (0 and b) > 0`.
// Parentheses are needed around each comparison.
PExpr TParser::ParseTerm()
{
    static constexpr TOpToken ops[] = {{"*", TOp::Mul},    {"/", TOp::Div},     {"DIV", TOp::IntDiv}, {"MOD", TOp::Mod},
                                       {"AND", TOp::And},  {"SHL", TOp::Shl},   {"SHR", TOp::Shr}};
    return ParseLevel(ops, &TParser::ParseFactor);
}

// Unary operators take a factor, so `-x*y` is `(-x)*y`, and `-2` folds to a constant.
PExpr TParser::ParseFactor()
{
    TDepth depth(*this);
    const int line = FTok.Line, col = FTok.Col;
    if (IsWord("NOT") || IsSym("-") || IsSym("+")) {
        auto u = Make<TUnary>();
        u->Op = IsWord("NOT") ? TOp::Not : IsSym("-") ? TOp::Neg : TOp::Plus;
        Next();
        u->Operand = ParseFactor();
        return Fold(std::move(u));
    }
    switch (FTok.Kind) {
    case TTok::Int: {
        auto c = Make<TConst>();
        c->Value = TValue(FTok.IntValue);
        Next();
        return c;
    }
    case TTok::Real: {
        auto c = Make<TConst>();
        c->Value = TValue(FTok.RealValue);
        Next();
        return c;
    }
    case TTok::Str: {
        auto c = Make<TConst>();
        // The token's string is moved out, because Next replaces the token next anyway.
        c->Value = TValue(std::move(FTok.StrValue));
        Next();
        return c;
    }
    case TTok::End:
        // Fail does not return, so this case never falls through to default.
        Fail("Expression expected but end of file found");
    default:
        break;
    }
    // Parentheses add no node, so they do not count toward the height limit.
    if (AcceptSym("(")) {
        PExpr e = ParseExpr();
        ExpectSym(")");
        return e;
    }
    // `[a, b, c]` as a value. The items are general expressions.
    if (IsSym("[")) {
        auto a = Make<TArrayLit>();
        Next();
        ParseArgs(a->Items, "]");
        return a;
    }
    if (IsWord("NIL")) {
        auto c = Make<TConst>();
        c->Value = TValue::Nil();
        Next();
        return c;
    }
    // Any other non-keyword name starts a designator.
    if (FTok.Kind == TTok::Ident && !Keywords().count(FTok.Text))
        return ParseDesignator();
    FailAt("Expression expected but " + Describe(FTok) + " found", line, col);
}

void TParser::ParseArgs(TArgList& args, const char* close)
{
    ParseArgs(args.Items, close);
}

// Handles an empty list, or expressions separated by commas up to close. `f(a,)` fails when
// ParseExpr meets ')'.
void TParser::ParseArgs(std::vector<PExpr>& items, const char* close)
{
    if (AcceptSym(close))
        return;
    for (;;) {
        items.push_back(ParseExpr());
        if (AcceptSym(close))
            return;
        if (!AcceptSym(","))
            Fail(std::string("')' expected but ") + Describe(FTok) + " found");
    }
}

// A negative maxArgs means no upper limit. Bit i of VarMask marks argument i as by-reference, so
// that argument must be a variable. Only the first 32 are checked: a mask of 0b10 requires the
// second argument to be assignable.
void TParser::CheckArgs(const TArgList& args, int minArgs, int maxArgs, const std::string& name, int line, int col)
{
    const int n = int(args.Items.size());
    if (n < minArgs)
        FailAt("Not enough actual parameters for '" + name + "' (" + std::to_string(minArgs) + " expected, " +
                   std::to_string(n) + " given)",
               line, col);
    if (maxArgs >= 0 && n > maxArgs)
        FailAt("Too many actual parameters for '" + name + "' (" + std::to_string(maxArgs) + " expected, " +
                   std::to_string(n) + " given)",
               line, col);
    for (int i = 0; i < n && i < 32; ++i)
        if ((args.VarMask >> i) & 1u)
            if (!args.Items[size_t(i)]->IsVariable())
                FailAt("Variable required for argument " + std::to_string(i + 1) + " of '" + name + "'",
                       args.Items[size_t(i)]->Line, args.Items[size_t(i)]->Col);
}

// Resolution order is: visible symbols, then each library's routines, classes and constants in
// library order, then an unknown call left for Link.
PExpr TParser::ParseIdentifier()
{
    const int line = FTok.Line, col = FTok.Col;
    const std::string spelling = FTok.Spelling;
    const std::string name = FTok.Text;
    Next();
    if (const TSymbol* s = Lookup(name)) {
        switch (s->Kind) {
        case TSymbol::sGlobal:
        case TSymbol::sLocal:
        case TSymbol::sRef:
            return VarNode(*s, line, col);
        case TSymbol::sConst: {
            auto c = MakeAt<TConst>(line, col);
            c->Value = s->Value;
            return c;
        }
        // Only object types may stand as values. They become their name as written.
        case TSymbol::sType: {
            // A class named as a value (Application.CreateForm(TForm1, Form1)): its name.
            if (s->Type && s->Type->Kind == TType::tObj) {
                auto c = MakeAt<TConst>(line, col);
                c->Value = TValue(spelling);
                return c;
            }
            FailAt("Type '" + spelling + "' used as a value", line, col);
        }
        case TSymbol::sFunc: {
            TFunc* func = s->Func;
            // With '(' the function's own name is a recursive call.
            if (FFunc == func && func->IsFunction && !IsSym("(")) {
                // Inside a function its own name without arguments is its result.
                TSymbol r;
                r.Kind = TSymbol::sLocal;
                r.Slot = func->ResultSlot;
                r.Type = func->LocalTypes[size_t(func->ResultSlot)];
                return VarNode(r, line, col);
            }
            auto call = MakeAt<TCallScript>(line, col);
            call->Func = func;
            if (AcceptSym("("))
                ParseArgs(call->Args, ")");
            // required is one past the last parameter without a default. For (a; b = 1; c),
            // required is 3. For (a; b = 1; c = 2), required is 1.
            int required = 0;
            for (size_t i = 0; i < func->Params.size(); ++i) {
                if (!func->Params[i].Default)
                    required = int(i) + 1;
                if (func->Params[i].IsVar && i < 32)
                    call->Args.VarMask |= 1u << i;
            }
            CheckArgs(call->Args, required, int(func->Params.size()), func->Name, line, col);
            return call;
        }
        }
    }
    // Compile appends the standard library last, so the host's libraries are searched first.
    for (const TScriptLibrary* lib : FLibs) {
        if (const TNativeRoutine* r = lib->FindRoutine(name)) {
            auto call = MakeAt<TCallNative>(line, col);
            call->Routine = r;
            call->Args.VarMask = r->VarMask;
            if (AcceptSym("("))
                ParseArgs(call->Args, ")");
            CheckArgs(call->Args, r->MinArgs, r->MaxArgs, r->Name, line, col);
            return call;
        }
        // A library class may be named only as `Class.Create(...)`. Its constructor's argument
        // rules apply.
        if (const TScriptClass* cls = lib->FindClass(name)) {
            ExpectSym(".");
            const std::string member = ExpectIdent();
            if (member != "CREATE")
                FailAt("Only 'Create' can be called on the class '" + spelling + "'", line, col);
            auto n = MakeAt<TNew>(line, col);
            n->Class = cls;
            if (AcceptSym("("))
                ParseArgs(n->Args, ")");
            n->Args.VarMask = cls->Constructor.VarMask;
            CheckArgs(n->Args, cls->Constructor.MinArgs, cls->Constructor.MaxArgs, spelling + ".Create", line, col);
            return n;
        }
        if (const TValue* c = lib->FindConstant(name)) {
            auto n = MakeAt<TConst>(line, col);
            n->Value = *c;
            return n;
        }
    }
    // Unknown here: a routine declared further down, or a name the host answers at run time.
    auto call = MakeAt<TCallUnknown>(line, col);
    call->Name = spelling;
    if (AcceptSym("("))
        ParseArgs(call->Args, ")");
    FUnknowns.push_back(call.get());
    return call;
}

// Applies postfix parts from left to right: `Form1.Edit1.Text` is a member of a member of Form1,
// and `a[i, j]` is one index node with two indexes.
PExpr TParser::ParseDesignator()
{
    if (FTok.Kind != TTok::Ident || Keywords().count(FTok.Text))
        Fail("Identifier expected but " + Describe(FTok) + " found");
    PExpr e = ParseIdentifier();
    for (;;) {
        const int line = FTok.Line, col = FTok.Col;
        if (AcceptSym("[")) {
            auto idx = MakeAt<TIndex>(line, col);
            idx->Base = std::move(e);
            for (;;) {
                idx->Indexes.push_back(ParseExpr());
                if (!AcceptSym(","))
                    break;
            }
            ExpectSym("]");
            e = std::move(idx);
        } else if (AcceptSym(".")) {
            // The member node is placed at the member's name, not at the dot.
            auto m = MakeAt<TMember>(FTok.Line, FTok.Col);
            m->Spelling = FTok.Spelling;
            m->Name = ExpectIdent();
            m->Object = std::move(e);
            if (AcceptSym("(")) {
                m->HasArgs = true;
                ParseArgs(m->Args, ")");
            } else if (AcceptSym("[")) {
                m->HasArgs = true;
                ParseArgs(m->Args, "]");
            }
            e = std::move(m);
        } else if (IsSym("^") || IsSym("@")) {
            Fail("Pointers are not supported");
        } else {
            return e;
        }
    }
}

// Looks only for routines, in the call's own unit and then its used units from last to first.
// Argument counts and by-reference bits are checked as for a direct call.
void TParser::Link()
{
    // Calls of routines declared after the call.
    for (TCallUnknown* call : FUnknowns) {
        TUnitScope* unit = call->Unit;
        const std::string upper = UpperName(call->Name);
        auto find = [&](TUnitScope* u) -> TFunc* {
            auto it = u->Symbols.find(upper);
            return it != u->Symbols.end() && it->second.Kind == TSymbol::sFunc ? it->second.Func : nullptr;
        };
        TFunc* func = find(unit);
        for (auto u = unit->Uses.rbegin(); !func && u != unit->Uses.rend(); ++u)
            func = find(*u);
        if (!func)
            continue;
        int required = 0;
        for (size_t i = 0; i < func->Params.size(); ++i) {
            if (!func->Params[i].Default)
                required = int(i) + 1;
            if (func->Params[i].IsVar && i < 32)
                call->Args.VarMask |= 1u << i;
        }
        CheckArgs(call->Args, required, int(func->Params.size()), func->Name, call->Line, call->Col);
        call->Bound = func;
    }
}

} // namespace script

using namespace script;

TScriptProgram::~TScriptProgram() = default;

// The libraries are taken by value, so appending the standard library does not touch the caller's
// vector. Parse errors leave this function as thrown EScriptError.
std::shared_ptr<TScriptProgram> TScriptProgram::Compile(const std::string& source,
                                                        std::vector<const TScriptLibrary*> libraries,
                                                        const TScriptHostCallbacks& callbacks)
{
    libraries.push_back(&StandardLibrary());
    std::shared_ptr<TScriptProgram> program(new TScriptProgram);
    program->FModule = std::make_unique<TCompiledModule>();
    std::set<std::string> compiling;
    std::map<std::string, TUnitScope*> units;
    TParser parser(*program->FModule, libraries, callbacks, compiling, units);
    // An empty expected name marks the main program. Used units are parsed and linked recursively
    // from within this call.
    TUnitScope* main = parser.ParseSource(source, "");
    parser.Link();
    program->FModule->Name = main->Name;
    // Called only after all parsing, when GlobalTypes holds every global of the program and all of
    // its units.
    program->FModule->ResetGlobals();
    return program;
}
