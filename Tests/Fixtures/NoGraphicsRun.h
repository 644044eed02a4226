#pragma once
// The command line of a "-nographics" run for as long as it lives: the device is the null one.
#include "Runtime/Utilities/CommandLine.h"

class ScopedNoGraphicsRun
{
public:
    ScopedNoGraphicsRun() { ParseCommandLine(2, kArguments); }
    ~ScopedNoGraphicsRun() { ParseCommandLine(0, nullptr); }
    ScopedNoGraphicsRun(const ScopedNoGraphicsRun&) = delete;
    ScopedNoGraphicsRun& operator=(const ScopedNoGraphicsRun&) = delete;

private:
    static inline const char* const kArguments[2] = {"brellix", "-nographics"};
};
