// The GI data files the builder writes, read back with the kit's readers, and the small
// files checked byte by byte.
#include <gtest/gtest.h>
#include <cstring>
#include "Host/GI/KitData.h"
#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"

using namespace host::gi;

namespace
{
class BytesStream : public Geo::IGeoInputStream
{
public:
    explicit BytesStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    size_t Read(void* destination, size_t size, size_t count) override
    {
        const uint64_t n = uint64_t(size) * count;
        if (n > m_Bytes.size() - m_Position)
        {
            m_Ok = false;
            return 0;
        }
        std::memcpy(destination, m_Bytes.data() + m_Position, size_t(n));
        m_Position += n;
        return count;
    }
    uint64_t Tell() const override { return m_Position; }
    bool Seek(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Position >= m_Bytes.size(); }
    bool IsOk() const override { return m_Ok; }
    uint64_t Length() const override { return m_Bytes.size(); }

private:
    const std::vector<uint8_t>& m_Bytes;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

GISystemFiles System()
{
    GISystemFiles s;
    for (int i = 0; i < 16; ++i)
    {
        s.key[i] = uint8_t(i == 0 ? 0x3f : i);
        s.guid[i] = uint8_t(0xA0 + i);
    }
    s.outputWidth = 16;
    s.outputHeight = 8;
    s.clusterCount = 5;
    s.visibility = {1, 2, 3};
    s.ecmWidth = 2;
    s.ecmHeight = 1;
    s.ecm = {7, 9};
    s.rgbxWidth = 2;
    s.rgbxHeight = 2;
    return s;
}
} // namespace

TEST(GIDataFileWriterTest, SystemFilesReadBackThroughTheKitReaders)
{
    const GIFileList files = WriteGISystemFiles(System());
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].first, "3f/3f0102030405060708090a0b0c0d0e0f.iws.neo");
    EXPECT_EQ(files[2].first, "3f/3f0102030405060708090a0b0c0d0e0f.rsc.neo");
    EXPECT_EQ(files[1].second, (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(files[4].second, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}));

    BytesStream iws(files[0].second);
    Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(iws, Enlighten::kAllSections);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(Enlighten::CalcAlbedoBufferSize(workspace), 16u + 5u * 16u);
    BytesStream rsc(files[2].second);
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(rsc, 4);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Enlighten::GetGuid(core->m_Header).A, 0xA7A6A5A4A3A2A1A0ull);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Enlighten::GetTextureSize(core, 0, w, h));
    EXPECT_EQ(w, 16);
    BytesStream caw(files[5].second);
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(caw);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(Enlighten::CalcDynamicMaterialWorkspaceSize(material), 16 + 5 * 16);
    BytesStream rgb(files[3].second);
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    EXPECT_TRUE(texture->Load(rgb, -1));
    EXPECT_EQ(texture->GetHeight(), 2);
    texture->Release();
    Enlighten::FreeDataBlocks(&workspace->m_Main, 4);
    Geo::Delete(workspace, "test");
    Enlighten::FreeDataBlocks(&core->m_Main, 4);
    Geo::Delete(core, "test");
    Enlighten::FreeDataBlocks(material->m_Blocks, 2);
    Geo::Delete(material, "test");
}

TEST(GIDataFileWriterTest, ProbeSetFilesCarryTheCountAndPositions)
{
    GIProbeSetFiles p;
    p.key[0] = 0x00;
    p.positions = {1, 2, 3, 1, 4, 5, 6, 1};
    const GIFileList files = WriteGIProbeSetFiles(p);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].first.substr(0, 3), "00/");
    BytesStream rpc(files[0].second);
    Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCore(rpc, Enlighten::kAllSections);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Enlighten::GetProbeCount(*core), 2);
    Geo::Delete(core, "test");
    ASSERT_EQ(files[1].second.size(), 4u + 2u * 16u);
    EXPECT_EQ(files[1].second[0], 2);
    float last = 0;
    std::memcpy(&last, files[1].second.data() + 4 + 16 + 8, 4);
    EXPECT_EQ(last, 6.0f);
}
