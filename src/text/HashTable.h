#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// The bucket (0-255) of a key: h starts as the key's length and becomes h * 9 + byte for each
// byte; in case-insensitive mode the bytes are taken in upper case.
size_t HashBucket(std::string_view key, bool caseInsensitive);
bool HashKeysEqual(std::string_view a, std::string_view b, bool caseInsensitive);

// A string-keyed table of 256 buckets, each a list kept in most-recently-used order. In
// case-insensitive mode keys are hashed and compared in upper case and stored as given.
template <class TValue> class THashTable
{
public:
    explicit THashTable(bool caseInsensitive = false) : FCaseInsensitive(caseInsensitive) {}

    // Called after every insertion or removal.
    std::function<void()> OnChange;

    // The value of the key or nullptr; a found entry moves to the front of its bucket.
    TValue* Get(std::string_view key)
    {
        auto& bucket = FBuckets[HashBucket(key, FCaseInsensitive)];
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (HashKeysEqual(it->Key, key, FCaseInsensitive)) {
                bucket.splice(bucket.begin(), bucket, it);
                return &bucket.front().Value;
            }
        }
        return nullptr;
    }
    bool Has(std::string_view key) { return Get(key) != nullptr; }

    // Replaces the value of an existing key or adds the key at the front of its bucket.
    void Put(std::string_view key, TValue value)
    {
        Insert(key, std::move(value));
        Changed();
    }

    void Remove(std::string_view key)
    {
        auto& bucket = FBuckets[HashBucket(key, FCaseInsensitive)];
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (HashKeysEqual(it->Key, key, FCaseInsensitive)) {
                bucket.erase(it);
                --FCount;
                Changed();
                return;
            }
        }
    }

    void Clear()
    {
        for (auto& bucket : FBuckets)
            bucket.clear();
        FCount = 0;
        Changed();
    }

    size_t Count() const { return FCount; }
    bool CaseInsensitive() const { return FCaseInsensitive; }

    // Buckets in order, each front to back.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        keys.reserve(FCount);
        for (const auto& bucket : FBuckets)
            for (const TEntry& e : bucket)
                keys.push_back(e.Key);
        return keys;
    }
    // In the order of Keys. The callback must not add or remove entries.
    void ForEach(const std::function<void(const std::string& key, TValue& value)>& visit)
    {
        for (auto& bucket : FBuckets)
            for (TEntry& e : bucket)
                visit(e.Key, e.Value);
    }

    // Switching the mode of a filled table rebuilds it: keys that now compare equal merge,
    // the value put last winning.
    void SetCaseInsensitive(bool caseInsensitive)
    {
        if (caseInsensitive == FCaseInsensitive)
            return;
        std::vector<TEntry> entries;
        entries.reserve(FCount);
        for (auto& bucket : FBuckets) {
            for (TEntry& e : bucket)
                entries.push_back(std::move(e));
            bucket.clear();
        }
        FCount = 0;
        FCaseInsensitive = caseInsensitive;
        for (TEntry& e : entries)
            Insert(e.Key, std::move(e.Value));
        if (!entries.empty())
            Changed();
    }

private:
    struct TEntry
    {
        std::string Key;
        TValue Value;
    };

    void Insert(std::string_view key, TValue value)
    {
        auto& bucket = FBuckets[HashBucket(key, FCaseInsensitive)];
        for (TEntry& e : bucket) {
            if (HashKeysEqual(e.Key, key, FCaseInsensitive)) {
                e.Value = std::move(value);
                return;
            }
        }
        bucket.push_front(TEntry{std::string(key), std::move(value)});
        ++FCount;
    }

    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    std::array<std::list<TEntry>, 256> FBuckets;
    bool FCaseInsensitive;
    size_t FCount = 0;
};
