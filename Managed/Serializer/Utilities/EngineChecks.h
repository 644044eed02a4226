// Engine-object and engine-version checks: whether an engine object is absent or its native
// object gone (read from its native pointer, not through the engine's equality), and whether
// the engine is at least a given version.
#pragma once
#include "Managed/Engine/Object.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{
using NativePointerGetter = RefGetter<VexalEngine::Object*, void*>;

#define VX_MEMBERS_EngineObjectCheck(F, S, M, X) S(NativePointerGetter*, s_NativePointer, vexrt::FieldAttr::Private)
class EngineObjectCheck : public vexrt::Object
{
    VX_CLASS(EngineObjectCheck, vexrt::Object, "Parvex.Serialization", "EngineObjectCheck", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)
    static bool IsNullOrDestroyed(VexalEngine::Object* object);
    // The getter of an engine object class's native-pointer field; null when it has none.
    static NativePointerGetter* NativePointerGetterOf(vexrt::Class* engineObjectClass);
    static bool IsNullOrDestroyed(NativePointerGetter* getter, VexalEngine::Object* object);
};

struct EngineVersion
{
    static inline int32_t Major = 0;
    static inline int32_t Minor = 0;
    static bool IsAtLeast(int32_t major, int32_t minor);
    static void EnsureLoaded();
    // What loading does with a version text: the two numbers, each 0 (and logged) when unparsed.
    static void Parse(vexrt::String* version, int32_t& major, int32_t& minor);
};

} // namespace Parvex::Serialization
