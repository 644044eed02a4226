// Marks layout dirty and rebuilds it: a change climbs to the outermost rect transform whose layout
// depends on it (the layout root), one rebuilder per root waits in the canvas update registry,
// and in the Layout phase it runs the horizontal then the vertical sizes and placements.
#pragma once
#include "Managed/Engine/RectTransform.h"
#include "Managed/Packages/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

namespace VexalEngine::UI
{
class LayoutRebuilder;
using LayoutRebuilderPool = ObjectPool<LayoutRebuilder>;
// The pass actions, as members of the interfaces' tables.
using CalculationAction = void (*ILayoutElementTable::*)(vexrt::Object* component);
using ControlAction = void (*ILayoutControllerTable::*)(vexrt::Object* component);

#define VX_MEMBERS_LayoutRebuilder(F, S, M, X) \
    S(LayoutRebuilderPool*, s_Rebuilders, FieldAttr::Private | FieldAttr::InitOnly) \
    F(RectTransform*, m_ToRebuild, FieldAttr::Private) \
    F(int32_t, m_CachedHashFromTransform, FieldAttr::Private) \
    M("Rebuild", &LayoutRebuilder::Rebuild, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_transform", &LayoutRebuilder::get_transform, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final | MethodAttr::SpecialName) \
    M("LayoutComplete", &LayoutRebuilder::LayoutComplete, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("GraphicUpdateComplete", &LayoutRebuilder::GraphicUpdateComplete, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("IsDestroyed", &LayoutRebuilder::IsDestroyed, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("MarkLayoutForRebuild", &LayoutRebuilder::MarkLayoutForRebuild, MethodAttr::Public) \
    M("ForceRebuildLayoutImmediate", &LayoutRebuilder::ForceRebuildLayoutImmediate, MethodAttr::Public) \
    X(vexrt::Implements<ICanvasElement>)
class LayoutRebuilder : public vexrt::Object
{
    VX_CLASS(LayoutRebuilder, vexrt::Object, "VexalEngine.UI", "LayoutRebuilder", kUIImage, TypeAttr::Public)

    void Initialize(RectTransform* controller);
    void Clear();

    // Only the Layout phase does anything: the four passes over the root's subtree.
    void Rebuild(CanvasUpdate executing);
    Transform* get_transform() { return m_ToRebuild; }
    void LayoutComplete() { Pool()->Release(this); }
    void GraphicUpdateComplete() {}
    bool IsDestroyed() { return EventSystems::IsNull(m_ToRebuild); }

    static void MarkLayoutForRebuild(RectTransform* rect);
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    static void ReapplyDrivenProperties(vexrt::Object*, RectTransform* driven) { MarkLayoutForRebuild(driven); }

    // Rebuilders of one root are one element of the registry's queue.
    int32_t GetHashCode() override { return m_CachedHashFromTransform; }
    bool Equals(vexrt::Object* obj) override;
    vexrt::String* ToString() override;

    // Made on first use, which also subscribes the rebuilder to the re-apply event.
    static LayoutRebuilderPool* Pool();

private:
    static void MarkLayoutRootForRebuild(RectTransform* controller);
    static bool ValidController(RectTransform* layoutRoot);
    static bool ValidLayoutGroup(RectTransform* parent);
    static void PerformLayoutCalculation(RectTransform* rect, CalculationAction action);
    static void PerformLayoutControl(RectTransform* rect, ControlAction action);
};
} // namespace VexalEngine::UI
