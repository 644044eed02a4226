#include "Managed/Packages/UI/Core/MaskUtilities.h"
#include "Managed/Packages/UI/Core/Mask.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/Core/RectMask2D.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;
using EventSystems::OwnGameObject;
using EventSystems::Same;

namespace
{
using ComponentList = vexrt::List<Component*>;
using CanvasList = vexrt::List<Canvas*>;

Transform* TransformOf(Component* component) { return static_cast<Transform*>(vexrt::Ref(component)->get_transform()); }

// Calls `notify` on each component below the mask, off its own object, that implements I.
template <class I, class Notify>
void NotifyBelow(Component* mask, Notify notify)
{
    ComponentList* components = ListPool<Component*>::Get();
    GameObject* own = OwnGameObject(mask);
    own->GetComponentsInChildren<Component>(false, components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        vexrt::Ref<Component> component = components->get_Item(i);
        if (IsNull(component) || Same(OwnGameObject(component), own))
            continue;
        if (vexrt::FindInterfaceTable(component->GetClass(), vexrt::ClassOf<I>()))
            notify(component);
    }
    ListPool<Component*>::Release(components);
}

// Is a sorting canvas between the component and the mask (the mask not inside the canvas)?
bool SortingCanvasSeparates(CanvasList* canvases, RectMask2D* mask)
{
    for (int32_t j = vexrt::Ref(canvases)->get_Count() - 1; j >= 0; --j)
        if (!MaskUtilities::IsDescendantOrSelf(TransformOf(canvases->get_Item(j)), TransformOf(mask)) && vexrt::Ref(canvases->get_Item(j))->get_overrideSorting())
            return true;
    return false;
}
} // namespace

void MaskUtilities::Notify2DMaskStateChanged(Component* mask)
{
    NotifyBelow<IClippable>(mask, [](Component* c) { IClippable::RecalculateClipping(c); });
}

void MaskUtilities::NotifyStencilStateChanged(Component* mask)
{
    NotifyBelow<IMaskable>(mask, [](Component* c) { IMaskable::RecalculateMasking(c); });
}

Transform* MaskUtilities::FindRootSortOverrideCanvas(Transform* start)
{
    CanvasList* canvases = ListPool<Canvas*>::Get();
    OwnGameObject(start)->GetComponentsInParent(false, canvases);
    Canvas* canvas = nullptr;
    for (int32_t i = 0; i < canvases->get_Count(); ++i)
    {
        canvas = canvases->get_Item(i);
        if (canvas->get_overrideSorting())
            break;
    }
    ListPool<Canvas*>::Release(canvases);
    return canvas ? TransformOf(canvas) : nullptr;
}

int32_t MaskUtilities::GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    int32_t depth = 0;
    if (Same(transform, stopAfter))
        return depth;
    Transform* t = vexrt::Ref(transform)->get_parent();
    auto* masks = ListPool<Mask*>::Get();
    while (!IsNull(t))
    {
        OwnGameObject(t)->GetComponents(masks);
        for (int32_t i = 0; i < masks->get_Count(); ++i)
        {
            vexrt::Ref<Mask> mask = masks->get_Item(i);
            if (!IsNull(mask) && mask->MaskEnabled() && mask->get_graphic()->IsActive())
            {
                ++depth;
                break; // one per ancestor
            }
        }
        if (Same(t, stopAfter))
            break;
        t = t->get_parent();
    }
    ListPool<Mask*>::Release(masks);
    return depth;
}

bool MaskUtilities::IsDescendantOrSelf(Transform* father, Transform* child)
{
    if (IsNull(father) || IsNull(child))
        return false;
    if (Same(father, child))
        return true;
    for (Transform* t = child->get_parent(); !IsNull(t); t = t->get_parent())
        if (Same(t, father))
            return true;
    return false;
}

RectMask2D* MaskUtilities::GetRectMaskForClippable(Component* clippable)
{
    auto* masks = ListPool<RectMask2D*>::Get();
    CanvasList* canvases = ListPool<Canvas*>::Get();
    RectMask2D* found = nullptr;
    GameObject* own = OwnGameObject(clippable);
    own->GetComponentsInParent(false, masks);
    for (int32_t i = 0; i < masks->get_Count() && !found; ++i)
    {
        vexrt::Ref<RectMask2D> mask = masks->get_Item(i);
        if (Same(OwnGameObject(mask), own) || !mask->get_isActiveAndEnabled())
            continue;
        own->GetComponentsInParent(false, canvases);
        if (!SortingCanvasSeparates(canvases, mask))
            found = mask;
    }
    ListPool<RectMask2D*>::Release(masks);
    ListPool<Canvas*>::Release(canvases);
    return found;
}

void MaskUtilities::GetRectMasksForClip(RectMask2D* clipper, RectMask2DList* masks)
{
    vexrt::Ref(masks)->Clear();
    auto* found = ListPool<RectMask2D*>::Get();
    CanvasList* canvases = ListPool<Canvas*>::Get();
    OwnGameObject(clipper)->GetComponentsInParent(false, found);
    if (found->get_Count() > 0)
    {
        OwnGameObject(clipper)->GetComponentsInParent(false, canvases);
        for (int32_t i = found->get_Count() - 1; i >= 0; --i)
            if (vexrt::Ref(found->get_Item(i))->IsActive() && !SortingCanvasSeparates(canvases, found->get_Item(i)))
                masks->Add(found->get_Item(i));
    }
    ListPool<RectMask2D*>::Release(found);
    ListPool<Canvas*>::Release(canvases);
}
} // namespace VexalEngine::UI
