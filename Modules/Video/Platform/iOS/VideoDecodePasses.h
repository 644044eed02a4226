#pragma once
// The decode material made from the built-in shader "Hidden/VideoDecode", the table that maps a
// decode kind to one of its passes, the blits that run a pass into a render texture and the
// composite quad that draws a frame straight into the current target.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GraphicsSettings.h"

class Material;
class RenderTexture;
class Texture;

enum VideoDecodeKind : int32_t
{
    kVideoDecodeYCbCrToRGB1 = 0,
    kVideoDecodeYCbCrAToRGBAFull = 1,
    kVideoDecodeYCbCrAToRGBA = 2,
    kVideoDecodeFlipRGBAToRGBA = 3,
    kVideoDecodeFlipRGBASplitToRGBA = 4,
    kVideoDecodeFlipSemiPlanarYCbCrToRGB1 = 5,
    kVideoDecodeFlipSemiPlanarYCbCrAToRGBA = 6,
    kVideoDecodeKindCount = 13,
};

// Frames packed two to a texture: side by side, or over and under.
enum VideoStereoLayout : int32_t
{
    kVideoLayoutSideBySide = 1,
    kVideoLayoutOverUnder = 2,
};

extern const char* const kVideoDecodeShaderName;

struct VideoDecodePassRef
{
    int32_t pass = -1;
    Material* material = nullptr;
};

struct VideoDecodeMaterial
{
    BuiltinShaderSettings setting;
    PPtr<Material> material;
};

VideoDecodeMaterial& GetVideoDecodeMaterial();
// The table entry of kind 0 to 12 (no pass for any other kind).
VideoDecodePassRef GetVideoDecodePass(int32_t kind);
VideoDecodePassRef GetCompositePass();
bool IsVideoDecodeShaderAvailable();
void PrewarmVideoDecodePasses();
// At engine shut-down: the material goes and a later use builds everything again.
void ReleaseVideoDecodeMaterials();

bool BlitDecodePass(int32_t kind, Texture* source, RenderTexture* destination);
bool BlitDecodePassWithSecondTex(int32_t kind, Texture* source, Texture* second, RenderTexture* destination);
bool BlitDecodePassWithPlanes(int32_t kind, Texture* source, Texture* second, Texture* third, RenderTexture* destination);
// Into the current render target; the layout keeps one eye's half of a stereo frame.
bool DrawCompositeQuad(Texture* texture, int32_t layout, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                       float alpha);
