#pragma once
// A system's radiosity data for the albedo tests: an output of 2w x 2h texels (albedo w x h),
// `points` input points, and material data whose texel map gives each albedo texel the point
// `pointOf(x, y)` names, with instance 9 owning the last point.
#include <cstring>
#include <functional>
#include <vector>
#include "Host/GI/GIKit.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

namespace albedotest
{
inline host::gi::Enlighten::DataBlock Block(const std::vector<uint8_t>& bytes)
{
    host::gi::Enlighten::DataBlock block;
    block.m_Length = int32_t(bytes.size());
    block.m_DataStart = host::gi::Geo::Allocate(bytes.size(), 16, "test");
    std::memcpy(block.m_DataStart, bytes.data(), bytes.size());
    return block;
}

inline std::vector<uint8_t> CountRecords(uint32_t count)
{
    std::vector<uint8_t> bytes(4 + size_t(count) * 16, 0);
    std::memcpy(bytes.data(), &count, 4);
    return bytes;
}

inline RadiosityData MakeSystemData(int32_t width, int32_t height, uint32_t points, const std::function<uint32_t(int32_t, int32_t)>& pointOf)
{
    using namespace host::gi;
    RadiosityData data;
    data.systemCore = Geo::New<Enlighten::RadSystemCore>("test", __FILE__, __LINE__);
    const int32_t size[2] = {width * 2, height * 2};
    std::memcpy(data.systemCore->m_Header + 16, size, 8);
    data.inputWorkspace = Geo::New<Enlighten::InputWorkspace>("test", __FILE__, __LINE__);
    data.inputWorkspace->m_Main = Block(CountRecords(points));
    data.materialData = Geo::New<Enlighten::ClusterAlbedoWorkspaceMaterialData>("test", __FILE__, __LINE__);
    data.materialData->m_Blocks[0] = Block(CountRecords(points));
    std::vector<uint32_t> map;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            map.push_back(pointOf(x, y));
    data.materialData->m_Blocks[1] = Block(Enlighten::BuildMaterialMapBlock(width, height, map, {{Geo::GeoGuid{9, 9}, points - 1, 1}}));
    return data;
}
} // namespace albedotest
