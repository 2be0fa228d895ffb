// Running the compiled tree: values, operators, calls, statements.
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptNodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// --- values ---

void ScriptError(std::string message)
{
    throw EScriptError{std::move(message), 0, 0, {}};
}

TScriptArray::~TScriptArray()
{
    // Arrays inside arrays are let go one after the other, not by recursion: a script may nest
    // them a million deep.
    std::vector<TValue> pending;
    // Only the direct items are moved out here; deeper levels are reached later, as each pending
    // array is taken apart in the loop below.
    for (TValue& v : Items)
        if (v.IsArr())
            pending.push_back(std::move(v));
    while (!pending.empty()) {
        TValue v = std::move(pending.back());
        pending.pop_back();
        // Moving v out of the list means it is released at the end of this turn, after its nested
        // arrays have been moved into pending.
        TScriptArray* a = v.Arr();
        // An array that another value still holds is not emptied: this turn only drops one
        // reference, and the other owner keeps the items.
        if (a && !a->Shared())
            for (TValue& inner : a->Items)
                if (inner.IsArr())
                    pending.push_back(std::move(inner));
    }
}

// Copy on write: when other values hold the same text, a private copy is made and this value's
// reference released first, so writes through the result never show in them. Callers must hold a
// string value, since the cast is not checked.
std::string& TValue::MutableStr()
{
    auto* s = static_cast<TScriptString*>(FRc);
    if (s->Shared()) {
        auto* copy = new TScriptString(s->Text);
        s->Release();
        FRc = copy;
        return copy->Text;
    }
    return s->Text;
}

// Unlike MutableStr, no copy is made: every value holding the same array sees writes through this
// pointer.
TScriptArray* TValue::MutableArr()
{
    return Arr();
}

// NaN and the infinities get fixed spellings; other values print with up to 15 significant digits,
// e.g. 0.1 gives "0.1" and 1e20 gives "1e+20".
static std::string RealToString(double v)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Empty becomes an empty text and booleans become "True" or "False"; objects and arrays are
// rejected with an error rather than converted.
std::string TValue::AsString() const
{
    switch (FKind) {
    case vEmpty: return {};
    case vInt: return std::to_string(FInt);
    case vReal: return RealToString(FReal);
    case vBool: return FInt ? "True" : "False";
    case vStr: return Str();
    case vObj: ScriptError("Incompatible types: 'String' and 'Object'");
    case vArr: ScriptError("Incompatible types: 'String' and 'Array'");
    }
    return {};
}

// A real is rejected rather than truncated. A text must parse in full, base 10: "42" gives 42,
// while "42x", "" or a number past the 64-bit range raise an error, and the error quotes at most
// 100 characters.
int64_t TValue::AsInt() const
{
    switch (FKind) {
    case vEmpty: return 0;
    case vInt: return FInt;
    case vBool: return FInt;
    case vReal: ScriptError("Incompatible types: 'Integer' and 'Real'");
    case vStr: {
        // A text of digits counts where a number is expected (as a variant would).
        const std::string& s = Str();
        char* end = nullptr;
        // strtoll sets errno only on failure, so it is cleared first, or an ERANGE left over from
        // an earlier call would reject a valid text.
        errno = 0;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (s.empty() || *end || errno == ERANGE)
            ScriptError("'" + s.substr(0, 100) + "' is not a valid integer value");
        return v;
    }
    default: ScriptError(std::string("Incompatible types: 'Integer' and '") + TypeName() + "'");
    }
}

// Texts go through strtod and must be consumed fully. No range check is made, so "1e999" gives
// infinity. Booleans are rejected here, though AsInt accepts them.
double TValue::AsReal() const
{
    switch (FKind) {
    case vEmpty: return 0;
    case vInt: return double(FInt);
    case vReal: return FReal;
    case vStr: {
        const std::string& s = Str();
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end)
            ScriptError("'" + s.substr(0, 100) + "' is not a valid floating point value");
        return v;
    }
    default: ScriptError(std::string("Incompatible types: 'Real' and '") + TypeName() + "'");
    }
}

// Integers count as true when nonzero; texts, reals, objects and arrays raise an error.
bool TValue::AsBool() const
{
    switch (FKind) {
    case vBool: return FInt != 0;
    case vEmpty: return false;
    case vInt: return FInt != 0;
    default: ScriptError(std::string("Incompatible types: 'Boolean' and '") + TypeName() + "'");
    }
}

const char* TValue::TypeName() const
{
    switch (FKind) {
    case vEmpty: return "Empty";
    case vInt: return "Integer";
    case vReal: return "Real";
    case vBool: return "Boolean";
    case vStr: return "String";
    case vObj: return "Object";
    case vArr: return "Array";
    }
    return "?";
}

// --- libraries and classes ---

static std::string Upper(std::string text);

// The method is stored under its upper-cased name, so lookups must pass upper case, and adding a
// name again replaces the earlier method. A negative maxArgs means no upper limit (see
// TMember::Eval); bit i of varMask makes argument i a reference.
void TScriptClass::AddMethod(const std::string& name, int minArgs, int maxArgs, TMethodFn fn, uint32_t varMask)
{
    TMethod m;
    m.MinArgs = minArgs;
    m.MaxArgs = maxArgs;
    m.VarMask = varMask;
    m.Fn = std::move(fn);
    Methods[Upper(name)] = std::move(m);
}

// An empty setter leaves the property read-only, which TPropAssign reports.
void TScriptClass::AddProperty(const std::string& name, int indexCount, TMethodFn get, TSetter set)
{
    TProperty p;
    p.IndexCount = indexCount;
    p.Get = std::move(get);
    p.Set = std::move(set);
    Properties[Upper(name)] = std::move(p);
}

// Walks from this class up through its parents, so a subclass entry hides a parent entry of the
// same name.
const TScriptClass::TMethod* TScriptClass::FindMethod(const std::string& upper) const
{
    for (const TScriptClass* c = this; c; c = c->Parent) {
        auto it = c->Methods.find(upper);
        if (it != c->Methods.end())
            return &it->second;
    }
    return nullptr;
}

const TScriptClass::TProperty* TScriptClass::FindProperty(const std::string& upper) const
{
    for (const TScriptClass* c = this; c; c = c->Parent) {
        auto it = c->Properties.find(upper);
        if (it != c->Properties.end())
            return &it->second;
    }
    return nullptr;
}

// A class counts as inheriting from itself.
bool TScriptClass::InheritsFrom(const TScriptClass* other) const
{
    for (const TScriptClass* c = this; c; c = c->Parent)
        if (c == other)
            return true;
    return false;
}

