#include "Runtime/Utilities/TimeTicks.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <chrono>
#include <climits>

int64_t GetTimeTicks()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * kTicksPerSecond + int64_t(now.tv_usec) * 10 + kTicksAtUnixEpoch;
}

uint64_t MonotonicNanoseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void SecondsToTimeTicks(int64_t seconds, DateTime& result)
{
    int64_t ticks;
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &ticks) || __builtin_add_overflow(ticks, kTicksAtUnixEpoch, &ticks))
        ticks = seconds < 0 ? INT64_MIN : INT64_MAX;
    result.ticks = ticks;
}

bool ReadRandomDeviceBytes(const char* device, const char* fallbackDevice, void* buffer, size_t size)
{
    int fd = open(device, O_RDONLY);
    if (fd < 0)
        fd = open(fallbackDevice, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ssize_t got = read(fd, buffer, size);
    close(fd);
    return got >= 0 && size_t(got) == size;
}

bool ReadSystemRandomBytes(void* buffer, size_t size)
{
    return ReadRandomDeviceBytes("/dev/urandom", "/dev/random", buffer, size);
}
