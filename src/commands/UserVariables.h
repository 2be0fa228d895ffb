#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program-wide user variables of DEFINE/UNDEFINE: a sorted, case-insensitive list of
// "name=value" strings shared by every server window. Names are stored in lower case.
class TUserVariables
{
public:
    static TUserVariables& Instance();

    // Adds name=value unless the same string (ignoring case) is already there; a second value
    // for a name is kept beside the first.
    void Define(std::string_view name, std::string_view value);
    // Removes every entry of the name; returns how many were removed.
    int Undefine(std::string_view name);
    // The value of the entry that sorts last among the name's entries.
    bool Lookup(std::string_view name, std::string& value) const;
    const std::vector<std::string>& Entries() const { return FEntries; }
    void Clear() { FEntries.clear(); }

private:
    std::vector<std::string> FEntries;
};
