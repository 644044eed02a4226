// A system's loaded records and the working buffers made from them on first use.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GI/Enlighten/RadiosityData.h"

using namespace host::gi;

namespace
{
Enlighten::DataBlock CountBlock(uint32_t count, size_t records)
{
    Enlighten::DataBlock block;
    block.m_Length = int32_t(4 + records * 16);
    block.m_DataStart = Geo::Allocate(size_t(block.m_Length), 16, "test");
    std::memset(block.m_DataStart, 0, size_t(block.m_Length));
    std::memcpy(block.m_DataStart, &count, 4);
    return block;
}

RadiosityData MakeRecord(int32_t width, int32_t height, bool withMaterial)
{
    RadiosityData data;
    data.systemCore = Geo::New<Enlighten::RadSystemCore>("test", __FILE__, __LINE__);
    std::memcpy(data.systemCore->m_Header + 16, &width, 4);
    std::memcpy(data.systemCore->m_Header + 20, &height, 4);
    data.inputWorkspace = Geo::New<Enlighten::InputWorkspace>("test", __FILE__, __LINE__);
    data.inputWorkspace->m_Main = CountBlock(2, 2);
    if (withMaterial)
    {
        data.materialData = Geo::New<Enlighten::ClusterAlbedoWorkspaceMaterialData>("test", __FILE__, __LINE__);
        // A count larger than the block holds is cut to what is there.
        data.materialData->m_Blocks[0] = CountBlock(1000, 3);
    }
    return data;
}

bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}
} // namespace

TEST(RadiosityDataTest, WorkingBuffersAreMadeOnFirstUseAtTheHalvedOutputSize)
{
    RadiosityData data = MakeRecord(8, 6, true);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(data.GetAlbedoTextureSize(w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(data.albedoBuffer, nullptr);
    uint8_t* albedo = data.GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    EXPECT_TRUE(AllZero(albedo, 4 * 3 * 4));
    EXPECT_TRUE(AllZero(data.GetEmissiveTextureData(), 4 * 3 * 8));
    EXPECT_EQ(Enlighten::CalcAlbedoBufferSize(data.inputWorkspace), 16u + 2u * 16u);
    EXPECT_EQ(Enlighten::CalcDynamicMaterialWorkspaceSize(data.materialData), 16 + 3 * 16);
    EXPECT_NE(data.GetAlbedoBuffer(), nullptr);
    EXPECT_NE(data.GetEmissiveBuffer(), nullptr);
    EXPECT_NE(data.GetDynamicMaterialWorkspace(), nullptr);
    EXPECT_EQ(data.GetAlbedoTextureData(), albedo); // made once
    data.Release();
    data.Release();
    EXPECT_EQ(data.systemCore, nullptr);
    EXPECT_EQ(data.albedoTextureData, nullptr);
}

TEST(RadiosityDataTest, RecordsMissingDataOrWithADamagedCoreGetNoBuffers)
{
    RadiosityData noMaterial = MakeRecord(8, 8, false);
    EXPECT_EQ(noMaterial.GetAlbedoTextureData(), nullptr);
    EXPECT_EQ(noMaterial.GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(noMaterial.GetDynamicMaterialWorkspace(), nullptr);
    noMaterial.Release();

    const struct
    {
        int32_t width, height;
    } damaged[] = {{-1, -1}, {-1, 8}, {0, 8}, {1 << 20, 1 << 20}, {INT32_MAX, 2}};
    for (const auto& d : damaged)
    {
        RadiosityData data = MakeRecord(d.width, d.height, true);
        EXPECT_FALSE(data.AllocateDynamicBuffers()) << d.width << "x" << d.height;
        EXPECT_EQ(data.GetAlbedoTextureData(), nullptr);
        EXPECT_EQ(data.GetEmissiveTextureData(), nullptr);
        int32_t w = 5, h = 5;
        EXPECT_FALSE(data.GetAlbedoTextureSize(w, h));
        data.Release();
    }
    RadiosityData empty;
    int32_t w = 5, h = 5;
    EXPECT_FALSE(empty.GetAlbedoTextureSize(w, h));
    EXPECT_EQ(w, 5);
}
