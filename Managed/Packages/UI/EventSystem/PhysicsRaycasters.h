// Raycasters against physics colliders: `PhysicsRaycaster` for 3D colliders and
// `Physics2DRaycaster` for 2D ones, both casting from the camera on their game object.
#pragma once
#include "Managed/Engine/Ray.h"
#include "Managed/Packages/UI/Core/ReflectionMethodCache.h"
#include "Managed/Packages/UI/EventSystem/EventData.h"

namespace VexalEngine::EventSystems
{
#define VX_MEMBERS_PhysicsRaycaster(F, S, M, X) \
    F(Camera*, m_EventCamera, FieldAttr::Family) \
    F(int32_t, m_EventMask, FieldAttr::Family, SerializeField) \
    F(int32_t, m_MaxRayIntersections, FieldAttr::Family, SerializeField) \
    F(int32_t, m_LastMaxRayIntersections, FieldAttr::Family) \
    F(vexrt::Array*, m_Hits, FieldAttr::Private) \
    M(".ctor", &PhysicsRaycaster::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class PhysicsRaycaster : public BaseRaycaster
{
    VX_CLASS(PhysicsRaycaster, BaseRaycaster, "VexalEngine.EventSystems", "PhysicsRaycaster", kUIImage, TypeAttr::Public)
    static constexpr int32_t kNoEventMaskSet = -1;
    void Ctor();

    Camera* get_eventCamera() override;
    virtual int32_t get_depth();
    int32_t get_finalEventMask();
    int32_t get_eventMask() const { return m_EventMask; }
    void set_eventMask(int32_t value) { m_EventMask = value; }
    int32_t get_maxRayIntersections() const { return m_MaxRayIntersections; }
    void set_maxRayIntersections(int32_t value) { m_MaxRayIntersections = value; }

    bool ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, float& distanceToClipPlane);
    void Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList) override;

protected:
    // A hit's collider to its game object: null when the collider is gone.
    static GameObject* GameObjectOfCollider(int32_t colliderInstanceID);
};

#define VX_MEMBERS_Physics2DRaycaster(F, S, M, X) \
    F(vexrt::Array*, m_Hits2D, FieldAttr::Private) \
    M(".ctor", &Physics2DRaycaster::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class Physics2DRaycaster : public PhysicsRaycaster
{
    VX_CLASS(Physics2DRaycaster, PhysicsRaycaster, "VexalEngine.EventSystems", "Physics2DRaycaster", kUIImage, TypeAttr::Public)
    void Ctor() { PhysicsRaycaster::Ctor(); }
    void Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList) override;
};
} // namespace VexalEngine::EventSystems
