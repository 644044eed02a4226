// Which enabled graphics draw on each canvas: graphics register as they are enabled and moved,
// and raycasters read a canvas's live set instead of searching the hierarchy.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/Core/IndexedSet.h"

namespace VexalEngine::UI
{
using GraphicSet = IndexedSet<Graphic*>;
using GraphicsByCanvas = vexrt::Dictionary<Canvas*, GraphicSet*>;

#define VX_MEMBERS_GraphicRegistry(F, S, M, X) \
    S(GraphicRegistry*, s_Instance, vexrt::FieldAttr::Private) \
    S(GraphicSet*, s_EmptyList, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    F(GraphicsByCanvas*, m_Graphics, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    M("get_instance", &GraphicRegistry::get_instance, vexrt::MethodAttr::Public | vexrt::MethodAttr::SpecialName) \
    M("RegisterGraphicForCanvas", &GraphicRegistry::RegisterGraphicForCanvas, vexrt::MethodAttr::Public) \
    M("UnregisterGraphicForCanvas", &GraphicRegistry::UnregisterGraphicForCanvas, vexrt::MethodAttr::Public) \
    M("GetGraphicsForCanvas", &GraphicRegistry::GetGraphicsForCanvas, vexrt::MethodAttr::Public)
class GraphicRegistry : public vexrt::Object
{
    VX_CLASS(GraphicRegistry, vexrt::Object, "VexalEngine.UI", "GraphicRegistry", EventSystems::kUIImage, vexrt::TypeAttr::Public)

    static GraphicRegistry* get_instance();
    static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The canvas's live set, or the shared empty one; a null canvas is the dictionary's error.
    static GraphicSet* GetGraphicsForCanvas(Canvas* canvas);
};
} // namespace VexalEngine::UI
