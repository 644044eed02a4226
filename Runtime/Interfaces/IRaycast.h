#pragma once
// What rendering asks of the 3D physics kit: a game object's physics scene and whether a ray
// meets a collider. Installed in gIRaycast by the 3D physics module; none is installed while
// that module is absent.
#include <cstdint>

class GameObject;
struct Ray;

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // -1 without a scene.
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject) const = 0;
    // Any collider of the layer mask within the distance along the ray (direction of unit length).
    virtual bool Raycast(int32_t scene, const Ray& ray, float distance, int32_t layerMask) = 0;
};
