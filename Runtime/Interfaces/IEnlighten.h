#pragma once
// What the engine asks of the realtime global-illumination module, reached through
// GetIEnlighten(); absent until the module installs itself. The operations in the order the
// runtime manager implements them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/CoreString.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class VexalInputLightFalloffTable;
class Renderer;
struct ActiveLights;

class IEnlighten
{
public:
    // An animated emission colour of a renderer with a realtime lightmap; true when its
    // system takes the new emission.
    virtual bool SetRendererEmissive(Renderer& renderer, const Vector4f& emission) { return false; }
    // Queues the albedo of the renderer's system for rendering; false outside any system.
    virtual bool MarkRendererAlbedoDirty(int32_t rendererInstanceID) { return false; }
    virtual void GetSceneDataFolder(int32_t sceneHandle, core::string& folder) {}
    // A scene was loaded: its realtime GI data is read and the active mapping re-read.
    virtual void OnSceneLoaded(int32_t sceneHandle) {}
    // A scene's share of the active mapping changed: systems and probe sets no longer listed
    // are dropped and the realtime texture table is rebuilt.
    virtual void UpdateSceneMapping(int32_t sceneHandle, const char* name, const EnlightenSceneMapping& mapping) {}
    virtual bool LoadSceneData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) { return false; }
    virtual void MarkAllAlbedoDirty() {}
    // The next frame captures the environment again.
    virtual void SetEnvironmentDirty() {}
    // A scene is being integrated: GI waits for its data before it solves again.
    virtual void SetSceneDataPending() {}
    virtual EnlightenRuntimeManager* GetRuntimeManager() { return nullptr; }
    // Whether every system's output textures hold a finished solve.
    virtual bool IsOutputUpToDate() { return true; }
    // The runtime manager's light falloff table, which realtime lights share.
    virtual VexalInputLightFalloffTable* GetSharedLightFalloffTable() { return nullptr; }
    virtual bool GetSynchronousUpdates() { return false; }
    virtual void SetSynchronousUpdates(bool synchronous) {}
    // Texels per side of each environment face.
    virtual int32_t GetEnvironmentResolution() { return 0; }
    // Six faces of linear RGBA floats, resolution^2 x 24 values; none goes back to capturing.
    virtual bool SetEnvironmentData(const float* values, size_t count) { return false; }
    virtual int32_t GetPendingAlbedoRenderCount() { return 0; }
    // One camera cull's active lights: those with a bounce feed indirect light.
    virtual void SetVisibleLights(const ActiveLights& lights) {}

    // Whether the irradiance output is RGB9E5 (else RGBM-encoded 8-bit RGBA).
    virtual bool IsRealtimeGIOutputRGB9E5() const { return false; }
    // Right after a camera rendered: the GI debug overlay on top of its frame.
    virtual void DrawDebugAfterCamera() {}

protected:
    ~IEnlighten() = default;
};
