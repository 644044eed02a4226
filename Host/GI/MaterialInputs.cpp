#include "Host/GI/MaterialInputs.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/GI/KitData.h"

namespace host::gi::Enlighten
{
namespace
{
constexpr uint32_t kNoPoint = 0xFFFFFFFFu;
constexpr size_t kHead = 16;

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

float HalfBitsToFloat(uint16_t half)
{
    const uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa != 0 ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return (half & 0x8000) != 0 ? -value : value;
}

// Block 1 as read, every count checked against the bytes the block holds.
struct MaterialMap
{
    int32_t width = 0, height = 0;
    const uint8_t* texels = nullptr;
    uint32_t instanceCount = 0;
    const uint8_t* instances = nullptr;
};
constexpr size_t kInstanceRecord = 24;

bool ReadMaterialMap(const ClusterAlbedoWorkspaceMaterialData* data, MaterialMap& map)
{
    if (data == nullptr)
        return false;
    const DataBlock& block = data->m_Blocks[1];
    if (block.m_DataStart == nullptr || block.m_Length < 12)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(block.m_DataStart);
    const uint64_t length = uint64_t(block.m_Length);
    const uint32_t w = ReadU32(bytes), h = ReadU32(bytes + 4);
    const uint64_t texelBytes = uint64_t(w) * uint64_t(h) * 4;
    if (w == 0 || h == 0 || w > 8192 || h > 8192 || 8 + texelBytes + 4 > length)
        return false;
    const uint32_t instances = ReadU32(bytes + 8 + texelBytes);
    if (12 + texelBytes + uint64_t(instances) * kInstanceRecord > length)
        return false;
    map.width = int32_t(w);
    map.height = int32_t(h);
    map.texels = bytes + 8;
    map.instanceCount = instances;
    map.instances = bytes + 12 + texelBytes;
    return true;
}

uint32_t BufferPoints(const void* buffer) { return buffer != nullptr ? ReadU32(static_cast<const uint8_t*>(buffer)) : 0; }
float* BufferValues(void* buffer) { return reinterpret_cast<float*>(static_cast<uint8_t*>(buffer) + kHead); }
const float* BufferValues(const void* buffer) { return reinterpret_cast<const float*>(static_cast<const uint8_t*>(buffer) + kHead); }

// Averages the covered texels of each point into the buffer.
template <class ReadTexel>
bool FillFromTexture(const ClusterAlbedoWorkspaceMaterialData* materialData, const TextureParameters& texture, size_t texelBytes, void* buffer, ReadTexel read)
{
    MaterialMap map;
    if (buffer == nullptr || texture.m_Data == nullptr || !ReadMaterialMap(materialData, map))
        return false;
    if (texture.m_Width != map.width || texture.m_Height != map.height || texture.m_RowPitch < int32_t(size_t(texture.m_Width) * texelBytes))
        return false;
    const uint32_t points = BufferPoints(buffer);
    std::vector<double> sums(size_t(points) * 4, 0.0);
    std::vector<uint32_t> counts(points, 0);
    for (int32_t y = 0; y < map.height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(texture.m_Data) + int64_t(y) * texture.m_RowPitch;
        for (int32_t x = 0; x < map.width; ++x)
        {
            const uint32_t point = ReadU32(map.texels + (size_t(y) * size_t(map.width) + size_t(x)) * 4);
            if (point == kNoPoint || point >= points)
                continue;
            float rgba[4];
            read(row + size_t(x) * texelBytes, rgba);
            if (!(rgba[3] > 0.0f))
                continue;
            for (size_t c = 0; c < 4; ++c)
                sums[size_t(point) * 4 + c] += rgba[c];
            ++counts[point];
        }
    }
    float* values = BufferValues(buffer);
    for (uint32_t p = 0; p < points; ++p)
        for (size_t c = 0; c < 4; ++c)
            values[size_t(p) * 4 + c] = counts[p] > 0 ? float(sums[size_t(p) * 4 + c] / double(counts[p])) : 0.0f;
    return true;
}

// The points of a listed instance; false when it is not listed.
bool FindInstance(const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance, uint32_t& first, uint32_t& count)
{
    MaterialMap map;
    if (!ReadMaterialMap(materialData, map))
        return false;
    for (uint32_t i = 0; i < map.instanceCount; ++i)
    {
        const uint8_t* record = map.instances + size_t(i) * kInstanceRecord;
        Geo::GeoGuid guid;
        std::memcpy(&guid, record, sizeof(guid));
        if (guid == instance)
        {
            first = ReadU32(record + 16);
            count = ReadU32(record + 20);
            return true;
        }
    }
    return false;
}

// The workspace quadruples of the instance's points that the workspace holds.
float* InstancePoints(void* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance, void* lookup, uint32_t& count)
{
    uint32_t first = 0, listed = 0;
    if (workspace == nullptr || lookup == nullptr || !FindInstance(materialData, instance, first, listed))
        return nullptr;
    const uint32_t held = BufferPoints(workspace);
    if (first > held)
        return nullptr;
    count = std::min(listed, held - first);
    std::memcpy(lookup, &first, 4);
    std::memcpy(static_cast<uint8_t*>(lookup) + 4, &count, 4);
    return BufferValues(workspace) + size_t(first) * 4;
}
} // namespace

bool InitialiseAlbedoBufferFromTexture(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const TextureParameters& texture,
                                       int32_t encoding, void* albedoBuffer)
{
    if (materialWorkspace == nullptr || encoding != kTextureRGBA8)
        return false;
    return FillFromTexture(materialData, texture, 4, albedoBuffer, [](const uint8_t* t, float rgba[4]) {
        for (int c = 0; c < 4; ++c)
            rgba[c] = float(t[c]) / 255.0f;
    });
}

bool InitialiseEmissiveBufferFromTexture(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const TextureParameters& texture,
                                         int32_t encoding, void* emissiveBuffer)
{
    if (materialWorkspace == nullptr || encoding != kTextureRGBAHalf)
        return false;
    const bool filled = FillFromTexture(materialData, texture, 8, emissiveBuffer, [](const uint8_t* t, float rgba[4]) {
        for (int c = 0; c < 4; ++c)
        {
            uint16_t h = 0;
            std::memcpy(&h, t + c * 2, 2);
            rgba[c] = HalfBitsToFloat(h);
        }
    });
    return filled && UpdateEmissiveBuffer(materialWorkspace, materialData, emissiveBuffer);
}

bool UpdateAlbedoBuffer(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, void* albedoBuffer)
{
    return materialWorkspace != nullptr && materialData != nullptr && albedoBuffer != nullptr;
}

bool UpdateEmissiveBuffer(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, void* emissiveBuffer)
{
    if (materialWorkspace == nullptr || materialData == nullptr || emissiveBuffer == nullptr)
        return false;
    const uint32_t points = std::min(BufferPoints(materialWorkspace), BufferPoints(emissiveBuffer));
    const float* dynamic = BufferValues(materialWorkspace);
    float* values = BufferValues(emissiveBuffer);
    for (uint32_t p = 0; p < points; ++p)
        if (dynamic[size_t(p) * 4 + 3] == 1.0f)
        {
            std::memcpy(values + size_t(p) * 4, dynamic + size_t(p) * 4, 3 * sizeof(float));
            values[size_t(p) * 4 + 3] = 1.0f;
        }
    return true;
}

uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData) { return materialData != nullptr ? 8 : 0; }

