/*
 * Reads the tag section that can open a received line. SplitTags cuts the "@..." text off the
 * line, and ParseTags turns that text into a bounded list of unescaped pairs. TagValue and
 * RawTagValue look up a single key by scanning the tag text again, without building the list.
 * SplitTags, RawTagValue and FindTag return views into the caller's text, so that text must
 * outlive what they return; only UnescapeTagValue, ParseTags and TagValue build strings of their
 * own.
 */
#include "irc/MessageTags.h"

std::string_view SplitTags(std::string_view& line)
{
    if (line.empty() || line.front() != '@')
        return {};
    const size_t space = line.find(' ');
    // The substring starts after the "@", hence space - 1: for "@a=1 :x PING" the space is at 4,
    // giving the three bytes "a=1".
    const std::string_view tags = line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
    if (space == std::string_view::npos) {
        line = {};
        return tags;
    }
    // Every space after the tags is skipped, so the line left over starts at the prefix or
    // command.
    size_t rest = space;
    while (rest < line.size() && line[rest] == ' ')
        ++rest;
    line.remove_prefix(rest);
    return tags;
}

std::string UnescapeTagValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        // A lone backslash at the end of the value produces nothing.
        if (++i == value.size())
            break;
        switch (value[i]) {
        case ':': out.push_back(';'); break;
        case 's': out.push_back(' '); break;
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        // This also turns "\\" into one backslash.
        default: out.push_back(value[i]); break;
        }
    }
    return out;
}

std::vector<TMessageTag> ParseTags(std::string_view tags)
{
    std::vector<TMessageTag> result;
    while (!tags.empty()) {
        const size_t semicolon = tags.find(';');
        const std::string_view item = tags.substr(0, semicolon);
        tags = semicolon == std::string_view::npos ? std::string_view() : tags.substr(semicolon + 1);
        // Empty items from ";;" or a trailing ";" are skipped.
        if (item.empty())
            continue;
        const size_t equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        // An item such as "=x" has no key and is ignored.
        if (key.empty())
            continue;
        // "key" and "key=" both give an empty value.
        std::string value = equals == std::string_view::npos ? std::string() : UnescapeTagValue(item.substr(equals + 1));
        bool replaced = false;
        // A repeated key overwrites its value in place, so it keeps its first position and takes
        // only one of the MaxTags slots.
        for (TMessageTag& tag : result)
            if (tag.Key == key) {
                tag.Value = std::move(value);
                replaced = true;
                break;
            }
        if (replaced)
            continue;
        // The first new key beyond MaxTags ends parsing, so everything after it is ignored, even a
        // repeat of a key already held.
        if (result.size() == MaxTags)
            break;
        result.push_back(TMessageTag{std::string(key), std::move(value)});
    }
    return result;
}

namespace {

// Every item is scanned so that the last occurrence wins, as in ParseTags. An item counts only
// when it is exactly key or key followed by "=", so "ab" never matches key "a".
std::string_view FindTag(std::string_view tags, std::string_view key, bool& found)
{
    std::string_view value;
    found = false;
    while (!tags.empty()) {
        const size_t semicolon = tags.find(';');
        const std::string_view item = tags.substr(0, semicolon);
        tags = semicolon == std::string_view::npos ? std::string_view() : tags.substr(semicolon + 1);
        if (item.size() < key.size() || item.substr(0, key.size()) != key)
            continue;
        if (item.size() == key.size()) {
            value = {}; // the last one counts
            found = true;
        } else if (item[key.size()] == '=') {
            value = item.substr(key.size() + 1);
            found = true;
        }
    }
    return value;
}

} // namespace

std::string TagValue(std::string_view tags, std::string_view key, bool* found)
{
    bool seen = false;
    const std::string_view raw = FindTag(tags, key, seen);
    if (found)
        *found = seen;
    // Unescaping an empty raw value gives an empty string, so a missing key and an empty one
    // differ only through found.
    return UnescapeTagValue(raw);
}

std::string_view RawTagValue(std::string_view tags, std::string_view key)
{
    bool found = false;
    return FindTag(tags, key, found);
}
