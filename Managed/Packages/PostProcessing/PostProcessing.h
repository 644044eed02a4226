// The post-processing stack's managed classes (image "PostProcessing.dll"): the behaviour on a
// camera and the effects it runs, each filling its own command buffer or a part of the shared
// combined-effect material.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/CommandBuffer.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/MonoBehaviour.h"

namespace PostProcessing
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
// The kit's references are checked, as scripts' are: a null one raises NullReferenceException.
inline constexpr bool kVxCheckedReferences = true;

inline constexpr const char* kPostProcessingImage = "PostProcessing.dll";

// One effect of the stack; the behaviour asks it whether it runs, where its buffer goes, and
// lets it fill that buffer or prepare its part of the combined material.
#define VX_MEMBERS_PostProcessEffect(F, S, M, X) \
    M("get_active", &PostProcessEffect::get_active, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("GetCameraEvent", &PostProcessEffect::GetCameraEvent, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetName", &PostProcessEffect::GetName, MethodAttr::Public | MethodAttr::Virtual) \
    M("PopulateCommandBuffer", &PostProcessEffect::PopulateCommandBuffer, MethodAttr::Public | MethodAttr::Virtual) \
    M("Prepare", &PostProcessEffect::Prepare, MethodAttr::Public | MethodAttr::Virtual)
class PostProcessEffect : public vexrt::Object
{
    VX_CLASS(PostProcessEffect, vexrt::Object, "PostProcessing", "PostProcessEffect", kPostProcessingImage, TypeAttr::Public | TypeAttr::Abstract)
    virtual bool get_active() { return false; }
    virtual int32_t GetCameraEvent() { return 0; }
    virtual vexrt::String* GetName() { return nullptr; }
    virtual void PopulateCommandBuffer(VexalEngine::Rendering::CommandBuffer*) {}
    virtual void Prepare(VexalEngine::Material*) {}
};

using EffectList = vexrt::List<PostProcessEffect*>;
using CommandBufferList = vexrt::List<VexalEngine::Rendering::CommandBuffer*>;

// On a camera: its effects in set-up order and one command buffer per effect type, attached to
// the camera at that effect's event.
#define VX_MEMBERS_PostProcessBehaviour(F, S, M, X) \
    F(VexalEngine::Camera*, targetCamera, FieldAttr::Public) \
    F(EffectList*, effects, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(vexrt::List<vexrt::Object*>*, bufferTypes, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(vexrt::List<int32_t>*, bufferEvents, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(CommandBufferList*, buffers, FieldAttr::Private | FieldAttr::NotSerialized)
class PostProcessBehaviour : public VexalEngine::MonoBehaviour
{
    VX_CLASS(PostProcessBehaviour, VexalEngine::MonoBehaviour, "PostProcessing", "PostProcessBehaviour", kPostProcessingImage, TypeAttr::Public)
    template <class T>
    T* AddEffect(T* effect)
    {
        Effects()->Add(effect);
        return effect;
    }
    template <class T>
    VexalEngine::Rendering::CommandBuffer* AddCommandBuffer(int32_t cameraEvent, vexrt::String* name)
    {
        return AddBuffer(TypeKey<T>(), cameraEvent, name);
    }
    // The type's buffer when it sits at this event; one at another event is replaced.
    template <class T>
    VexalEngine::Rendering::CommandBuffer* GetCommandBuffer(int32_t cameraEvent, vexrt::String* name)
    {
        return GetBuffer(TypeKey<T>(), cameraEvent, name);
    }
    template <class T>
    void RemoveCommandBuffer()
    {
        RemoveBuffer(TypeKey<T>());
    }
    // An active effect refills its buffer; an inactive one loses it. Answers whether it ran.
    template <class T>
    bool TryExecuteCommandBuffer(T* effect)
    {
        if (!vexrt::Ref(effect)->get_active())
        {
            RemoveCommandBuffer<T>();
            return false;
        }
        VexalEngine::Rendering::CommandBuffer* buffer = GetCommandBuffer<T>(effect->GetCameraEvent(), effect->GetName());
        buffer->Clear();
        effect->PopulateCommandBuffer(buffer);
        return true;
    }
    template <class T>
    bool TryPrepareUberEffect(T* effect, VexalEngine::Material* uber)
    {
        if (!vexrt::Ref(effect)->get_active())
            return false;
        effect->Prepare(uber);
        return true;
    }
    EffectList* Effects();
    int32_t BufferCount() { return buffers ? buffers->get_Count() : 0; }

private:
    template <class T>
    static vexrt::Object* TypeKey()
    {
        return vexrt::TypeObjectOf(vexrt::ClassOf<T>());
    }
    VexalEngine::Rendering::CommandBuffer* AddBuffer(vexrt::Object* type, int32_t cameraEvent, vexrt::String* name);
    VexalEngine::Rendering::CommandBuffer* GetBuffer(vexrt::Object* type, int32_t cameraEvent, vexrt::String* name);
    void RemoveBuffer(vexrt::Object* type);
};
} // namespace PostProcessing
