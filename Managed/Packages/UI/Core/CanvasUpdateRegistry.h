// The once-per-frame scheduler of the UI: elements queue themselves for layout or graphic work,
// and just before the canvases render the registry runs the three layout phases, the clipping
// pass and the two graphic phases over the queues.
#pragma once
#include "Managed/Engine/Transform.h"
#include "Managed/Packages/UI/Core/IndexedSet.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{

#define VX_VALUES_CanvasUpdate(V) V(Prelayout, 0) V(Layout, 1) V(PostLayout, 2) V(PreRender, 3) V(LatePreRender, 4) V(MaxUpdateValue, 5)
VX_ENUM(CanvasUpdate, int32_t, "VexalEngine.UI", "CanvasUpdate", kUIImage)

struct ICanvasElementTable
{
    void (*Rebuild)(vexrt::Object* self, CanvasUpdate executing);
    Transform* (*get_transform)(vexrt::Object* self);
    void (*LayoutComplete)(vexrt::Object* self);
    void (*GraphicUpdateComplete)(vexrt::Object* self);
    bool (*IsDestroyed)(vexrt::Object* self);
};
#define VX_MEMBERS_ICanvasElement(F, S, M, X) \
    M("Rebuild", &ICanvasElement::Rebuild, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("get_transform", &ICanvasElement::get_transform, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("LayoutComplete", &ICanvasElement::LayoutComplete, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("GraphicUpdateComplete", &ICanvasElement::GraphicUpdateComplete, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("IsDestroyed", &ICanvasElement::IsDestroyed, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ICanvasElement
{
    using VTable = ICanvasElementTable;
    VX_INTERFACE(ICanvasElement, "VexalEngine.UI", "ICanvasElement", kUIImage)
    static void Rebuild(vexrt::Object* self, CanvasUpdate executing) { TableOf(self)->Rebuild(self, executing); }
    static Transform* get_transform(vexrt::Object* self) { return TableOf(self)->get_transform(self); }
    static void LayoutComplete(vexrt::Object* self) { TableOf(self)->LayoutComplete(self); }
    static void GraphicUpdateComplete(vexrt::Object* self) { TableOf(self)->GraphicUpdateComplete(self); }
    static bool IsDestroyed(vexrt::Object* self) { return TableOf(self)->IsDestroyed(self); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, CanvasUpdate u) { static_cast<T*>(o)->Rebuild(u); },
        [](vexrt::Object* o) -> Transform* { return static_cast<T*>(o)->get_transform(); },
        [](vexrt::Object* o) { static_cast<T*>(o)->LayoutComplete(); },
        [](vexrt::Object* o) { static_cast<T*>(o)->GraphicUpdateComplete(); },
        [](vexrt::Object* o) { return static_cast<T*>(o)->IsDestroyed(); },
    };
};

// Elements are held by their object reference; interface references are the object's address.
using CanvasElementSet = IndexedSet<vexrt::Object*>;

#define VX_MEMBERS_CanvasUpdateRegistry(F, S, M, X) \
    S(CanvasUpdateRegistry*, instance, FieldAttr::Private) \
    S(vexrt::Comparison<vexrt::Object*>*, s_SortLayoutList, FieldAttr::Private | FieldAttr::InitOnly) \
    F(bool, performingLayoutUpdate, FieldAttr::Private) \
    F(bool, performingGraphicUpdate, FieldAttr::Private) \
    F(CanvasElementSet*, layoutRebuildQueue, FieldAttr::Private | FieldAttr::InitOnly) \
    F(CanvasElementSet*, graphicRebuildQueue, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_instance", &CanvasUpdateRegistry::get_instance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("RegisterForLayoutRebuild", &CanvasUpdateRegistry::RegisterForLayoutRebuild, MethodAttr::Public) \
    M("TryRegisterForLayoutRebuild", &CanvasUpdateRegistry::TryRegisterForLayoutRebuild, MethodAttr::Public) \
    M("RegisterForGraphicRebuild", &CanvasUpdateRegistry::RegisterForGraphicRebuild, MethodAttr::Public) \
    M("TryRegisterForGraphicRebuild", &CanvasUpdateRegistry::TryRegisterForGraphicRebuild, MethodAttr::Public) \
    M("UnregisterForRebuild", &CanvasUpdateRegistry::UnregisterForRebuild, MethodAttr::Public) \
    M("IsRebuildingLayout", &CanvasUpdateRegistry::IsRebuildingLayout, MethodAttr::Public) \
    M("IsRebuildingGraphics", &CanvasUpdateRegistry::IsRebuildingGraphics, MethodAttr::Public) \
    M("PerformUpdate", &CanvasUpdateRegistry::PerformUpdate, MethodAttr::Private)
class CanvasUpdateRegistry : public vexrt::Object
{
    VX_CLASS(CanvasUpdateRegistry, vexrt::Object, "VexalEngine.UI", "CanvasUpdateRegistry", kUIImage, TypeAttr::Public)

    // Made on first use, subscribed once to the canvases' will-render event.
    static CanvasUpdateRegistry* get_instance();

    static void RegisterForLayoutRebuild(vexrt::Object* element) { get_instance()->AddToLayoutQueue(element); }
    static bool TryRegisterForLayoutRebuild(vexrt::Object* element) { return get_instance()->AddToLayoutQueue(element); }
    static void RegisterForGraphicRebuild(vexrt::Object* element) { get_instance()->AddToGraphicQueue(element); }
    static bool TryRegisterForGraphicRebuild(vexrt::Object* element) { return get_instance()->AddToGraphicQueue(element); }
    static void UnregisterForRebuild(vexrt::Object* element)
    {
        get_instance()->RemoveFromLayoutQueue(element);
        get_instance()->RemoveFromGraphicQueue(element);
    }
    static bool IsRebuildingLayout() { return get_instance()->performingLayoutUpdate; }
    static bool IsRebuildingGraphics() { return get_instance()->performingGraphicUpdate; }

    // The will-render handler: every queued phase of this frame.
    void PerformUpdate();

    // Ancestors of the transform; 0 for none.
    static int32_t ParentCount(Transform* child);
    // Nearer the root first.
    static int32_t SortLayoutList(vexrt::Object*, vexrt::Object* a, vexrt::Object* b);

private:
    bool AddToLayoutQueue(vexrt::Object* element);
    bool AddToGraphicQueue(vexrt::Object* element);
    void RemoveFromLayoutQueue(vexrt::Object* element);
    void RemoveFromGraphicQueue(vexrt::Object* element);
    void CleanInvalidItems();
    void RunPhases(CanvasElementSet* queue, CanvasUpdate first, CanvasUpdate last);
    static bool ObjectValidForUpdate(vexrt::Object* element);
};
} // namespace VexalEngine::UI
