#pragma once
// Lens flares: one slot per flare that an owner (a light) keeps up to date, visibility per camera
// from the viewport and ray casts against the 3D and 2D colliders, per-camera brightness that
// fades in and out, and one geometry job per flare for each camera render. Flare assets (Flare.h)
// are read through the resolver slot.
#include <cstdint>
#include <map>
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/TransformReplacementWatch.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
struct ShaderStateContext;
struct TransformAccess;

struct FlareSlot
{
    ColorRGBAf color;
    Vector3f position; // the direction for a directional flare
    int32_t flare;
    Transform* transform;
    uint32_t layerMask;
    uint32_t ignoredLayers;
    float brightness;
    float fadeSpeed;
    int32_t hierarchySystem;
    bool directional;
    bool used;
};

// What the manager reads of a flare asset.
struct FlareElement
{
    int32_t imageIndex;
    float position;
    float size;
    ColorRGBAf color;
    bool useLightColor, rotate, zoom, fade;
    DECLARE_SERIALIZE(FlareElement)
};
struct FlareAssetView
{
    int32_t texture = 0;
    int32_t textureLayout = 0;
    bool useFog = false;
    const FlareElement* elements = nullptr;
    int32_t elementCount = 0;
};

// What one camera's update takes of the camera.
struct FlareCameraView
{
    int32_t cameraID = 0;
    Vector3f position{0, 0, 0};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Matrix4x4f worldToView = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    int32_t physicsScene3D = -1;
    int32_t physicsScene2D = -1;
    float deltaTime = 1.0f;
};

class FlareManager : public IFlareManager
{
public:
    FlareManager();
    ~FlareManager() override;

    static void Create();
    static void Destroy();
    static FlareManager* Get();

    int32_t AddFlare(int32_t hierarchySystem);
    int32_t AddFlare() override { return AddFlare(1); }
    void UpdateFlare(int32_t slot, int32_t flare, Transform& transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                     uint32_t ignoredLayers, float brightness, float fadeSpeed) override;
    void DeleteFlare(int32_t slot) override;

    // A camera's brightness array: one value per slot, all 0 to begin with.
    void AddCamera(int32_t cameraID);
    void RemoveCamera(int32_t cameraID);
    const float* GetBrightness(int32_t cameraID) const;

    // Positions and viewport points on the main thread, then the visibility jobs; waits.
    void Update(const FlareCameraView& camera);
    // The current camera's flares with the built-in flare material.
    void RenderFlares(const Matrix4x4f& cameraMatrix);

    const dynamic_array<FlareSlot>& GetSlots() const { return m_Slots; }

private:
    void SetTransform(FlareSlot& slot, Transform* transform);
    static void OnTransformReplaced(const TransformAccess* pairs, uint32_t count);

    std::map<int32_t, dynamic_array<float>> m_Brightness;
    dynamic_array<FlareSlot> m_Slots;
    TransformReplacementWatch m_Watch;
    int32_t m_Material = 0;
};

// The texture rectangle (before the v flip) of an element image for a texture layout, inset by
// the half texel (du, dv).
struct FlareUVRect
{
    float uMin, uMax, vMin, vMax;
};
FlareUVRect GetFlareImageRect(int32_t layout, int32_t image, float du, float dv);

// One flare's quads as its geometry job writes them: 4 vertices and 6 indices per element.
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(FlareVertex) == 24, "position, colour, one 2D texture coordinate");
struct FlareDrawJob
{
    Matrix4x4f cameraMatrix;
    float brightness;
    ColorRGBAf color;
    int32_t textureLayout;
    float fogDensity;
    float twiceNear;
    bool directional;
    bool useFog;
    bool linear;
    Vector3f position;
    float halfTexelU, halfTexelV;
    const FlareElement* elements;
    int32_t elementCount;
};
void BuildFlareQuads(const FlareDrawJob& job, FlareVertex* vertices, uint16_t* indices);
