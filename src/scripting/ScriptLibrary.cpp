// The language's own routines: texts, numbers, conversions, arrays, and the string list.
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptPaths.h"

#include "text/DelphiFormat.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Unit name under which the standard routines, constants and `Exception` are registered.
constexpr const char* kUnit = "System";

// ASCII-only case mapping; all case-insensitive comparisons in this library go through it.
std::string UpperText(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

std::string LowerText(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

bool IsBlank(char c)
{
    // Any byte up to and including space counts, control characters too; the unsigned cast keeps
    // bytes of 128 and above from counting.
    return static_cast<unsigned char>(c) <= ' ';
}

// A text length or count the script asks for: never negative, never absurd.
size_t CheckedSize(int64_t n)
{
    // Negative sizes quietly become zero, while sizes over `kScriptMaxString` are reported through
    // `ScriptError`.
    if (n < 0)
        return 0;
    if (uint64_t(n) > kScriptMaxString)
        ScriptError("Out of memory: a text or array of " + std::to_string(n) + " is too large");
    return size_t(n);
}

// Positions are 1-based and a start below 1 is treated as 1. For Copy('hello', 2, 3), substr(1, 3)
// gives "ell"; substr trims a count that runs past the end.
std::string Copy(const std::string& s, int64_t from, int64_t count)
{
    if (from < 1)
        from = 1;
    if (count <= 0 || uint64_t(from) > s.size())
        return {};
    return s.substr(size_t(from - 1), size_t(std::min<uint64_t>(uint64_t(count), s.size())));
}

// Leading and trailing blanks are ignored, and `$1F`, `-$1F` and `+$1F` are read as hex, so " -$1F
// " gives -31. Anything left after the number, or a decimal value out of range, makes it fail.
bool ParseInt(const std::string& s, int64_t& out)
{
    std::string t = s;
    while (!t.empty() && IsBlank(t.back()))
        t.pop_back();
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    t.erase(0, i);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v;
    if (t[0] == '$')
        v = (long long)std::strtoull(t.c_str() + 1, &end, 16);
    else if (t.size() > 1 && (t[0] == '-' || t[0] == '+') && t[1] == '$') {
        v = (long long)std::strtoull(t.c_str() + 2, &end, 16);
        if (t[0] == '-')
            v = -v;
    } else
        v = std::strtoll(t.c_str(), &end, 10);
    // `*end` catches trailing characters, and `end == t.c_str()` catches text in which no digit
    // was read.
    if (*end || errno == ERANGE || end == t.c_str())
        return false;
    out = v;
    return true;
}

// --- the string list ---

class TStringListObject : public TScriptObject
{
public:
    const TScriptClass* Class() const override { return StringListClass(); }
    std::vector<std::string> Lines;
    bool Sorted = false;
    // The lines' texts, kept up as lines come and go (counted with the script's memory).
    size_t TextBytes = 0;
    size_t Footprint() const override
    {
        // Counts the string headers by capacity plus the text bytes, so that growth of the list
        // shows in the script's memory use.
        return sizeof(TStringListObject) + Lines.capacity() * sizeof(std::string) + TextBytes;
    }
    // After the lines were replaced as a whole.
    void Changed()
    {
        TextBytes = 0;
        for (const std::string& line : Lines)
            TextBytes += line.size();
        // Called after `TextBytes` is recomputed, so the recount sees the new footprint.
        Recount();
    }
    // Sorts without regard to ASCII case; std::sort is not stable, so lines that differ only in
    // case may swap.
    void Sort() { std::sort(Lines.begin(), Lines.end(), [](const std::string& a, const std::string& b) {
        return UpperText(a) < UpperText(b);
    }); }
};

// Unchecked cast: the methods below are registered only on the string list class, so the object is
// taken to be a `TStringListObject`.
TStringListObject* List(TScriptObject* o)
{
    return static_cast<TStringListObject*>(o);
}

size_t ListIndex(TStringListObject* l, const TValue& index)
{
    const int64_t i = index.AsInt();
    // Valid indices run from 0 to Count-1; anything else is reported through `ScriptError`.
    if (i < 0 || uint64_t(i) >= l->Lines.size())
        ScriptError("List index out of bounds (" + std::to_string(i) + ")");
    return size_t(i);
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    // Every line, the last one too, ends in CR LF, so ["a","b"] gives "a\r\nb\r\n".
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// Splits on LF and removes one CR before it. A final line break makes no empty last line
// ("a\r\nb\r\n" gives ["a","b"]), but "a\n\nb" gives ["a","","b"], and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

void BuildStringList(TScriptLibrary& lib)
{
    TScriptClass& c = lib.AddClass("Classes", "TStringList");
    c.Constructor.Fn = [](TScriptRun&, TScriptObject*, TArgs) { return TValue::Object(new TStringListObject); };
    c.AddMethod("Add", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        auto* l = List(o);
        std::string s = a[0].AsString();
        // Memory is reserved before the list changes, so a refused reservation leaves the list and
        // `TextBytes` as they were.
        ScriptMemoryReserve(s.size() + sizeof(std::string));
        l->TextBytes += s.size();
        size_t index = l->Lines.size();
        // A sorted list keeps its order by inserting at the lower bound; for [B, D], adding 'c'
        // returns index 1.
        if (l->Sorted) {
            auto at = std::lower_bound(l->Lines.begin(), l->Lines.end(), s, [](const std::string& x, const std::string& y) {
                return UpperText(x) < UpperText(y);
            });
            index = size_t(l->Lines.insert(at, std::move(s)) - l->Lines.begin());
        } else {
            l->Lines.push_back(std::move(s));
        }
        l->Recount();
        return TValue(int64_t(index));
    });
    c.AddMethod("Insert", 2, 2, [](TScriptRun&, TScriptObject* o, TArgs a) {
        auto* l = List(o);
        const int64_t i = a[0].AsInt();
        // Unlike other indexed access, index Count is allowed here and appends.
        if (i < 0 || uint64_t(i) > l->Lines.size())
            ScriptError("List index out of bounds (" + std::to_string(i) + ")");
        std::string line = a[1].AsString();
        ScriptMemoryReserve(line.size() + sizeof(std::string));
        l->TextBytes += line.size();
        l->Lines.insert(l->Lines.begin() + i, std::move(line));
        l->Recount();
        return TValue();
    });
    c.AddMethod("Delete", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        auto* l = List(o);
        const size_t i = ListIndex(l, a[0]);
        // The line's size is taken off before the erase, while the line still exists.
        l->TextBytes -= l->Lines[i].size();
        l->Lines.erase(l->Lines.begin() + std::ptrdiff_t(i));
        l->Recount();
        return TValue();
    });
    c.AddMethod("Clear", 0, 0, [](TScriptRun&, TScriptObject* o, TArgs) {
        List(o)->Lines.clear();
        List(o)->Changed();
        return TValue();
    });
    c.AddMethod("IndexOf", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        const std::string s = UpperText(a[0].AsString());
        auto& lines = List(o)->Lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (UpperText(lines[i]) == s)
                return TValue(int64_t(i));
        return TValue(int64_t(-1));
    });
    c.AddMethod("Sort", 0, 0, [](TScriptRun&, TScriptObject* o, TArgs) {
        List(o)->Sort();
        return TValue();
    });
    c.AddMethod("LoadFromFile", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        QFile file(QString::fromStdString(ScriptPath(a[0].AsString())));
        if (!file.open(QIODevice::ReadOnly))
            ScriptError("Cannot open file \"" + a[0].AsString() + "\"");
        // The reservation uses the size of the file as it is opened, before any bytes are read.
        ScriptMemoryReserve(size_t(std::max<qint64>(file.size(), 0)));
        const QByteArray bytes = file.readAll();
        List(o)->Lines = SplitLines(bytes.toStdString());
        List(o)->Changed();
        return TValue();
    });
    c.AddMethod("SaveToFile", 1, 1, [](TScriptRun&, TScriptObject* o, TArgs a) {
        QFile file(QString::fromStdString(ScriptPath(a[0].AsString())));
        const std::string text = JoinLines(List(o)->Lines);
        // A failed open and a short write both give the same error.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            ScriptError("Cannot create file \"" + a[0].AsString() + "\"");
        return TValue();
    });
    c.AddProperty("Count", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(List(o)->Lines.size())); }, {});
    auto getItem = [](TScriptRun&, TScriptObject* o, TArgs a) { return TValue(List(o)->Lines[ListIndex(List(o), a[0])]); };
    auto setItem = [](TScriptRun&, TScriptObject* o, TArgs a, const TValue& v) {
        auto* l = List(o);
        std::string& line = l->Lines[ListIndex(l, a[0])];
        const std::string text = v.AsString();
        // Only growth is reserved; shrinking a line reserves nothing.
        if (text.size() > line.size())
            ScriptMemoryReserve(text.size() - line.size());
        l->TextBytes = l->TextBytes - line.size() + text.size();
        line = text;
        l->Recount();
    };
    c.AddProperty("Strings", 1, getItem, setItem);
    c.AddProperty("Items", 1, getItem, setItem);
    // Given in upper case, the form identifier names take in a token's `Text`.
    c.DefaultProperty = "STRINGS";
    c.AddProperty("Text", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(JoinLines(List(o)->Lines)); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 List(o)->Lines = SplitLines(v.AsString());
                 List(o)->Changed();
             });
    c.AddProperty("CommaText", 0,
             [](TScriptRun&, TScriptObject* o, TArgs) {
                 std::string text;
                 // Lines are joined with commas as they are, without quoting, so a line that holds
                 // a comma does not survive a round trip.
                 for (const std::string& l : List(o)->Lines) {
                     if (!text.empty())
                         text += ',';
                     text += l;
                 }
                 return TValue(text);
             },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 auto& lines = List(o)->Lines;
                 lines.clear();
                 std::string s = v.AsString();
                 size_t start = 0;
                 // Splits at every comma: an empty text gives one empty line, and "a,,b" gives a,
                 // an empty line, then b.
                 for (;;) {
                     size_t comma = s.find(',', start);
                     lines.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                     if (comma == std::string::npos)
                         break;
                     start = comma + 1;
                 }
                 List(o)->Changed();
             });
    c.AddProperty("Sorted", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(List(o)->Sorted); },
             [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                 List(o)->Sorted = v.AsBool();
                 // Turning Sorted on sorts the list right away; turning it off keeps the current
                 // order.
                 if (List(o)->Sorted)
                     List(o)->Sort();
             });
    // Registered with the string list class passed in and with the same constructor, so creating a
    // TStrings builds a `TStringListObject`.
    lib.AddClass("Classes", "TStrings", &c).Constructor = c.Constructor;
}

