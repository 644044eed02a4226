// Base classes for game classes that derive from an engine class and keep members the engine's
// own serialization leaves out (dictionaries, interface-typed fields, ...): the engine's save
// and load callbacks write those members into the object's SerializationData and read them
// back. Subclasses get a hook on either side.
#pragma once
#include "Managed/Engine/Animation/StateMachineBehaviour.h"
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"

namespace Parvex::Serialization
{

// The members and callbacks every one of the classes adds; with the record's accessors when
// `Accessors` names the class (the prefab-supporting three).
#define VX_SERIALIZED_BASE_MEMBERS(Self, F, M) \
    F(SerializationData, serializationData, vexrt::FieldAttr::Private, VexalEngine::SerializeField) \
    M("OnAfterDeserialize", &Self::OnAfterDeserialize, vexrt::MethodAttr::Private | vexrt::MethodAttr::Virtual) \
    M("OnBeforeSerialize", &Self::OnBeforeSerialize, vexrt::MethodAttr::Private | vexrt::MethodAttr::Virtual) \
    M("AfterDeserializeHook", &Self::AfterDeserializeHook, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    M("BeforeSerializeHook", &Self::BeforeSerializeHook, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual)
#define VX_SERIALIZED_BASE_RECORD_ACCESSORS(Self, M) \
    M("get_SerializationData", &Self::get_SerializationData, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::SpecialName) \
    M("set_SerializationData", &Self::set_SerializationData, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::SpecialName)

// The callbacks, one body for all six classes.
template <class Self>
struct SerializedBaseCallbacks
{
    static void AfterDeserialize(Self* self)
    {
        EngineSerializationUtility::DeserializeEngineObject(self, self->serializationData, nullptr);
        self->AfterDeserializeHook();
    }
    static void BeforeSerialize(Self* self)
    {
        self->BeforeSerializeHook();
        EngineSerializationUtility::SerializeEngineObject(self, self->serializationData);
    }
};

#define VX_SERIALIZED_BASE_BODY(Self, BaseCtor) \
    void Ctor() { BaseCtor(); } \
    void OnAfterDeserialize() { SerializedBaseCallbacks<Self>::AfterDeserialize(this); } \
    void OnBeforeSerialize() { SerializedBaseCallbacks<Self>::BeforeSerialize(this); } \
    virtual void AfterDeserializeHook() {} \
    virtual void BeforeSerializeHook() {}
#define VX_SERIALIZED_BASE_RECORD_BODY \
    SerializationData get_SerializationData() { return serializationData; } \
    void set_SerializationData(SerializationData data) { serializationData = data; }

#define VX_MEMBERS_SerializedComponent(F, S, M, X) \
    M(".ctor", &SerializedComponent::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedComponent, F, M) \
    VX_SERIALIZED_BASE_RECORD_ACCESSORS(SerializedComponent, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>) \
    X(vexrt::Implements<IPrefabSerializationSupport>)
class SerializedComponent : public VexalEngine::Component
{
    VX_CLASS(SerializedComponent, VexalEngine::Component, "Parvex.Serialization", "SerializedComponent", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedComponent, VexalEngine::Object::Ctor)
    VX_SERIALIZED_BASE_RECORD_BODY
};

#define VX_MEMBERS_SerializedBehaviour(F, S, M, X) \
    M(".ctor", &SerializedBehaviour::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedBehaviour, F, M) \
    VX_SERIALIZED_BASE_RECORD_ACCESSORS(SerializedBehaviour, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>) \
    X(vexrt::Implements<IPrefabSerializationSupport>)
class SerializedBehaviour : public VexalEngine::Behaviour
{
    VX_CLASS(SerializedBehaviour, VexalEngine::Behaviour, "Parvex.Serialization", "SerializedBehaviour", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedBehaviour, VexalEngine::Object::Ctor)
    VX_SERIALIZED_BASE_RECORD_BODY
};

#define VX_MEMBERS_SerializedMonoBehaviour(F, S, M, X) \
    M(".ctor", &SerializedMonoBehaviour::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedMonoBehaviour, F, M) \
    VX_SERIALIZED_BASE_RECORD_ACCESSORS(SerializedMonoBehaviour, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>) \
    X(vexrt::Implements<IPrefabSerializationSupport>)
class SerializedMonoBehaviour : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SerializedMonoBehaviour, VexalEngine::MonoBehaviour, "Parvex.Serialization", "SerializedMonoBehaviour", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedMonoBehaviour, VexalEngine::MonoBehaviour::Ctor)
    VX_SERIALIZED_BASE_RECORD_BODY
};

#define VX_MEMBERS_SerializedScriptableObject(F, S, M, X) \
    M(".ctor", &SerializedScriptableObject::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedScriptableObject, F, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>)
class SerializedScriptableObject : public VexalEngine::ScriptableObject
{
    VX_CLASS(SerializedScriptableObject, VexalEngine::ScriptableObject, "Parvex.Serialization", "SerializedScriptableObject", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedScriptableObject, VexalEngine::ScriptableObject::Ctor)
};

#define VX_MEMBERS_SerializedStateMachineBehaviour(F, S, M, X) \
    M(".ctor", &SerializedStateMachineBehaviour::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedStateMachineBehaviour, F, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>)
class SerializedStateMachineBehaviour : public VexalEngine::StateMachineBehaviour
{
    VX_CLASS(SerializedStateMachineBehaviour, VexalEngine::StateMachineBehaviour, "Parvex.Serialization", "SerializedStateMachineBehaviour", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedStateMachineBehaviour, VexalEngine::StateMachineBehaviour::Ctor)
};

#define VX_MEMBERS_SerializedEngineObject(F, S, M, X) \
    M(".ctor", &SerializedEngineObject::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    VX_SERIALIZED_BASE_MEMBERS(SerializedEngineObject, F, M) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>)
class SerializedEngineObject : public VexalEngine::Object
{
    VX_CLASS(SerializedEngineObject, VexalEngine::Object, "Parvex.Serialization", "SerializedEngineObject", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    VX_SERIALIZED_BASE_BODY(SerializedEngineObject, VexalEngine::Object::Ctor)
};

} // namespace Parvex::Serialization
