#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
struct BufferRef
{
    RenderingCommandBuffer* buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    ~BufferRef()
    {
        if (buffer != nullptr)
            buffer->Release();
    }
    RenderingCommandBuffer* operator->() { return buffer; }
};

std::vector<uint8_t> Bytes(const RenderingCommandBuffer& buffer)
{
    const GrowableBuffer& stream = buffer.GetStream();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

int32_t IntAt(const RenderingCommandBuffer& buffer, size_t offset)
{
    int32_t value;
    std::memcpy(&value, buffer.GetStream().GetData() + offset, 4);
    return value;
}

const RenderTargetIdentifier kTexture{20, -1, 4242};
const RenderTargetIdentifier kActive{1, -1, 0};
const RenderTargetIdentifier kCameraTarget{2, -1, 0};
} // namespace

TEST(RenderingCommandBuffer, AFreshBufferIsEmptyUnnamedOnTheGraphicsQueue)
{
    BufferRef b;
    EXPECT_EQ(b->GetStream().GetSize(), 0u);
    EXPECT_EQ(b->GetStream().GetCapacity(), 256u);
    EXPECT_STREQ(b->GetName().c_str(), "Unnamed command buffer");
    EXPECT_EQ(b->GetExecutionQueue(), 3);
    EXPECT_FALSE(b->ReadsCameraTarget());
    EXPECT_EQ(b->GetRefCount(), 1);
}

// Laid out by hand: kind 25 {name 7, 1.5f}, then kind 24 {name 9}.
TEST(RenderingCommandBuffer, SetGlobalFloatThenReleaseTemporaryRTIsTwentyExactBytes)
{
    BufferRef b;
    b->SetGlobalFloat(7, 1.5f);
    b->ReleaseTemporaryRT(9);
    const std::vector<uint8_t> expected = {0x19, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 0x18, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(Bytes(*b.buffer), expected);
}

// Kind 47's block is one byte; the next kind starts at the next 4-byte boundary, and a block
// that carries pointers starts at the next 8-byte boundary with its padding left out.
TEST(RenderingCommandBuffer, BlocksStartAtTheirKindsAlignment)
{
    BufferRef b;
    b->SetInvertCulling(true);
    b->SetGlobalFloat(3, 0.0f);
    EXPECT_EQ(b->GetStream().GetSize(), 20u);
    EXPECT_EQ(IntAt(*b.buffer, 0), 47);
    EXPECT_EQ(b->GetStream().GetData()[4], 1);
    EXPECT_EQ(IntAt(*b.buffer, 8), 25);
    RenderCommandIssuePluginEvent event{nullptr, 77};
    b->WriteCommand(kRenderCommandIssuePluginEvent, event); // kind at 20, block at 24
    EXPECT_EQ(IntAt(*b.buffer, 20), 37);
    EXPECT_EQ(IntAt(*b.buffer, 32), 77);
    EXPECT_EQ(b->GetStream().GetSize(), 40u);
    b->WriteCommand(kRenderCommandClearRandomWriteTargets, nullptr, 0); // a kind without block
    EXPECT_EQ(b->GetStream().GetSize(), 44u);
}

// DrawMesh: kind 1, then the matrix (64 bytes), mat idx, submesh and pass (i16 each), sheet idx
// (-1 without a sheet) and entry idx.
TEST(RenderingCommandBuffer, DrawMeshRecordsItsSideListsAndStoresMinusOneWithoutASheet)
{
    BufferRef b;
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 3) = 5.0f;
    b->DrawMesh(m, 11, 21, 2, -1, nullptr);
    b->DrawMesh(m, 11, 0, 0, 1, nullptr);
    ASSERT_EQ(b->GetStream().GetSize(), 168u);
    float tx;
    std::memcpy(&tx, b->GetStream().GetData() + 4 + 12 * 4, 4);
    EXPECT_EQ(tx, 5.0f) << "column-major: the translation x is element 12";
    EXPECT_EQ(IntAt(*b.buffer, 68), 0);
    EXPECT_EQ(IntAt(*b.buffer, 72), int32_t(0xFFFF0002u)) << "submesh 2, pass -1";
    EXPECT_EQ(IntAt(*b.buffer, 76), -1);
    EXPECT_EQ(IntAt(*b.buffer, 80), 0);
    EXPECT_EQ(IntAt(*b.buffer, 84), 1);
    EXPECT_EQ(IntAt(*b.buffer, 84 + 68), 1) << "second material entry";
    EXPECT_EQ(IntAt(*b.buffer, 84 + 80), 1) << "second draw entry";
    ASSERT_EQ(b->GetDrawEntries().size(), 2u);
    EXPECT_EQ(b->GetDrawEntries()[1].meshID, 11);
    EXPECT_EQ(b->GetDrawEntries()[1].material, 1);
    EXPECT_EQ(b->GetDrawEntries()[0].rendererID, 0);
    ASSERT_EQ(b->GetMaterialIDs().size(), 2u);
    EXPECT_EQ(b->GetMaterialIDs()[0], 21);
    EXPECT_EQ(b->GetMaterialIDs()[1], 0);
}

