#include "Runtime/Wind/WindManager.h"
#include "Runtime/Wind/WindMath.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;

WindManager* s_WindManager = nullptr;

RuntimeInitCleanupNode s_WindManagerNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(
    s_WindManagerNode, [](void*) { CreateWindManager(); }, [](void*) { DestroyWindManager(); }, 0, nullptr);

void CreateWindManager()
{
    if (s_WindManager)
        return;
    s_WindManager = VX_NEW(WindManager, kMemWind);
    SetIWind(s_WindManager);
}

void DestroyWindManager()
{
    if (GetIWind() == s_WindManager)
        SetIWind(nullptr);
    VX_DELETE(s_WindManager, kMemWind);
    s_WindManager = nullptr;
}

WindManager* GetWindManager() { return s_WindManager; }

bool ComputeWindZoneDirection(const WindZone& zone, const AABB& box, Vector3f& direction, float& attenuation)
{
    attenuation = 1;
    if (zone.mode == 0)
    {
        direction = NormalizeOrZero(zone.forward);
        return true;
    }
    const float distanceSqr = CalculateSqrDistancePointAABB(zone.position, box);
    attenuation = 1 - distanceSqr / (zone.radius * zone.radius);
    if (!(attenuation > 0))
        return false;
    const Vector3f point(box.center.x, box.center.y + box.extent.y, box.center.z);
    direction = NormalizeOrZero(point - zone.position);
    return true;
}

Vector4f ComputeWindZoneForce(const WindZone& zone, const AABB& box, float time)
{
    Vector3f direction;
    float attenuation;
    if (!ComputeWindZoneDirection(zone, box, direction, attenuation))
        return Vector4f(0, 0, 0, 0);
    const float angle = time * kPi * zone.windPulseFrequency + box.center.x * 0.1f + box.center.z * 0.1f;
    float pulse = zone.windPulseMagnitude * (std::cos(angle) + std::cos(angle * 0.375f) + std::cos(angle * 0.05f)) * 0.333f + 1;
    if (zone.mode != 0)
        pulse *= attenuation;
    const Vector3f force = direction * (pulse * zone.windMain);
    return Vector4f(force.x, force.y, force.z, pulse * zone.windTurbulence);
}

WindManager::~WindManager()
{
    while (!m_Zones.empty())
        RemoveZone(*m_Zones.head.next);
}

Vector4f WindManager::ComputeWindForce(const AABB& box)
{
    const TimeManager* time = GetTimeManagerPtr();
    return ComputeWindForce(box, time ? float(time->GetTimeSinceLevelLoad()) : 0.0f);
}

Vector4f WindManager::ComputeWindForce(const AABB& box, float time) const
{
    Vector4f sum(0, 0, 0, 0);
    for (const WindZone* zone = m_Zones.head.next; zone != &m_Zones.head; zone = zone->next)
    {
        const Vector4f force = ComputeWindZoneForce(*zone, box, time);
        sum = sum + force;
    }
    return sum;
}

Vector3f WindManager::ComputeDirectionalWind(const AABB& box, int32_t mode)
{
    Vector3f sum(0, 0, 0);
    for (const WindZone* zone = m_Zones.head.next; zone != &m_Zones.head; zone = zone->next)
    {
        Vector3f direction;
        float attenuation;
        if (zone->mode == mode && ComputeWindZoneDirection(*zone, box, direction, attenuation))
            sum = sum + direction * zone->windMain;
    }
    return sum;
}

const WindZone* WindManager::GetWindZone(const GameObject& gameObject)
{
    for (const WindZone* zone = m_Zones.head.next; zone != &m_Zones.head; zone = zone->next)
        if (zone->gameObjectInstanceID == gameObject.GetInstanceID())
            return zone;
    return nullptr;
}

void WindManager::AddZone(WindZone& zone)
{
    if (zone.IsLinked())
        RemoveZone(zone);
    zone.prev = m_Zones.head.prev;
    zone.next = &m_Zones.head;
    m_Zones.head.prev->next = &zone;
    m_Zones.head.prev = &zone;
}

void WindManager::RemoveZone(WindZone& zone)
{
    if (!zone.IsLinked())
        return;
    zone.prev->next = zone.next;
    zone.next->prev = zone.prev;
    zone.prev = zone.next = nullptr;
}
