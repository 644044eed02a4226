// The engine's interface of objects told before they are saved and after they are loaded.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{

struct ISerializationCallbackReceiverTable
{
    void (*OnBeforeSerialize)(vexrt::Object* self);
    void (*OnAfterDeserialize)(vexrt::Object* self);
};
#define VX_MEMBERS_ISerializationCallbackReceiver(F, S, M, X) \
    M("OnBeforeSerialize", &ISerializationCallbackReceiver::OnBeforeSerialize, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("OnAfterDeserialize", &ISerializationCallbackReceiver::OnAfterDeserialize, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct ISerializationCallbackReceiver
{
    using VTable = ISerializationCallbackReceiverTable;
    VX_INTERFACE(ISerializationCallbackReceiver, "VexalEngine", "ISerializationCallbackReceiver", "VexalEngine.CoreModule.dll")
    static void OnBeforeSerialize(vexrt::Object* self) { TableOf(self)->OnBeforeSerialize(self); }
    static void OnAfterDeserialize(vexrt::Object* self) { TableOf(self)->OnAfterDeserialize(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->OnBeforeSerialize(); },
                                         [](vexrt::Object* o) { static_cast<T*>(o)->OnAfterDeserialize(); }};
};

} // namespace VexalEngine
