#include "Managed/Packages/UI/Core/GraphicRegistry.h"

namespace VexalEngine::UI
{
GraphicRegistry* GraphicRegistry::get_instance()
{
    if (!s_Instance)
    {
        auto* registry = vexrt::New<GraphicRegistry>();
        registry->m_Graphics = GraphicsByCanvas::Create();
        s_EmptyList = GraphicSet::Create();
        s_Instance = registry;
    }
    return s_Instance;
}

void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (EventSystems::IsNull(c))
        return;
    GraphicsByCanvas* graphics = get_instance()->m_Graphics;
    GraphicSet* set = nullptr;
    if (graphics->TryGetValue(c, set))
    {
        set->AddUnique(graphic);
        return;
    }
    set = GraphicSet::Create();
    set->Add(graphic);
    graphics->Add(c, set);
}

void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (EventSystems::IsNull(c))
        return;
    GraphicsByCanvas* graphics = get_instance()->m_Graphics;
    GraphicSet* set = nullptr;
    if (!graphics->TryGetValue(c, set))
        return;
    set->Remove(graphic);
    if (set->get_Count() == 0)
        graphics->Remove(c);
}

GraphicSet* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
{
    GraphicSet* set = nullptr;
    if (get_instance()->m_Graphics->TryGetValue(canvas, set))
        return set;
    return s_EmptyList;
}
} // namespace VexalEngine::UI
