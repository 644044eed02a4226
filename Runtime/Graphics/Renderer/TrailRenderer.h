#pragma once
// The renderer that leaves a ribbon behind its moving transform: it records a world point
// whenever the transform has moved far enough, drops points older than its lifetime, and
// draws the points plus the current position as a line, through the same per-view jobs and
// draw callbacks as LineRenderer. It can destroy its game object once its trail is gone.
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Graphics/Renderer/LineDrawing.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

struct TrailPoint
{
    Vector3f position; // world space
    float time;        // when it was recorded
    uint8_t emitting;  // emitting was on then
};

typedef SharedPointBlock<TrailPoint> TrailPoints;

class TrailRenderer : public Renderer
{
    VX_DECLARE_OBJECT(TrailRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    TrailRenderer(MemLabelId label, CreationMode mode);
    ~TrailRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void AddedToScene() override;
    void RemovedFromScene() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    int32_t FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread);

    void AddPoint(const Vector3f& position, float time);
    void AddPointIfFar(const Vector3f& position, float time);
    void RemoveExpiredPoints(bool allowDestruction, float now);
    int64_t CalculateVertexCount() const;
    // The transform moved: points are recorded and dropped (add-point system) and bounds and
    // matrices follow (bounds system).
    void HandleTransformChange(const Matrix4x4f& world, uint32_t transformType, bool addPoints, bool bounds, int32_t renderFrame, void* sceneBounds);

    // Live points, oldest first.
    int32_t GetPointCount() const { return m_PointCount; }
    const TrailPoint& GetPoint(int32_t i) const { return m_Points->items[(size_t(m_Tail) + size_t(i)) % m_Points->items.size()]; }
    size_t GetRingSize() const { return m_Points->items.size(); }
    int32_t GetTailIndex() const { return m_Tail; }
    int32_t GetHeadIndex() const { return m_Head; }
    bool HadPoints() const { return m_HadPoints; }

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool value) { m_Emitting = value; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    const LineDrawData& GetDrawData() const { return m_DrawData; }

    static int32_t GetAddPointSystem();
    // The clock points are stamped and expired by; null: the time manager's.
    typedef float TimeSource();
    static void SetTimeSource(TimeSource* now);

private:
    friend struct TrailRendererGeometry;
    static LineParameters*& AccessParameters(Object& renderer);
    void SetAddPointInterest(bool interested);

    bool m_BoundsDirty = true;
    bool m_HadPoints = false;
    TrailPoints* m_Points = nullptr;
    int32_t m_Head = 0;
    int32_t m_Tail = 0;
    int32_t m_PointCount = 0;
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
    LineParameters* m_Parameters = nullptr;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    bool m_Emitting = true;
    LineDrawData m_DrawData;
};
