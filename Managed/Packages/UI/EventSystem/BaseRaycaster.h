// Raycasters answer which objects lie under a pointer; each one enabled sits in one registry,
// in order of registration, which the event system asks in turn.
#pragma once
#include <cstdint>
#include "Managed/Engine/Camera.h"
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::EventSystems
{
class PointerEventData;
struct RaycastResult;
using RaycastResultList = vexrt::List<RaycastResult>;

#define VX_MEMBERS_BaseRaycaster(F, S, M, X) \
    M("get_eventCamera", &BaseRaycaster::get_eventCamera, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_sortOrderPriority", &BaseRaycaster::get_sortOrderPriority, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_renderOrderPriority", &BaseRaycaster::get_renderOrderPriority, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class BaseRaycaster : public UIBehaviour
{
    VX_CLASS(BaseRaycaster, UIBehaviour, "VexalEngine.EventSystems", "BaseRaycaster", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    // Appends this raycaster's hits under the pointer.
    virtual void Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList) = 0;
    virtual Camera* get_eventCamera() = 0;
    virtual int32_t get_priority() { return 0; } // no ordering reads it
    virtual int32_t get_sortOrderPriority() { return INT32_MIN; }
    virtual int32_t get_renderOrderPriority() { return INT32_MIN; }

    void OnEnable() override;
    void OnDisable() override;
    vexrt::String* ToString() override;
};

using RaycasterList = vexrt::List<BaseRaycaster*>;

#define VX_MEMBERS_RaycasterRegistry(F, S, M, X) S(RaycasterList*, s_Raycasters, FieldAttr::Private | FieldAttr::InitOnly)
class RaycasterRegistry : public vexrt::Object
{
    VX_CLASS(RaycasterRegistry, vexrt::Object, "VexalEngine.EventSystems", "RaycasterRegistry", kUIImage,
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    // Containment by engine-object equality: a raycaster is listed once.
    static void AddRaycaster(BaseRaycaster* baseRaycaster);
    static void RemoveRaycasters(BaseRaycaster* baseRaycaster);
    // The live list, not a copy.
    static RaycasterList* GetRaycasters();

private:
    static int32_t Find(BaseRaycaster* raycaster);
};
} // namespace VexalEngine::EventSystems

// Described once (BaseRaycaster.cpp).
#define VX_RAYCASTER_SHARED_INSTANCES(X) \
    X(VexalEngine::EventSystems::RaycastResultList) \
    X(VexalEngine::EventSystems::RaycasterList)
VX_RAYCASTER_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
