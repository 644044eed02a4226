#pragma once
// The URL loading layer's host settings: the clock its time-outs run on, the time-out of
// a request that names none, the CA bundle that server trust is evaluated against, and
// the name resolver. Set before connections start; tests swap in their own.
#include <netdb.h>
#include <string>

namespace host::net
{
class NetClock
{
public:
    virtual ~NetClock() = default;
    // Seconds since an arbitrary origin.
    virtual double Now() const = 0;
    // Longest real wait between two looks at Now(): a clock that tests move by hand needs
    // short ones, the real clock none.
    virtual double PollSliceSeconds() const { return 3600.0; }
};

// The clock in use (the monotonic clock unless replaced); null restores that one.
const NetClock& GetNetClock();
void SetNetClock(const NetClock* clock);

constexpr double kDefaultTimeoutWithoutProgress = 60.0;
double GetDefaultTimeoutWithoutProgress();
void SetDefaultTimeoutWithoutProgress(double seconds);

constexpr const char* kDefaultCABundlePath = "/etc/ssl/certs/ca-certificates.crt";
// The host switch's file when set, else the VX_TLS_CA_BUNDLE environment variable, else
// the system bundle.
std::string GetCABundlePath();
void SetCABundlePath(const std::string& path);

// getaddrinfo's signature; its error numbers decide the failure.
typedef int (*NameResolver)(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
NameResolver GetNameResolver();
// Null restores getaddrinfo. Results are freed with freeaddrinfo.
void SetNameResolver(NameResolver resolver);
} // namespace host::net
