#include "Managed/Packages/UI/EventSystem/PhysicsRaycasters.h"
#include <cmath>
#include <limits>
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Renderer.h"

namespace VexalEngine::EventSystems
{
using UI::ReflectionMethodCache;

void PhysicsRaycaster::Ctor()
{
    MonoBehaviour::Ctor();
    m_EventMask = kNoEventMaskSet;
}

Camera* PhysicsRaycaster::get_eventCamera()
{
    if (IsNull(m_EventCamera))
        m_EventCamera = GetComponent<Camera>();
    return !IsNull(m_EventCamera) ? m_EventCamera.Get() : Camera::get_main();
}

int32_t PhysicsRaycaster::get_depth()
{
    Camera* camera = get_eventCamera();
    return !IsNull(camera) ? int32_t(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_finalEventMask()
{
    Camera* camera = get_eventCamera();
    return !IsNull(camera) ? camera->get_cullingMask() & m_EventMask : kNoEventMaskSet;
}

bool PhysicsRaycaster::ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, float& distanceToClipPlane)
{
    Camera* camera = get_eventCamera();
    if (IsNull(camera))
        return false;
    Vector3 eventPosition = Display::RelativeMouseAt(Vector3{vexrt::Ref(eventData)->position.x, eventData->position.y, 0.0f});
    if (eventPosition.x != 0.0f || eventPosition.y != 0.0f || eventPosition.z != 0.0f)
    {
        if (int32_t(eventPosition.z) != camera->get_targetDisplay())
            return false;
    }
    else
        eventPosition = Vector3{eventData->position.x, eventData->position.y, 0.0f};
    if (!camera->get_pixelRect().Contains(eventPosition))
        return false;
    ray = camera->ScreenPointToRay(eventPosition);
    const float projectionDirection = ray.get_direction().z;
    distanceToClipPlane = Mathf::Approximately(0.0f, projectionDirection)
                              ? std::numeric_limits<float>::infinity()
                              : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / projectionDirection);
    return true;
}

GameObject* PhysicsRaycaster::GameObjectOfCollider(int32_t colliderInstanceID)
{
    auto* collider = AsManaged<Component>(Object::FindObjectFromInstanceID(colliderInstanceID));
    return IsNull(collider) ? nullptr : OwnGameObject(collider);
}

void PhysicsRaycaster::Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    Ray ray{};
    float distanceToClipPlane = 0.0f;
    if (!ComputeRayAndDistance(eventData, ray, distanceToClipPlane))
        return;
    ReflectionMethodCache* cache = ReflectionMethodCache::Singleton();
    const UI::HitLayout& layout = cache->Hits3D();
    int32_t hitCount = 0;
    if (m_MaxRayIntersections == 0)
    {
        if (!cache->raycast3DAll)
            return;
        m_Hits = cache->RaycastAll(ray, distanceToClipPlane, get_finalEventMask());
        hitCount = m_Hits ? int32_t(m_Hits->Length()) : 0;
    }
    else
    {
        if (!cache->getRaycastNonAlloc)
            return;
        if (m_LastMaxRayIntersections != m_MaxRayIntersections)
        {
            m_Hits = ReflectionMethodCache::NewHitBuffer(layout, m_MaxRayIntersections);
            m_LastMaxRayIntersections = m_MaxRayIntersections;
        }
        hitCount = cache->RaycastNonAlloc(ray, m_Hits, distanceToClipPlane, get_finalEventMask());
    }
    // A query answering more than its buffer holds is read only as far as the buffer goes.
    hitCount = m_Hits ? std::min(hitCount, int32_t(m_Hits->Length())) : 0;
    if (hitCount > 1)
        ReflectionMethodCache::SortHitsByDistance(layout, m_Hits, hitCount);
    for (int32_t b = 0; b < hitCount; ++b)
    {
        const UI::PhysicsHit hit = ReflectionMethodCache::ReadHit(layout, m_Hits, b);
        RaycastResult result{};
        result.m_GameObject = GameObjectOfCollider(hit.collider);
        result.module = this;
        result.distance = hit.distance;
        result.worldPosition = hit.point;
        result.worldNormal = hit.normal;
        result.screenPosition = vexrt::Ref(eventData)->position;
        result.index = float(vexrt::Ref(resultAppendList)->get_Count());
        resultAppendList->Add(result);
    }
}

void Physics2DRaycaster::Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    Ray ray{};
    float distanceToClipPlane = 0.0f;
    if (!ComputeRayAndDistance(eventData, ray, distanceToClipPlane))
        return;
    ReflectionMethodCache* cache = ReflectionMethodCache::Singleton();
    const UI::HitLayout& layout = cache->Hits2D();
    int32_t hitCount = 0;
    vexrt::Array* hits = nullptr;
    if (m_MaxRayIntersections == 0)
    {
        if (!cache->getRayIntersectionAll)
            return;
        hits = cache->GetRayIntersectionAll(ray, distanceToClipPlane, get_finalEventMask());
        hitCount = hits ? int32_t(hits->Length()) : 0;
    }
    else
    {
        if (!cache->getRayIntersectionAllNonAlloc)
            return;
        if (m_LastMaxRayIntersections != m_MaxRayIntersections)
        {
            m_Hits2D = ReflectionMethodCache::NewHitBuffer(layout, m_MaxRayIntersections);
            m_LastMaxRayIntersections = m_MaxRayIntersections;
        }
        hits = m_Hits2D;
        hitCount = cache->GetRayIntersectionNonAlloc(ray, hits, distanceToClipPlane, get_finalEventMask());
    }
    hitCount = hits ? std::min(hitCount, int32_t(hits->Length())) : 0;
    if (hitCount == 0)
        return;
    const Vector3 cameraPosition = static_cast<Transform*>(get_eventCamera()->get_transform())->get_position();
    for (int32_t b = 0; b < hitCount; ++b)
    {
        const UI::PhysicsHit hit = ReflectionMethodCache::ReadHit(layout, hits, b);
        GameObject* hitObject = GameObjectOfCollider(hit.collider);
        Renderer* renderer = IsNull(hitObject) ? nullptr : hitObject->GetComponent<Renderer>();
        RaycastResult result{};
        result.m_GameObject = hitObject;
        result.module = this;
        result.distance = Vector3::Distance(cameraPosition, hit.point);
        result.worldPosition = hit.point;
        result.worldNormal = hit.normal;
        result.screenPosition = vexrt::Ref(eventData)->position;
        result.index = float(vexrt::Ref(resultAppendList)->get_Count());
        result.sortingLayer = !IsNull(renderer) ? renderer->get_sortingLayerID() : 0;
        result.sortingOrder = !IsNull(renderer) ? renderer->get_sortingOrder() : 0;
        resultAppendList->Add(result);
    }
}
} // namespace VexalEngine::EventSystems
