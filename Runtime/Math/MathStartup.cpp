// Start-up wiring of the maths unit: the global random generator, the half-float table and the
// platform's entropy inputs for seeding.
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

RuntimeInitCleanupNode gGlobalRandNode;
RuntimeInitCleanupNode gFloatToHalfNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(
    gGlobalRandNode,
    [](void*) {
        gRandomSeedSources.Install(&kPlatformSeedSources);
        CreateGlobalRand();
    },
    [](void*) {
        DestroyGlobalRand();
        gRandomSeedSources.Uninstall(&kPlatformSeedSources);
    },
    0, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(
    gFloatToHalfNode, [](void*) { InitFloatToHalfTable(); }, nullptr, 0, nullptr);
