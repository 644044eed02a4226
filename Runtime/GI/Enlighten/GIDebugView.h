#pragma once
// A debug overlay for realtime GI drawn after each camera: the target renderer's world bounds,
// one GI texture of one system in a screen-fitted rectangle at (5, 5) with a frame, and the
// target's lightmap UV layout over it; it can step through the mapping's renderers on a timer.
// Under the defaults (no target) nothing is drawn.
#include <cstdint>
#include <vector>
#include "Host/GI/GeoCore.h"
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

struct AABB;
class MeshRenderer;
class Object;
class Texture;

struct GIOverlaySize
{
    int32_t width;
    int32_t height;
};
// The drawn size of a w x h texture on a W x H screen: fitted inside (W - 10) x (H - 10)
// scaled by `scale`, keeping the aspect; the texture's own size for a scale of 0 or below.
GIOverlaySize ComputeGITextureOverlaySize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, float scale);

struct GITextureDisplaySettings
{
    bool convertToLinear;
    bool staticUVs;
};
// The kind's decode vector (changed in place), and whether it is shown converted and through
// the baked lightmap UVs.
GITextureDisplaySettings GetGITextureDisplaySettings(int32_t kind, Vector4f& decode);

class GIDebugView
{
public:
    struct StepEntry
    {
        Object* renderer;
        host::gi::Geo::GeoGuid system;
    };
    typedef double TimeFunction();

    static bool Exists();
    static GIDebugView& Get();
    static void Create();
    static void Destroy();

    static void DrawAfterCamera(GIDebugView& view);
    static void Step(GIDebugView& view, int32_t step);
    static std::vector<StepEntry> BuildStepList();
    static void Draw(Texture* texture, Object* target, int32_t kind);

    int32_t target = 0;
    int32_t kind = 3;
    host::gi::Geo::GeoGuid system;
    RuntimeTextureEntry texture;
    int32_t filterMode = 0;
    bool steppingOn = false;
    bool steppingPaused = false;
    int32_t stepIndex = 0;
    float stepInterval = 2.0f;
    double nextStepTime = 0.0;
    // Seconds since start-up; tests give their own.
    TimeFunction* time = nullptr;
};

void DrawGITextureOverlay(Texture* texture, Object* target, int32_t kind, float scale);
void DrawBoundsBox(const AABB& bounds);
// False when nothing was drawn (no pass, or the renderer gave no node).
bool DrawMeshRendererUVLayout(int32_t kind, MeshRenderer& renderer, bool highlight);
uint32_t SetTextureUVPass(Texture* texture, int32_t kind, const Vector4f& scaleOffset, const Vector4f& decode, float exposure);
uint32_t SetUnlitColorPass(const Vector4f& colour);
uint32_t SetUV1sAsPositionsPass(const Vector4f& colour, const Vector4f& scaleOffset, bool realtimeUVs);
void SetLightmapScaleOffsetBuiltins(const Vector4f& scaleOffset);
