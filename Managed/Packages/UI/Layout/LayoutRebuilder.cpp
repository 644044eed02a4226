#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include <string>
#include "Managed/Engine/Component.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"

namespace VexalEngine::UI
{
void GetComponentsImplementing(Component* rect, vexrt::Object* type, ComponentList* results)
{
    // The engine's search matches the interface itself: no list of every component on the way.
    vexrt::Ref(rect)->GetComponents(type, results);
}

using EventSystems::detail::AsBehaviour;

bool IsDisabledBehaviour(vexrt::Object* component)
{
    Behaviour* behaviour = AsBehaviour(component);
    return behaviour && !behaviour->get_isActiveAndEnabled();
}

bool IsActiveBehaviour(vexrt::Object* component)
{
    Behaviour* behaviour = AsBehaviour(component);
    return behaviour && behaviour->get_isActiveAndEnabled();
}

void StripDisabledBehavioursFromList(ComponentList* components)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < vexrt::Ref(components)->get_Count(); ++i)
        if (!IsDisabledBehaviour(components->get_Item(i)))
        {
            if (kept != i) // nothing moves until the first disabled one
                components->set_Item(kept, components->get_Item(i));
            ++kept;
        }
    while (components->get_Count() > kept)
        components->RemoveAt(components->get_Count() - 1);
}

namespace
{
bool HasGameObject(RectTransform* rect) { return !EventSystems::IsNull(rect) && rect->get_gameObject() != nullptr; }
} // namespace

LayoutRebuilderPool* LayoutRebuilder::Pool()
{
    if (!s_Rebuilders)
    {
        s_Rebuilders = LayoutRebuilderPool::Create(nullptr, vexrt::Action<LayoutRebuilder*>::Create(nullptr, [](vexrt::Object*, LayoutRebuilder* r) { vexrt::Ref(r)->Clear(); }));
        RectTransform::add_reapplyDrivenProperties(VexalEngine::ReapplyDrivenProperties::Create(nullptr, &LayoutRebuilder::ReapplyDrivenProperties));
    }
    return s_Rebuilders;
}

void LayoutRebuilder::Initialize(RectTransform* controller)
{
    m_ToRebuild = controller;
    m_CachedHashFromTransform = vexrt::Ref(controller)->GetHashCode();
}

void LayoutRebuilder::Clear()
{
    m_ToRebuild = nullptr;
    m_CachedHashFromTransform = 0;
}

bool LayoutRebuilder::Equals(vexrt::Object* obj)
{
    if (!obj)
        vexrt::RaiseNullReference();
    return obj->GetHashCode() == GetHashCode();
}

vexrt::String* LayoutRebuilder::ToString()
{
    const std::string text = "(Layout Rebuilder for) " + EventSystems::TextOf(m_ToRebuild);
    return vexrt::NewStringUTF8(text.c_str());
}

void LayoutRebuilder::Rebuild(CanvasUpdate executing)
{
    if (executing != CanvasUpdate::Layout)
        return;
    // Every width is known before anything is placed, and heights (which may depend on widths)
    // are computed after all widths are set.
    PerformLayoutCalculation(m_ToRebuild, &ILayoutElement::CalculateLayoutInputHorizontal);
    PerformLayoutControl(m_ToRebuild, &ILayoutController::SetLayoutHorizontal);
    PerformLayoutCalculation(m_ToRebuild, &ILayoutElement::CalculateLayoutInputVertical);
    PerformLayoutControl(m_ToRebuild, &ILayoutController::SetLayoutVertical);
}

