#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class ParticleRendererObjects : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gParticleRendererObjects = testing::AddGlobalTestEnvironment(new ParticleRendererObjects);

struct RendererHandle
{
    ParticleSystemRenderer* renderer = CreateObjectFromCode<ParticleSystemRenderer>();
    ~RendererHandle() { DeleteObjectInternal(renderer); }
    ParticleSystemRenderer* operator->() const { return renderer; }
};

dynamic_array<uint8_t> WriteRenderer(ParticleSystemRenderer& renderer)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    RunObjectTransfer(renderer, writer);
    writer.GetCursor().CompleteWriting();
    return bytes;
}

// Older records as they were stored: a few of the renderer's fields under its name.
template <int Version>
struct LegacyRecord
{
    uint16_t m_RenderMode = 0;
    int32_t m_VertexStreamMask = 27;
    Vector3f m_Pivot = Vector3f(1, 2, 4);
    bool hasMask = true;
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Align();
        transfer.Transfer(m_Pivot, "m_Pivot");
        if (hasMask)
            transfer.Transfer(m_VertexStreamMask, "m_VertexStreamMask");
    }
};

// A current record whose stream list is longer than the field.
struct LongStreamRecord
{
    dynamic_array<uint8_t> m_VertexStreams{kMemTempAlloc};
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(m_VertexStreams, "m_VertexStreams");
    }
};

template <class Legacy>
void ReadLegacy(Legacy& legacy, ParticleSystemRenderer& renderer)
{
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    RunObjectTransfer(renderer, reader);
}

std::vector<uint8_t> Streams(const ParticleSystemRenderer& renderer)
{
    return std::vector<uint8_t>(renderer.m_VertexStreams, renderer.m_VertexStreams + ParticleStreamListLength(renderer.m_VertexStreams));
}
} // namespace

TEST(ParticleRendererRecord, AFreshRendererWritesTheHandLaidSettingsAfterItsRendererPart)
{
    RendererHandle renderer;
    // The settings in field order: modes, eight floats, alignment, pivot and flip, four bools,
    // the stream list as a counted byte array, four empty mesh references and the mask.
    HandLaidBytes tail;
    tail.U16(0).U16(0);
    for (float f : {0.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f})
        tail.F32(f);
    tail.U32(0);
    for (int i = 0; i < 6; ++i)
        tail.F32(0.0f);
    tail.U8(0).U8(1).U8(1).U8(1);
    tail.U32(4).U8(0).U8(1).U8(3).U8(4);
    for (int i = 0; i < 4; ++i)
        tail.U32(0).U32(0).U32(0);
    tail.U32(0);
    const dynamic_array<uint8_t> bytes = WriteRenderer(*renderer.renderer);
    ASSERT_GE(bytes.size(), tail.data.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - tail.data.size(), tail.data.data(), tail.data.size()));

    const uint32_t flags = renderer->GetRendererData().flags;
    EXPECT_EQ(flags & (kRendererCastShadowsMask | kRendererReceiveShadows | kRendererReflectionProbeMask | kRendererLightProbeMask), 0u)
        << "no shadows and no probes";
    EXPECT_EQ(renderer->GetRendererType(), uint32_t(kRendererParticleSystem));
}

TEST(ParticleRendererRecord, AWrittenRendererReadsBackAndReadsMarkTheLayoutStale)
{
    RendererHandle source;
    source->m_RenderMode = kParticleRenderStretched;
    source->m_SortMode = 9; // out of range: kept as stored
    source->m_Pivot = Vector3f(0.25f, 0, 0);
    source->m_UseCustomVertexStreams = true;
    const uint8_t list[] = {0, 3, 13, 15, kParticleStreamEnd};
    std::memcpy(source->m_VertexStreams, list, sizeof(list));
    source->m_MaskInteraction = 2;
    source->m_ActiveStreamsHash = 77;
    const dynamic_array<uint8_t> bytes = WriteRenderer(*source.renderer);
    EXPECT_EQ(source->m_ActiveStreamsHash, 77u) << "writing changes nothing";

    RendererHandle read;
    read->m_ActiveStreamsHash = 5;
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    RunObjectTransfer(*read.renderer, reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), bytes.size());
    EXPECT_EQ(read->m_RenderMode, kParticleRenderStretched);
    EXPECT_EQ(read->m_SortMode, 9);
    EXPECT_EQ(read->m_Pivot.x, 0.25f);
    EXPECT_TRUE(read->m_UseCustomVertexStreams);
    EXPECT_EQ(Streams(*read.renderer), (std::vector<uint8_t>{0, 3, 13, 15}));
    EXPECT_EQ(read->m_MaskInteraction, 2);
    EXPECT_EQ(read->m_ActiveStreamsHash, 0u);
}

