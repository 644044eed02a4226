// An animated emissive colour reaches the kit without rendering: one material update and one
// emissive buffer conversion from the texture data last rendered.
#include <cmath>
#include "Host/GI/GIKit.h"
#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

using namespace host::gi;

namespace
{
float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}
} // namespace

bool UpdateEmissiveColourFast(const Geo::GeoGuid& instance, RadiosityData* data, const Vector4f& colour)
{
    if (data == nullptr || data->dynamicMaterialWorkspace == nullptr || data->emissiveTextureData == nullptr || data->emissiveBuffer == nullptr ||
        data->materialData == nullptr)
        return false;
    const float linear[3] = {GammaToLinear(colour.x), GammaToLinear(colour.y), GammaToLinear(colour.z)};
    const Geo::GeoGuid any{~uint64_t(0), ~uint64_t(0)};
    const uint32_t size = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    void* lookup = Geo::Allocate(size, 16, "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    if (lookup == nullptr)
        return false;
    const bool marked = Enlighten::InitialiseMaterialEmissiveAsDynamic(data->dynamicMaterialWorkspace, data->materialData, instance, any, any, lookup);
    const bool set = Enlighten::SetMaterialEmissiveColour(data->dynamicMaterialWorkspace, data->materialData, instance, any, any, linear, lookup);
    Geo::Free(lookup, "emissiveWorkspaceMemory");
    if (!marked || !set)
        return false;
    int32_t w = 0, h = 0;
    if (!data->GetAlbedoTextureSize(w, h))
        return false;
    return Enlighten::InitialiseEmissiveBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData, Enlighten::TextureParameters{data->emissiveTextureData, w, h, w * 8},
                                                          Enlighten::kTextureRGBAHalf, data->emissiveBuffer);
}
