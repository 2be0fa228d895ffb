#include "text/HashTable.h"

#include "settings/IniFile.h"
#include "text/TextUtils.h"

size_t HashBucket(std::string_view key, bool caseInsensitive)
{
    // Only the low eight bits decide the bucket, so unsigned wrap-around is harmless.
    uint32_t h = uint32_t(key.size());
    for (char c : key) {
        const auto u = static_cast<unsigned char>(c);
        h = h * 9 + (caseInsensitive ? UpperByte(u) : u);
    }
    return h % 256;
}

bool HashKeysEqual(std::string_view a, std::string_view b, bool caseInsensitive)
{
    return caseInsensitive ? SameTextAscii(a, b) : a == b;
}
