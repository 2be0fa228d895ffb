#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text routines shared by the whole client. Texts are byte strings; positions count from 1
// where a routine reports a position.

// The upper case of one byte as every case-insensitive comparison here sees it. Only ASCII
// letters change: texts are UTF-8 or a legacy code page, and folding bytes above 127 would
// make different UTF-8 characters compare equal.
inline unsigned char UpperByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
inline unsigned char LowerByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Whether text begins with prefix, without regard to (ASCII) case.
bool StartsTextNoCase(std::string_view text, std::string_view prefix);

// 1-based position of the first occurrence of pattern at or after start, 0 when there is none
// (and for an empty pattern).
size_t FastPos(std::string_view text, std::string_view pattern, size_t start = 1);
size_t FastPosNoCase(std::string_view text, std::string_view pattern, size_t start = 1);
// Every non-overlapping occurrence of find, left to right, replaced.
std::string StringReplace(std::string_view text, std::string_view find, std::string_view replacement,
                          bool caseSensitive = true);

// The part of text before the first separator; text becomes the rest after it (the whole text
// and an empty rest when the separator does not occur).
std::string GetToken(std::string& text, std::string_view separator);
std::string_view GetToken(std::string_view& text, std::string_view separator);
// As GetToken, but a leading double-quoted part (backslash escapes) or <bracketed> part stays
// whole even when it contains the separator.
std::string Gettokenex(std::string& text, std::string_view separator);
// Takes off enclosing double quotes and resolves backslash escapes; <bracketed> text stays.
std::string StripQuotes(std::string_view text);

// The text without the formatting codes 1, 2, 12, 15, 18, 22, 31 and without colour codes
// (code 3 with up to two digits, a comma and up to two more digits).
// The pieces one after another, in one allocation.
std::string Concat(std::initializer_list<std::string_view> pieces);
std::string StripAttrs(std::string_view text);
// The same into a caller's buffer, which keeps its capacity across lines.
void StripAttrs(std::string_view text, std::string& out);

// Double quote, * / : < > ? \ and | replaced by "_".
std::string SafeFileName(std::string_view text);

// Words separated by single spaces (two spaces make an empty word). After each word only the
// next 512 characters of the rest are kept, which bounds the work on huge parameter texts.
std::vector<std::string> SplitWords(std::string_view text);

// Alias and event parameters: the words $d, $$d (required) and *d of the template become the
// parameter word d, or the tail from word d on, each between quote; other words stay, and the
// resulting non-empty words are joined with single spaces. missingRequired is set when a $$d
// word has no value.
std::string SubstituteParams(std::string_view templ, std::string_view params, std::string_view quote,
                             bool& missingRequired);
// Script parameters: $1 ... $9 and *1 ... *9 anywhere in the source text become Pascal string
// literals of the parameter word or tail.
std::string SubstituteScriptParams(std::string_view templ, std::string_view params);

// A number of digits only (no sign, no spaces) that fits 63 bits: what peers send as sizes,
// ports, offsets and times.
std::optional<int64_t> WholeNumber(std::string_view text);
// A name another user chose, fit for a message line whatever its length.
std::string PrintableName(const std::string& name);

// "1.50 KB", "1,024.00 KB", "1.00 MB", "1024 Bytes", with the user's number format.
std::string FormatByteSize(int64_t bytes);
// "1 hr 2 min 5 sec", "1 min 5 sec".
std::string FormatDuration(int64_t seconds);

// A phonetic key without first letter or fixed length: Robert and Rupert both give 6163.
std::string Soundex(std::string_view text);
