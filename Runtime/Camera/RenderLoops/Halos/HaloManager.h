#pragma once
// The soft glows around lights with their halo on: one record per glowing light, culled per
// camera and drawn in one dynamic-geometry draw with the built-in light-halo material, the
// vertices built on jobs 64 halos at a time. Lights keep their records up to date through the
// halo slot; the camera render asks it to draw.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/TransformReplacementWatch.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
struct CullResults;
struct ShaderStateContext;

struct Halo
{
    Transform* transform;
    Vector3f worldPosition;
    Vector3f viewPosition;
    ColorRGBA32 color;
    float size;
    int32_t handle;
    uint32_t layerMask;
    int32_t hierarchySystem;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(HaloVertex) == 24, "position, colour, one 2D texture coordinate");

enum
{
    kHalosPerChunk = 64,
    kHaloVertexCount = 21,
};

// What the draw takes of the current camera.
struct HaloCameraView
{
    uint32_t cullingMask = ~0u;
    Vector3f position{0, 0, 0};
    bool stereo = false;
};

class HaloManager : public IHaloManager, public IHaloRendering
{
public:
    HaloManager();
    ~HaloManager() override;

    int32_t AddHalo(int32_t hierarchySystem);
    void RemoveHalo(int32_t handle);
    bool HasHalos(const CullResults* results) const;
    void RenderHalos(const CullResults* results, ShaderStateContext& passContext, const Matrix4x4f& worldToView, const HaloCameraView& camera);

    // The lights' entry: system 1.
    int32_t AddHalo() override { return AddHalo(1); }
    void UpdateHalo(int32_t handle, Transform& transform, const ColorRGBA32& color, uint32_t layerMask, Light&, float size) override
    {
        SetHalo(handle, transform, color, layerMask, size);
    }
    // The first record with the handle follows the transform; an unknown handle is ignored.
    void SetHalo(int32_t handle, Transform& transform, const ColorRGBA32& color, uint32_t layerMask, float size);
    void DeleteHalo(int32_t handle) override { RemoveHalo(handle); }
    // The render loop's entry: the current camera with the render pass context.
    bool HasHalos() override { return HasHalos(nullptr); }
    void RenderHalos(const Matrix4x4f& worldToView) override;

    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }
    int32_t GetHierarchySystem(int32_t index) const { return m_Watch.GetSystem(index); }

private:
    void SetTransform(Halo& halo, Transform* transform);
    Material* GetMaterial();
    static void OnTransformReplaced(const TransformAccess* pairs, uint32_t count);

    dynamic_array<Halo> m_Halos;
    TransformReplacementWatch m_Watch;
    PPtr<Material> m_Material;
};

HaloManager* GetHaloManager();
void InitializeHaloManager();
void CleanupHaloManager();

// One chunk's strip: 21 vertices per halo, faded near the camera (exposed for the tests).
void BuildHaloVertices(const Halo* halos, int32_t count, const Vector3f& cameraPosition, bool stereo, bool linear, HaloVertex* out);
