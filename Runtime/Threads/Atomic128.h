#pragma once
// A 16-byte word read and written only as one unit (cmpxchg16b on x86-64):
// a pointer with a version counter beside it, which rules out ABA.
#include <cstdint>

struct alignas(16) AtomicPair
{
    uint64_t lo;
    uint64_t hi;
};

typedef unsigned __int128 Atomic128Value;

inline Atomic128Value MakeAtomic128(uint64_t lo, uint64_t hi)
{
    return (Atomic128Value(hi) << 64) | lo;
}
inline uint64_t Atomic128Lo(Atomic128Value v) { return uint64_t(v); }
inline uint64_t Atomic128Hi(Atomic128Value v) { return uint64_t(v >> 64); }

// Full-barrier compare-and-swap; returns the value found (equal to expected on success).
inline Atomic128Value AtomicCompareExchange128(AtomicPair* target, Atomic128Value expected, Atomic128Value desired)
{
    return __sync_val_compare_and_swap(reinterpret_cast<Atomic128Value*>(target), expected, desired);
}

// A single 128-bit read: a compare-and-swap that only ever writes back what is there.
inline Atomic128Value AtomicLoad128(AtomicPair* target)
{
    return AtomicCompareExchange128(target, 0, 0);
}

// A cheap snapshot for starting a compare-and-swap loop: the version word first,
// then the pointer word. Even when the two halves come from different moments, a
// compare-and-swap with it succeeds only if the pair is exactly that value, and
// since the version changes with every write, the pointer was read while the
// version held.
inline Atomic128Value AtomicLoad128Snapshot(const AtomicPair* target)
{
    uint64_t hi = __atomic_load_n(&target->hi, __ATOMIC_ACQUIRE);
    uint64_t lo = __atomic_load_n(&target->lo, __ATOMIC_ACQUIRE);
    return MakeAtomic128(lo, hi);
}

// Replaces the pair and returns the old one.
inline Atomic128Value AtomicExchange128(AtomicPair* target, Atomic128Value desired)
{
    Atomic128Value seen = AtomicLoad128Snapshot(target);
    for (;;)
    {
        Atomic128Value found = AtomicCompareExchange128(target, seen, desired);
        if (found == seen)
            return found;
        seen = found;
    }
}