class TErrorObject : public TScriptObject
{
public:
    explicit TErrorObject(std::string message) : Message(std::move(message)) {}
    // Found by name at each call, so it depends on `BuildException` having registered the class.
    const TScriptClass* Class() const override { return StandardLibrary().FindClass("EXCEPTION"); }
    std::string Message;
};

void BuildException(TScriptLibrary& lib)
{
    TScriptClass& c = lib.AddClass(kUnit, "Exception");
    // The script must pass exactly one argument, the message.
    c.Constructor.MinArgs = 1;
    c.Constructor.MaxArgs = 1;
    c.Constructor.Fn = [](TScriptRun&, TScriptObject*, TArgs a) { return MakeErrorObject(a[0].AsString()); };
    c.AddProperty("Message", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(static_cast<TErrorObject*>(o)->Message); });
}

TScriptLibrary* BuildStandard()
{
    auto* lib = new TScriptLibrary;
    // The mask marks arguments the routine changes in place: `Delete`, `Inc`, `SetLength` and
    // `FreeAndNil` pass 1u and edit `a[0]`, while `Insert` passes 2u and edits `a[1]`.
    auto add = [&](const char* name, int minArgs, int maxArgs, TNativeFn fn, uint32_t varMask = 0) {
        lib->AddRoutine(kUnit, name, minArgs, maxArgs, std::move(fn), varMask);
    };

    // Texts.
    add("Length", 1, 1, [](TScriptRun&, TArgs a) {
        // Arrays give their element count and an empty value gives 0; any other non-text type is
        // reported as an error.
        if (a[0].IsArr())
            return TValue(int64_t(a[0].Arr()->Items.size()));
        if (a[0].IsEmpty())
            return TValue(int64_t(0));
        if (!a[0].IsStr())
            ScriptError(std::string("Length of a value of type '") + a[0].TypeName() + "'");
        return TValue(int64_t(a[0].Str().size()));
    });
    add("Copy", 2, 3, [](TScriptRun&, TArgs a) {
        const std::string& s = a[0].IsStr() ? a[0].Str() : a[0].AsString();
        // Leaving out the count passes the largest text size, which means the rest of the text.
        return TValue(Copy(s, a[1].AsInt(), a.size() > 2 ? a[2].AsInt() : int64_t(kScriptMaxString)));
    });
    add("Pos", 2, 3, [](TScriptRun&, TArgs a) {
        const std::string sub = a[0].AsString();
        const std::string& s = a[1].IsStr() ? a[1].Str() : a[1].AsString();
        // The result is 1-based and 0 means not found: Pos('lo', 'hello') finds offset 3 and
        // returns 4.
        const int64_t from = a.size() > 2 ? std::max<int64_t>(1, a[2].AsInt()) : 1;
        if (sub.empty() || uint64_t(from) > s.size())
            return TValue(int64_t(0));
        const size_t at = s.find(sub, size_t(from - 1));
        return TValue(at == std::string::npos ? int64_t(0) : int64_t(at + 1));
    });
    add("Delete", 3, 3, [](TScriptRun&, TArgs a) {
        if (!a[0].IsStr())
            ScriptError("Delete needs a text variable");
        std::string& s = a[0].MutableStr();
        const int64_t from = a[1].AsInt(), count = a[2].AsInt();
        // A start outside the text or a count of zero or less leaves the text as it is; it is
        // still recounted.
        if (from >= 1 && uint64_t(from) <= s.size() && count > 0)
            s.erase(size_t(from - 1), size_t(std::min<uint64_t>(uint64_t(count), s.size())));
        a[0].Recount();
        return TValue();
    }, 1u);
    add("Insert", 3, 3, [](TScriptRun&, TArgs a) {
        if (!a[1].IsStr())
            ScriptError("Insert needs a text variable");
        const std::string sub = a[0].AsString();
        std::string& s = a[1].MutableStr();
        int64_t at = a[2].AsInt();
        // The position is clamped to 1..Length+1, so Insert('x', s, 99) appends to s.
        at = std::clamp<int64_t>(at, 1, int64_t(s.size()) + 1);
        if (s.size() + sub.size() > kScriptMaxString)
            ScriptError("Out of memory: the text would be longer than 1 GB");
        ScriptMemoryReserve(sub.size());
        s.insert(size_t(at - 1), sub);
        a[1].Recount();
        return TValue();
    }, 2u);
    add("UpperCase", 1, 1, [](TScriptRun&, TArgs a) { return TValue(UpperText(a[0].AsString())); });
    add("LowerCase", 1, 1, [](TScriptRun&, TArgs a) { return TValue(LowerText(a[0].AsString())); });
    add("AnsiUpperCase", 1, 1, [](TScriptRun&, TArgs a) { return TValue(UpperText(a[0].AsString())); });
    add("AnsiLowerCase", 1, 1, [](TScriptRun&, TArgs a) { return TValue(LowerText(a[0].AsString())); });
    add("Trim", 1, 1, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        size_t b = 0, e = s.size();
        while (b < e && IsBlank(s[b]))
            ++b;
        while (e > b && IsBlank(s[e - 1]))
            --e;
        return TValue(s.substr(b, e - b));
    });
    add("TrimLeft", 1, 1, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        size_t b = 0;
        while (b < s.size() && IsBlank(s[b]))
            ++b;
        return TValue(s.substr(b));
    });
    add("TrimRight", 1, 1, [](TScriptRun&, TArgs a) {
        std::string s = a[0].AsString();
        while (!s.empty() && IsBlank(s.back()))
            s.pop_back();
        return TValue(s);
    });
    add("StringOfChar", 2, 2, [](TScriptRun&, TArgs a) {
        // An integer argument is used as a character code; an empty text fills with spaces.
        const std::string c = a[0].IsInt() ? std::string(1, char(a[0].Int())) : a[0].AsString();
        const size_t n = CheckedSize(a[1].AsInt());
        ScriptMemoryReserve(n);
        return TValue(std::string(n, c.empty() ? ' ' : c[0]));
    });
    add("DupeString", 2, 2, [](TScriptRun&, TArgs a) {
        const std::string s = a[0].AsString();
        const size_t n = CheckedSize(a[1].AsInt());
        // The product is clamped before `CheckedSize`, so an oversized request is reported rather
        // than wrapping.
        ScriptMemoryReserve(CheckedSize(int64_t(std::min<uint64_t>(uint64_t(s.size()) * n, uint64_t(INT64_MAX)))));
        std::string out;
        out.reserve(s.size() * n);
        for (size_t i = 0; i < n; ++i)
            out += s;
        return TValue(out);
    });
    add("QuotedStr", 1, 1, [](TScriptRun&, TArgs a) {
        // Doubles every quote and wraps the result in quotes: it's becomes 'it''s'.
        std::string out = "'";
        for (char c : a[0].AsString()) {
            out += c;
            if (c == '\'')
                out += c;
        }
        return TValue(out + "'");
    });
    add("CompareText", 2, 2, [](TScriptRun&, TArgs a) {
        // Only the sign of the result has meaning.
        return TValue(int64_t(UpperText(a[0].AsString()).compare(UpperText(a[1].AsString()))));
    });
    add("CompareStr", 2, 2, [](TScriptRun&, TArgs a) { return TValue(int64_t(a[0].AsString().compare(a[1].AsString()))); });
    add("SameText", 2, 2, [](TScriptRun&, TArgs a) {
        return TValue(UpperText(a[0].AsString()) == UpperText(a[1].AsString()));
    });
    // Keeps the low 8 bits, so Chr(321) gives 'A'.
    add("Chr", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::string(1, char(a[0].AsInt() & 0xFF))); });
    add("Ord", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].IsStr()) {
            // Texts must be exactly one character long; booleans give 0 or 1.
            if (a[0].Str().size() != 1)
                ScriptError("Ord needs a single character");
            return TValue(int64_t(static_cast<unsigned char>(a[0].Str()[0])));
        }
        if (a[0].IsBool())
            return TValue(int64_t(a[0].Bool()));
        return TValue(a[0].AsInt());
    });
    add("Format", 1, 2, [](TScriptRun&, TArgs a) {
        std::vector<TFormatArg> args;
        std::vector<std::string> texts;
        if (a.size() > 1) {
            if (!a[1].IsArr())
                ScriptError("Format needs its arguments in [ ]");
            const auto& items = a[1].Arr()->Items;
            // `args` holds string_views into `texts`, so `texts` is sized once up front and never
            // grows afterwards, which keeps those views valid.
            texts.reserve(items.size());
            for (const TValue& v : items)
                texts.push_back(v.IsStr() ? v.Str() : std::string());
            for (size_t i = 0; i < items.size(); ++i) {
                const TValue& v = items[i];
                if (v.IsInt())
                    args.emplace_back(static_cast<long long>(v.Int()));
                else if (v.IsReal())
                    args.emplace_back(v.Real());
                else if (v.IsStr())
                    args.emplace_back(std::string_view(texts[i]));
                else {
                    // Values that are not numbers or texts are converted to text first, and the
                    // view is taken only after the assignment.
                    texts[i] = v.AsString();
                    args.emplace_back(std::string_view(texts[i]));
                }
            }
        }
        return TValue(FormatArgs(a[0].AsString(), args));
    });

    // Conversions.
    add("IntToStr", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::to_string(a[0].AsInt())); });
    add("StrToInt", 1, 1, [](TScriptRun&, TArgs a) {
        int64_t v = 0;
        const std::string s = a[0].AsString();
        if (!ParseInt(s, v))
            ScriptError("'" + s.substr(0, 100) + "' is not a valid integer value");
        return TValue(v);
    });
    add("StrToIntDef", 2, 2, [](TScriptRun&, TArgs a) {
        int64_t v = 0;
        return ParseInt(a[0].AsString(), v) ? TValue(v) : TValue(a[1].AsInt());
    });
    add("IntToHex", 2, 2, [](TScriptRun&, TArgs a) {
        char buf[32];
        // The width is clamped to 0..16. Negative values print as 64-bit two's complement:
        // IntToHex(255, 4) gives 00FF and IntToHex(-1, 4) gives sixteen Fs.
        std::snprintf(buf, sizeof buf, "%0*llX", int(std::clamp<int64_t>(a[1].AsInt(), 0, 16)),
                      (unsigned long long)a[0].AsInt());
        return TValue(std::string(buf));
    });
    add("FloatToStr", 1, 1, [](TScriptRun&, TArgs a) { return TValue(TValue(a[0].AsReal()).AsString()); });
    add("StrToFloat", 1, 1, [](TScriptRun&, TArgs a) {
        const std::string s = a[0].AsString();
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end)
            ScriptError("'" + s.substr(0, 100) + "' is not a valid floating point value");
        return TValue(v);
    });
    add("BoolToStr", 1, 2, [](TScriptRun&, TArgs a) {
        const bool b = a[0].AsBool();
        if (a.size() > 1 && a[1].AsBool())
            return TValue(b ? "True" : "False");
        // Without a true second argument the result is "-1" or "0".
        return TValue(b ? "-1" : "0");
    });
    add("VarToStr", 1, 1, [](TScriptRun&, TArgs a) { return TValue(a[0].AsString()); });

    // Numbers.
    add("Inc", 1, 2, [](TScriptRun&, TArgs a) {
        const int64_t by = a.size() > 1 ? a[1].AsInt() : 1;
        // Unsigned arithmetic makes overflow wrap instead of failing: incrementing
        // 9223372036854775807 gives -9223372036854775808.
        a[0] = TValue(int64_t(uint64_t(a[0].AsInt()) + uint64_t(by)));
        return TValue();
    }, 1u);
    add("Dec", 1, 2, [](TScriptRun&, TArgs a) {
        const int64_t by = a.size() > 1 ? a[1].AsInt() : 1;
        a[0] = TValue(int64_t(uint64_t(a[0].AsInt()) - uint64_t(by)));
        return TValue();
    }, 1u);
    add("Abs", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].IsInt())
            return TValue(a[0].Int() < 0 ? int64_t(0 - uint64_t(a[0].Int())) : a[0].Int());
        return TValue(std::fabs(a[0].AsReal()));
    });
    add("Sqr", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].IsInt())
            return TValue(int64_t(uint64_t(a[0].Int()) * uint64_t(a[0].Int())));
        return TValue(a[0].AsReal() * a[0].AsReal());
    });
    add("Sqrt", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].AsReal() < 0)
            ScriptError("Invalid floating point operation");
        return TValue(std::sqrt(a[0].AsReal()));
    });
    auto toInt = [](double v) {
        // Rejects NaN, infinities and magnitudes of 9.2e18 and above, which keeps the cast to
        // int64 in range.
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            ScriptError("Invalid floating point operation");
        return int64_t(v);
    };
    // nearbyint follows the current rounding mode; under the default mode halves go to even, so
    // Round(2.5) gives 2.
    add("Round", 1, 1, [toInt](TScriptRun&, TArgs a) { return TValue(toInt(std::nearbyint(a[0].AsReal()))); });
    add("Trunc", 1, 1, [toInt](TScriptRun&, TArgs a) { return TValue(toInt(std::trunc(a[0].AsReal()))); });
    add("Frac", 1, 1, [](TScriptRun&, TArgs a) {
        const double v = a[0].AsReal();
        // Keeps the sign: Frac(-1.25) gives -0.25.
        return TValue(v - std::trunc(v));
    });
    add("Power", 2, 2, [](TScriptRun&, TArgs a) { return TValue(std::pow(a[0].AsReal(), a[1].AsReal())); });
    add("Exp", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::exp(a[0].AsReal())); });
    add("Ln", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].AsReal() <= 0)
            ScriptError("Invalid floating point operation");
        return TValue(std::log(a[0].AsReal()));
    });
    add("Sin", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::sin(a[0].AsReal())); });
    add("Cos", 1, 1, [](TScriptRun&, TArgs a) { return TValue(std::cos(a[0].AsReal())); });
    add("Pi", 0, 0, [](TScriptRun&, TArgs) { return TValue(M_PI); });
    add("Min", 2, 2, [](TScriptRun&, TArgs a) {
        if (a[0].IsInt() && a[1].IsInt())
            return TValue(std::min(a[0].Int(), a[1].Int()));
        return TValue(std::min(a[0].AsReal(), a[1].AsReal()));
    });
    add("Max", 2, 2, [](TScriptRun&, TArgs a) {
        if (a[0].IsInt() && a[1].IsInt())
            return TValue(std::max(a[0].Int(), a[1].Int()));
        return TValue(std::max(a[0].AsReal(), a[1].AsReal()));
    });
    add("Odd", 1, 1, [](TScriptRun&, TArgs a) { return TValue((a[0].AsInt() & 1) != 0); });
    add("Succ", 1, 1, [](TScriptRun&, TArgs a) { return TValue(int64_t(uint64_t(a[0].AsInt()) + 1)); });
    add("Pred", 1, 1, [](TScriptRun&, TArgs a) { return TValue(int64_t(uint64_t(a[0].AsInt()) - 1)); });
    add("Random", 0, 1, [](TScriptRun&, TArgs a) {
        if (a.size() == 0)
            return TValue(QRandomGenerator::global()->generateDouble());
        const int64_t n = a[0].AsInt();
        // Gives 0..n-1, or 0 when n is zero or negative; with no argument it gives a real in [0,
        // 1).
        return TValue(n <= 0 ? int64_t(0) : int64_t(QRandomGenerator::global()->bounded(quint64(n))));
    });
    add("Randomize", 0, 0, [](TScriptRun&, TArgs) { return TValue(); });

    // Arrays and objects.
    add("SetLength", 2, 2, [](TScriptRun&, TArgs a) {
        const size_t n = CheckedSize(a[1].AsInt());
        if (a[0].IsStr() || a[0].IsEmpty()) {
            // An unset variable becomes a text, and growth is padded with spaces.
            if (a[0].IsEmpty())
                a[0] = TValue(std::string());
            std::string& text = a[0].MutableStr();
            if (n > text.size())
                ScriptMemoryReserve(n - text.size());
            text.resize(n, ' ');
            a[0].Recount();
        } else if (a[0].IsArr()) {
            // Arrays have a separate cap of 100000000 elements; only growth is reserved, at the
            // size of one `TValue` per new element.
            if (n > 100000000)
                ScriptError("Out of memory: an array of " + std::to_string(n) + " elements is too large");
            if (n > a[0].Arr()->Items.size())
                ScriptMemoryReserve((n - a[0].Arr()->Items.size()) * sizeof(TValue));
            a[0].Arr()->Items.resize(n);
            a[0].Recount();
        } else {
            ScriptError("SetLength needs a text or array variable");
        }
        return TValue();
    }, 1u);
    add("High", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].IsArr())
            return TValue(a[0].Arr()->Low + int64_t(a[0].Arr()->Items.size()) - 1);
        if (a[0].IsStr())
            return TValue(int64_t(a[0].Str().size()));
        ScriptError("High needs an array or a text");
    });
    add("Low", 1, 1, [](TScriptRun&, TArgs a) {
        if (a[0].IsArr())
            return TValue(a[0].Arr()->Low);
        return TValue(int64_t(1));
    });
    add("Assigned", 1, 1, [](TScriptRun&, TArgs a) { return TValue(a[0].IsObj() && a[0].Obj() != nullptr); });
    add("FreeAndNil", 1, 1, [](TScriptRun&, TArgs a) {
        if (TScriptObject* o = a[0].Obj())
            o->Free();
        // The variable is set to Nil even when it held no object.
        a[0] = TValue::Nil();
        return TValue();
    }, 1u);

    // Output: the host decides where it goes.
    auto write = [](bool newLine) {
        return [newLine](TScriptRun& run, TArgs a) {
            std::string text;
            for (int i = 0; i < a.size(); ++i)
                text += a[i].AsString();
            (void)newLine;
            // If the host has set no `Print`, the text is dropped.
            if (run.Print)
                run.Print(text);
            return TValue();
        };
    };
    add("Write", 0, -1, write(false));
    add("Writeln", 0, -1, write(true));

    lib->AddConstant(kUnit, "True", TValue(true));
    lib->AddConstant(kUnit, "False", TValue(false));
    // The 32-bit maximum, although script integers are 64-bit.
    lib->AddConstant(kUnit, "MaxInt", TValue(int64_t(2147483647)));
    BuildStringList(*lib);
    BuildException(*lib);
    return lib;
}

} // namespace

