#pragma once
// The renderer that draws a polyline of positions, in world space or its transform's, open
// or closed, with a line settings block. It keeps no mesh: every view writes the visible
// lines' strips on jobs into one transient buffer, and each render node draws its slice.
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Graphics/Renderer/LineDrawing.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

class LineRenderer : public Renderer
{
    VX_DECLARE_OBJECT(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    LineRenderer(MemLabelId label, CreationMode mode);
    ~LineRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    // The node at args.nodeIndex; -1 without vertices. `mainThread` picks the flattening.
    int32_t FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread);

    void SetPositionCount(int32_t count);
    int32_t GetPositionCount() const { return int32_t(m_Positions->items.size()); }
    void SetPositions(const Vector3f* points, size_t n);
    // The points copied; logs when `out` cannot take them all.
    size_t GetPositions(Vector3f* out, size_t n) const;
    void SetUseWorldSpace(bool worldSpace);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetLoop(bool loop) { m_Loop = loop; }
    bool GetLoop() const { return m_Loop; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The block unshared for a change.
    LineParameters& GetWritableParameters();
    const LineDrawData& GetDrawData() const { return m_DrawData; }

    // The working position count of the strip (positions + 1 for a loop) and its vertices.
    int32_t GetWorkingPositionCount() const;
    int64_t CalculateVertexCount() const;
    // The transform's world matrix changed: bounds and matrices follow.
    void UpdateBounds(const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame, void* sceneBounds);

private:
    friend struct LineRendererGeometry;
    static LineParameters*& AccessParameters(Object& renderer);

    bool m_UseWorldSpace = true;
    bool m_Loop = false;
    LineParameters* m_Parameters = nullptr;
    LinePositions* m_Positions = nullptr;
    LineDrawData m_DrawData;
};
