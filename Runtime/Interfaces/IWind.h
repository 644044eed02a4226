#pragma once
// What the engine asks of wind, reached through GetIWind(): the wind a box feels from the
// active wind zones. The wind manager installs itself at start-up.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class GameObject;
struct AABB;

// What the wind manager and the particles' external forces read of a wind-zone component; the
// component keeps position and forward in world space (forward without scale) and its whole
// local-to-world matrix.
struct WindZone
{
    int32_t mode = 0; // 0 directional, anything else spherical
    float radius = 20;
    float windMain = 1;
    float windTurbulence = 1;
    float windPulseMagnitude = 0.5f;
    float windPulseFrequency = 0.01f;
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f forward = Vector3f(0, 0, 1);
    int32_t gameObjectInstanceID = 0;
    bool active = true;
    uint32_t layerMask = 1; // the bit of the zone's layer
    Matrix4x4f localToWorld = Matrix4x4f::identity;

    // The wind manager's intrusive list.
    WindZone* prev = nullptr;
    WindZone* next = nullptr;
    bool IsLinked() const { return prev != nullptr; }
};

// The zones of the list in order; the head is a sentinel.
struct WindZoneList
{
    WindZone head;
    WindZoneList() { head.prev = head.next = &head; }
    WindZoneList(const WindZoneList&) = delete;
    WindZoneList& operator=(const WindZoneList&) = delete;
    bool empty() const { return head.next == &head; }
};

class IWind
{
public:
    virtual ~IWind() = default;
    // Summed force of every zone at the box now: xyz direction times strength, w turbulence.
    virtual Vector4f ComputeWindForce(const AABB& box) = 0;
    // Summed direction times main strength of the zones of the mode.
    virtual Vector3f ComputeDirectionalWind(const AABB& box, int32_t mode) = 0;
    virtual const WindZoneList& GetWindZones() = 0;
    // The zone of the game object's wind-zone component, or null.
    virtual const WindZone* GetWindZone(const GameObject& gameObject) = 0;
};
