// Process-wide settings the serializer reads while it works: whether the binary reader and
// writer may touch multi-byte values at unaligned positions, the fixed global settings, and the
// once-per-process start-up that settles them before the first run.
#pragma once
#include <cstring>
#include "Managed/Serializer/Config/DebugContext.h"

namespace Parvex::Serialization
{
enum class DataFormat : int32_t; // Core/SerializationUtility.h

// Settled by SerializerStartup before the first run and only read afterwards.
struct PlatformMemoryAccess
{
    static bool ProbeUnalignedAccess()
    {
        int32_t probe[8] = {};
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(probe) + 1, sizeof value);
        return value == 0;
    }
    // Probed once at start: a platform that forbids unaligned access faults on the read.
    static inline bool UnalignedAccessAllowed = ProbeUnalignedAccess();
    // When false, 8-byte values move as two 4-byte halves.
    static inline bool UnalignedWideAccessAllowed = false;

    static void EnableWideUnalignedAccess();
    // Decides the 8-byte flag from a processor architecture name, and logs the outcome.
    static void SetArchitecture(vexrt::String* name);
};

#define VX_MEMBERS_GlobalSerializerSettings(F, S, M, X) S(GlobalSerializerSettings*, s_Instance, vexrt::FieldAttr::Private)
// The one object of global settings; in this system its settings are fixed.
class GlobalSerializerSettings : public vexrt::Object
{
    VX_CLASS(GlobalSerializerSettings, vexrt::Object, "Parvex.Serialization", "GlobalSerializerSettings", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static GlobalSerializerSettings* Instance();
    static bool HasInstance() { return true; }
    static void LoadInstanceIfPresent() {}

    CustomLogger* Logger() const { return DefaultLoggerHolder::DefaultLogger(); }
    Parvex::Serialization::LoggingPolicy LoggingPolicy() const { return LoggingPolicy::ErrorsOnly; }
    Parvex::Serialization::ErrorHandlingPolicy ErrorHandlingPolicy() const { return ErrorHandlingPolicy::Continue; }
    // The binary format.
    DataFormat EngineObjectDataFormat() const;
};

#define VX_MEMBERS_SerializerStartup(F, S, M, X) \
    S(vexrt::Object*, s_StartupLock, vexrt::FieldAttr::Private) \
    M("InitializeAtPlayerStart", &SerializerStartup::InitializeAtPlayerStart, vexrt::MethodAttr::Private | vexrt::MethodAttr::Static) \
    M("InitializeOnFirstUse", &SerializerStartup::InitializeOnFirstUse, vexrt::MethodAttr::Private | vexrt::MethodAttr::Static)
class SerializerStartup : public vexrt::Object
{
    VX_CLASS(SerializerStartup, vexrt::Object, "Parvex.Serialization", "SerializerStartup", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)
    // Runs once; later calls return at once.
    static void Initialize();
    static bool IsInitialized() { return s_IsInitialized.load(std::memory_order_acquire); }
    static int32_t CurrentPlatform() { return s_CurrentPlatform; }

    // The two entry points the engine's start-up runs.
    static void InitializeAtPlayerStart() { Initialize(); }
    static void InitializeOnFirstUse() { Initialize(); }

    // The platform value on which the architecture is asked of the platform bridge.
    static constexpr int32_t kBridgedPlatform = 11;

private:
    static inline std::atomic<bool> s_IsInitialized{false};
    static inline int32_t s_CurrentPlatform = 0;
};

} // namespace Parvex::Serialization
