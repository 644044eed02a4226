#include "Managed/Packages/UI/Core/ClipperRegistry.h"
#include <algorithm>

namespace VexalEngine::UI
{
ClipperRegistry* ClipperRegistry::get_instance()
{
    if (!s_Instance)
    {
        auto* registry = vexrt::New<ClipperRegistry>();
        registry->m_Clippers = ClipperSet::Create();
        s_Instance = registry;
    }
    return s_Instance;
}

void ClipperRegistry::Cull()
{
    for (int32_t i = 0; i < m_Clippers->get_Count(); ++i)
        IClipper::PerformClipping(m_Clippers->get_Item(i));
}

void ClipperRegistry::Register(vexrt::Object* clipper)
{
    if (!clipper)
        return;
    get_instance()->m_Clippers->AddUnique(clipper);
}

Rect Clipping::RectIntersect(Rect a, Rect b)
{
    const float xMin = std::max(a.x, b.x);
    const float xMax = std::min(a.x + a.width, b.x + b.width);
    const float yMin = std::max(a.y, b.y);
    const float yMax = std::min(a.y + a.height, b.y + b.height);
    if (xMin <= xMax && yMin <= yMax)
        return Rect::Make(xMin, yMin, xMax - xMin, yMax - yMin);
    return Rect::Make(0, 0, 0, 0);
}

Rect Clipping::Bounded(Rect compound, bool& validRect)
{
    if (compound.width <= 0 || compound.height <= 0)
    {
        validRect = false;
        return Rect::Make(0, 0, 0, 0);
    }
    validRect = true;
    return compound;
}
} // namespace VexalEngine::UI