bool InitialiseMaterialEmissiveAsDynamic(void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance,
                                         const Geo::GeoGuid&, const Geo::GeoGuid&, void* lookupWorkspace)
{
    uint32_t count = 0;
    float* at = InstancePoints(materialWorkspace, materialData, instance, lookupWorkspace, count);
    if (at == nullptr)
        return false;
    for (uint32_t p = 0; p < count; ++p)
    {
        if (at[size_t(p) * 4 + 3] == 1.0f)
            continue; // already dynamic: its colour stays
        std::fill(at + size_t(p) * 4, at + size_t(p) * 4 + 3, 0.0f);
        at[size_t(p) * 4 + 3] = 1.0f;
    }
    return true;
}

bool SetMaterialEmissiveColour(void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance,
                               const Geo::GeoGuid&, const Geo::GeoGuid&, const float rgb[3], void* lookupWorkspace)
{
    uint32_t count = 0;
    float* at = InstancePoints(materialWorkspace, materialData, instance, lookupWorkspace, count);
    if (at == nullptr)
        return false;
    for (uint32_t p = 0; p < count; ++p)
    {
        if (at[size_t(p) * 4 + 3] != 1.0f)
            return false;
        std::memcpy(at + size_t(p) * 4, rgb, 3 * sizeof(float));
    }
    return true;
}

std::vector<uint8_t> BuildMaterialMapBlock(int32_t width, int32_t height, const std::vector<uint32_t>& texelPoints, const std::vector<MaterialInstanceRange>& instances)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const uint32_t w = uint32_t(std::max(width, 0)), h = uint32_t(std::max(height, 0));
    put(&w, 4);
    put(&h, 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    {
        const uint32_t point = i < texelPoints.size() ? texelPoints[i] : kNoPoint;
        put(&point, 4);
    }
    const uint32_t count = uint32_t(instances.size());
    put(&count, 4);
    for (const MaterialInstanceRange& range : instances)
    {
        put(&range.m_Instance, sizeof(range.m_Instance));
        put(&range.m_FirstPoint, 4);
        put(&range.m_PointCount, 4);
    }
    return bytes;
}

std::vector<float> ReadBufferRGB(const void* buffer)
{
    const uint32_t points = BufferPoints(buffer);
    std::vector<float> rgb(size_t(points) * 3);
    const float* values = points > 0 ? BufferValues(buffer) : nullptr;
    for (uint32_t p = 0; p < points; ++p)
        std::memcpy(&rgb[size_t(p) * 3], values + size_t(p) * 4, 3 * sizeof(float));
    return rgb;
}
} // namespace host::gi::Enlighten
