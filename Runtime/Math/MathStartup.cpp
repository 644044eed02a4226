// Start-up wiring of the maths unit: the global random generator, the half-float table and the
// platform's entropy inputs for seeding.
#include <cstring>
#include <ctime>
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace
{
uint64_t MonotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void SpookyHash128(const void* data, size_t size, uint64_t& hash1, uint64_t& hash2)
{
    hash1 = 0;
    hash2 = 0;
    SpookyHash::Hash128(data, size, &hash1, &hash2);
}

const RandomSeedSources kPlatformSeedSources = {
    ReadSystemRandomBytes,
    [] { return static_cast<uint64_t>(GetTimeTicks()); },
    MonotonicTicks,
    SpookyHash128,
    nullptr, // this platform has no per-vendor device identifier
};

bool gHasFixedSeed = false;
uint64_t gFixedSeed = 0;

// The seed's 16 bytes: its hash, so seeds next to each other start far apart and no seed
// gives the all-zero state the generator cannot leave.
bool ReadFixedSeedBytes(void* buffer, size_t size)
{
    if (size != 16)
        return false;
    uint64_t words[2];
    SpookyHash128(&gFixedSeed, sizeof(gFixedSeed), words[0], words[1]);
    std::memcpy(buffer, words, sizeof(words));
    return true;
}

const RandomSeedSources kFixedSeedSources = {ReadFixedSeedBytes, nullptr, nullptr, SpookyHash128, nullptr};

RuntimeInitCleanupNode gGlobalRandNode;
RuntimeInitCleanupNode gFloatToHalfNode;
} // namespace

void SetFixedRandomSeed(uint64_t seed)
{
    gHasFixedSeed = true;
    gFixedSeed = seed;
}

const RandomSeedSources& GetFixedRandomSeedSources() { return kFixedSeedSources; }
const RandomSeedSources& GetStartUpRandomSeedSources() { return gHasFixedSeed ? kFixedSeedSources : kPlatformSeedSources; }

REGISTER_RUNTIME_INIT_CLEANUP(
    gGlobalRandNode,
    [](void*) { CreateGlobalRand(); }, [](void*) { DestroyGlobalRand(); },
    0, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(
    gFloatToHalfNode, [](void*) { InitFloatToHalfTable(); }, nullptr, 0, nullptr);
