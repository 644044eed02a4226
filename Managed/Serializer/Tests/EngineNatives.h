// The engine's own natives the serializer reaches (version text, platform, log), bound once
// before anything binds them.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Export/ApplicationBindings.h"

namespace sertest
{
inline void InstallEngineNatives()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    vexrt::RegisterInternalCall("VexalEngine.Application::get_vexalVersion", &ApplicationBindings::get_vexalVersion);
    vexrt::RegisterInternalCall("VexalEngine.Application::get_platform", &ApplicationBindings::get_platform);
    vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_Log", &DebugLogHandlerBindings::Internal_Log);
    vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_LogException", &DebugLogHandlerBindings::Internal_LogException);
}
// A managed engine object that counts as alive: it has a native pointer (any non-zero one).
template <class T>
T* Alive()
{
    T* object = vexrt::New<T>();
    object->m_CachedPtr = object;
    return object;
}
} // namespace sertest
