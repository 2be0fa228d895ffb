#pragma once

#include <string>
#include <string_view>
#include <vector>

// Message tags: "@key=value;key2 :prefix COMMAND ..." puts tags before the line proper.
struct TMessageTag
{
    std::string Key;   // with its vendor prefix and "+" as sent
    std::string Value; // unescaped; empty when the tag has no value or an empty one
};

// Splits the tags off a received line: returns the tag text (without "@", empty when there is
// none) and leaves the rest of the line, without the spaces that followed the tags, in line.
std::string_view SplitTags(std::string_view& line);

// The tags of a tag text in order; at most MaxTags (a peer cannot make the list grow further).
// A key sent twice keeps the last value.
std::vector<TMessageTag> ParseTags(std::string_view tags);
constexpr size_t MaxTags = 64;

// "\:" ";", "\s" " ", "\\" "\", "\r" CR, "\n" LF, another "\x" "x", a trailing "\" nothing.
std::string UnescapeTagValue(std::string_view value);

// The value of key in a tag text, unescaped; found says whether the key was there.
std::string TagValue(std::string_view tags, std::string_view key, bool* found = nullptr);

// The value of key as sent (still escaped; empty when missing), without allocating: for tags
// whose values never hold escapes, read on every tagged line.
std::string_view RawTagValue(std::string_view tags, std::string_view key);
