// The least forms of the playable classes the engine finds by name: the behaviour base whose
// subclasses get their callbacks called, the output handles and the receiver of notifications.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/PlayableHandle.h"

namespace VexalEngine::Playables
{
// Its own methods are never called back: only those of its subclasses are.
#define VX_MEMBERS_PlayableBehaviour(F, S, M, X)
class PlayableBehaviour : public vexrt::Object
{
    VX_CLASS(PlayableBehaviour, vexrt::Object, "VexalEngine.Playables", "PlayableBehaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
};

#define VX_MEMBERS_PlayableOutputHandle(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly)
struct PlayableOutputHandle
{
    VX_STRUCT(PlayableOutputHandle, "VexalEngine.Playables", "PlayableOutputHandle", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(PlayableOutputHandle) == sizeof(HPlayableOutput), "crosses by address as its native mirror");

#define VX_MEMBERS_PlayableOutput(F, S, M, X) F(PlayableOutputHandle, m_Handle, FieldAttr::Private)
struct PlayableOutput
{
    VX_STRUCT(PlayableOutput, "VexalEngine.Playables", "PlayableOutput", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_ScriptPlayableOutput(F, S, M, X) F(PlayableOutputHandle, m_Handle, FieldAttr::Private)
struct ScriptPlayableOutput
{
    VX_STRUCT(ScriptPlayableOutput, "VexalEngine.Playables", "ScriptPlayableOutput", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

struct NotificationReceiverTable
{
    void (*OnNotify)(vexrt::Object* self, Playable origin, vexrt::Object* notification, vexrt::Object* context);
};
#define VX_MEMBERS_INotificationReceiver(F, S, M, X) \
    M("OnNotify", &INotificationReceiver::OnNotify, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct INotificationReceiver
{
    using VTable = NotificationReceiverTable;
    VX_INTERFACE(INotificationReceiver, "VexalEngine.Playables", "INotificationReceiver", "VexalEngine.CoreModule.dll")
    static void OnNotify(vexrt::Object* self, Playable origin, vexrt::Object* notification, vexrt::Object* context)
    {
        TableOf(self)->OnNotify(self, origin, notification, context);
    }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, Playable origin, vexrt::Object* n, vexrt::Object* c) { static_cast<C*>(o)->OnNotify(origin, n, c); }};
};
} // namespace VexalEngine::Playables
