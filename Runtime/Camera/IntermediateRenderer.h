#pragma once
// A renderer without a component that lives for one frame (meshes drawn by scripts, canvas
// batches): one material, a layer and a box, flattened into a plain node that subclasses
// give their own data and draw callbacks.
#include <cstdint>
#include <map>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRendererList.h"

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}
    ~IntermediateRenderer() override;

    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int32_t layer, uint32_t castShadows,
                    bool receiveShadows);
    // Takes a reference on the sheet and drops the one it held.
    void SetCustomProperties(ShaderPropertySheet* sheet);

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_MaterialID; }

private:
    int32_t m_MaterialID = 0;
    int32_t m_Layer = 0;
};

// Each camera's one-frame renderers, by camera instance ID, made on first use.
class PerCameraIntermediateRenderers
{
public:
    ~PerCameraIntermediateRenderers() { Clear(); }
    IntermediateRendererList& Get(int32_t cameraID);
    IntermediateRendererList* Find(int32_t cameraID);
    // Destroys the renderers of the camera's list from `count` on; nothing when it has none.
    void Trim(int32_t cameraID, size_t count);
    // Every list is emptied; the lists stay.
    void TrimAll();
    // The camera's list is emptied and forgotten.
    void Remove(int32_t cameraID);
    void Clear();

private:
    std::map<int32_t, IntermediateRendererList> m_Lists;
};
