#pragma once

#include <cerrno>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Values of the script language. Integers, reals and booleans are held inline; texts, arrays
// and objects are shared, reference-counted blocks, so copying a value never copies a text
// (a text is copied only when it is changed while shared).

class TScriptClass;

// What the data of all scripts (texts, arrays, string lists) holds, in bytes. Counted by the
// blocks themselves as they are made, grown and let go, so the bound does not depend on the
// allocator or on what else the program holds. A script that takes its data past the bound
// is stopped (a fatal script error); outside a running script nothing is refused.
size_t ScriptMemoryInUse();
size_t ScriptMemoryLimit();
void SetScriptMemoryLimit(size_t bytes);
// Before a script builds something of this many more bytes: stops it when that would pass
// the bound, so the memory is never taken in the first place.
void ScriptMemoryReserve(size_t bytes);

// The common base of the shared blocks.
class TScriptRc
{
public:
    TScriptRc() = default;
    TScriptRc(const TScriptRc&) : FRefs(1) {}
    TScriptRc& operator=(const TScriptRc&) = delete;
    virtual ~TScriptRc();
    void AddRef() { ++FRefs; }
    void Release()
    {
        if (--FRefs == 0)
            delete this;
    }
    bool Shared() const { return FRefs > 1; }
    // The bytes the block holds itself (not the blocks it refers to); 0 for the small ones.
    virtual size_t Footprint() const { return 0; }
    // Counts the block at its size now (after it was made or changed); see ScriptMemoryInUse.
    void Recount();

private:
    long FRefs = 1;
    size_t FCounted = 0;
};

class TValue;

struct TScriptString : TScriptRc
{
    std::string Text;
    explicit TScriptString(std::string text) : Text(std::move(text)) { Recount(); }
    size_t Footprint() const override { return sizeof(TScriptString) + Text.capacity(); }
};

struct TScriptArray : TScriptRc
{
    TScriptArray() = default;
    TScriptArray(const TScriptArray& other) : TScriptRc(other), Items(other.Items), Low(other.Low) { Recount(); }
    ~TScriptArray() override;
    size_t Footprint() const override;
    std::vector<TValue> Items;
    int64_t Low = 0;
};

// An object handed to scripts: a host object or one of the engine's own classes. Free ends
// what the object stands for (a window closes); the block itself lives while referenced, so
// a script that uses an object after Free gets an error, never a dangling pointer.
class TScriptObject : public TScriptRc
{
public:
    virtual const TScriptClass* Class() const = 0;
    virtual void Free() { FFreed = true; }
    bool Freed() const { return FFreed; }

protected:
    bool FFreed = false;
};

class TValue
{
public:
    enum TKind : uint8_t { vEmpty, vInt, vReal, vBool, vStr, vObj, vArr };

    TValue() : FKind(vEmpty), FInt(0) {}
    TValue(int v) : FKind(vInt), FInt(v) {}
    TValue(int64_t v) : FKind(vInt), FInt(v) {}
    TValue(double v) : FKind(vReal), FReal(v) {}
    TValue(bool v) : FKind(vBool), FInt(v ? 1 : 0) {}
    TValue(std::string v) : FKind(vStr), FRc(new TScriptString(std::move(v))) {}
    TValue(const char* v) : FKind(vStr), FRc(new TScriptString(v)) {}
    TValue(std::string_view v) : FKind(vStr), FRc(new TScriptString(std::string(v))) {}
    // Takes over one reference of the block (nullptr: the nil object).
    static TValue Object(TScriptObject* object)
    {
        TValue v;
        v.FKind = vObj;
        v.FRc = object;
        return v;
    }
    static TValue Nil() { return Object(nullptr); }
    static TValue Array(TScriptArray* array)
    {
        TValue v;
        v.FKind = vArr;
        v.FRc = array;
        return v;
    }

    TValue(const TValue& o) : FKind(o.FKind), FInt(o.FInt)
    {
        if (o.HasRc() && FRc)
            FRc->AddRef();
    }
    TValue(TValue&& o) noexcept : FKind(o.FKind), FInt(o.FInt) { o.FKind = vEmpty; }
    TValue& operator=(const TValue& o)
    {
        if (this != &o) {
            if (o.HasRc() && o.FRc)
                o.FRc->AddRef();
            Drop();
            FKind = o.FKind;
            FInt = o.FInt;
        }
        return *this;
    }
    TValue& operator=(TValue&& o) noexcept
    {
        if (this != &o) {
            Drop();
            FKind = o.FKind;
            FInt = o.FInt;
            o.FKind = vEmpty;
        }
        return *this;
    }
    ~TValue() { Drop(); }

    TKind Kind() const { return FKind; }
    bool IsEmpty() const { return FKind == vEmpty; }
    bool IsInt() const { return FKind == vInt; }
    bool IsReal() const { return FKind == vReal; }
    bool IsBool() const { return FKind == vBool; }
    bool IsStr() const { return FKind == vStr; }
    bool IsObj() const { return FKind == vObj; }
    bool IsArr() const { return FKind == vArr; }
    bool IsNumber() const { return FKind == vInt || FKind == vReal; }

    int64_t Int() const { return FInt; }
    double Real() const { return FReal; }
    bool Bool() const { return FInt != 0; }
    // Only for texts.
    const std::string& Str() const { return static_cast<TScriptString*>(FRc)->Text; }
    // A text that this value alone holds, for changing in place.
    std::string& MutableStr();
    TScriptObject* Obj() const { return FKind == vObj ? static_cast<TScriptObject*>(FRc) : nullptr; }
    TScriptArray* Arr() const { return FKind == vArr ? static_cast<TScriptArray*>(FRc) : nullptr; }
    TScriptArray* MutableArr();
    // After a text or array was changed in place: counts its new size (ScriptMemoryInUse).
    void Recount() const
    {
        if (HasRc() && FRc)
            FRc->Recount();
    }

    // Conversions as the language's routines make them; a failure throws EScriptError.
    std::string AsString() const;
    int64_t AsInt() const;
    double AsReal() const;
    bool AsBool() const;
    // The type name for messages ("Integer", "String" ...).
    const char* TypeName() const;

private:
    bool HasRc() const { return FKind >= vStr; }
    void Drop()
    {
        if (HasRc() && FRc)
            FRc->Release();
    }

    TKind FKind;
    union {
        int64_t FInt;
        double FReal;
        TScriptRc* FRc;
    };
};

// The arguments of a call to a routine made in C++: var parameters point at the caller's
// variable, the others at a copy.
struct TArgs
{
    TValue** Items;
    int Count;
    TValue& operator[](int i) const { return *Items[i]; }
    int size() const { return Count; }
};

// A script error: message, and where the source caused it (line and position from 1; 0 when
// not known, for example for a failed call into the host).
struct EScriptError
{
    std::string Message;
    int Line = 0;
    int Position = 0;
    std::string Unit; // the unit it happened in, empty for the program itself
    bool Fatal = false; // a stop or a stack overflow: no try ... except in the script catches it
};

[[noreturn]] void ScriptError(std::string message);
