#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include <string>
#include "Managed/Engine/Component.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"
#include "Managed/Packages/UI/Layout/LayoutSearch.h"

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
    PerformLayoutCalculation(m_ToRebuild, &ILayoutElementTable::CalculateLayoutInputHorizontal);
    PerformLayoutControl(m_ToRebuild, &ILayoutControllerTable::SetLayoutHorizontal);
    PerformLayoutCalculation(m_ToRebuild, &ILayoutElementTable::CalculateLayoutInputVertical);
    PerformLayoutControl(m_ToRebuild, &ILayoutControllerTable::SetLayoutVertical);
}

void LayoutRebuilder::PerformLayoutControl(RectTransform* rect, ControlAction action)
{
    if (EventSystems::IsNull(rect))
        return;
    LayoutAnswers::Node node = LayoutAnswers::OfThread().NodeOf(rect);
    const LayoutView controllers = node.View(LayoutSearch::Controller, true);
    if (controllers.count == 0)
        return;
    LayoutComponents components;
    components.Assign(controllers.parts, controllers.count);
    // Self controllers first: a group lays its children out in the size a fitter gave it.
    for (const LayoutPart& part : components)
        if (part.self)
            (part.TableAs<ILayoutControllerTable>()->*action)(part.component);
    for (const LayoutPart& part : components)
        if (!part.self)
            (part.TableAs<ILayoutControllerTable>()->*action)(part.component);
    ForEachLayoutVisit(rect, LayoutAnswers::Pass::Control, [action](RectTransform* child) { PerformLayoutControl(child, action); });
}

void LayoutRebuilder::PerformLayoutCalculation(RectTransform* rect, CalculationAction action)
{
    if (EventSystems::IsNull(rect))
        return;
    LayoutAnswers::Node node = LayoutAnswers::OfThread().NodeOf(rect);
    const LayoutView elements = node.View(LayoutSearch::Element, true);
    // A layout group, even a disabled one, still has its children asked.
    if (elements.count == 0 && node.View(LayoutSearch::Group, false).count == 0)
        return;
    // A layout element computes nothing: only the others need calling.
    LayoutComponents components;
    if (!elements.plainOnly)
        components.Assign(elements.parts, elements.count);
    // Children first: a parent's sizes are made of theirs.
    ForEachLayoutVisit(rect, LayoutAnswers::Pass::Calculation, [action](RectTransform* child) { PerformLayoutCalculation(child, action); });
    for (const LayoutPart& part : components)
        if (!part.plain)
            (part.TableAs<ILayoutElementTable>()->*action)(part.component);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    if (!HasGameObject(rect))
        return;
    vexrt::Ref layoutRoot = rect;
    for (RectTransform* parent = AsRectTransform(layoutRoot->get_parent()); ValidLayoutGroup(parent); parent = AsRectTransform(parent->get_parent()))
        layoutRoot = parent;
    // Without a group above, the marked rect transform is a root only if it controls layout.
    if (layoutRoot == rect && !ValidController(layoutRoot))
        return;
    MarkLayoutRootForRebuild(layoutRoot);
}

namespace
{
// Only an enabled behaviour counts here.
bool HasActiveBehaviour(RectTransform* rect, LayoutSearch which)
{
    LayoutComponents comps;
    FindEnabledLayoutComponents(rect, which, comps);
    for (const LayoutPart& part : comps)
        if (IsActiveBehaviour(part.component))
            return true;
    return false;
}
} // namespace

bool LayoutRebuilder::ValidLayoutGroup(RectTransform* parent) { return HasGameObject(parent) && HasActiveBehaviour(parent, LayoutSearch::Group); }

bool LayoutRebuilder::ValidController(RectTransform* layoutRoot) { return HasGameObject(layoutRoot) && HasActiveBehaviour(layoutRoot, LayoutSearch::Controller); }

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