const TScriptLibrary& StandardLibrary()
{
    // Built on the first call and kept for the life of the process; all later calls share it.
    static const TScriptLibrary* lib = BuildStandard();
    return *lib;
}

TValue MakeErrorObject(const std::string& message)
{
    return TValue::Object(new TErrorObject(message));
}

const std::string* ErrorMessageOf(const TValue& value)
{
    // Returns null for any value that is not an `Exception` object.
    auto* e = dynamic_cast<TErrorObject*>(value.Obj());
    return e ? &e->Message : nullptr;
}

const TScriptClass* StringListClass()
{
    return StandardLibrary().FindClass("TSTRINGLIST");
}

TValue MakeStringList(std::vector<std::string> lines)
{
    auto* l = new TStringListObject;
    TValue list = TValue::Object(l);
    // The lines are moved in after wrapping the object, then `Changed` brings `TextBytes` into
    // line with them.
    l->Lines = std::move(lines);
    l->Changed();
    return list;
}

void StringListChanged(const TValue& value)
{
    if (StringListLines(value))
        static_cast<TStringListObject*>(value.Obj())->Changed();
}

std::vector<std::string>* StringListLines(const TValue& value)
{
    TScriptObject* o = value.Obj();
    // Gives null for anything that is not a string list or a descendant of one. Callers that edit
    // through the returned pointer need `StringListChanged` afterwards so that `TextBytes` stays
    // correct.
    if (!o || !o->Class()->InheritsFrom(StringListClass()))
        return nullptr;
    return &static_cast<TStringListObject*>(o)->Lines;
}