TEST(RenderingCommandBuffer, ASheetIsFrozenAtRecordingAndReleasedByClear)
{
    BufferRef b;
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(FastPropertyName(3), 0, 2.0f);
    b->DrawMesh(Matrix4x4f::identity, 1, 2, 0, 0, &sheet);
    sheet.SetFloat(FastPropertyName(3), 0, 9.0f);
    ASSERT_EQ(b->GetPropertySheets().size(), 1u);
    const ShaderPropertySheet& copy = *b->GetPropertySheets()[0];
    EXPECT_EQ(copy.GetFloat(copy.FindPropertyIndex(FastPropertyName(3), kShaderPropFloat)), 2.0f);
    EXPECT_EQ(IntAt(*b.buffer, 76), 0) << "sheet idx";
    b->SetName("kept");
    b->Clear();
    EXPECT_EQ(b->GetStream().GetSize(), 0u);
    EXPECT_EQ(b->GetStream().GetCapacity(), 256u);
    EXPECT_TRUE(b->GetPropertySheets().empty());
    EXPECT_TRUE(b->GetDrawEntries().empty());
    EXPECT_TRUE(b->GetMaterialIDs().empty());
    EXPECT_STREQ(b->GetName().c_str(), "kept");
}

TEST(RenderingCommandBuffer, BlitSplitsIdentifiersAndNotesCameraTargetSources)
{
    BufferRef b;
    b->Blit(kTexture, RenderTargetIdentifier{20, 55, 0}, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_FALSE(b->ReadsCameraTarget());
    // Block at 4: source {tex idx 0, type 20, name -1}, destination {rt idx 0, type 20, name 55}.
    EXPECT_EQ(IntAt(*b.buffer, 4), 0);
    EXPECT_EQ(IntAt(*b.buffer, 8), 20);
    EXPECT_EQ(IntAt(*b.buffer, 12), -1);
    EXPECT_EQ(IntAt(*b.buffer, 24), 55);
    EXPECT_EQ(b->GetTextureIDs()[0], 4242);
    EXPECT_EQ(b->GetRenderTargetIDs()[0], 0);

    b->Blit(kActive, kTexture, 0, 0, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_TRUE(b->ReadsCameraTarget());
    b->Clear();
    EXPECT_TRUE(b->ReadsCameraTarget()) << "Clear leaves the flag";

    BufferRef c;
    c->SetGlobalTexture(5, kCameraTarget);
    EXPECT_TRUE(c->ReadsCameraTarget());
    EXPECT_EQ(c->GetTextureIDs().size(), 1u);
}

TEST(RenderingCommandBuffer, SetRenderTargetMultiFillsTheGivenColoursAndLeavesTheRest)
{
    BufferRef b;
    const RenderTargetIdentifier colors[3] = {{20, -1, 101}, {20, 8, 0}, {2, -1, 0}};
    const int32_t loads[3] = {2, 1, 0};
    b->SetRenderTargetMulti(3, colors, loads, nullptr, RenderTargetIdentifier{20, -1, 104}, 2, 3, 0, -1, 0);
    const RenderCommandSetRenderTargetMulti* block = reinterpret_cast<const RenderCommandSetRenderTargetMulti*>(b->GetStream().GetData() + 4);
    EXPECT_EQ(b->GetStream().GetSize(), 148u);
    EXPECT_EQ(block->colorCount, 3);
    EXPECT_EQ(block->colorIndex[2], 2);
    EXPECT_EQ(block->colorType[2], 2);
    EXPECT_EQ(block->colorNameID[1], 8);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(block->colorNameID[i], -1) << i;
    EXPECT_EQ(block->depth.index, 3);
    EXPECT_EQ(block->mipLevel, 0);
    EXPECT_EQ(block->cubeFace, -1);
    EXPECT_EQ(block->depthSlice, 0);
    EXPECT_EQ(block->colorLoad[0], 2);
    EXPECT_EQ(block->colorStore[0], 0) << "no store actions: 0";
    EXPECT_EQ(block->depthStore, 3);
    EXPECT_EQ(b->GetRenderTargetIDs().size(), 4u);
    EXPECT_EQ(b->GetRenderTargetIDs()[3], 104);
}

TEST(RenderingCommandBuffer, GetTemporaryRTBuildsItsDescriptor)
{
    struct Case
    {
        int32_t depthBits, readWrite;
        bool randomWrite, dynamicScale;
        int32_t depthFormat;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, 0, false, false, 0, 0xA6},
        {16, 1, false, false, 1, 0xA2},
        {24, 2, true, false, 2, 0xB6},
        {32, 1, false, true, 2, 0x4A2},
    };
    for (const Case& c : cases)
    {
        BufferRef b;
        b->GetTemporaryRT(12, -2, 64, c.depthBits, 1, 7, c.readWrite, 4, c.randomWrite, 3, c.dynamicScale);
        ASSERT_EQ(b->GetStream().GetSize(), 60u);
        const int32_t expected[14] = {12, -2, 64, 4, 1, 7, c.depthFormat, 2, 2, 0, int32_t(c.flags), 3, 1, 1};
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(IntAt(*b.buffer, 4 + 4 * size_t(i)), expected[i]) << "word " << i << " depth bits " << c.depthBits;
    }
}

TEST(RenderingCommandBuffer, TheStreamGrowsByAtLeastTheMinimumStep)
{
    BufferRef b;
    for (int i = 0; i < 40; ++i)
        b->SetGlobalFloat(i, float(i)); // 480 bytes
    EXPECT_EQ(b->GetStream().GetCapacity(), 256u + 8192u);
    EXPECT_EQ(IntAt(*b.buffer, 39 * 12 + 4), 39);
}

TEST(CommandBufferEventLists, RemovingABufferAddedTwiceDropsBothEntriesAndReferences)
{
    BufferRef a, other;
    CommandBufferEventLists lists(25);
    lists.Add(4, a.buffer, -1);
    lists.Add(4, other.buffer, 2);
    lists.Add(4, a.buffer, 5);
    lists.Add(7, a.buffer, 1);
    EXPECT_EQ(a->GetRefCount(), 4);
    EXPECT_EQ(lists.CountAll(), 4);
    lists.Remove(4, a.buffer);
    EXPECT_EQ(a->GetRefCount(), 2);
    ASSERT_EQ(lists.GetBuffers(4).size(), 1u);
    EXPECT_EQ(lists.GetBuffers(4)[0], other.buffer);
    EXPECT_EQ(lists.GetMasks(4)[0], 2) << "the mask moves with its buffer";
    lists.RemoveAll();
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(CommandBufferEventLists(0).CountAll(), 0);
}

TEST(CommandBufferEventLists, CopiesHoldIndependentBuffers)
{
    BufferRef a;
    a->SetGlobalFloat(1, 2.0f);
    a->SetName("source");
    CommandBufferEventLists lists(6);
    lists.Add(2, a.buffer, 9);
    {
        CommandBufferEventLists copy(lists);
        RenderingCommandBuffer* copied = copy.GetBuffers(2)[0];
        EXPECT_NE(copied, a.buffer);
        EXPECT_EQ(copied->GetRefCount(), 1);
        EXPECT_STREQ(copied->GetName().c_str(), "source");
        EXPECT_EQ(copy.GetMasks(2)[0], 9);
        copied->Clear();
        EXPECT_EQ(a->GetStream().GetSize(), 12u);
    }
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(CommandBufferEventLists, TheListsReferenceKeepsABufferTheScriptDropped)
{
    CommandBufferEventLists lists(25);
    RenderingCommandBuffer* buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->SetGlobalFloat(1, 1.0f);
    lists.Add(0, buffer, -1);
    buffer->Release(); // the script's reference
    EXPECT_EQ(lists.GetBuffers(0)[0]->GetStream().GetSize(), 12u);
    lists.RemoveAllAt(0); // frees it; a leak or double free shows under the sanitizers
    EXPECT_EQ(lists.CountAll(), 0);
}

TEST(RenderingCommandBuffer, ACopySharesTheFrozenSheetsAndRunsOnTheGraphicsQueue)
{
    BufferRef b;
    ShaderPropertySheet sheet(kMemTempAlloc);
    b->DrawMesh(Matrix4x4f::identity, 1, 2, 0, 0, &sheet);
    b->Blit(kCameraTarget, kTexture, 0, 0, Vector2f(1, 1), Vector2f(0, 0));
    b->SetExecutionQueue(1);
    b->SetName("original");
    RenderingCommandBuffer* copy = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer, *b.buffer);
    EXPECT_EQ(Bytes(*copy), Bytes(*b.buffer));
    EXPECT_EQ(copy->GetPropertySheets()[0], b->GetPropertySheets()[0]);
    EXPECT_EQ(b->GetPropertySheets()[0]->GetRefCount(), 2);
    EXPECT_EQ(copy->GetExecutionQueue(), 3);
    EXPECT_TRUE(copy->ReadsCameraTarget());
    EXPECT_STREQ(copy->GetName().c_str(), "original");
    EXPECT_EQ(copy->GetTextureIDs().size(), 1u);
    EXPECT_EQ(copy->GetDrawEntries().size(), 1u);
    copy->Release();
    EXPECT_EQ(b->GetPropertySheets()[0]->GetRefCount(), 1);
}

TEST(RenderingCommandBuffer, FencesAreHeldByEveryCopyAndLetGoByClear)
{
    struct CountingFences : ICommandBufferFences
    {
        std::vector<GpuFenceRecord*> retained, released;
        void Retain(GpuFenceRecord* fence) override { retained.push_back(fence); }
        void Release(GpuFenceRecord* fence) override { released.push_back(fence); }
    } fences;
    ScopedSlotInstall<ICommandBufferFences> install(gCommandBufferFences, &fences);
    GpuFenceRecord* record = reinterpret_cast<GpuFenceRecord*>(uintptr_t(0x40));
    BufferRef b;
    b->AddFence(record);
    RenderingCommandBuffer* copy = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer, *b.buffer);
    EXPECT_EQ(fences.retained, (std::vector<GpuFenceRecord*>{record, record}));
    b->Clear();
    EXPECT_EQ(fences.released, std::vector<GpuFenceRecord*>{record});
    EXPECT_TRUE(b->GetFences().empty());
    copy->Release();
    EXPECT_EQ(fences.released, (std::vector<GpuFenceRecord*>{record, record}));
}
