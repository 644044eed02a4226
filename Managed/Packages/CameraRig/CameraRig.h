// The camera rig's managed classes (image "Framix.dll"): virtual cameras that bid for the real
// camera by priority, and the brain on the real camera that cuts to the highest bidder.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Expressions.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/Vector.h"

namespace Framix
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
// The kit's references are checked, as scripts' are: a null one raises NullReferenceException.
inline constexpr bool kVxCheckedReferences = true;

inline constexpr const char* kRigImage = "Framix.dll";

// What a virtual camera gives the real one's lens; the size is the orthographic half height.
#define VX_MEMBERS_LensSettings(F, S, M, X) \
    F(float, FieldOfView, FieldAttr::Public) \
    F(float, OrthographicSize, FieldAttr::Public) \
    F(float, NearClipPlane, FieldAttr::Public) \
    F(float, FarClipPlane, FieldAttr::Public) \
    F(float, Dutch, FieldAttr::Public)
struct LensSettings
{
    VX_STRUCT(LensSettings, "Framix", "LensSettings", kRigImage, TypeAttr::Public | TypeAttr::Serializable)
    static LensSettings Default() { return LensSettings{40.0f, 10.0f, 0.1f, 5000.0f, 0.0f}; }
};

class FramixVirtualCamera;
using VirtualCameraList = vexrt::List<FramixVirtualCamera*>;

// One stage of a virtual camera's pipeline; a camera keeps one component per stage number.
#define VX_MEMBERS_FramixComponentBase(F, S, M, X) \
    M("get_Stage", &FramixComponentBase::get_Stage, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class FramixComponentBase : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixComponentBase, VexalEngine::MonoBehaviour, "Framix", "FramixComponentBase", kRigImage, TypeAttr::Public | TypeAttr::Abstract)
    virtual int32_t get_Stage() { return 0; }
};
using PipelineArray = vexrt::ArrayOf<FramixComponentBase*>;

// A pose and a lens the real camera takes while this camera has the highest priority among the
// enabled ones (the earliest enabled wins a tie).
#define VX_MEMBERS_FramixVirtualCamera(F, S, M, X) \
    S(VirtualCameraList*, s_Live, FieldAttr::Private) \
    F(int32_t, m_Priority, FieldAttr::Public) \
    F(LensSettings, m_Lens, FieldAttr::Public) \
    F(VexalEngine::Transform*, m_ComponentOwner, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(PipelineArray*, m_ComponentPipeline, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &FramixVirtualCamera::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnEnable", &FramixVirtualCamera::OnEnable, MethodAttr::Private) \
    M("OnDisable", &FramixVirtualCamera::OnDisable, MethodAttr::Private) \
    M("Highest", &FramixVirtualCamera::Highest, MethodAttr::Public | MethodAttr::Static)
class FramixVirtualCamera : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixVirtualCamera, VexalEngine::MonoBehaviour, "Framix", "FramixVirtualCamera", kRigImage, TypeAttr::Public)
    void Ctor();
    void OnEnable();
    void OnDisable();
    // The live camera: the enabled one of highest priority, or null when none is enabled.
    static FramixVirtualCamera* Highest();

    // The pipeline's components, read from the hidden owner when the cache was let go.
    PipelineArray* ComponentPipeline();
    void InvalidatePipeline() { m_ComponentPipeline = nullptr; }
    // A new stage replacing every one of the same stage number.
    template <class T>
    T* AddPipelineComponent()
    {
        PipelineArray* existing = ComponentPipeline();
        T* added = OwnerObject()->template AddComponent<T>();
        for (int32_t i = int32_t(existing->Length()) - 1; i >= 0; --i)
        {
            vexrt::Ref stage = existing->Elements()[i];
            if (stage != added && stage->get_Stage() == added->get_Stage())
                Retire(stage);
        }
        InvalidatePipeline();
        return added;
    }
    template <class T>
    T* GetPipelineComponent()
    {
        PipelineArray* pipeline = ComponentPipeline();
        for (uint32_t i = 0; i < pipeline->Length(); ++i)
            if (T* stage = VexalEngine::AsManaged<T>(pipeline->Elements()[i]))
                return stage;
        return nullptr;
    }
    template <class T>
    void DestroyPipelineComponents()
    {
        PipelineArray* pipeline = ComponentPipeline();
        for (uint32_t i = 0; i < pipeline->Length(); ++i)
            if (VexalEngine::AsManaged<T>(pipeline->Elements()[i]))
            {
                Retire(pipeline->Elements()[i]);
                InvalidatePipeline();
            }
    }

private:
    static VirtualCameraList* Live();
    // The hidden child that carries the pipeline's components, made on first use.
    VexalEngine::Transform* ComponentOwner();
    VexalEngine::GameObject* OwnerObject() { return static_cast<VexalEngine::GameObject*>(ComponentOwner()->get_gameObject()); }
    static void Retire(FramixComponentBase* stage);
};

