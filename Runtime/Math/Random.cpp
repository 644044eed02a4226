#include "Runtime/Math/Random.h"
#include <atomic>
#include <cstring>
#include <unistd.h>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
std::atomic<int32_t> gFillCounter{1};
Rand* gGlobalRand = nullptr;

// The engine's version and revision, as fed to seeding.
const char kEngineVersionForSeeding[] = "2018.4.10v1_z0470569o97v";

uint64_t FoldedHash(const RandomSeedSources* sources, const void* data, size_t size)
{
    if (!sources || !sources->hash128)
        return 0;
    uint64_t h1 = 0, h2 = 0;
    sources->hash128(data, size, h1, h2);
    return h1 ^ h2;
}
} // namespace

TestHook<const RandomSeedSources> gRandomSeedSourcesHook;

void FillRandomState128(void* state)
{
    const RandomSeedSources* sources = gRandomSeedSourcesHook.Resolve(&GetStartUpRandomSeedSources());
    unsigned char bytes[16];
    if (sources && sources->readSystemRandomBytes && sources->readSystemRandomBytes(bytes, sizeof(bytes)))
    {
        std::memcpy(state, bytes, sizeof(bytes));
        return;
    }

    uint64_t record[6];
    record[0] = sources && sources->getTimeTicks ? sources->getTimeTicks() : 0;
    record[1] = sources && sources->getMonotonicTicks ? sources->getMonotonicTicks() : 0;
    record[2] = FoldedHash(sources, kEngineVersionForSeeding, sizeof(kEngineVersionForSeeding) - 1);
    // Two calls in one process always differ, even with identical clocks.
    const int32_t counter = gFillCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
    record[3] = static_cast<uint64_t>(static_cast<int64_t>(counter));
    record[4] = static_cast<uint64_t>(static_cast<int64_t>(getpid()));
    const char* vendor = sources && sources->getDeviceVendorIdentifier ? sources->getDeviceVendorIdentifier() : nullptr;
    record[5] = FoldedHash(sources, vendor ? vendor : "", vendor ? std::strlen(vendor) : 0);

    uint64_t words[2];
    if (sources && sources->hash128)
        sources->hash128(record, sizeof(record), words[0], words[1]);
    else
    {
        // No hash installed: the record's words folded together still differ per call.
        words[0] = record[0] ^ record[2] ^ record[4];
        words[1] = record[1] ^ record[3] ^ record[5];
    }
    std::memcpy(state, words, sizeof(words));
}

void InitRandomStateX4(uint32_t state[16], uint32_t seed)
{
    for (int i = 0; i < 4; ++i)
    {
        Rand r(seed + 367u * static_cast<uint32_t>(i));
        state[i] = r.x;
        state[4 + i] = r.y;
        state[8 + i] = r.z;
        state[12 + i] = r.w;
    }
}

Rand* GetGlobalRand()
{
    return gGlobalRand;
}

void CreateGlobalRand()
{
    void* block = VX_MALLOC_ALIGNED(kMemUtility, sizeof(Rand), 4);
    if (!block)
        return; // out of memory was reported by the allocator
    Rand seeded;
    FillRandomState128(&seeded);
    gGlobalRand = new (block) Rand(seeded);
}

void DestroyGlobalRand()
{
    if (!gGlobalRand)
        return;
    VX_FREE(kMemUtility, gGlobalRand);
    gGlobalRand = nullptr;
}
