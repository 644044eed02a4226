#include "Runtime/Utilities/HashMap.h"

namespace core
{
// Only the first word is ever read: the stored hash of an empty bucket.
alignas(64) const uint32_t kHashTableEmptyTable[16] = {
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
};

static_assert(sizeof(hash_bucket<std::pair<const int, int>>) == 12, "integer map buckets are 12 bytes");
static_assert(sizeof(hash_bucket<std::pair<const string, uint64_t>>) == 56, "string-keyed buckets are 56 bytes");
static_assert(sizeof(hash_bucket<string>) == 48, "string set buckets are 48 bytes");
}
