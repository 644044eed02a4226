#pragma once
// The wind manager: the list of active wind zones and the wind they make at a box. No
// wind-zone component registers in this player, so the list stays empty there and every
// answer is zero; tests link zones themselves.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/IWind.h"

class WindManager : public IWind
{
public:
    WindManager() = default;
    ~WindManager() override;
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

    // At the time since the scene was loaded.
    Vector4f ComputeWindForce(const AABB& box) override;
    Vector4f ComputeWindForce(const AABB& box, float time) const;
    Vector3f ComputeDirectionalWind(const AABB& box, int32_t mode) override;
    const WindZoneList& GetWindZones() override { return m_Zones; }
    const WindZone* GetWindZone(const GameObject& gameObject) override;

    void AddZone(WindZone& zone);
    void RemoveZone(WindZone& zone);

private:
    WindZoneList m_Zones;
};

// Null before start-up and after shut-down.
WindManager* GetWindManager();
// Start-up makes the manager and installs it as the wind interface; shut-down undoes both.
// The runtime's initialise/clean-up node runs them.
void CreateWindManager();
void DestroyWindManager();

// The zone's share of the wind at the box: false when a spherical zone does not reach it.
bool ComputeWindZoneDirection(const WindZone& zone, const AABB& box, Vector3f& direction, float& attenuation);
Vector4f ComputeWindZoneForce(const WindZone& zone, const AABB& box, float time);
