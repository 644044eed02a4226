#pragma once
// Facts about the installed application that the analytics service reports, kept once the
// platform readers have filled them.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct ApplicationInfoCache
{
    core::string bundleIdentifier{kMemString};
    core::string bundleVersion{kMemString};
    core::string shortVersion{kMemString};
    core::string installerStoreName{kMemString};
    int32_t installKind = 0; // 0 until the platform reader determines it
};

// Null outside the span between the runtime initialisations and clean-ups.
ApplicationInfoCache* GetApplicationInfoCache();
