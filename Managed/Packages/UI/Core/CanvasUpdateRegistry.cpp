#include "Managed/Packages/UI/Core/CanvasUpdateRegistry.h"
#include <string>
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Packages/UI/Core/ClipperRegistry.h"

namespace VexalEngine::UI
{
namespace
{
void LogRefused(const char* what, vexrt::Object* element)
{
    const std::string message = std::string(what) + EventSystems::TextOf(element);
    Debug::LogError(vexrt::NewStringUTF8(message.c_str()));
}
} // namespace

CanvasUpdateRegistry* CanvasUpdateRegistry::get_instance()
{
    if (!instance)
    {
        auto* registry = vexrt::New<CanvasUpdateRegistry>();
        registry->layoutRebuildQueue = CanvasElementSet::Create();
        registry->graphicRebuildQueue = CanvasElementSet::Create();
        instance = registry;
        s_SortLayoutList = vexrt::Comparison<vexrt::Object*>::Create(nullptr, &SortLayoutList);
        Canvas::add_willRenderCanvases(WillRenderCanvases::Bind<&CanvasUpdateRegistry::PerformUpdate>(registry));
    }
    return instance;
}

bool CanvasUpdateRegistry::AddToLayoutQueue(vexrt::Object* element)
{
    // Queuing while the layout phases run is allowed: the walk re-reads the count.
    if (layoutRebuildQueue->Contains(element))
        return false;
    return layoutRebuildQueue->AddUnique(element);
}

bool CanvasUpdateRegistry::AddToGraphicQueue(vexrt::Object* element)
{
    if (performingGraphicUpdate)
    {
        LogRefused("Trying to add a canvas element for a graphic rebuild while the graphics are being rebuilt: ", element);
        return false;
    }
    return graphicRebuildQueue->AddUnique(element);
}

void CanvasUpdateRegistry::RemoveFromLayoutQueue(vexrt::Object* element)
{
    if (performingLayoutUpdate)
    {
        LogRefused("Trying to remove a canvas element from the layout queue while the layout is being rebuilt: ", element);
        return;
    }
    ICanvasElement::LayoutComplete(element);
    layoutRebuildQueue->Remove(element);
}

void CanvasUpdateRegistry::RemoveFromGraphicQueue(vexrt::Object* element)
{
    if (performingGraphicUpdate)
    {
        LogRefused("Trying to remove a canvas element from the graphic queue while the graphics are being rebuilt: ", element);
        return;
    }
    ICanvasElement::GraphicUpdateComplete(element);
    graphicRebuildQueue->Remove(element);
}

bool CanvasUpdateRegistry::ObjectValidForUpdate(vexrt::Object* element)
{
    if (!element)
        return false;
    if (auto* engineObject = AsManaged<VexalEngine::Object>(element))
        return !EventSystems::IsNull(engineObject);
    return true;
}

void CanvasUpdateRegistry::CleanInvalidItems()
{
    // Downwards: a removal moves the last item into the freed index.
    for (int32_t i = layoutRebuildQueue->get_Count() - 1; i >= 0; --i)
    {
        vexrt::Object* item = layoutRebuildQueue->get_Item(i);
        if (!item)
            layoutRebuildQueue->RemoveAt(i);
        else if (ICanvasElement::IsDestroyed(item))
        {
            layoutRebuildQueue->RemoveAt(i);
            ICanvasElement::LayoutComplete(item);
        }
    }
    for (int32_t i = graphicRebuildQueue->get_Count() - 1; i >= 0; --i)
    {
        vexrt::Object* item = graphicRebuildQueue->get_Item(i);
        if (!item)
            graphicRebuildQueue->RemoveAt(i);
        else if (ICanvasElement::IsDestroyed(item))
        {
            graphicRebuildQueue->RemoveAt(i);
            ICanvasElement::GraphicUpdateComplete(item);
        }
    }
}

int32_t CanvasUpdateRegistry::ParentCount(Transform* child)
{
    if (EventSystems::IsNull(child))
        return 0;
    int32_t count = 0;
    for (Transform* parent = child->get_parent(); parent; parent = parent->get_parent())
        ++count;
    return count;
}

int32_t CanvasUpdateRegistry::SortLayoutList(vexrt::Object*, vexrt::Object* a, vexrt::Object* b)
{
    return ParentCount(ICanvasElement::get_transform(a)) - ParentCount(ICanvasElement::get_transform(b));
}

void CanvasUpdateRegistry::RunPhases(CanvasElementSet* queue, CanvasUpdate first, CanvasUpdate last)
{
    for (int32_t phase = int32_t(first); phase <= int32_t(last); ++phase)
        for (int32_t j = 0; j < vexrt::Ref(queue)->get_Count(); ++j) // elements queued meanwhile take part
        {
            vexrt::Object* element = queue->get_Item(j);
            if (!ObjectValidForUpdate(element))
                continue;
            try
            {
                ICanvasElement::Rebuild(element, CanvasUpdate(phase));
            }
            catch (const vexrt::ManagedException& e)
            {
                Debug::LogException(e.Get(), ICanvasElement::get_transform(element));
            }
        }
}

void CanvasUpdateRegistry::PerformUpdate()
{
    UISystemProfilerApi::BeginSample(UISystemProfilerApi::SampleType::Layout);
    CleanInvalidItems();

    performingLayoutUpdate = true;
    layoutRebuildQueue->Sort(s_SortLayoutList);
    RunPhases(layoutRebuildQueue, CanvasUpdate::Prelayout, CanvasUpdate::PostLayout);
    for (int32_t i = 0; i < layoutRebuildQueue->get_Count(); ++i)
        ICanvasElement::LayoutComplete(layoutRebuildQueue->get_Item(i));
    layoutRebuildQueue->Clear();
    performingLayoutUpdate = false;

    ClipperRegistry::get_instance()->Cull();

    performingGraphicUpdate = true;
    RunPhases(graphicRebuildQueue, CanvasUpdate::PreRender, CanvasUpdate::LatePreRender);
    for (int32_t i = 0; i < graphicRebuildQueue->get_Count(); ++i)
        ICanvasElement::GraphicUpdateComplete(graphicRebuildQueue->get_Item(i));
    graphicRebuildQueue->Clear();
    performingGraphicUpdate = false;
    UISystemProfilerApi::EndSample(UISystemProfilerApi::SampleType::Layout);
}
} // namespace VexalEngine::UI

VX_INDEXED_SET_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
