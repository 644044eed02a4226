#include "Managed/Serializer/Config/SerializerSettings.h"
#include <cstring>
#include <mutex>
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Config/GuardedFields.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
// The 32-bit processors on which 8-byte values must not be accessed unaligned.
constexpr const char* kNarrowArchitectures[] = {"armv7", "x86"};
} // namespace

void PlatformMemoryAccess::EnableWideUnalignedAccess()
{
    if (UnalignedAccessAllowed)
        UnalignedWideAccessAllowed = true;
}

void PlatformMemoryAccess::SetArchitecture(String* name)
{
    bool narrow = !UnalignedAccessAllowed || sizeof(void*) == 4;
    for (const char* architecture : kNarrowArchitectures)
        narrow = narrow || (name && StringEquals(name, architecture));
    UnalignedWideAccessAllowed = !narrow;
    auto yesNo = [](bool b) { return NewStringUTF8(b ? "True" : "False"); };
    auto* parts = ArrayOf<String*>::New(6);
    parts->Elements()[0] = NewStringUTF8("Serializer memory access for the architecture \"");
    parts->Elements()[1] = name ? name : NewStringUTF8("");
    parts->Elements()[2] = NewStringUTF8("\": unaligned 8-byte access ");
    parts->Elements()[3] = yesNo(UnalignedWideAccessAllowed);
    parts->Elements()[4] = NewStringUTF8(", unaligned access ");
    parts->Elements()[5] = yesNo(UnalignedAccessAllowed);
    VexalEngine::Debug::Log(String::Concat(parts));
}

GlobalSerializerSettings* GlobalSerializerSettings::Instance()
{
    static std::once_flag once;
    std::call_once(once, [] { s_Instance = New<GlobalSerializerSettings>(); });
    return s_Instance;
}

DataFormat GlobalSerializerSettings::EngineObjectDataFormat() const { return DataFormat::Binary; }

void SerializerStartup::Initialize()
{
    if (IsInitialized())
        return;
    static std::once_flag lockMade;
    std::call_once(lockMade, [] { s_StartupLock = New<vexrt::Object>(); });
    MonitorScope scope(s_StartupLock);
    if (IsInitialized())
        return;
    GlobalSerializerSettings::LoadInstanceIfPresent();
    // Marked before the platform is read: a failure below still leaves the start-up done.
    s_IsInitialized.store(true, std::memory_order_release);
    s_CurrentPlatform = VexalEngine::Application::get_platform();
    if (VexalEngine::Application::get_isEditor())
        return;
    if (s_CurrentPlatform == kBridgedPlatform)
        // No platform bridge is built here; its architecture query answers nothing.
        PlatformMemoryAccess::SetArchitecture(nullptr);
    else
        PlatformMemoryAccess::EnableWideUnalignedAccess();
}

// The player's start-up runs the entry point once the scripting classes (and their natives)
// are loaded, before any save is read.
VX_REGISTER_AT_START(SerializerStartupAtPlayerStart)
{
    GetDidLoadScriptingClassesCallbacks().Register(&SerializerStartup::InitializeAtPlayerStart);
}

} // namespace Parvex::Serialization