// Only ASCII a-z are raised; other bytes, such as UTF-8 letters, stay as they are, so names
// differing only in their case there do not match.
static std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return text;
}

void TScriptLibrary::AddUnit(const std::string& unit)
{
    FUnits[Upper(unit)] = true;
}

// Routines are keyed by name alone, not by unit, so a second routine with the same name in another
// unit replaces the first. Unit keeps its spelling, and TCallNative::Pure compares it exactly.
void TScriptLibrary::AddRoutine(const std::string& unit, const std::string& name, int minArgs, int maxArgs, TNativeFn fn,
                                uint32_t varMask)
{
    AddUnit(unit);
    TNativeRoutine r;
    r.Name = name;
    r.Unit = unit;
    r.MinArgs = minArgs;
    r.MaxArgs = maxArgs;
    r.VarMask = varMask;
    r.Fn = std::move(fn);
    FRoutines[Upper(name)] = std::move(r);
}

// Adding a class name again replaces the earlier class object. The library keeps ownership, and
// the returned reference is for the caller to fill in methods, properties and the constructor.
TScriptClass& TScriptLibrary::AddClass(const std::string& unit, const std::string& name, const TScriptClass* parent)
{
    AddUnit(unit);
    auto& slot = FClasses[Upper(name)];
    slot = std::make_unique<TScriptClass>();
    slot->Name = name;
    slot->Unit = unit;
    slot->Parent = parent;
    return *slot;
}

void TScriptLibrary::AddConstant(const std::string& unit, const std::string& name, TValue value)
{
    AddUnit(unit);
    FConstants[Upper(name)] = std::move(value);
}

// These lookups expect a name that the caller has already upper-cased.
const TNativeRoutine* TScriptLibrary::FindRoutine(const std::string& upper) const
{
    auto it = FRoutines.find(upper);
    return it == FRoutines.end() ? nullptr : &it->second;
}

const TScriptClass* TScriptLibrary::FindClass(const std::string& upper) const
{
    auto it = FClasses.find(upper);
    return it == FClasses.end() ? nullptr : it->second.get();
}

const TValue* TScriptLibrary::FindConstant(const std::string& upper) const
{
    auto it = FConstants.find(upper);
    return it == FConstants.end() ? nullptr : &it->second;
}

// --- runs ---

namespace {
// The outermost run's stack position: nested runs (a script started while another one lets
// the program breathe) share the one budget.
thread_local uintptr_t gStackBase = 0;
// The number of TScriptRun objects alive. Memory limits are enforced only while it is positive, so
// data made by the host outside any run is counted but never refused.
thread_local int gRuns = 0;

// --- memory (scripts run on the one thread of the program) ---
size_t gScriptBytes = 0;
// 256 << 20 = 268435456 bytes, i.e. 256 MB until SetScriptMemoryLimit changes it.
size_t gScriptLimit = size_t(256) << 20;

// The error is fatal, so a script's try/except does not swallow it (TTry rethrows fatal errors).
// The limit is reported in MB by shifting by 20.
[[noreturn]] void ScriptMemoryExceeded()
{
    EScriptError e{"Out of memory: the data of the scripts would pass " + std::to_string(gScriptLimit >> 20) +
                       " MB ([Scripts] MemoryLimit)",
                   0, 0, {}};
    e.Fatal = true;
    throw e;
}
} // namespace

size_t ScriptMemoryInUse()
{
    return gScriptBytes;
}

size_t ScriptMemoryLimit()
{
    return gScriptLimit;
}

void SetScriptMemoryLimit(size_t bytes)
{
    gScriptLimit = bytes;
}

void ScriptMemoryReserve(size_t bytes)
{
    // The check only asks whether the bytes would fit; counting happens later in Recount. It is
    // written as "in use > limit - bytes" so nothing overflows, and "bytes > limit" is checked
    // first so the subtraction cannot wrap. Example: limit 256 MB, 250 MB in use, 10 MB asked: 250
    // > 246, so it throws.
    if (gRuns > 0 && (bytes > gScriptLimit || gScriptBytes > gScriptLimit - bytes))
        ScriptMemoryExceeded();
}

TScriptRc::~TScriptRc()
{
    // Removes exactly what the object last reported through Recount.
    gScriptBytes -= FCounted;
}

// Swaps the last counted size for the current Footprint and shifts the total by the difference,
// e.g. 100 counted and 164 now move a total of 1000 to 1064. Only growth can throw, so shrinking
// never fails even when over the limit. The new size is kept before the throw, so the destructor
// subtracts the right amount.
void TScriptRc::Recount()
{
    const size_t now = Footprint();
    const size_t before = std::exchange(FCounted, now);
    gScriptBytes = gScriptBytes - before + now;
    if (now > before && gRuns > 0 && gScriptBytes > gScriptLimit)
        ScriptMemoryExceeded();
}

size_t TScriptArray::Footprint() const
{
    // Capacity, not size, is counted, so slots that are reserved but unused still weigh against
    // the limit.
    return sizeof(TScriptArray) + Items.capacity() * sizeof(TValue);
}

TScriptRun::TScriptRun(const TScriptHostCallbacks& callbacks, void* host) : Callbacks(callbacks), Host(host)
{
    char probe = 0;
    // Only the outermost run records the base, so nested runs measure their stack use from the
    // same point.
    if (gRuns++ == 0)
        gStackBase = reinterpret_cast<uintptr_t>(&probe);
}

TScriptRun::~TScriptRun()
{
    if (--gRuns == 0)
        gStackBase = 0;
}

void TScriptRun::StopNow()
{
    // The request is cleared before throwing so that a later run is not stopped at once. The error
    // is fatal, so no script handler catches it.
    FStopRequested = false;
    EScriptError e{"Script stopped by the user", 0, 0, {}};
    e.Fatal = true;
    throw e;
}

void TScriptRun::EnterCall()
{
    char probe = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
    // The distance is taken in whichever direction the stack grows.
    const size_t used = gStackBase > here ? gStackBase - here : here - gStackBase;
    // Both the call depth and the stack bytes are limited. The depth is undone before throwing
    // because CallFunc arms its LeaveCall guard only after EnterCall returns.
    if (++FDepth > kScriptMaxCallDepth || used > kScriptStackBudget) {
        --FDepth;
        EScriptError e{"Stack overflow: routines nested too deeply (endless recursion?)", 0, 0, {}};
        e.Fatal = true;
        throw e;
    }
}

