// The realtime GI module's start-up and clean-up: the kit's allocator and log, the one
// runtime manager behind IEnlighten and the slots the render side asks, its player-loop
// system and the engine callbacks it follows.
#include <new>
#include "Host/GI/GIKit.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

using namespace host::gi;

namespace
{
EnlightenRuntimeManager* gRuntime = nullptr;
Geo::AnsiAllocator* gKitAllocator = nullptr;

void EnlightenRuntimeUpdate()
{
    if (gRuntime != nullptr)
        gRuntime->Update();
}


const ModuleSpec kSpec{nullptr, 0};
} // namespace

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return gRuntime; }

void RouteGIKitLog(int level, const char* text)
{
    if (level >= 2)
        ErrorString(text);
    else if (level == 1)
        WarningString(text);
    else
        LogString(text);
}

void CreateEnlightenRuntime()
{
    if (gRuntime != nullptr)
        return;
    gKitAllocator = VX_NEW(Geo::AnsiAllocator, kMemGI);
    Geo::SetMemoryAllocator(gKitAllocator);
    Geo::SetLogHandler(&RouteGIKitLog);
    gRuntime = VX_NEW(EnlightenRuntimeManager, kMemGI);
    GIDebugView::Create();
    SetIEnlighten(gRuntime);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.beforeCleanupAllObjects.IsRegistered(&DestroyEnlightenRuntime))
        callbacks.beforeCleanupAllObjects.Register(&DestroyEnlightenRuntime);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_EnlightenRuntimeUpdate) = &EnlightenRuntimeUpdate;
    callbacks.graphicsCapsInitialized.Register(&SelectGIOutputFormat);
}

void DestroyEnlightenRuntime()
{
    if (gRuntime == nullptr)
        return;
    SetIEnlighten(nullptr);
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_EnlightenRuntimeUpdate);
    if (slot == &EnlightenRuntimeUpdate)
        slot = nullptr;
    GIDebugView::Destroy();
    VX_DELETE(gRuntime, kMemGI);
    gRuntime = nullptr;
    Geo::SetLogHandler(nullptr);
    Geo::SetMemoryAllocator(nullptr);
    VX_DELETE(gKitAllocator, kMemGI);
    gKitAllocator = nullptr;
    GlobalCallbacks::Get().graphicsCapsInitialized.Unregister(&SelectGIOutputFormat);
}

VX_REGISTER_MODULE(GI)
{
    RegisterModule(
        registry, &kSpec, [] {}, &CreateEnlightenRuntime, [] {});
}
