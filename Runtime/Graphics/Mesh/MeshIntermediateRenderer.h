#pragma once
// The renderer a script's Graphics.DrawMesh makes: one submesh of a mesh with one material,
// drawn this frame by the cameras like a mesh renderer and destroyed when the frame's one-frame
// renderers are cleared. Carved from a pool made at start-up.
#include <cstdint>
#include "Runtime/Camera/IntermediateRenderer.h"

class Camera;
class FixedBlockAllocator;
class Mesh;
class ShaderPropertySheet;

class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    // Made for this frame and handed to the camera's one-frame renderers (the scene's without a
    // camera), which own it from then on; null when there is no list to take it or the pool is
    // spent. A submesh outside the mesh's range draws its last one.
    static MeshIntermediateRenderer* Create(const Matrix4x4f& matrix, Mesh& mesh, int32_t subMesh, int32_t materialID, int32_t layer, uint32_t castShadows,
                                            bool receiveShadows, ShaderPropertySheet* properties, Camera* camera);

    // No node once the mesh is gone.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    int32_t GetMeshID() const { return m_MeshID; }

    // Only Create makes them, in the pool's blocks.
    static void operator delete(void* block);

private:
    MeshIntermediateRenderer() = default;
    int32_t m_MeshID = 0;
};

// The pool the renderers come from; null outside the engine's run.
FixedBlockAllocator* GetMeshIntermediateRendererPool();
