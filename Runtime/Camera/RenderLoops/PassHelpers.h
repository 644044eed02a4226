#pragma once
// Small decisions every render loop takes per object or per light: the object matrix, the
// lightmap and shadow-mask textures and keywords of an object, the shadow keywords of a
// shadowed light, whether shadows are possible, and whether a soft-vegetation pass may run.
#include <cstdint>
#include <utility>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class SharedMaterialData;
class SharedLightData;
struct ShaderStateContext;

enum : uint16_t
{
    kLightmapIndexNone = 0xFFFF,
    kLightmapIndexNoneStatic = 0xFFFE, // this and above mean none
};

enum PassKeyword : int32_t
{
    kKeywordSpotLight = 0,
    kKeywordDirectionalLight = 1,
    kKeywordPointLight = 3,
    kKeywordShadowsDepthBit = 5,
    kKeywordShadowsScreenBit = 6,
    kKeywordShadowsCubeBit = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordShadowsShadowmask = 15,
};

// The scene's lightmaps as the passes bind them.
struct StaticLightmapEntry
{
    uint32_t lightmap = 0;
    uint32_t directional = 0;
    uint32_t shadowMask = 0;
};
struct RealtimeLightmapEntry
{
    uint32_t lightmap = 0;
    uint32_t directionality = 0;
};
struct PassLightmapData
{
    const StaticLightmapEntry* lightmaps = nullptr;
    int32_t lightmapCount = 0;
    const RealtimeLightmapEntry* realtime = nullptr;
    int32_t realtimeCount = 0;
    int32_t mode = 0;          // the settings' mode word
    int32_t lightmapsMode = 0; // "m_LightmapsMode": 1 directional
    bool usesShadowMask = false;
    bool hasLightProbeData = false;
};
// The active lightmap settings' data for the passes; without any nothing is lightmapped.
const PassLightmapData& GetPassLightmapData();

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& world, uint32_t transformType);

// (bake value, mixed lighting mode): 2 for area lights, the bake type when baked, else 4.
std::pair<int32_t, int32_t> GetLightBakingPair(const SharedLightData& light);
bool IsShadowMaskMixedLight(const SharedLightData& light);
void SetupLightShadowMaskState(bool mixing, const SharedLightData& light, ShaderStateContext& context);
void SetupObjectShadowMask(bool mixing, const PassLightmapData& lightmaps, uint16_t staticIndex, ShaderStateContext& context, bool setKeyword);
void SetupForwardShadowMask(const SharedLightData& light, const PassLightmapData& lightmaps, uint16_t staticIndex, ShaderStateContext& context);
void SetupObjectLightmaps(const PassLightmapData& lightmaps, uint16_t staticIndex, uint16_t realtimeIndex, ShaderStateContext& context, bool keywordsOnly);
void SetLightmapDecodeValues(const Vector4f& decode, const Vector4f& realtimeDecode, ShaderStateContext& context);

// Shadow type: 0 none, 1 hard, 2 soft; split mode 1: split spheres.
void SetLightShadowKeywords(ShaderStateContext& context, int32_t lightType, int32_t shadowType, int32_t splitMode, bool screenSpace, int32_t softAllowed);
void ClearShadowKeywords(ShaderStateContext& context);

bool DeviceSupportsShadows();
bool CanRenderShadows(bool distanceRequired);
bool AreSoftShadowsEnabled(bool buildHasShadows, bool buildHasSoftShadows, int32_t qualityShadows, float shadowDistance);

bool IsSoftVegetationEnabled();
// A pass whose requirements ask for soft vegetation runs only while it is on.
bool IsPassAllowedBySoftVegetation(uint32_t passOptions);

// A built-in texture property bound with the dimension test (an error names both dimensions;
// the binding stays), marking the built-in values changed.
void SetBuiltinTextureChecked(int32_t index, uint32_t textureID, int32_t dimension);
