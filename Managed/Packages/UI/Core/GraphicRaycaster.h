// The raycaster of a canvas: the graphics of its canvas under a pointer, front-most first,
// on the canvas's display, facing the viewer and not hidden by physics objects in front.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/Core/GraphicRegistry.h"
#include "Managed/Packages/UI/EventSystem/BaseRaycaster.h"
#include "Managed/Packages/UI/EventSystem/EventData.h"

namespace VexalEngine::UI
{
#define VX_VALUES_BlockingObjects(V) V(None, 0) V(TwoD, 1) V(ThreeD, 2) V(All, 3)
VX_ENUM(BlockingObjects, int32_t, "VexalEngine.UI", "BlockingObjects", kUIImage)

// The fields were stored under their bare names before.
#define VX_MEMBERS_FormerlyIgnoreReversedGraphicsAttribute(F, S, M, X) \
    M(".ctor", &FormerlyIgnoreReversedGraphicsAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyIgnoreReversedGraphicsAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyIgnoreReversedGraphicsAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyIgnoreReversedGraphicsAttribute", kUIImage,
             TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("ignoreReversedGraphics")); }
};
#define VX_MEMBERS_FormerlyBlockingObjectsAttribute(F, S, M, X) \
    M(".ctor", &FormerlyBlockingObjectsAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyBlockingObjectsAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyBlockingObjectsAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyBlockingObjectsAttribute", kUIImage,
             TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("blockingObjects")); }
};

using GraphicList = vexrt::List<Graphic*>;
using GraphicComparison = vexrt::Comparison<Graphic*>;

#define VX_MEMBERS_GraphicRaycaster(F, S, M, X) \
    S(GraphicList*, s_SortedGraphics, FieldAttr::Private | FieldAttr::InitOnly) \
    S(GraphicComparison*, s_DepthComparison, FieldAttr::Private) \
    F(bool, m_IgnoreReversedGraphics, FieldAttr::Private, SerializeField, FormerlyIgnoreReversedGraphicsAttribute) \
    F(BlockingObjects, m_BlockingObjects, FieldAttr::Private, SerializeField, FormerlyBlockingObjectsAttribute) \
    F(int32_t, m_BlockingMask, FieldAttr::Family, SerializeField) \
    F(Canvas*, m_Canvas, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(GraphicList*, m_RaycastResults, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &GraphicRaycaster::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_sortOrderPriority", &GraphicRaycaster::get_sortOrderPriority, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_renderOrderPriority", &GraphicRaycaster::get_renderOrderPriority, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_ignoreReversedGraphics", &GraphicRaycaster::get_ignoreReversedGraphics, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_ignoreReversedGraphics", &GraphicRaycaster::set_ignoreReversedGraphics, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blockingObjects", &GraphicRaycaster::get_blockingObjects, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_blockingObjects", &GraphicRaycaster::set_blockingObjects, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_canvas", &GraphicRaycaster::get_canvas, MethodAttr::Private | MethodAttr::SpecialName) \
    M("Raycast", static_cast<void (GraphicRaycaster::*)(EventSystems::PointerEventData*, EventSystems::RaycastResultList*)>(&GraphicRaycaster::Raycast), \
      MethodAttr::Public | MethodAttr::Virtual) \
    M("get_eventCamera", &GraphicRaycaster::get_eventCamera, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("Raycast", static_cast<void (*)(Canvas*, Camera*, Vector2, GraphicSet*, GraphicList*)>(&GraphicRaycaster::Raycast), MethodAttr::Private)
class GraphicRaycaster : public EventSystems::BaseRaycaster
{
    VX_CLASS(GraphicRaycaster, EventSystems::BaseRaycaster, "VexalEngine.UI", "GraphicRaycaster", kUIImage, TypeAttr::Public)
    void Ctor();

    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;
    bool get_ignoreReversedGraphics() const { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    BlockingObjects get_blockingObjects() const { return m_BlockingObjects; }
    void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
    int32_t get_blockingMask() const { return m_BlockingMask; }
    void set_blockingMask(int32_t value) { m_BlockingMask = value; }
    Canvas* get_canvas();

    void Raycast(EventSystems::PointerEventData* eventData, EventSystems::RaycastResultList* resultAppendList) override;
    Camera* get_eventCamera() override;

private:
    // The canvas's graphics under the pointer, highest depth first.
    static void Raycast(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, GraphicSet* foundGraphics, GraphicList* results);
    // Higher depth first.
    static int32_t CompareDepths(int32_t d1, int32_t d2) { return d2 < d1 ? -1 : (d2 > d1 ? 1 : 0); }
};
} // namespace VexalEngine::UI
