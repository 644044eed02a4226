// Typed behaviour playables whose script instance is a behaviour object, and references to
// engine objects resolved by name.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/PlayableHandle.h"
#include "Managed/Engine/ScriptableObject.h"

namespace VexalEngine::Playables
{
// Text shared by every BehaviourPlayable<T>: the cast refusal and the creation error.
[[noreturn]] void RaiseIncompatibleBehaviourHandle(vexrt::Object* playableType, vexrt::Class* behaviourType);
void LogBehaviourCreationFailure(vexrt::Class* behaviourType);
// A copy of the template: a clone of an alive engine object (hidden and unsaved), the clone of a
// cloneable object, or null.
vexrt::Object* CloneBehaviourTemplate(vexrt::Object* behaviourTemplate);

VX_GENERIC_DEFINITION(BehaviourPlayableDefinition, "VexalEngine.Playables", "BehaviourPlayable`1", "VexalEngine.CoreModule.dll",
                      TypeAttr::Public | TypeAttr::Sealed)

// T: a managed class with a parameterless constructor whose instances serve as behaviours.
#define VX_MEMBERS_BehaviourPlayable(F, S, M, X) \
    F(PlayableHandle, m_PlayableHandle, FieldAttr::Private) \
    M("get_Null", &BehaviourPlayable::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHandle", &BehaviourPlayable::GetHandle, MethodAttr::Public) \
    M("GetBehaviour", &BehaviourPlayable::GetBehaviour, MethodAttr::Public) \
    M("op_Implicit", &BehaviourPlayable::ToPlayable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &BehaviourPlayable::FromPlayable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &BehaviourPlayable::Equals, MethodAttr::Public) \
    X(vexrt::GenericInstanceOf<&BehaviourPlayableDefinition, T>)
template <class T>
struct BehaviourPlayable
{
    static_assert(std::is_base_of_v<vexrt::Object, T>, "behaviours are managed classes");
    VX_STRUCT(BehaviourPlayable, "VexalEngine.Playables", "BehaviourPlayable`1", "VexalEngine.CoreModule.dll", TypeAttr::Public)

    static BehaviourPlayable Make(PlayableHandle handle)
    {
        if (handle.IsValid())
        {
            vexrt::Object* playableType = handle.GetPlayableType();
            if (!vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), vexrt::ClassFromTypeObject(playableType)))
                RaiseIncompatibleBehaviourHandle(playableType, vexrt::ClassOf<T>());
        }
        BehaviourPlayable p;
        p.m_PlayableHandle = handle;
        return p;
    }
    static BehaviourPlayable get_Null() { return Make(PlayableHandle::get_Null()); }

    static BehaviourPlayable Create(PlayableGraph graph, int32_t inputCount = 0) { return Make(CreateHandle(graph, nullptr, inputCount)); }
    static BehaviourPlayable Create(PlayableGraph graph, T* behaviourTemplate, int32_t inputCount)
    {
        return Make(CreateHandle(graph, behaviourTemplate, inputCount));
    }

    static PlayableHandle CreateHandle(PlayableGraph graph, T* behaviourTemplate, int32_t inputCount)
    {
        vexrt::Object* instance = behaviourTemplate ? CloneBehaviourInstance(behaviourTemplate) : CreateBehaviourInstance();
        if (!instance)
        {
            LogBehaviourCreationFailure(vexrt::ClassOf<T>());
            return PlayableHandle::get_Null();
        }
        PlayableHandle handle = graph.CreatePlayableHandle();
        if (!handle.IsValid())
            return PlayableHandle::get_Null();
        handle.SetInputCount(inputCount);
        handle.SetScriptInstance(instance);
        return handle;
    }

    static T* CreateBehaviourInstance()
    {
        if constexpr (std::is_base_of_v<ScriptableObject, T>)
        {
            vexrt::Object* created = ScriptableObject::CreateInstance(vexrt::TypeObjectOf(vexrt::ClassOf<T>()));
            return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<T>(), created) ? static_cast<T*>(created) : nullptr;
        }
        else
        {
            vexrt::Exception* exception = nullptr;
            vexrt::Object* created = vexrt::NewObjectWithConstructor(vexrt::ClassOf<T>(), &exception);
            if (exception)
                vexrt::Raise(exception);
            return static_cast<T*>(created);
        }
    }
    static vexrt::Object* CloneBehaviourInstance(T* behaviourTemplate) { return CloneBehaviourTemplate(behaviourTemplate); }

    PlayableHandle GetHandle() const { return m_PlayableHandle; }
    T* GetBehaviour() { return m_PlayableHandle.template GetObject<T>(); }
    static Playable ToPlayable(BehaviourPlayable p) { return Playable::Make(p.GetHandle()); }
    static BehaviourPlayable FromPlayable(Playable p) { return Make(p.GetHandle()); }
    bool Equals(BehaviourPlayable other) const { return PlayableHandle::op_Equality(m_PlayableHandle, other.m_PlayableHandle); }
};

// What exposed references are looked up in, such as a director's table of references.
struct ExposedReferenceResolverTable
{
    Object* (*GetReferenceValue)(vexrt::Object* self, PropertyName id, bool& idValid);
};
#define VX_MEMBERS_ExposedReferenceResolver(F, S, M, X) \
    M("GetReferenceValue", &ExposedReferenceResolver::GetReferenceValue, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ExposedReferenceResolver
{
    using VTable = ExposedReferenceResolverTable;
    VX_INTERFACE(ExposedReferenceResolver, "VexalEngine", "ExposedReferenceResolver", "VexalEngine.CoreModule.dll")
    static Object* GetReferenceValue(vexrt::Object* self, PropertyName id, bool& idValid) { return TableOf(self)->GetReferenceValue(self, id, idValid); }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, PropertyName id, bool& valid) -> Object* { return static_cast<C*>(o)->GetReferenceValue(id, valid); }};
};

VX_GENERIC_DEFINITION(ExposedReferenceDefinition, "VexalEngine", "ExposedReference`1", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

// T: an engine-object class.
#define VX_MEMBERS_ExposedReference(F, S, M, X) \
    F(PropertyName, referenceName, FieldAttr::Public) \
    F(Object*, fallbackValue, FieldAttr::Public) \
    M("Lookup", &ExposedReference::Lookup, MethodAttr::Public) \
    X(vexrt::GenericInstanceOf<&ExposedReferenceDefinition, T>)
template <class T>
struct ExposedReference
{
    static_assert(std::is_base_of_v<Object, T>, "exposed references name engine objects");
    VX_STRUCT(ExposedReference, "VexalEngine", "ExposedReference`1", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

    // Type test only: a destroyed object the resolver found is returned as it is. A resolver
    // that is no ExposedReferenceResolver resolves nothing.
    T* Lookup(vexrt::Object* resolver) const
    {
        if (resolver && vexrt::FindInterfaceTable(resolver->GetClass(), vexrt::ClassOf<ExposedReferenceResolver>()))
        {
            bool found = false;
            Object* value = ExposedReferenceResolver::GetReferenceValue(resolver, referenceName, found);
            if (found)
                return As(value);
        }
        return As(fallbackValue);
    }

private:
    static T* As(vexrt::Object* o) { return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<T>(), o) ? static_cast<T*>(o) : nullptr; }
};

} // namespace VexalEngine::Playables