namespace script {

void TNode::Fail(const std::string& message) const
{
    // Only a non-program unit's name is attached; errors in the main program carry an empty unit.
    throw EScriptError{message, Line, Col, Unit && !Unit->IsProgram ? Unit->Name : std::string()};
}

static void Locate(EScriptError& e, const TNode& where)
{
    // Only an error with no position yet is stamped, so the innermost node wins as the error
    // passes outward through nested catch blocks.
    if (e.Line == 0) {
        e.Line = where.Line;
        e.Position = where.Col;
        if (where.Unit && !where.Unit->IsProgram)
            e.Unit = where.Unit->Name;
    }
}

TValue TType::Initial() const
{
    // A declared initial value wins over the type's zero.
    if (HasInit)
        return InitValue;
    switch (Kind) {
    case tVariant: return TValue();
    case tInt: return TValue(int64_t(0));
    case tReal: return TValue(0.0);
    case tBool: return TValue(false);
    case tStr: return TValue(std::string());
    case tObj: return TValue::Nil();
    case tStaticArray: {
        // The memory check comes before the resize, so an oversized declared array fails with the
        // script memory error instead of attempting the allocation. For array[1..5], Low is 1 and
        // there are 5 items.
        ScriptMemoryReserve(size_t(High - Low + 1) * sizeof(TValue));
        TValue array = TValue::Array(new TScriptArray);
        TScriptArray* a = array.Arr();
        a->Low = Low;
        a->Items.resize(size_t(High - Low + 1));
        a->Recount();
        for (TValue& v : a->Items)
            v = Element->Initial();
        return array;
    }
    // A dynamic array starts as a new, empty array of its own, not as Empty.
    case tDynArray: return TValue::Array(new TScriptArray);
    }
    return TValue();
}

void StoreInto(TValue& target, TValue value, const TType* type, const TNode& where)
{
    // Untyped and variant targets take any value as it is. For the typed cases below, Empty
    // becomes the type's zero, an integer widens to a real, and a real is never narrowed to an
    // integer.
    if (!type || type->Kind == TType::tVariant) {
        target = std::move(value);
        return;
    }
    auto mismatch = [&](const char* want) {
        where.Fail(std::string("Incompatible types: '") + want + "' and '" + value.TypeName() + "'");
    };
    switch (type->Kind) {
    case TType::tInt:
        if (value.IsInt())
            target = std::move(value);
        else if (value.IsEmpty())
            target = TValue(int64_t(0));
        else if (value.IsStr() && value.Str().size() == 1 && false)
            target = TValue(int64_t(0));
        else
            mismatch("Integer");
        return;
    case TType::tReal:
        if (value.IsReal())
            target = std::move(value);
        else if (value.IsInt())
            target = TValue(double(value.Int()));
        else if (value.IsEmpty())
            target = TValue(0.0);
        else
            mismatch("Real");
        return;
    case TType::tBool:
        if (value.IsBool())
            target = std::move(value);
        else if (value.IsEmpty())
            target = TValue(false);
        else
            mismatch("Boolean");
        return;
    case TType::tStr:
        if (value.IsStr())
            target = std::move(value);
        else if (value.IsEmpty())
            target = TValue(std::string());
        else
            mismatch("String");
        return;
    case TType::tObj:
        if (value.IsObj())
            target = std::move(value);
        else if (value.IsEmpty())
            target = TValue::Nil();
        else
            mismatch("Object");
        return;
    case TType::tStaticArray:
        // mismatch always throws, so the copy below runs only for arrays.
        if (!value.IsArr())
            mismatch("Array");
        // Static arrays are values: the elements are copied.
        target = TValue::Array(new TScriptArray(*value.Arr()));
        return;
    case TType::tDynArray:
        if (!value.IsArr())
            mismatch("Array");
        // Dynamic arrays are references: the target shares the same array as the source.
        target = std::move(value);
        return;
    default:
        target = std::move(value);
    }
}

// --- arguments ---

namespace {

// Evaluates the arguments of a native call. Up to 8 live in inline slots and more in the vectors.
// Args points into this object, so it stays valid only while the object lives, and the object must
// stay where it is built. Bit i of varMask, for the first 32 arguments only, passes a pointer to
// the caller's variable; e.g. mask 0b10 makes the second argument a reference.
struct TArgEval
{
    static constexpr int kSmall = 8;
    TValue Store[kSmall];
    TValue* Ptrs[kSmall];
    std::vector<TValue> BigStore;
    std::vector<TValue*> BigPtrs;
    TArgs Args{nullptr, 0};