void LayoutRebuilder::PerformLayoutControl(RectTransform* rect, LayoutAction action)
{
    if (EventSystems::IsNull(rect))
        return;
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutController>(rect, components);
    StripDisabledBehavioursFromList(components);
    if (components->get_Count() > 0)
    {
        // Self controllers first: a group lays its children out in the size a fitter gave it.
        for (int32_t i = 0; i < components->get_Count(); ++i)
            if (vexrt::FindInterfaceTable(vexrt::Ref(components->get_Item(i))->GetClass(), vexrt::ClassOf<ILayoutSelfController>()))
                action(components->get_Item(i));
        for (int32_t i = 0; i < components->get_Count(); ++i)
            if (!vexrt::FindInterfaceTable(vexrt::Ref(components->get_Item(i))->GetClass(), vexrt::ClassOf<ILayoutSelfController>()))
                action(components->get_Item(i));
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutControl(AsRectTransform(rect->GetChild(i)), action);
    }
    ListPool<Component*>::Release(components);
}

void LayoutRebuilder::PerformLayoutCalculation(RectTransform* rect, LayoutAction action)
{
    if (EventSystems::IsNull(rect))
        return;
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutElement>(rect, components);
    StripDisabledBehavioursFromList(components);
    bool descend = components->get_Count() > 0;
    if (!descend)
    {
        // A layout group, even a disabled one, still has its children asked.
        ComponentList* groups = ListPool<Component*>::Get();
        GetComponentsImplementing<ILayoutGroup>(rect, groups);
        descend = groups->get_Count() > 0;
        ListPool<Component*>::Release(groups);
    }
    if (descend)
    {
        // Children first: a parent's sizes are made of theirs.
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            PerformLayoutCalculation(AsRectTransform(rect->GetChild(i)), action);
        for (int32_t i = 0; i < components->get_Count(); ++i)
            action(components->get_Item(i));
    }
    ListPool<Component*>::Release(components);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    if (!HasGameObject(rect))
        return;
    ComponentList* comps = ListPool<Component*>::Get();
    vexrt::Ref layoutRoot = rect;
    for (RectTransform* parent = AsRectTransform(layoutRoot->get_parent()); ValidLayoutGroup(parent, comps); parent = AsRectTransform(parent->get_parent()))
        layoutRoot = parent;
    // Without a group above, the marked rect transform is a root only if it controls layout.
    if (layoutRoot == rect && !ValidController(layoutRoot, comps))
    {
        ListPool<Component*>::Release(comps);
        return;
    }
    MarkLayoutRootForRebuild(layoutRoot);
    ListPool<Component*>::Release(comps);
}

bool LayoutRebuilder::ValidLayoutGroup(RectTransform* parent, ComponentList* comps)
{
    if (!HasGameObject(parent))
        return false;
    GetComponentsImplementing<ILayoutGroup>(parent, comps);
    StripDisabledBehavioursFromList(comps);
    // Only an enabled behaviour counts as a group here.
    for (int32_t i = 0; i < vexrt::Ref(comps)->get_Count(); ++i)
        if (IsActiveBehaviour(comps->get_Item(i)))
            return true;
    return false;
}

bool LayoutRebuilder::ValidController(RectTransform* layoutRoot, ComponentList* comps)
{
    if (!HasGameObject(layoutRoot))
        return false;
    GetComponentsImplementing<ILayoutController>(layoutRoot, comps);
    StripDisabledBehavioursFromList(comps);
    for (int32_t i = 0; i < vexrt::Ref(comps)->get_Count(); ++i)
        if (IsActiveBehaviour(comps->get_Item(i)))
            return true;
    return false;
}

void LayoutRebuilder::MarkLayoutRootForRebuild(RectTransform* controller)
{
    if (EventSystems::IsNull(controller))
        return;
    LayoutRebuilder* rebuilder = Pool()->Get();
    rebuilder->Initialize(controller);
    if (!CanvasUpdateRegistry::TryRegisterForLayoutRebuild(rebuilder))
        Pool()->Release(rebuilder);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot)
{
    LayoutRebuilder* rebuilder = Pool()->Get();
    rebuilder->Initialize(layoutRoot);
    rebuilder->Rebuild(CanvasUpdate::Layout);
    Pool()->Release(rebuilder);
}
} // namespace VexalEngine::UI
