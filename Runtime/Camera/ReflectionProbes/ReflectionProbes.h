#pragma once
// The registry of the enabled reflection probes: the bounds and data records culling and the
// render loops read, with the scene's default reflection in probe form; the schedule of
// realtime refreshes (whole at once, or one time-sliced step per frame); the hidden probes
// camera and a cache of working render textures. Main thread only; the records' mutex keeps a
// rebuild from overlapping the probe culling jobs.
#include <cstdint>
#include <deque>
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlendData.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;

enum ReflectionProbeUpdateKind : int32_t
{
    kRenderFaces = 0,
    kFilterFirstMip = 1,
    kFilterRemainingMipsAndFinish = 2,
    kFullRefresh = 3,
};

struct ReflectionProbeUpdate
{
    ReflectionProbe* probe;
    int32_t faceMask; // bit i = cube face i
    int32_t kind;
};

// A pair of working textures of one shape: texture 1 receives the faces and the final mips,
// texture 2 is its filtering partner.
struct ReflectionProbeRenderState
{
    Hash128 key;
    bool free = true;
    RenderTexture* texture1 = nullptr;
    RenderTexture* texture2 = nullptr;
    bool ownsTextures = false;
};

struct ReflectionProbesContext
{
    dynamic_array<AABB> m_ProbeBounds{kMemRenderer};
    dynamic_array<ReflectionProbeData> m_ProbeData{kMemRenderer};
    MemLabelId m_Label = kMemRenderer;
    ReflectionProbeBlendData m_DefaultReflectionData{};
    mutable Mutex m_Mutex;
};


class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    void ScheduleUpdate(int32_t kind, ReflectionProbe& probe, int32_t faceMask);
    int32_t RequestRefresh(ReflectionProbe& probe, int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force);
    // The per-frame realtime update: true when its queued step finished a time-sliced refresh.
    bool Update();
    void RefreshProbeData();
    // The two default slots alone.
    void RefreshDefaultReflectionData();
    void UpdateProbeData(ReflectionProbe& probe, int64_t index);
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    Texture* GetDefaultReflectionTexture(bool& usedFallback) const;
    Vector4f GetDefaultReflectionHDRDecodeValues(const Texture* texture) const;
    Camera* GetReflectionProbesCamera();
    void ReleaseRealtimeTexture(ReflectionProbe& probe);
    void ReleaseFreeRenderStates(bool destroyTextures);
    ReflectionProbeRenderState& GetRenderState(ReflectionProbe& probe);
    RenderTexture* CreateProbeTexture(ReflectionProbe& probe, bool useMips);

    static int32_t GetMinCubemapResolution() { return 16; }
    static int32_t GetMaxCubemapResolution() { return 2048; }

    // Read by the probe culling, the renderer snapshot and the deferred reflections.
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    const ReflectionProbesContext& GetContext() const { return m_Context; }
    const dynamic_array<ReflectionProbeUpdate>& GetPendingUpdates() const { return m_PendingUpdates; }
    const std::deque<ReflectionProbeUpdate>& GetUpdateQueue() const { return m_UpdateQueue; }
    const dynamic_array<ReflectionProbeRenderState*>& GetRenderStates() const { return m_RenderStates; }
    int32_t GetRealtimeProbesAllowed() const { return m_RealtimeProbesAllowed; }

private:
    void ExecuteUpdate(const ReflectionProbeUpdate& update);
    void RenderFaces(ReflectionProbe& probe, int32_t faceMask);
    void FilterMips(ReflectionProbe& probe, int32_t firstMip, int32_t lastMip, bool finalPass);
    void FinishRefresh(ReflectionProbe& probe);
    void FillProbeData(ReflectionProbe& probe, ReflectionProbeData& data);
    void RebuildDefaultReflectionData();

    int32_t m_DefaultReflectionTexture = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int32_t m_Camera = 0;
    dynamic_array<ReflectionProbe*> m_Probes{kMemDynamicArray};
    int32_t m_RealtimeProbesAllowed = -1;
    bool m_CanScheduleUpdates = true;
    dynamic_array<ReflectionProbeRenderState*> m_RenderStates{kMemDynamicArray};
    dynamic_array<ReflectionProbeUpdate> m_PendingUpdates{kMemDynamicArray};
    std::deque<ReflectionProbeUpdate> m_UpdateQueue;
    ReflectionProbesContext m_Context;
};

// Null before InitializeReflectionProbes and after CleanupReflectionProbes.
ReflectionProbes* GetReflectionProbesPtr();
ReflectionProbes& GetReflectionProbes();
// Made and destroyed by the render settings' class hooks, with the probe-anchor manager.
void InitializeReflectionProbes();
void CleanupReflectionProbes();
// The scriptable reflection system's tick; runs before the offscreen cameras render.
bool TickRealtimeProbes();
// The frame's tick, none while the probes are not made.
void TickReflectionProbesForFrame();