    TArgEval(TArgList& list, TFrame& f, uint32_t varMask, const TNode& where)
    {
        const int n = int(list.Items.size());
        TValue* store = Store;
        TValue** ptrs = Ptrs;
        if (n > kSmall) {
            BigStore.resize(size_t(n));
            BigPtrs.resize(size_t(n));
            store = BigStore.data();
            ptrs = BigPtrs.data();
        }
        for (int i = 0; i < n; ++i) {
            TExpr& e = *list.Items[size_t(i)];
            // Arguments from index 32 on are always passed by value, since the mask has only 32
            // bits.
            if (i < 32 && ((varMask >> i) & 1u)) {
                TValue* ref = e.Ref(f);
                // Ref returns null for an expression that cannot be assigned to, such as a
                // constant or a call.
                if (!ref)
                    where.Fail("Variable required for argument " + std::to_string(i + 1));
                ptrs[i] = ref;
            } else {
                store[i] = e.Eval(f);
                ptrs[i] = &store[i];
            }
        }
        Args = TArgs{ptrs, n};
    }
};

// The arithmetic is done unsigned, so overflow wraps modulo 2^64 instead of being undefined, e.g.
// WrapAdd(INT64_MAX, 1) gives INT64_MIN.
int64_t WrapAdd(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapSub(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}
int64_t WrapMul(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}

int Compare(const TValue& a, const TValue& b, const TNode& where)
{
    // Two integers compare exactly; any other numeric pair goes through doubles.
    if (a.IsInt() && b.IsInt())
        return a.Int() < b.Int() ? -1 : a.Int() > b.Int() ? 1 : 0;
    if (a.IsNumber() && b.IsNumber()) {
        const double x = a.AsReal(), y = b.AsReal();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Empty acts as an empty text here, so Empty equals "". Texts compare byte by byte.
    if ((a.IsStr() || a.IsEmpty()) && (b.IsStr() || b.IsEmpty())) {
        const std::string& x = a.IsStr() ? a.Str() : std::string();
        const std::string& y = b.IsStr() ? b.Str() : std::string();
        const int c = x.compare(y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.IsBool() && b.IsBool())
        return int(a.Bool()) - int(b.Bool());
    where.Fail(std::string("Incompatible types: '") + a.TypeName() + "' and '" + b.TypeName() + "'");
}

bool Equal(const TValue& a, const TValue& b, const TNode& where)
{
    // Objects compare by identity. Empty is allowed against an object, for comparisons with nil;
    // any other kind is an error.
    if (a.IsObj() || b.IsObj()) {
        if (!(a.IsObj() || a.IsEmpty()) || !(b.IsObj() || b.IsEmpty()))
            where.Fail(std::string("Incompatible types: '") + a.TypeName() + "' and '" + b.TypeName() + "'");
        return a.Obj() == b.Obj();
    }
    // Arrays compare by identity, not by contents.
    if (a.IsArr() || b.IsArr())
        return a.Arr() == b.Arr();
    if (a.IsEmpty() && b.IsEmpty())
        return true;
    return Compare(a, b, where) == 0;
}

// Only a text right side is checked against the length cap and the memory limit before appending.
// A non-text right side, such as a number, is converted and appended without those checks.
std::string Concat(const TValue& a, const TValue& b)
{
    std::string s = a.AsString();
    if (b.IsStr()) {
        if (s.size() + b.Str().size() > kScriptMaxString)
            ScriptError("Out of memory: the text would be longer than 1 GB");
        ScriptMemoryReserve(s.size() + b.Str().size());
        s += b.Str();
    } else {
        s += b.AsString();
    }
    return s;
}

} // namespace

TValue TBinary::Eval(TFrame& f)
{
    // Logical and/or stop early, as Pascal's default evaluation does.
    if (Op == TOp::And || Op == TOp::Or) {
        TValue l = Left->Eval(f);
        if (l.IsBool()) {
            // The left value itself is returned when it decides the result, so the right side is
            // never evaluated.
            if (Op == TOp::And ? !l.Bool() : l.Bool())
                return l;
            TValue r = Right->Eval(f);
            if (!r.IsBool())
                Fail(std::string("Incompatible types: 'Boolean' and '") + r.TypeName() + "'");
            return r;
        }
        // With a non-boolean left side both sides are evaluated, and integers give bitwise
        // results, e.g. 6 and 3 = 2.
        TValue r = Right->Eval(f);
        if (l.IsInt() && r.IsInt())
            return TValue(Op == TOp::And ? (l.Int() & r.Int()) : (l.Int() | r.Int()));
        Fail(std::string("Incompatible types: '") + l.TypeName() + "' and '" + r.TypeName() + "'");
    }
    TValue l = Left->Eval(f);
    TValue r = Right->Eval(f);
    // Integer pairs use wrapping arithmetic. Division and mod truncate toward zero, e.g. -7 div 2
    // = -3 and -7 mod 2 = -1, while / always gives a real, e.g. 7 / 2 = 3.5.
    if (l.IsInt() && r.IsInt()) {
        const int64_t a = l.Int(), b = r.Int();
        switch (Op) {
        case TOp::Add: return TValue(WrapAdd(a, b));
        case TOp::Sub: return TValue(WrapSub(a, b));
        case TOp::Mul: return TValue(WrapMul(a, b));
        case TOp::IntDiv:
            if (b == 0)
                Fail("Division by zero");
            // INT64_MIN div -1 would overflow in C++, so dividing by -1 is a wrapping negation
            // (INT64_MIN stays INT64_MIN), and mod -1 is always 0.
            if (b == -1)
                return TValue(WrapSub(0, a));
            return TValue(a / b);
        case TOp::Mod:
            if (b == 0)
                Fail("Division by zero");
            if (b == -1)
                return TValue(int64_t(0));
            return TValue(a % b);
        case TOp::Div:
            if (b == 0)
                Fail("Division by zero");
            return TValue(double(a) / double(b));
        case TOp::Xor: return TValue(a ^ b);
        // Shifts by 64 or more, or by a negative count, give 0. shr is logical, so -1 shr 1 =
        // INT64_MAX.
        case TOp::Shl: return TValue(b >= 64 || b < 0 ? int64_t(0) : int64_t(uint64_t(a) << b));
        case TOp::Shr: return TValue(b >= 64 || b < 0 ? int64_t(0) : int64_t(uint64_t(a) >> b));
        case TOp::Eq: return TValue(a == b);
        case TOp::Ne: return TValue(a != b);
        case TOp::Lt: return TValue(a < b);
        case TOp::Gt: return TValue(a > b);
        case TOp::Le: return TValue(a <= b);
        case TOp::Ge: return TValue(a >= b);
        default: break;
        }
    }
    // Errors from Concat, Compare and AsReal carry no position; this catch stamps them with this
    // node.
    try {
        switch (Op) {
        case TOp::Add:
            // Either side being a text makes + a concatenation: 'n=' + 5 gives "n=5". Mixed
            // numbers fall to real arithmetic: 1 + 2.5 = 3.5.
            if (l.IsStr() || r.IsStr())
                return TValue(Concat(l, r));
            if (l.IsNumber() && r.IsNumber())
                return TValue(l.AsReal() + r.AsReal());
            if (l.IsEmpty() && r.IsEmpty())
                return TValue();
            break;
        case TOp::Sub:
            if (l.IsNumber() && r.IsNumber())
                return TValue(l.AsReal() - r.AsReal());
            break;
        case TOp::Mul:
            if (l.IsNumber() && r.IsNumber())
                return TValue(l.AsReal() * r.AsReal());
            break;
        case TOp::Div:
            if (l.IsNumber() && r.IsNumber()) {
                if (r.AsReal() == 0)
                    Fail("Division by zero");
                return TValue(l.AsReal() / r.AsReal());
            }
            break;
        case TOp::Xor:
            if (l.IsBool() && r.IsBool())
                return TValue(l.Bool() != r.Bool());
            break;
        case TOp::Eq: return TValue(Equal(l, r, *this));
        case TOp::Ne: return TValue(!Equal(l, r, *this));
        case TOp::Lt: return TValue(Compare(l, r, *this) < 0);
        case TOp::Gt: return TValue(Compare(l, r, *this) > 0);
        case TOp::Le: return TValue(Compare(l, r, *this) <= 0);
        case TOp::Ge: return TValue(Compare(l, r, *this) >= 0);
        case TOp::IntDiv:
        case TOp::Mod:
        case TOp::Shl:
        case TOp::Shr:
            Fail(std::string("Integer operands expected, not '") + l.TypeName() + "' and '" + r.TypeName() + "'");
        default: break;
        }
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
    Fail(std::string("Incompatible types: '") + l.TypeName() + "' and '" + r.TypeName() + "'");
}

TValue TUnary::Eval(TFrame& f)
{
    TValue v = Operand->Eval(f);
    switch (Op) {
    case TOp::Neg:
        // Negation wraps, so -INT64_MIN stays INT64_MIN. On an integer, not is the bitwise
        // complement, e.g. not 0 = -1.
        if (v.IsInt())
            return TValue(WrapSub(0, v.Int()));
        if (v.IsReal())
            return TValue(-v.Real());
        break;
    case TOp::Plus:
        if (v.IsNumber())
            return v;
        break;
    case TOp::Not:
        if (v.IsBool())
            return TValue(!v.Bool());
        if (v.IsInt())
            return TValue(~v.Int());
        break;
    default: break;
    }
    Fail(std::string("Operator not applicable to '") + v.TypeName() + "'");
}

TValue TInSet::Eval(TFrame& f)
{
    const TValue v = Value->Eval(f);
    // The bounds are evaluated one range at a time, and the search stops at the first match.
    // Single values use Equal and ranges are inclusive, e.g. 5 in [1..3, 5] fails the range and
    // then matches 5.
    for (auto& [low, high] : Ranges) {
        const TValue a = low->Eval(f);
        if (!high) {
            if (Equal(v, a, *this))
                return TValue(true);
        } else {
            const TValue b = high->Eval(f);
            if (Compare(v, a, *this) >= 0 && Compare(v, b, *this) <= 0)
                return TValue(true);
        }
    }
    return TValue(false);
}

// --- calls ---

TValue CallFunc(TFunc& func, TFrame& caller, TArgList& args, const TNode& where)
{
    // Up to 12 locals and 12 references live on the C++ stack; larger routines use vectors.
    // Parameters are bound first: a var parameter stores a pointer to the caller's variable in its
    // refs slot, and a value parameter is converted to its declared type with StoreInto.
    TScriptRun& run = *caller.Run;
    const size_t nargs = args.Items.size();
    constexpr size_t kSmall = 12;
    TValue smallLocals[kSmall];
    TValue* smallRefs[kSmall];
    std::vector<TValue> bigLocals;
    std::vector<TValue*> bigRefs;
    TValue* locals = smallLocals;
    TValue** refs = smallRefs;
    if (size_t(func.LocalCount) > kSmall) {
        bigLocals.resize(size_t(func.LocalCount));
        locals = bigLocals.data();
    }
    if (size_t(func.RefCount) > kSmall) {
        bigRefs.resize(size_t(func.RefCount));
        refs = bigRefs.data();
    }
    // Arguments are evaluated in the caller's frame.
    for (size_t i = 0; i < func.Params.size(); ++i) {
        const TParam& p = func.Params[i];
        const int slot = func.ParamSlot[i];
        if (i < nargs) {
            TExpr& e = *args.Items[i];
            if (p.IsVar) {
                TValue* ref = e.Ref(caller);
                if (!ref)
                    where.Fail("Variable required for argument " + std::to_string(i + 1) + " of '" + func.Name + "'");
                refs[slot] = ref;
            } else {
                StoreInto(locals[slot], e.Eval(caller), p.Type.get(), e);
            }
        } else {
            // A missing argument takes the parameter's default, evaluated in an empty frame with
            // no locals, globals or run.
            TFrame none;
            StoreInto(locals[slot], p.Default->Eval(none), p.Type.get(), where);
        }
    }
    // Result and locals start from their type's initial value.
    size_t firstLocal = 0;
    // Every slot not bound to a value parameter is reset, including the result slot, so a run of
    // the routine never sees values left from an earlier call.
    for (size_t i = 0; i < func.LocalTypes.size(); ++i) {
        bool isParam = false;
        for (size_t k = 0; k < func.Params.size(); ++k)
            if (!func.Params[k].IsVar && func.ParamSlot[k] == int(i))
                isParam = true;
        if (!isParam)
            locals[i] = func.LocalTypes[i] ? func.LocalTypes[i]->Initial() : TValue();
        (void)firstLocal;
    }
    try {
        // The depth check comes after the arguments are bound, so calls made while evaluating them
        // count at the caller's depth. A stack error is stamped with the call site.
        run.EnterCall();
    } catch (EScriptError& e) {
        Locate(e, where);
        throw;
    }
    // LeaveCall runs even when the body throws, keeping the depth balanced; the guard exists only
    // after EnterCall has succeeded.
    struct TLeave
    {
        TScriptRun& Run;
        ~TLeave() { Run.LeaveCall(); }
    } leave{run};
    // The new frame shares the caller's globals and run. The body's flow, such as Exit, ends here,
    // and only the result slot is handed back.
    TFrame frame;
    frame.Locals = locals;
    frame.Refs = refs;
    frame.Globals = caller.Globals;
    frame.Run = &run;
    func.Body->Exec(frame);
    if (func.IsFunction)
        return std::move(locals[func.ResultSlot]);
    return TValue();
}

TValue CallFuncWithValues(TFunc& func, TScriptRun& run, TValue* globals, std::vector<TValue>& args)
{
    // Host values are wrapped as constant expressions so that CallFunc can treat them like parsed
    // arguments.
    TArgList list;
    for (TValue& v : args) {
        auto c = std::make_unique<TConst>();
        c->Value = v;
        list.Items.push_back(std::move(c));
    }
    // var parameters of a routine called by the host get copies.
    std::vector<TValue> holders(args.size());
    for (size_t i = 0; i < args.size() && i < func.Params.size(); ++i) {
        if (func.Params[i].IsVar) {
            holders[i] = args[i];
            auto g = std::make_unique<TConstRef>();
            g->Target = &holders[i];
            list.Items[i] = std::move(g);
        }
    }
    if (list.Items.size() > func.Params.size())
        ScriptError("Too many actual parameters for '" + func.Name + "'");
    // required is one past the last parameter without a default, e.g. (a, b = 1, c) needs 3
    // arguments.
    size_t required = 0;
    for (size_t i = 0; i < func.Params.size(); ++i)
        if (!func.Params[i].Default)
            required = i + 1;
    if (list.Items.size() < required)
        ScriptError("Not enough actual parameters for '" + func.Name + "'");
    TFrame caller;
    caller.Globals = globals;
    caller.Run = &run;
    // Errors found in the call are placed at the routine's declaration, since the host call has no
    // source position.
    TNode where;
    where.Line = func.Line;
    where.Col = func.Col;
    where.Unit = func.Unit;
    return CallFunc(func, caller, list, where);
}

TValue TCallNative::Eval(TFrame& f)
{
    // All arguments are evaluated before the native runs, and errors it raises get this call's
    // position.
    TArgEval a(Args, f, Routine->VarMask, *this);
    try {
        return Routine->Fn(*f.Run, a.Args);
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
}

// A call counts as pure only when no argument is by reference, every argument is pure, and the
// routine's unit is spelled exactly "System".
bool TCallNative::Pure() const
{
    if (Routine->VarMask)
        return false;
    for (auto& a : Args.Items)
        if (!a->Pure())
            return false;
    // Only the language's own routines are known not to reach back into the script.
    return Routine->Unit == "System";
}

TValue TCallUnknown::Eval(TFrame& f)
{
    // A name bound to a script routine is called directly. Otherwise the host's Unknown callback
    // decides, and it gets every argument by value.
    if (Bound)
        return CallFunc(*Bound, f, Args, *this);
    // Arguments are evaluated before the host is asked, so their side effects happen even when the
    // name turns out to be unknown.
    TArgEval a(Args, f, 0, *this);
    bool handled = false;
    TValue result;
    try {
        if (f.Run->Callbacks.Unknown)
            result = f.Run->Callbacks.Unknown(*f.Run, Name, a.Args, handled);
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
    if (!handled)
        Fail("Unknown identifier '" + Name + "'");
    return result;
}

namespace {

// Rejects non-objects and nil. A freed object passes, and callers check Freed themselves.
TScriptObject* LiveObject(const TValue& v, const TNode& where)
{
    if (!v.IsObj())
        where.Fail(std::string("Object expected, not '") + v.TypeName() + "'");
    TScriptObject* o = v.Obj();
    if (!o)
        where.Fail("Object is nil");
    return o;
}

} // namespace

TValue TIndex::Eval(TFrame& f)
{
    TValue base = Base->Eval(f);
    // An object is indexed through its class's default property, and every index goes to the
    // getter.
    if (base.IsObj()) {
        TScriptObject* o = LiveObject(base, *this);
        const TScriptClass* cls = o->Class();
        const TScriptClass::TProperty* p = cls->DefaultProperty.empty() ? nullptr : cls->FindProperty(cls->DefaultProperty);
        if (!p)
            Fail("Class '" + cls->Name + "' has no default property");
        if (o->Freed())
            Fail("Object has been freed");
        std::vector<TValue> idx;
        for (auto& e : Indexes)
            idx.push_back(e->Eval(f));
        std::vector<TValue*> ptrs;
        for (auto& v : idx)
            ptrs.push_back(&v);
        try {
            return p->Get(*f.Run, o, TArgs{ptrs.data(), int(ptrs.size())});
        } catch (EScriptError& e) {
            Locate(e, *this);
            throw;
        }
    }
    if (Indexes.size() != 1)
        Fail("Too many indexes");
    const TValue i = Indexes[0]->Eval(f);
    if (!i.IsInt())
        Fail(std::string("Integer index expected, not '") + i.TypeName() + "'");
    // Texts are indexed from 1 and give a one-character text, e.g. 'abc'[2] gives 'b'.
    if (base.IsStr()) {
        const std::string& s = base.Str();
        if (i.Int() < 1 || uint64_t(i.Int()) > s.size())
            Fail("Index " + std::to_string(i.Int()) + " out of range (1.." + std::to_string(s.size()) + ")");
        return TValue(std::string(1, s[size_t(i.Int() - 1)]));
    }
    if (base.IsArr()) {
        TScriptArray* a = base.Arr();
        // Array indexes are offset by Low: for array[5..9], index 7 is item 2. The item is
        // returned as a value, not as a reference.
        const int64_t k = i.Int() - a->Low;
        if (k < 0 || uint64_t(k) >= a->Items.size())
            Fail("Index " + std::to_string(i.Int()) + " out of range");
        return a->Items[size_t(k)];
    }
    Fail(std::string("Cannot index a value of type '") + base.TypeName() + "'");
}

// Only an array element reached through an assignable base yields a reference. Text characters and
// default properties give null, so they cannot be passed as var arguments. The pointer points into
// Items and lasts only until that vector reallocates.
TValue* TIndex::Ref(TFrame& f)
{
    TValue* base = Base->Ref(f);
    if (!base || !base->IsArr() || Indexes.size() != 1)
        return nullptr;
    const TValue i = Indexes[0]->Eval(f);
    if (!i.IsInt())
        Fail(std::string("Integer index expected, not '") + i.TypeName() + "'");
    TScriptArray* a = base->Arr();
    const int64_t k = i.Int() - a->Low;
    if (k < 0 || uint64_t(k) >= a->Items.size())
        Fail("Index " + std::to_string(i.Int()) + " out of range");
    return &a->Items[size_t(k)];
}

TValue TMember::Eval(TFrame& f)
{
    TValue base = Object->Eval(f);
    TScriptObject* o = LiveObject(base, *this);
    const TScriptClass* cls = o->Class();
    // Lookup order: a method, then a property, then the built-in Free and ClassName, then each
    // class's DynamicMember hook from this class up through its parents. Name is upper case, while
    // Spelling keeps the script's form for messages.
    try {
        if (const TScriptClass::TMethod* m = cls->FindMethod(Name)) {
            const int n = int(Args.Items.size());
            // The argument count is checked before any argument is evaluated.
            if (n < m->MinArgs || (m->MaxArgs >= 0 && n > m->MaxArgs))
                Fail("Wrong number of arguments for '" + cls->Name + "." + Spelling + "' (" + std::to_string(n) +
                     " given)");
            // On a freed object only a method named Free may still be called.
            if (o->Freed() && Name != "FREE")
                Fail("Object has been freed");
            TArgEval a(Args, f, m->VarMask, *this);
            return m->Fn(*f.Run, o, a.Args);
        }
        if (const TScriptClass::TProperty* p = cls->FindProperty(Name)) {
            if (int(Args.Items.size()) != p->IndexCount)
                Fail("Property '" + Spelling + "' takes " + std::to_string(p->IndexCount) + " index(es)");
            if (o->Freed())
                Fail("Object has been freed");
            TArgEval a(Args, f, 0, *this);
            return p->Get(*f.Run, o, a.Args);
        }
        // This built-in Free serves only classes that define no FREE method of their own.
        if (Name == "FREE" && Args.Items.empty()) {
            o->Free();
            return TValue();
        }
        if (Name == "CLASSNAME" && Args.Items.empty())
            return TValue(cls->Name);
        for (const TScriptClass* c = cls; c && Args.Items.empty(); c = c->Parent) {
            TValue value;
            if (c->DynamicMember && c->DynamicMember(o, Name, value))
                return value;
        }
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
    Fail("'" + Spelling + "' is not a member of class '" + cls->Name + "'");
}

TValue TNew::Eval(TFrame& f)
{
    if (!Class->Constructor.Fn)
        Fail("Class '" + Class->Name + "' cannot be created by scripts");
    TArgEval a(Args, f, Class->Constructor.VarMask, *this);
    try {
        // The constructor gets a null object; the new object is whatever it returns.
        return Class->Constructor.Fn(*f.Run, nullptr, a.Args);
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
}

// --- statements ---

TFlow TAssign::Exec(TFrame& f)
{
    // The value is evaluated before the target's address is taken, so evaluating it cannot move
    // the slot, e.g. by resizing an array. Typed targets convert through StoreInto.
    TValue v = Value->Eval(f);
    TValue* t = Target->Ref(f);
    if (!t)
        Fail("Left side cannot be assigned to");
    if (Target->DeclaredType)
        StoreInto(*t, std::move(v), Target->DeclaredType, *this);
    else
        *t = std::move(v);
    return TFlow::Normal;
}

TFlow TAppendAssign::Exec(TFrame& f)
{
    TValue* t = Target->Ref(f);
    // For s := s + x on a text, x is appended in place through MutableStr instead of building a
    // whole new text. Whole is always a TBinary on this path, so only its right side is evaluated.
    if (t && t->IsStr()) {
        auto* bin = static_cast<TBinary*>(Whole.get());
        TValue add = bin->Right->Eval(f);
        std::string& s = t->MutableStr();
        try {
            if (add.IsStr()) {
                if (s.size() + add.Str().size() > kScriptMaxString)
                    Fail("Out of memory: the text would be longer than 1 GB");
                // Memory is reserved only when the append has to grow the buffer; Recount then
                // reports the new size.
                if (s.size() + add.Str().size() > s.capacity())
                    ScriptMemoryReserve(add.Str().size());
                s += add.Str();
            } else {
                s += add.AsString();
            }
            t->Recount();
        } catch (EScriptError& e) {
            Locate(e, *this);
            throw;
        }
        return TFlow::Normal;
    }
    TValue v = Whole->Eval(f);
    // The address is taken again after Whole is evaluated, since that evaluation may have moved
    // the target.
    t = Target->Ref(f);
    StoreInto(*t, std::move(v), Target->DeclaredType, *this);
    return TFlow::Normal;
}

TFlow TPropAssign::Exec(TFrame& f)
{
    TValue v = Value->Eval(f);
    // A character of a text variable, or an element of an array.
    if (Name.empty()) {
        if (TValue* base = Object->Ref(f); base && (base->IsStr() || base->IsArr())) {
            if (Indexes.size() != 1)
                Fail("Too many indexes");
            const TValue i = Indexes[0]->Eval(f);
            if (!i.IsInt())
                Fail(std::string("Integer index expected, not '") + i.TypeName() + "'");
            if (base->IsStr()) {
                if (!v.IsStr() || v.Str().size() != 1)
                    Fail("A single character expected");
                std::string& s = base->MutableStr();
                if (i.Int() < 1 || uint64_t(i.Int()) > s.size())
                    Fail("Index " + std::to_string(i.Int()) + " out of range (1.." + std::to_string(s.size()) + ")");
                s[size_t(i.Int() - 1)] = v.Str()[0];
                return TFlow::Normal;
            }
            TScriptArray* a = base->Arr();
            const int64_t k = i.Int() - a->Low;
            if (k < 0 || uint64_t(k) >= a->Items.size())
                Fail("Index " + std::to_string(i.Int()) + " out of range");
            const TType* type = Object->DeclaredType && Object->DeclaredType->Element ? Object->DeclaredType->Element.get()
                                                                                      : nullptr;
            StoreInto(a->Items[size_t(k)], std::move(v), type, *this);
            return TFlow::Normal;
        }
    }
    // This base cannot be assigned to, e.g. a function result. Its array is still shared, so the
    // element is written directly, without type conversion.
    TValue base = Object->Eval(f);
    if (base.IsArr() && Name.empty()) {
        TScriptArray* a = base.Arr();
        const TValue i = Indexes.size() == 1 ? Indexes[0]->Eval(f) : TValue();
        if (!i.IsInt())
            Fail("Integer index expected");
        const int64_t k = i.Int() - a->Low;
        if (k < 0 || uint64_t(k) >= a->Items.size())
            Fail("Index " + std::to_string(i.Int()) + " out of range");
        a->Items[size_t(k)] = std::move(v);
        return TFlow::Normal;
    }
    TScriptObject* o = LiveObject(base, *this);
    const TScriptClass* cls = o->Class();
    // With no name, the class's default property is the target. Its setter gets every index and
    // the value.
    const std::string name = Name.empty() ? cls->DefaultProperty : Name;
    const TScriptClass::TProperty* p = name.empty() ? nullptr : cls->FindProperty(name);
    if (!p)
        Fail(Name.empty() ? "Class '" + cls->Name + "' has no default property"
                          : "'" + Spelling + "' is not a property of class '" + cls->Name + "'");
    if (!p->Set)
        Fail("Property '" + (Name.empty() ? name : Spelling) + "' is read-only");
    if (o->Freed())
        Fail("Object has been freed");
    if (int(Indexes.size()) != p->IndexCount)
        Fail("Property takes " + std::to_string(p->IndexCount) + " index(es)");
    std::vector<TValue> idx;
    for (auto& e : Indexes)
        idx.push_back(e->Eval(f));
    std::vector<TValue*> ptrs;
    for (auto& x : idx)
        ptrs.push_back(&x);
    try {
        p->Set(*f.Run, o, TArgs{ptrs.data(), int(ptrs.size())}, v);
    } catch (EScriptError& e) {
        Locate(e, *this);
        throw;
    }
    return TFlow::Normal;
}

// Conditions must be booleans; integers are not accepted here, unlike AsBool.
static bool Truth(const TValue& v, const TNode& where)
{
    if (v.IsBool())
        return v.Bool();
    where.Fail(std::string("Boolean expected, not '") + v.TypeName() + "'");
}

TFlow TIf::Exec(TFrame& f)
{
    if (Truth(Cond->Eval(f), *Cond))
        return Then ? Then->Exec(f) : TFlow::Normal;
    return Else ? Else->Exec(f) : TFlow::Normal;
}

TFlow TWhile::Exec(TFrame& f)
{
    while (Truth(Cond->Eval(f), *Cond)) {
        const TFlow flow = Body ? Body->Exec(f) : TFlow::Normal;
        // The run's Statement hook is called once per turn, after the body. Flows other than Break
        // and Exit continue the loop.
        f.Run->Statement();
        if (flow == TFlow::Break)
            break;
        if (flow == TFlow::Exit)
            return flow;
    }
    return TFlow::Normal;
}

TFlow TRepeat::Exec(TFrame& f)
{
    // The body always runs at least once, and the loop ends when the condition becomes true.
    for (;;) {
        const TFlow flow = Body->Exec(f);
        f.Run->Statement();
        if (flow == TFlow::Break)
            break;
        if (flow == TFlow::Exit)
            return flow;
        if (Truth(Cond->Eval(f), *Cond))
            break;
    }
    return TFlow::Normal;
}

TFlow TFor::Exec(TFrame& f)
{
    // Both bounds are evaluated once. A range in the wrong direction skips the body entirely.
    const TValue from = From->Eval(f);
    const TValue to = To->Eval(f);
    if (!from.IsInt() || !to.IsInt())
        Fail("Integer bounds expected in a for loop");
    const int64_t a = from.Int(), b = to.Int();
    if (Down ? a < b : a > b)
        return TFlow::Normal;
    // The loop ends by checking i == b after the body, not by stepping past b, so a bound of
    // INT64_MAX never overflows. i is a C++ local written to the variable each turn, so the body's
    // writes to the variable do not change the count. For example, for i := 1 to 3 runs with 1, 2
    // and 3.
    for (int64_t i = a;; Down ? --i : ++i) {
        TValue* v = Var->Ref(f);
        *v = TValue(i);
        const TFlow flow = Body ? Body->Exec(f) : TFlow::Normal;
        f.Run->Statement();
        if (flow == TFlow::Break)
            break;
        if (flow == TFlow::Exit)
            return flow;
        if (i == b)
            break;
    }
    return TFlow::Normal;
}

TFlow TCase::Exec(TFrame& f)
{
    // Branches and labels are tried in order and the first match wins. Labels are evaluated each
    // time, and a range's upper bound only once the lower bound passes.
    const TValue v = Selector->Eval(f);
    for (auto& branch : Branches) {
        for (auto& [low, high] : branch.Labels) {
            const TValue a = low->Eval(f);
            const bool hit = high ? (Compare(v, a, *this) >= 0 && Compare(v, high->Eval(f), *this) <= 0)
                                  : Equal(v, a, *this);
            if (hit)
                return branch.Body ? branch.Body->Exec(f) : TFlow::Normal;
        }
    }
    return Else ? Else->Exec(f) : TFlow::Normal;
}

TFlow TJump::Exec(TFrame& f)
{
    // Exit(value) stores into the result slot, which is global for a program's own result. The
    // returned flow carries the jump out through the enclosing statements.
    if (ExitValue) {
        TValue v = ExitValue->Eval(f);
        TValue& target = ResultIsGlobal ? f.Globals[ResultSlot] : f.Locals[ResultSlot];
        target = std::move(v);
    }
    return Flow;
}

TFlow TTry::Exec(TFrame& f)
{
    // finally runs on both exits: after an exception it runs and the exception is thrown again. A
    // non-normal flow from finally, such as Exit, overrides the body's flow.
    if (Finally) {
        TFlow flow;
        try {
            flow = Body->Exec(f);
        } catch (...) {
            Finally->Exec(f);
            throw;
        }
        const TFlow after = Finally->Exec(f);
        return after != TFlow::Normal ? after : flow;
    }
    try {
        return Body->Exec(f);
    } catch (EScriptError& e) {
        // Fatal errors (memory limit, stop request, stack overflow) pass every except block. Only
        // EScriptError is caught; other C++ exceptions pass through too.
        if (e.Fatal)
            throw;
        if (ErrorVar)
            *ErrorVar->Ref(f) = MakeErrorObject(e.Message);
    }
    return Handler ? Handler->Exec(f) : TFlow::Normal;
}

TFlow TRaise::Exec(TFrame& f)
{
    // A text gives the message, and so does an error object through ErrorMessageOf. Any other
    // value keeps this default message.
    std::string message = "Script raised an exception";
    if (Message) {
        TValue v = Message->Eval(f);
        if (v.IsStr())
            message = v.Str();
        else if (const std::string* m = ErrorMessageOf(v))
            message = *m;
    }
    Fail(message);
}

} // namespace script

using namespace script;

TValue TScriptProgram::Run(TScriptRun& run)
{
    TCompiledModule& m = *FModule;
    // Globals are reset on each run, so running a program twice starts fresh. Unit Init blocks
    // then run in Units order, and their flow is not looked at.
    m.ResetGlobals();
    TFrame frame;
    frame.Globals = m.Globals.data();
    frame.Run = &run;
    for (auto& unit : m.Units)
        if (unit->Init)
            unit->Init->Exec(frame);
    return m.ResultSlot >= 0 ? m.Globals[size_t(m.ResultSlot)] : TValue();
}

void TCompiledModule::ResetGlobals()
{
    Globals.resize(GlobalTypes.size());
    for (size_t i = 0; i < Globals.size(); ++i)
        Globals[i] = GlobalTypes[i] ? GlobalTypes[i]->Initial() : TValue();
}

// Searches units from last to first, so a later unit's routine hides an earlier one of the same
// name. Forward declarations without a body are skipped.
static TFunc* FindFunc(TCompiledModule& m, const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    for (auto it = m.Units.rbegin(); it != m.Units.rend(); ++it) {
        auto s = (*it)->Symbols.find(upper);
        if (s != (*it)->Symbols.end() && s->second.Kind == TSymbol::sFunc && s->second.Func->Body)
            return s->second.Func;
    }
    return nullptr;
}

bool TScriptProgram::HasFunction(const std::string& name) const
{
    return FindFunc(*FModule, name) != nullptr;
}

// Globals are not reset, so a call made after Run sees the values that Run left.
TValue TScriptProgram::Call(TScriptRun& run, const std::string& name, std::vector<TValue> args)
{
    TFunc* func = FindFunc(*FModule, name);
    if (!func)
        ScriptError("Unknown function '" + name + "'");
    return CallFuncWithValues(*func, run, FModule->Globals.data(), args);
}

bool TScriptProgram::SetGlobal(const std::string& name, const TValue& value)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    // Unlike FindFunc, units are searched first to last. The value is converted to the global's
    // declared type, and false means no global has that name.
    for (auto& unit : FModule->Units) {
        auto s = unit->Symbols.find(upper);
        if (s != unit->Symbols.end() && s->second.Kind == TSymbol::sGlobal) {
            TNode where;
            StoreInto(FModule->Globals[size_t(s->second.Slot)], value, s->second.Type.get(), where);
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& TScriptProgram::Forms() const
{
    return FModule->Forms;
}

const std::string& TScriptProgram::Name() const
{
    return FModule->Name;
}
