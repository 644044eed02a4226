#include <fstream>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
// The player's file system, read thread and upload manager around a streamed mesh of four
// coloured vertices.
class MeshStreamedLoadTest : public MeshDeviceTest
{
protected:
    TemporaryFolder folder{"streamed-mesh"};
    std::vector<std::string> sideFiles;
    Mesh* mesh = nullptr;
    std::vector<uint8_t> vertexBytes;

    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        CreateFileSystem();
        ExecuteRuntimeInitializations();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        InstallMeshGfxServices();
        mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {51, 102, 153, 204}};
        mesh->SetVertices(positions, 4);
        mesh->SetColors32(colors, 4);
        const uint32_t tri[] = {0, 1, 2, 2, 1, 3};
        mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles);
        mesh->SetName("Streamed");
        const VertexData& data = mesh->GetVertexData();
        vertexBytes.assign(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
        ASSERT_EQ(vertexBytes.size(), 64u);
    }
    void TearDown() override
    {
        DeleteObjectInternal(mesh);
        for (const std::string& path : sideFiles)
            GetAsyncReadManager()->CloseCachedFile(path.c_str());
        DestroyFileSystem();
        MeshDeviceTest::TearDown();
    }
    std::string SideFile(const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder.Path() / ("mesh" + std::to_string(sideFiles.size()) + ".resS")).string();
        sideFiles.push_back(path);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The mesh as the loader leaves a streamed one: its layout without a block, then loaded.
    void Stream(const std::string& path, uint32_t offset, uint32_t size)
    {
        mesh->GetVertexDataForWriting().ReleaseBlock();
        mesh->SetStreamData(StreamingInfo{offset, size, core::string(path.c_str())});
        mesh->SetIsReadable(false);
        mesh->InitAfterLoadOnLoadingThread();
        mesh->InitAfterLoad(0);
    }
    static std::vector<uint8_t> WithPrefix(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> file(100, 0xAB);
        file.insert(file.end(), bytes.begin(), bytes.end());
        return file;
    }
};
} // namespace

TEST_F(MeshStreamedLoadTest, SupportedLayoutsUploadTheSideFileBytesUnchanged)
{
    Stream(SideFile(WithPrefix(vertexBytes)), 100, 64);
    const MeshBuffers& buffers = mesh->GetMeshBuffersRecord();
    ASSERT_NE(buffers.streams[0].buffer, nullptr);
    EXPECT_EQ(NullGfxDevice::BufferBytes(buffers.streams[0].buffer), vertexBytes);
    EXPECT_EQ(buffers.streams[0].stride, 16u);
    ASSERT_NE(buffers.indexBuffer, nullptr);
    EXPECT_EQ(Values<uint16_t>(buffers.indexBuffer), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(buffers.vertexFormat->GetAvailableChannels(), 0x9u);
    EXPECT_EQ(mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged), 0);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty()); // the indices went with the load
    EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(mesh->GetAsyncUploadRequest().IsNull());
}

TEST_F(MeshStreamedLoadTest, LayoutsTheDeviceCannotDrawAreConvertedOnTheWay)
{
    for (int f = 0; f < kVertexFormatCount; ++f)
        device.Caps().vertexFormatMasks[f] = 0xF;
    device.Caps().vertexFormatMasks[kVertexFormatColor] = 0; // colours become floats
    Stream(SideFile(WithPrefix(vertexBytes)), 100, 64);
    const MeshBuffers& buffers = mesh->GetMeshBuffersRecord();
    ASSERT_NE(buffers.streams[0].buffer, nullptr);
    EXPECT_EQ(buffers.streams[0].stride, 28u);
    const std::vector<float> last = Values<float>(buffers.streams[0].buffer, 3 * 28, 7);
    EXPECT_EQ(last, (std::vector<float>{1, 1, 0, 51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 204 / 255.0f}));
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatFloat);
}

TEST_F(MeshStreamedLoadTest, ShortOrMissingSideFilesFailTheLoad)
{
    struct Case
    {
        const char* what;
        size_t fileBytes;
        uint32_t size;
    } cases[] = {
        {"recorded size below the layout's data size", 64, 40},
        {"file shorter than the recorded range", 40, 64},
    };
    for (const Case& c : cases)
    {
        MeshLog log;
        std::vector<uint8_t> bytes = WithPrefix(vertexBytes);
        bytes.resize(100 + c.fileBytes);
        Stream(SideFile(bytes), 100, c.size);
        EXPECT_EQ(log.Count("Failed loading async data for mesh"), 1) << c.what;
        EXPECT_EQ(mesh->GetMeshBuffersRecord().streams[0].buffer, nullptr) << c.what;
        EXPECT_NE(mesh->GetStateFlags() & Mesh::kVerticesChanged, 0) << c.what;
    }
}
