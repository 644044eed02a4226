#pragma once
// A light-probe proxy volume as the passes bind it: what the volume manager publishes for each
// volume and every camera's shared renderer scene copies.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct ProxyVolumeRecord
{
    uint32_t textureA; // the combined SH texture
    uint32_t textureB; // the realtime SH texture
    float parameter;   // 1 / width of the combined texture
    Vector3f center;
    Vector3f halfSize;
    Matrix4x4f worldToObject;
    uint8_t halfResolution; // the box is in the volume's local space
    uint8_t probeFallback;  // the volume's high-quality flag; the passes fall back to probes on it
};
