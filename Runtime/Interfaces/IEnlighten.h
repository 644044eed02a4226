#pragma once
// What the engine asks of the realtime global-illumination module, reached through
// GetIEnlighten(); absent until the module installs itself.
#include <cstdint>
#include "Runtime/Math/Vector4.h"

class EnlightenSceneMapping;
class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // An animated emission colour of a renderer with a realtime lightmap.
    virtual void UpdateRendererEmission(Renderer& renderer, const Vector4f& emission) = 0;
    // A scene was loaded: its realtime GI data is read and the active mapping re-read.
    virtual void SceneLoaded(int32_t sceneHandle) {}
    // A scene's share of the active mapping was removed: systems and probe sets no longer
    // listed are dropped and the realtime texture table is rebuilt.
    virtual void SynchronizeSceneMapping(int32_t sceneHandle, const char* name, const EnlightenSceneMapping& mapping) {}
    // Whether the irradiance output is RGB9E5 (else RGBM-encoded 8-bit RGBA).
    virtual bool IsRealtimeGIOutputRGB9E5() const { return false; }
};
