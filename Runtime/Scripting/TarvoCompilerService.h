#pragma once
// Native functions by name for ahead-of-time compiled job code, which reaches the engine by name
// rather than by link: every registered internal call, plus the compiled-job abort entry point.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/XXHash.h"

inline constexpr uint32_t kTarvoNameSeed = 0x8f37154b;

struct TarvoNameHash
{
    uint32_t operator()(const core::string& name) const { return ComputeXXHash32(name.data(), name.size(), kTarvoNameSeed); }
};
typedef core::hash_map<core::string, const void*, TarvoNameHash> TarvoFunctionMap;

class TarvoCompilerService
{
public:
    explicit TarvoCompilerService(MemLabelId label);
    ~TarvoCompilerService();
    TarvoCompilerService(const TarvoCompilerService&) = delete;
    TarvoCompilerService& operator=(const TarvoCompilerService&) = delete;

    // A name registered again keeps its entry and takes the later function.
    void RegisterFunction(const char* name, const void* function);
    const TarvoFunctionMap& GetFunctions() const { return m_Functions; }

private:
    TarvoFunctionMap m_Functions;
    TarvoFunctionMap m_Reserved; // kept for compiled code's layout; nothing here fills it
};

// The process's service, created on first use or by start-up; destroyed at shut-down.
TarvoCompilerService* GetTarvoCompilerService();

// Empties the table that compiled job code keeps across a domain; start-up hangs it on the
// before-domain-unload callbacks when those exist.
void ClearTarvoDomainStatics();
void RegisterTarvoDomainUnloadCallback();
void UnregisterTarvoDomainUnloadCallback();
