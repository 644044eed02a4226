#pragma once
// The render surfaces that follow the dynamic-resolution scale, with the two scale factors;
// one per process, created on first use.
#include <cstdint>
#include <set>

struct RenderSurfaceBase;
class GfxDevice;

struct ScaledSurfaceFrameRecord
{
    float widthScale, heightScale;
    int32_t vSyncCount;
};

class ScaledSurfaceRegistry
{
public:
    explicit ScaledSurfaceRegistry(GfxDevice* device);
    void RegisterScaledSurface(RenderSurfaceBase* surface);
    // True when the surface was registered; with restore it first goes back to scale 1.
    bool UnregisterScaledSurface(RenderSurfaceBase* surface, bool restore);
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    void SetScalesForTests(float width, float height)
    {
        m_WidthScale = width;
        m_HeightScale = height;
    }

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceBase*> m_Surfaces;
    ScaledSurfaceFrameRecord m_Frames[3] = {};
    int32_t m_NextFrame = 0;
};

ScaledSurfaceRegistry& GetScaledSurfaceRegistry();
void DestroyScaledSurfaceRegistry();
