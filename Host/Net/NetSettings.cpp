#include "Host/Net/NetSettings.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace host::net
{
namespace
{
class MonotonicNetClock final : public NetClock
{
public:
    double Now() const override { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
};

const MonotonicNetClock gMonotonicClock;
std::atomic<const NetClock*> gClock{nullptr};
std::atomic<double> gDefaultTimeout{kDefaultTimeoutWithoutProgress};
std::atomic<NameResolver> gResolver{nullptr};
std::mutex gBundleMutex;
std::string gBundlePath;
} // namespace

const NetClock& GetNetClock()
{
    const NetClock* clock = gClock.load(std::memory_order_acquire);
    return clock ? *clock : gMonotonicClock;
}

void SetNetClock(const NetClock* clock) { gClock.store(clock, std::memory_order_release); }

double GetDefaultTimeoutWithoutProgress() { return gDefaultTimeout.load(); }
void SetDefaultTimeoutWithoutProgress(double seconds) { gDefaultTimeout.store(seconds > 0 ? seconds : kDefaultTimeoutWithoutProgress); }

std::string GetCABundlePath()
{
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        if (!gBundlePath.empty())
            return gBundlePath;
    }
    const char* fromEnvironment = std::getenv("VX_TLS_CA_BUNDLE");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : kDefaultCABundlePath;
}

void SetCABundlePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gBundlePath = path;
}

NameResolver GetNameResolver()
{
    NameResolver resolver = gResolver.load();
    return resolver ? resolver : &getaddrinfo;
}

void SetNameResolver(NameResolver resolver) { gResolver.store(resolver); }
} // namespace host::net
