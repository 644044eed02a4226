#pragma once
// Wall-clock time in 100-nanosecond ticks since 0001-01-01 (the managed
// runtime's date scale), the monotonic clock, and strong random bytes from the system's device.
#include <cstddef>
#include <cstdint>

struct DateTime
{
    // 0 means no time (a file with no modification time).
    int64_t ticks = 0;

    void Clear() { ticks = 0; }
};

// Ticks from the year 1 to 1970-01-01.
inline constexpr int64_t kTicksAtUnixEpoch = 621355968000000000ll;
inline constexpr int64_t kTicksPerSecond = 10000000;

int64_t GetTimeTicks();
// Nanoseconds of the monotonic clock from an arbitrary origin: for measuring spans.
uint64_t MonotonicNanoseconds();
// Seconds since 1970 as ticks; values past the 64-bit range saturate.
void SecondsToTimeTicks(int64_t seconds, DateTime& result);

// Fills the buffer from "/dev/urandom" (or "/dev/random" without blocking);
// true exactly when one read delivered every byte.
bool ReadSystemRandomBytes(void* buffer, size_t size);
// The same from the given devices.
bool ReadRandomDeviceBytes(const char* device, const char* fallbackDevice, void* buffer, size_t size);