// A rig extension's state per virtual camera, made on first use.
#define VX_MEMBERS_FramixExtension(F, S, M, X) \
    F(VirtualCameraList*, m_StateCameras, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(vexrt::List<vexrt::Object*>*, m_States, FieldAttr::Private | FieldAttr::NotSerialized)
class FramixExtension : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixExtension, VexalEngine::MonoBehaviour, "Framix", "FramixExtension", kRigImage, TypeAttr::Public | TypeAttr::Abstract)
    // The camera's state, a new T when it has none; a state of another class raises InvalidCastException.
    template <class T>
    T* GetExtraState(FramixVirtualCamera* camera)
    {
        vexrt::Object* state = FindState(camera);
        if (!state)
        {
            vexrt::Exception* failed = nullptr;
            state = vexrt::NewObjectWithConstructor(vexrt::ClassOf<T>(), &failed);
            if (failed)
                vexrt::Raise(failed);
            m_StateCameras->Add(camera);
            m_States->Add(state);
        }
        return VexalEngine::CastManaged<T>(state);
    }
    // Every state in the order the cameras were first seen, each cast to T.
    template <class T>
    vexrt::List<T*>* GetAllExtraStates()
    {
        auto* all = vexrt::New<vexrt::List<T*>>();
        for (int32_t i = 0; m_States && i < m_States->get_Count(); ++i)
            all->Add(VexalEngine::CastManaged<T>(m_States->get_Item(i)));
        return all;
    }

private:
    vexrt::Object* FindState(FramixVirtualCamera* camera);
};

// Reflection the rig reads its own and the engine's internals with.
#define VX_MEMBERS_RigReflection(F, S, M, X)
class RigReflection : public vexrt::Object
{
    VX_CLASS(RigReflection, vexrt::Object, "Framix", "RigReflection", kRigImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // The non-public field's value when the field exists and is declared exactly as a T; else null.
    // An object reads its instance field, none the type's static one.
    template <class T>
    static T* ReadNonPublicField(vexrt::Class* type, vexrt::Object* object, vexrt::String* name)
    {
        vexrt::RuntimeFieldInfo* field = FindNonPublicField(type, object, name);
        return field && field->FieldType() == vexrt::ClassOf<T>() ? static_cast<T*>(field->GetValue(object)) : nullptr;
    }
    // "a.b.c" for the member access a.b.c; ArgumentException for any other expression.
    static vexrt::String* FieldPath(vexrt::Expression* expression);

private:
    static vexrt::RuntimeFieldInfo* FindNonPublicField(vexrt::Class* type, vexrt::Object* object, vexrt::String* name);
};

// On the real camera: each late update it cuts to the live virtual camera's pose and size.
#define VX_MEMBERS_FramixBrain(F, S, M, X) \
    F(FramixVirtualCamera*, liveCamera, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("LateUpdate", &FramixBrain::LateUpdate, MethodAttr::Private) \
    M("get_LiveCamera", &FramixBrain::get_LiveCamera, MethodAttr::Public | MethodAttr::SpecialName)
class FramixBrain : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixBrain, VexalEngine::MonoBehaviour, "Framix", "FramixBrain", kRigImage, TypeAttr::Public)
    void LateUpdate();
    FramixVirtualCamera* get_LiveCamera() { return liveCamera; }
};
} // namespace Framix

// Described once (CameraRig.cpp).
#define VX_CAMERA_RIG_SHARED_INSTANCES(X) \
    X(Framix::VirtualCameraList)
VX_CAMERA_RIG_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
