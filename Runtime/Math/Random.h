#pragma once
// Rand: the engine's xorshift128 random generator, its seeding and the process-wide instance.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/TestHook.h"

class Rand
{
public:
    uint32_t x, y, z, w;

    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t GetUInt()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // Both ends included: 23 random bits times the float just above 2^-23.
    float GetFloat() { return static_cast<float>(GetUInt() & 0x7FFFFFu) * 0x1.000002p-23f; }

    // Half-open towards max: [min, max) or (max, min]; min when they are equal.
    int RangeInt(int min, int max)
    {
        if (min == max)
            return min;
        const uint32_t umin = static_cast<uint32_t>(min), umax = static_cast<uint32_t>(max);
        if (min < max)
            return static_cast<int>(umin + GetUInt() % (umax - umin));
        return static_cast<int>(umin - GetUInt() % (umin - umax));
    }
};
static_assert(sizeof(Rand) == 16, "Rand is four 32-bit words");

// The entropy inputs for seeding. A missing entry counts as unavailable: the read fails, the
// value is 0, the identifier is empty.
struct RandomSeedSources
{
    bool (*readSystemRandomBytes)(void* buffer, size_t size);                         // true only when exactly size bytes arrived
    uint64_t (*getTimeTicks)();                                                       // wall clock, 100 ns ticks from the year 1
    uint64_t (*getMonotonicTicks)();                                                  // the machine's absolute tick counter
    void (*hash128)(const void* data, size_t size, uint64_t& hash1, uint64_t& hash2); // 128-bit hash, seeds 0
    const char* (*getDeviceVendorIdentifier)();                                       // UUID text, or empty
};
// The platform's, or the fixed seed's once one is set.
const RandomSeedSources& GetStartUpRandomSeedSources();
// Tests' stand-in for them; none means no sources at all.
extern TestHook<const RandomSeedSources> gRandomSeedSourcesHook;

// A fixed seed for the runs that must replay exactly: set before start-up, the maths start-up
// then seeds from it in place of the platform.
void SetFixedRandomSeed(uint64_t seed);
// The seed sources for a fixed seed (the same seed, the same bytes).
const RandomSeedSources& GetFixedRandomSeedSources();

// Fills 16 bytes from the system's random source, or failing that from a hash of clocks,
// engine version, a per-process counter, the process id and the device identifier.
void FillRandomState128(void* state);
// Four interleaved generators: x[0..3], y[0..3], z[0..3], w[0..3]; generator i seeded with seed + 367 i.
void InitRandomStateX4(uint32_t state[16], uint32_t seed);

// The process-wide instance behind the scripting interface's random functions; null outside start-up/shut-down.
Rand* GetGlobalRand();
void CreateGlobalRand();
void DestroyGlobalRand();
