// A native culling query that reports visibility changes of its bounding spheres to a handler.
#pragma once
#include "Host/ManagedRuntime/Collections.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/UnboundInternalCalls.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(CullingGroup_DisposeInternal, "VexalEngine.CullingGroup::DisposeInternal()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(CullingGroup_FinalizerFailure, "VexalEngine.CullingGroup::FinalizerFailure()", void (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// One visibility change as the native culling code writes it; the layout inside is its own.
#define VX_MEMBERS_CullingGroupEvent(F, S, M, X) \
    F(int32_t, m_Index, FieldAttr::Private) \
    F(uint8_t, m_PrevState, FieldAttr::Private) \
    F(uint8_t, m_ThisState, FieldAttr::Private) \
    F(uint8_t, m_Reserved0, FieldAttr::Private) \
    F(uint8_t, m_Reserved1, FieldAttr::Private)
struct CullingGroupEvent
{
    VX_STRUCT(CullingGroupEvent, "VexalEngine", "CullingGroupEvent", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(CullingGroupEvent) == 8, "the native event records are 8 bytes apart");

using CullingGroupStateChanged = vexrt::Action<CullingGroupEvent>;

#define VX_MEMBERS_CullingGroup(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    F(CullingGroupStateChanged*, stateChangedHandler, FieldAttr::Private) \
    M("Dispose", &CullingGroup::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("SendEvents", &CullingGroup::SendEvents, MethodAttr::Private) \
    X(vexrt::Implements<vexrt::IDisposable>)
class CullingGroup : public vexrt::Object
{
    VX_CLASS(CullingGroup, vexrt::Object, "VexalEngine", "CullingGroup", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Finalize() override;
    void Dispose()
    {
        icalls::CullingGroup_DisposeInternal(this);
        m_Ptr = nullptr;
    }
    // Entry point: the engine hands over its packed event records.
    static void SendEvents(CullingGroup* group, void* eventsPtr, int32_t count);
};

} // namespace VexalEngine
