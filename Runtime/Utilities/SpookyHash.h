#pragma once
// SpookyHash V2, 128-bit form: the engine's content hash. The two words are seeds on
// entry and the result on return, so pieces can be chained into one hash.
#include <cstddef>
#include <cstdint>

struct Hash128;

class SpookyHash
{
public:
    static void Hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

    // The whole input hashed from seeds (0, 0).
    static ::Hash128 Hash128Of(const void* data, size_t length);
    // Feeds more data into an existing value, using it as the seeds.
    static void Append(const void* data, size_t length, ::Hash128& inOut);
};
