/*
 * Tests THashTable, a string-keyed table, and HashBucket, which places keys into one of 256
 * buckets. The checks cover replacing a value on Put, change notification through OnChange,
 * case-sensitive and case-insensitive lookup, the order of keys within a bucket, and rebuilding
 * when the case mode switches.
 */
#include "text/HashTable.h"

#include <gtest/gtest.h>

#include <memory>

TEST(HashTable, BucketOfAKey)
{
    // h := length; h := h * 9 + byte; bucket = h mod 256.
    EXPECT_EQ(HashBucket("", false), 0u);
    // For "a", h starts at length 1, then becomes 1*9+97 = 106, so the bucket is 106.
    EXPECT_EQ(HashBucket("a", false), (1u * 9 + 'a') % 256);
    EXPECT_EQ(HashBucket("ab", false), ((2u * 9 + 'a') * 9 + 'b') % 256);
    // Case-insensitive hashing uses upper-case bytes, so "ab" hashes the same as "AB".
    EXPECT_EQ(HashBucket("ab", true), ((2u * 9 + 'A') * 9 + 'B') % 256);
    // 1000 bytes of 0xFF overflow 32 bits many times. The expected value wraps the same way in
    // uint32_t, so the hash is taken modulo 2^32 before the final mod 256.
    const std::string longKey(1000, '\xFF');
    uint32_t h = 1000;
    for (char c : longKey)
        h = h * 9 + static_cast<unsigned char>(c);
    EXPECT_EQ(HashBucket(longKey, false), h % 256);
}

TEST(HashTable, PutGetRemoveAndChangeCallback)
{
    THashTable<int> table;
    int changes = 0;
    // OnChange fires on every Put, including one that replaces a value, on each Remove that finds
    // its key, and on Clear.
    table.OnChange = [&] { ++changes; };
    table.Put("Key", 1);
    table.Put("other", 2);
    table.Put("Key", 3);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(table.Count(), 2u);
    ASSERT_NE(table.Get("Key"), nullptr);
    EXPECT_EQ(*table.Get("Key"), 3);
    EXPECT_EQ(table.Get("KEY"), nullptr); // case-sensitive by default
    EXPECT_FALSE(table.Has("missing"));

    // Removing a key that is not present does not call OnChange.
    table.Remove("missing");
    EXPECT_EQ(changes, 3);
    table.Remove("Key");
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(table.Has("Key"));
    EXPECT_TRUE(table.Has("other"));
    table.Clear();
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_TRUE(table.Keys().empty());
}

TEST(HashTable, CaseInsensitiveModeAndSharedBuckets)
{
    // The constructor argument true selects case-insensitive keys, while Keys still returns the
    // spelling as stored.
    THashTable<std::string> table(true);
    table.Put("Key", "v");
    ASSERT_NE(table.Get("KEY"), nullptr);
    EXPECT_EQ(table.Keys(), std::vector<std::string>{"Key"}); // stored as given

    // Keys of one bucket: removing one leaves the others, and a lookup moves to the front.
    std::vector<std::string> same;
    // Tries "k0", "k1" and so on, keeping the first three keys that land in the same
    // case-insensitive bucket as "Key".
    for (int i = 0; same.size() < 3; ++i) {
        const std::string k = "k" + std::to_string(i);
        if (HashBucket(k, true) == HashBucket("Key", true))
            same.push_back(k);
    }
    THashTable<int> bucket;
    bucket.Put(same[0], 0);
    bucket.Put(same[1], 1);
    bucket.Put(same[2], 2);
    // Within a bucket the newest key comes first, and Keys lists keys in that order.
    EXPECT_EQ(bucket.Keys(), (std::vector<std::string>{same[2], same[1], same[0]}));
    // A successful Get moves its key to the front of the bucket.
    bucket.Get(same[0]);
    EXPECT_EQ(bucket.Keys(), (std::vector<std::string>{same[0], same[2], same[1]}));
    bucket.Remove(same[2]);
    EXPECT_EQ(bucket.Keys(), (std::vector<std::string>{same[0], same[1]}));
    EXPECT_EQ(*bucket.Get(same[1]), 1);

    int sum = 0;
    // ForEach passes each key with a mutable reference to its value; values 0 and 1 remain, so the
    // sum is 1.
    bucket.ForEach([&sum](const std::string&, int& v) { sum += v; });
    EXPECT_EQ(sum, 1);
}

TEST(HashTable, SwitchingModeRebuildsTheTable)
{
    // unique_ptr values show that the table accepts move-only types.
    THashTable<std::unique_ptr<int>> table;
    table.Put("abc", std::make_unique<int>(1));
    table.Put("ABC", std::make_unique<int>(2));
    table.Put("x", std::make_unique<int>(3));
    int changes = 0;
    table.OnChange = [&] { ++changes; };
    // The whole rebuild triggers a single OnChange call, not one call per key.
    table.SetCaseInsensitive(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(table.Count(), 2u); // abc and ABC are one key now
    ASSERT_NE(table.Get("Abc"), nullptr);
    EXPECT_NE(table.Get("X"), nullptr);
    // Switching back does not split the merged key, so the count stays 2, and lookups become
    // case-sensitive again, so "X" misses.
    table.SetCaseInsensitive(false);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Get("X"), nullptr);
    EXPECT_NE(table.Get("x"), nullptr);
}
