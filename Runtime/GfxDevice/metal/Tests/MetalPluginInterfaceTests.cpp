#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

using namespace host::metal;

namespace
{
class MetalPluginInterfaceTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        ExecuteRuntimeInitializations();
        ASSERT_TRUE(MakeDevice());
    }
    static const MetalPluginInterface* Table(const VexalInterfaceGUID& id)
    {
        return reinterpret_cast<const MetalPluginInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(id));
    }
};

TEST_F(MetalPluginInterfaceTest, TwoEqualTablesGiveTheEncoderPassAndSurfaceTextures)
{
    const MetalPluginInterface* first = Table(kMetalPluginInterfaceGUID);
    const MetalPluginInterface* second = Table(kMetalPluginInterfaceGUIDv2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::memcmp(first, second, sizeof(MetalPluginInterface)), 0);
    EXPECT_EQ(first->GetMetalDevice(), &Gpu());

    RenderSurfaceBase* color = metal->CreateRenderColorSurface(CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = metal->CreateRenderDepthSurface(CreateTextureID(), 4, 4, 1, 1, 2, 92, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    metal->SetRenderTargets(setup);
    EXPECT_EQ(first->GetCurrentCommandEncoder(), nullptr) << "between passes";
    metal->EnsureRenderPass();
    RenderCommandEncoder* encoder = first->GetCurrentCommandEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(first->GetCurrentCommandBuffer(), metal->GetContext().currentCommandBuffer.Get());
    RenderPassDescriptor* copy = first->CopyCurrentRenderPassDescriptor();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, metal->GetContext().renderPassDescriptor.Get());
    EXPECT_EQ(copy->colorAttachments[0].texture.Get(), AsMetal(color)->texture.Get());
    copy->Release();
    first->EndCurrentCommandEncoder();
    EXPECT_EQ(first->GetCurrentCommandEncoder(), nullptr);
    EXPECT_EQ(first->CopyCurrentRenderPassDescriptor(), nullptr);
    metal->SetRenderTargets(setup);
    metal->EnsureRenderPass();
    EXPECT_NE(first->GetCurrentCommandEncoder(), nullptr) << "the engine's next pass opens a new encoder";

    EXPECT_EQ(first->RenderSurfaceFromHandle(color), color);
    EXPECT_EQ(first->TextureFromRenderSurface(color), AsMetal(color)->texture.Get());
    EXPECT_EQ(first->ResolvedTextureFromRenderSurface(color), nullptr);
    EXPECT_EQ(first->StencilTextureFromRenderSurface(color), nullptr);
    ASSERT_NE(first->StencilTextureFromRenderSurface(depth), nullptr);
    EXPECT_EQ(first->StencilTextureFromRenderSurface(depth)->pixelFormat(), 253u);
    metal->FinishPendingRenderTargetWork(true);
    metal->DestroyRenderSurface(&color);
    metal->DestroyRenderSurface(&depth);
}

struct UpdateRecord
{
    void* data;
    uint32_t userData, textureId, format, width, height, bytesPerPixel;
};
std::vector<int32_t> s_Events;
std::vector<UpdateRecord> s_Records;
std::vector<uint8_t> s_Pixels;
void LeaveDataNull(int32_t event, void* record)
{
    s_Events.push_back(event);
    s_Records.push_back(*static_cast<UpdateRecord*>(record));
}
void FillData(int32_t event, void* record)
{
    LeaveDataNull(event, record);
    if (event == 7 || event == 9)
        static_cast<UpdateRecord*>(record)->data = s_Pixels.data();
}

// Update parameters laid out by hand: layout flag 0, user data at 16 and the id at 20; or flag
// 1 and the 64-bit id at 16.
struct UpdateParameters
{
    alignas(8) uint8_t bytes[48] = {};
    UpdateParameters(TextureID id, uint32_t userData)
    {
        std::memcpy(bytes + 16, &userData, 4);
        std::memcpy(bytes + 20, &id.m_ID, 4);
    }
    explicit UpdateParameters(uint64_t id)
    {
        bytes[0] = 1;
        std::memcpy(bytes + 16, &id, 8);
    }
};
void Update(GfxDeviceMetal* metal, PluginTextureUpdateFunc callback, UpdateParameters parameters)
{
    metal->IssuePluginCustomTextureUpdate(callback, parameters.bytes);
}

TEST_F(MetalPluginInterfaceTest, TextureUpdatesSendBothEventsAndUploadOnlyGivenData)
{
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> start(4 * 2 * 4, 0x11);
    metal->UploadTextureImage(id, 2, 4, start.data(), 0, 4, 2, 1, 1, false, start.size());
    s_Events.clear();
    s_Records.clear();
    Update(metal, &LeaveDataNull, UpdateParameters(id, 42));
    EXPECT_EQ(s_Events, (std::vector<int32_t>{7, 8}));
    ASSERT_EQ(s_Records.size(), 2u);
    EXPECT_EQ(s_Records[0].data, nullptr);
    EXPECT_EQ(s_Records[0].userData, 42u);
    EXPECT_EQ(s_Records[0].textureId, uint32_t(id.m_ID));
    EXPECT_EQ(s_Records[0].width, 4u);
    EXPECT_EQ(s_Records[0].height, 2u);
    EXPECT_EQ(s_Records[0].bytesPerPixel, 4u);
    uint8_t texel[4] = {};
    ASSERT_TRUE(metal->GetTextureForId(id)->getBytes(texel, 4, 3, 1, 1, 1, 0, 0));
    EXPECT_EQ(texel[0], 0x11) << "no data, no upload";

    s_Pixels.assign(start.size(), 0x55);
    s_Events.clear();
    Update(metal, &FillData, UpdateParameters(id, 0));
    EXPECT_EQ(s_Events, (std::vector<int32_t>{7, 8}));
    ASSERT_TRUE(metal->GetTextureForId(id)->getBytes(texel, 4, 3, 1, 1, 1, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), std::vector<uint8_t>(4, 0x55));

    // The second layout: its own events, the same upload.
    s_Pixels.assign(start.size(), 0x66);
    s_Events.clear();
    Update(metal, &FillData, UpdateParameters(uint64_t(id.m_ID)));
    EXPECT_EQ(s_Events, (std::vector<int32_t>{9, 10}));
    ASSERT_TRUE(metal->GetTextureForId(id)->getBytes(texel, 4, 3, 1, 1, 1, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), std::vector<uint8_t>(4, 0x66));
    // No texture: no events.
    s_Events.clear();
    Update(metal, &FillData, UpdateParameters(CreateTextureID(), 0));
    EXPECT_TRUE(s_Events.empty());
    metal->DeleteTexture(id);
}
} // namespace
