/*
 * Keeps the DEFINE list in one static instance. Define inserts "name=value" at its sorted place,
 * with the name lowered. Undefine and Lookup scan for the prefix "name=" without regard to case.
 */
#include "commands/UserVariables.h"

#include "settings/IniFile.h"

#include <algorithm>

namespace {

// Orders whole entries, so a name's entries sort by their values: "x=b" follows "x=a" whatever the
// case.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return LowerAscii(a) < LowerAscii(b);
}

} // namespace

TUserVariables& TUserVariables::Instance()
{
    static TUserVariables variables;
    return variables;
}

void TUserVariables::Define(std::string_view name, std::string_view value)
{
    std::string entry = LowerAscii(name) + "=" + std::string(value);
    for (const std::string& e : FEntries)
        if (SameTextAscii(e, entry))
            return;
    // upper_bound keeps the vector sorted. Example: Define("X","b") then Define("x","a") leave
    // "x=a", "x=b", and Lookup("x") returns "b".
    FEntries.insert(std::upper_bound(FEntries.begin(), FEntries.end(), entry, LessNoCase), std::move(entry));
}

int TUserVariables::Undefine(std::string_view name)
{
    const std::string prefix = LowerAscii(name) + "=";
    auto before = FEntries.size();
    // The '=' in the prefix keeps the name "a" from removing the entries of "ab".
    std::erase_if(FEntries, [&](const std::string& e) { return LowerAscii(e).rfind(prefix, 0) == 0; });
    return int(before - FEntries.size());
}

bool TUserVariables::Lookup(std::string_view name, std::string& value) const
{
    const std::string prefix = LowerAscii(name) + "=";
    bool found = false;
    for (const std::string& e : FEntries) {
        if (LowerAscii(e).rfind(prefix, 0) == 0) {
            value = e.substr(prefix.size());
            found = true; // sorted: the last match wins
        }
    }
    return found;
}