TEST(ParticleRendererRecord, OlderVersionsAreUpgraded)
{
    {
        RendererHandle renderer;
        LegacyRecord<2> legacy;
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_EQ(Streams(*renderer.renderer), (std::vector<uint8_t>{0, 1, 3, 4, 5}));
        EXPECT_FALSE(renderer->m_UseCustomVertexStreams);
        EXPECT_FALSE(renderer->m_EnableGPUInstancing);
        EXPECT_FALSE(renderer->m_ApplyActiveColorSpace);
    }
    {
        RendererHandle renderer;
        LegacyRecord<1> legacy;
        legacy.m_VertexStreamMask = 31;
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_EQ(Streams(*renderer.renderer), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_TRUE(renderer->m_UseCustomVertexStreams);
    }
    {
        RendererHandle renderer;
        LegacyRecord<2> legacy;
        legacy.hasMask = false; // an absent mask counts as 27
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_EQ(Streams(*renderer.renderer), (std::vector<uint8_t>{0, 1, 3, 4, 5}));
    }
    {
        RendererHandle renderer;
        LegacyRecord<3> legacy;
        legacy.m_RenderMode = kParticleRenderMesh;
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_EQ(renderer->m_RenderAlignment, kParticleAlignLocal);
        EXPECT_FALSE(renderer->m_EnableGPUInstancing);
        EXPECT_EQ(Streams(*renderer.renderer), (std::vector<uint8_t>{0, 1, 3, 4})) << "version 3 keeps its list";
    }
    {
        RendererHandle renderer;
        LegacyRecord<3> legacy;
        legacy.m_RenderMode = kParticleRenderStretched;
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_EQ(renderer->m_Pivot, Vector3f(0.5f, 1, 2));
        EXPECT_EQ(renderer->m_RenderAlignment, kParticleAlignView);
    }
    {
        RendererHandle renderer;
        LegacyRecord<5> legacy;
        ReadLegacy(legacy, *renderer.renderer);
        EXPECT_TRUE(renderer->m_EnableGPUInstancing);
        EXPECT_FALSE(renderer->m_ApplyActiveColorSpace);
        EXPECT_EQ(renderer->m_Pivot, Vector3f(1, 2, 4));
    }
}

TEST(ParticleRendererRecord, AStoredListLongerThanTheFieldKeepsItsFirst45Entries)
{
    LongStreamRecord legacy;
    for (int i = 0; i < 50; ++i)
        legacy.m_VertexStreams.push_back(uint8_t(i % 45));
    RendererHandle renderer;
    ReadLegacy(legacy, *renderer.renderer);
    EXPECT_EQ(ParticleStreamListLength(renderer->m_VertexStreams), 45u);
    EXPECT_EQ(renderer->m_VertexStreams[44], 44);
    EXPECT_EQ(renderer->m_VertexStreams[45], kParticleStreamEnd);
    // Written back, the list is its 45 entries.
    const dynamic_array<uint8_t> bytes = WriteRenderer(*renderer.renderer);
    HandLaidBytes count;
    count.U32(45);
    const size_t at = bytes.size() - (4 + 4 * 12 + 3 + 45 + 4);
    EXPECT_EQ(0, std::memcmp(bytes.data() + at, count.data.data(), 4));
}

TEST(ParticleRendererRecord, ConsistencyClampsSizesNormalsAndFlipButNotTheEnumerations)
{
    struct Case
    {
        float minSize, maxSize, normal;
        Vector3f flip;
        float wantMin, wantMax, wantNormal;
        Vector3f wantFlip;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {-1.0f, 0.3f, 1.0f, Vector3f(2, -1, 0.5f), 0.0f, 0.3f, 1.0f, Vector3f(1, 0, 0.5f)},
        {0.6f, 0.3f, -2.0f, Vector3f(0, 0, 0), 0.6f, 0.6f, 0.0f, Vector3f(0, 0, 0)},
        {nan, 0.2f, 3.0f, Vector3f(0, 1, 1), 0.0f, 0.2f, 1.0f, Vector3f(0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        RendererHandle renderer;
        renderer->m_MinParticleSize = c.minSize;
        renderer->m_MaxParticleSize = c.maxSize;
        renderer->m_NormalDirection = c.normal;
        renderer->m_Flip = c.flip;
        renderer->m_RenderMode = 8;
        renderer->CheckConsistency();
        EXPECT_EQ(renderer->m_MinParticleSize, c.wantMin);
        EXPECT_EQ(renderer->m_MaxParticleSize, c.wantMax);
        EXPECT_EQ(renderer->m_NormalDirection, c.wantNormal);
        EXPECT_EQ(renderer->m_Flip, c.wantFlip);
        EXPECT_EQ(renderer->m_RenderMode, 8);
    }
}

TEST(ParticleRendererRecord, StripMeshesBecomeTriangleListsWithoutDegenerateTriangles)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    ConvertParticleMeshStrip(strip, 6, out);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4}));
    ConvertParticleMeshStrip(strip, 2, out);
    EXPECT_TRUE(out.empty());
}
