#include <bit>
#include <cmath>
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/Graphics/Batching/InstancedPacking.h"
#include "Runtime/Graphics/Batching/Tests/BatchingTestSupport.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Bytes the packer must overwrite; anything left shows as 0xCD.
struct Blocks
{
    explicit Blocks(size_t bytes) : memory(bytes, 0xCD) { pointer = memory.data(); }
    std::vector<uint8_t> memory;
    void* pointer;
    float F(size_t at) const
    {
        float v;
        std::memcpy(&v, &memory[at], 4);
        return v;
    }
    uint32_t U(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, &memory[at], 4);
        return v;
    }
    uint16_t H(size_t at) const
    {
        uint16_t v;
        std::memcpy(&v, &memory[at], 2);
        return v;
    }
    std::vector<float> Floats(size_t at, size_t n) const
    {
        std::vector<float> v(n);
        std::memcpy(v.data(), &memory[at], n * 4);
        return v;
    }
};

InstancedPropertyDesc Desc(const char* name, uint8_t builtin, uint8_t kind, uint8_t shape, uint8_t components, uint16_t offset, uint16_t stride)
{
    return {ResolveFastPropertyName(name).index, 0, builtin, uint8_t(kind | shape << 4), components, offset, stride};
}

void SpriteDraw(const RenderNode&, int32_t, void*) {}
void MeshDraw(const RenderNode&, int32_t, void*) {}

class Packing : public BatchingTest
{
protected:
    HandQueue nodes;
    std::vector<InstanceRecord> records;
    ShaderPropertySheet material{kMemTempAlloc};

    RenderNode& AddInstance(uint32_t subMesh = 0)
    {
        records.push_back({{uint32_t(nodes.queue.nodes.size()), subMesh, 0, 0}});
        return nodes.Add();
    }
    InstancingNodeBatch Batch() const
    {
        InstancingNodeBatch b;
        b.records = records.data();
        b.queue = &nodes.queue;
        return b;
    }
    void Pack(const std::vector<InstancedPropertyDesc>& entries, Blocks& blocks, uint32_t groupMask = 0)
    {
        PackInstancedNodeProperties(entries.data(), uint32_t(entries.size()), groupMask, &blocks.pointer, 0, uint32_t(records.size()), material, Batch());
    }
};

TEST_F(Packing, NodeBuiltinsAreComputedPerInstance)
{
    const float fades[] = {1.0f, -0.25f, 0.5f, 0.03f};
    for (float f : fades)
    {
        RenderNode& n = AddInstance();
        n.lodFade = f;
        n.rendererData.renderingLayerMask = 1;
    }
    Blocks blocks(4 * 16);
    Pack({Desc("vexal_LODFade", kInstancedLODFade, kInstancedFloat, kInstancedVector, 2, 0, 16),
          Desc("vexal_RenderingLayer", kInstancedRenderingLayer, kInstancedFloat, kInstancedScalar, 1, 8, 16)},
         blocks);
    // (abs f, min(floor(16 abs f), 15) / 16), worked out by hand.
    const float expected[4][2] = {{1.0f, 0.9375f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.03f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(blocks.F(i * 16), expected[i][0]) << i;
        EXPECT_EQ(blocks.F(i * 16 + 4), expected[i][1]) << i;
        EXPECT_EQ(blocks.U(i * 16 + 8), 1u) << i; // the mask's bits, not 1.0f
    }
    EXPECT_EQ(blocks.memory[12], 0xCD); // the member gap is not the packer's
    EXPECT_EQ(WarningCount(), 0);
}

TEST_F(Packing, SpriteValuesComeFromSpriteNodesAndAMergedGroupPacksFlipThenColour)
{
    static constexpr SpriteRendererServices kSprites = {nullptr, &SpriteDraw};
    ScopedSlotInstall<const SpriteRendererServices> sprites(gSpriteRendererServices, &kSprites);
    SpriteNodeData data[2] = {{{0.25f, 0.5f, 0.75f, 1.0f}, 1, 0}, {{1, 0, 0, 0.5f}, 0, 1}};
    for (SpriteNodeData& d : data)
    {
        RenderNode& n = AddInstance();
        n.drawCallback = &SpriteDraw;
        n.nodeData = &d;
    }
    Blocks blocks(2 * 32);
    Pack({Desc("vexal_SpriteFlipArray", kInstancedSpriteFlip, kInstancedFloat, kInstancedVector, 2, 0, 32),
          Desc("vexal_SpriteRendererColorArray", kInstancedSpriteColor, kInstancedFloat, kInstancedVector, 4, 8, 32)},
         blocks, 1u << kInstancedSpriteFlip);
    EXPECT_EQ(blocks.Floats(0, 6), (std::vector<float>{-1, 1, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(blocks.Floats(32, 6), (std::vector<float>{1, -1, 1, 0, 0, 0.5f}));

    // A chunk led by a mesh renderer: one warning, and zeros even for the sprite node after it.
    nodes.queue.nodes[0].drawCallback = &MeshDraw;
    nodes.queue.nodes[0].rendererInstanceID = 42;
    Blocks again(2 * 32);
    Pack({Desc("vexal_SpriteFlipArray", kInstancedSpriteFlip, kInstancedFloat, kInstancedVector, 2, 0, 32)}, again);
    EXPECT_EQ(Warnings("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."), 1);
    EXPECT_EQ(again.Floats(0, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(again.Floats(32, 2), (std::vector<float>{0, 0}));
}

TEST_F(Packing, ObjectMatricesAndTheirAffineInversesSingularGivingZeros)
{
    RenderNode& scaled = AddInstance();
    scaled.transform.worldMatrix.MakeIdentity();
    scaled.transform.worldMatrix.m_Data[0] = scaled.transform.worldMatrix.m_Data[5] = scaled.transform.worldMatrix.m_Data[10] = 2.0f;
    scaled.transform.worldMatrix.m_Data[12] = 1, scaled.transform.worldMatrix.m_Data[13] = 2, scaled.transform.worldMatrix.m_Data[14] = 3;
    RenderNode& flat = AddInstance();
    flat.transform.worldMatrix.MakeIdentity();
    flat.transform.worldMatrix.m_Data[10] = 0.0f; // no z: singular
    Blocks blocks(2 * 128);
    Pack({Desc("vexal_ObjectToWorldArray", kInstancedObjectToWorld, kInstancedFloat, kInstancedMatrix, 16, 0, 128),
          Desc("vexal_WorldToObjectArray", kInstancedWorldToObject, kInstancedFloat, kInstancedMatrix, 16, 64, 128)},
         blocks, 1u << kInstancedObjectToWorld);
    std::vector<float> world(scaled.transform.worldMatrix.m_Data, scaled.transform.worldMatrix.m_Data + 16);
    EXPECT_EQ(blocks.Floats(0, 16), world);
    // Scale 1/2, translation -t/2.
    const std::vector<float> inverse = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1.0f, -1.5f, 1};
    EXPECT_EQ(blocks.Floats(64, 16), inverse);
    EXPECT_EQ(blocks.Floats(128 + 64, 16), std::vector<float>(16, 0.0f));
}

TEST_F(Packing, OrdinaryValuesAreConvertedForTheElementKind)
{
    AddInstance();
    material.SetVector(ResolveFastPropertyName("_Counts"), Vector4f(1.7f, -1.7f, 2.5f, -0.5f), 0);
    material.SetVector(ResolveFastPropertyName("_Halves"), Vector4f(65519.0f, 65520.0f, std::ldexp(1.0f, -26), std::bit_cast<float>(0x7FC00000u)), 0);
    material.SetVector(ResolveFastPropertyName("_Rounding"), Vector4f(1.00048828125f, 2049.0f, std::ldexp(1.0f, -25), -0.0f), 0);
    Blocks blocks(48);
    Pack({Desc("_Counts", kInstancedCustom, kInstancedInt, kInstancedVector, 4, 0, 48),
          Desc("_Halves", kInstancedCustom, kInstancedHalf, kInstancedVector, 4, 16, 48),
          Desc("_Rounding", kInstancedCustom, kInstancedHalf, kInstancedVector, 4, 24, 48),
          Desc("_Missing", kInstancedCustom, kInstancedFloat, kInstancedVector, 4, 32, 48)},
         blocks);
    const int32_t truncated[4] = {1, -1, 2, 0};
    EXPECT_EQ(std::memcmp(&blocks.memory[0], truncated, 16), 0);
    // Ties away from zero; 65520 overflows; below 2^-25 is zero; a quiet NaN keeps its top bit.
    const uint16_t halves[8] = {0x7BFF, 0x7C00, 0x0000, 0x7F00, 0x3C01, 0x6801, 0x0001, 0x8000};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(blocks.H(16 + 2 * j), halves[j]) << j;
    EXPECT_EQ(blocks.Floats(32, 4), std::vector<float>(4, 0.0f)); // found nowhere: zeros, silently
    EXPECT_EQ(WarningCount(), 0);
}

TEST_F(Packing, RendererSheetsAreLookedUpOncePerRunOfEqualLayouts)
{
    const FastPropertyName color = ResolveFastPropertyName("_Color");
    material.SetVector(color, Vector4f(9, 9, 9, 9), 0);
    const auto own = [&](float v) {
        auto* sheet = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
        sheet->SetVector(color, Vector4f(v, v, v, v), 0);
        sheet->ComputeHash();
        RenderNode& n = AddInstance();
        n.customProperties = sheet;
        n.customPropertiesLayoutHash = sheet->GetLayoutHash();
        n.customPropertiesHash = sheet->GetContentHash() & ~1u;
    };
    own(1);
    own(2);
    AddInstance(); // no block: a new run, the material's value
    own(3);
    // Sub-mesh 3 of a node whose first sub-mesh is 2 reads its second per-material reference.
    auto* second = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    second->SetVector(color, Vector4f(5, 5, 5, 5), 0);
    second->ComputeHash();
    CustomPropsEntry perMaterial[2] = {{nullptr, 0, 0}, {second, 0, second->GetLayoutHash()}};
    RenderNode& multi = AddInstance(3);
    multi.rendererData.staticBatchFirstSubMesh = 2;
    multi.materialCount = 2;
    multi.customProperties = perMaterial;
    multi.customPropertiesHash = kCustomPropsArrayBit;
    Blocks blocks(5 * 16);
    Pack({Desc("_Color", kInstancedCustom, kInstancedFloat, kInstancedVector, 4, 0, 16)}, blocks);
    const float expected[5] = {1, 2, 9, 3, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blocks.Floats(i * 16, 4), std::vector<float>(4, expected[i])) << i;
    // The reference array is this test's; the queue must not release through it later.
    nodes.queue.nodes[4].customProperties = nullptr;
    nodes.queue.nodes[4].customPropertiesHash = 0;
    second->Release();
}

TEST_F(Packing, UnsupportedItemsAreWarnedAboutAndZeroed)
{
    AddInstance();
    Blocks blocks(128);
    Pack({Desc("_Basis", kInstancedCustom, kInstancedFloat, kInstancedMatrix, 9, 0, 128),
          Desc("vexal_ObjectToWorldArray", kInstancedObjectToWorld, kInstancedHalf, kInstancedMatrix, 16, 48, 128),
          Desc("vexal_LODFade", kInstancedLODFade, kInstancedFloat, kInstancedVector, 4, 80, 128),
          Desc("vexal_RenderingLayer", kInstancedRenderingLayer, kInstancedInt, kInstancedScalar, 1, 96, 128),
          Desc("_Wide", kInstancedCustom, kInstancedInt, kInstancedVector, 5, 100, 128)},
         blocks);
    EXPECT_EQ(Warnings("Instancing: Ignore property '_Wide' because the data type is not supported. Values are undefined."), 1)
        << "int32 items take at most four components";
    EXPECT_EQ(Warnings("Instancing: Ignore property '_Basis' because the data type is not supported. Values are undefined."), 1);
    EXPECT_EQ(Warnings("Instancing: Unhandled property 'vexal_ObjectToWorldArray'. Values are undefined."), 1);
    EXPECT_EQ(Warnings("Instancing: Unhandled property 'vexal_LODFade'. Values are undefined."), 1);
    EXPECT_EQ(Warnings("Instancing: Unhandled property 'vexal_RenderingLayer'. Values are undefined."), 1);
    EXPECT_EQ(std::vector<uint8_t>(blocks.memory.begin(), blocks.memory.begin() + 36), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(std::vector<uint8_t>(blocks.memory.begin() + 48, blocks.memory.begin() + 100), std::vector<uint8_t>(52, 0));
    EXPECT_EQ(blocks.memory[36], 0xCD);
}

TEST_F(Packing, ALayoutWithoutEntriesWritesNothing)
{
    AddInstance();
    Blocks blocks(16);
    Pack({}, blocks);
    EXPECT_EQ(blocks.memory, std::vector<uint8_t>(16, 0xCD));
    EXPECT_EQ(WarningCount(), 0);
}

// ---- Instance arrays ----

class ArrayPacking : public BatchingTest
{
protected:
    ShaderPropertySheet* instances = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    ShaderPropertySheet material{kMemTempAlloc};
    ~ArrayPacking() override { instances->Release(); }

    void Pack(const std::vector<InstancedPropertyDesc>& entries, Blocks& blocks, uint32_t first, uint32_t count, const InstancingArrayBatch& batch,
              uint32_t groupMask = 0)
    {
        PackInstancedArrayProperties(entries.data(), uint32_t(entries.size()), groupMask, &blocks.pointer, first, count, material, batch);
    }
    static Matrix4x4f Translation(float x)
    {
        Matrix4x4f m;
        m.MakeIdentity();
        m.m_Data[12] = x;
        return m;
    }
};

TEST_F(ArrayPacking, MatricesCoverTheArrayAndZerosFollow)
{
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 10; ++i)
        matrices.push_back(Translation(float(i + 1)));
    instances->SetArrayProperty(ResolveFastPropertyName("vexal_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 10);
    const InstancingArrayBatch batch(*instances, nullptr, nullptr, nullptr, -1);
    Blocks blocks(15 * 128);
    Pack({Desc("vexal_ObjectToWorldArray", kInstancedObjectToWorld, kInstancedFloat, kInstancedMatrix, 16, 0, 128),
          Desc("vexal_WorldToObjectArray", kInstancedWorldToObject, kInstancedFloat, kInstancedMatrix, 16, 64, 128)},
         blocks, 0, 15, batch, 1u << kInstancedObjectToWorld);
    for (int i = 0; i < 15; ++i)
    {
        std::vector<float> world(32, 0.0f);
        if (i < 10)
        {
            const Matrix4x4f there = Translation(float(i + 1)), back = Translation(-float(i + 1));
            world.assign(there.m_Data, there.m_Data + 16);
            world.insert(world.end(), back.m_Data, back.m_Data + 16);
        }
        EXPECT_EQ(blocks.Floats(size_t(i) * 128, 32), world) << i;
    }
}

TEST_F(ArrayPacking, ElementsAreReadByGlobalInstanceAndMissingValuesFallBack)
{
    std::vector<float> weights(600);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = float(i) * 0.5f;
    instances->SetArrayProperty(ResolveFastPropertyName("_Weight"), kShaderPropFloat, weights.data(), 600);
    instances->SetVector(ResolveFastPropertyName("_Tint"), Vector4f(1, 2, 3, 4), 0); // one element
    material.SetVector(ResolveFastPropertyName("_Tint"), Vector4f(7, 7, 7, 7), 0);
    const InstancingArrayBatch batch(*instances, nullptr, nullptr, nullptr, -1);
    const std::vector<InstancedPropertyDesc> entries = {
        Desc("_Weight", kInstancedCustom, kInstancedFloat, kInstancedScalar, 1, 0, 64),
        Desc("_Tint", kInstancedCustom, kInstancedFloat, kInstancedVector, 4, 16, 64),
        Desc("vexal_ProbesOcclusion", kInstancedProbesOcclusion, kInstancedFloat, kInstancedVector, 4, 32, 64),
        Desc("vexal_LightmapST", kInstancedLightmapST, kInstancedFloat, kInstancedVector, 4, 48, 64)};
    Blocks late(4 * 64);
    Pack(entries, late, 500, 4, batch);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(late.F(s * 64), float(500 + s) * 0.5f) << s;
        EXPECT_EQ(late.Floats(s * 64 + 16, 4), std::vector<float>(4, 7.0f)) << s;
        EXPECT_EQ(late.Floats(s * 64 + 32, 4), std::vector<float>(4, 1.0f)) << s;
        EXPECT_EQ(late.Floats(s * 64 + 48, 4), std::vector<float>(4, 0.0f)) << s;
    }
    Blocks early(2 * 64);
    Pack(entries, early, 0, 2, batch);
    EXPECT_EQ(early.Floats(16, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(early.Floats(64 + 16, 4), std::vector<float>(4, 7.0f));
}

// Instance arrays skip the merged lightmap pair (skip mask 0x1004): each scale-offset is its own item.
TEST_F(ArrayPacking, TheSkipMaskKeepsAGroupOfTouchingBuiltinsApart)
{
    const std::vector<Vector4f> st = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    const std::vector<Vector4f> dynamicST = {Vector4f(-1, -2, -3, -4), Vector4f(-5, -6, -7, -8)};
    instances->SetArrayProperty(ResolveFastPropertyName("vexal_LightmapST"), kShaderPropVector, st.data(), 2);
    instances->SetArrayProperty(ResolveFastPropertyName("vexal_DynamicLightmapST"), kShaderPropVector, dynamicST.data(), 2);
    const InstancingArrayBatch batch(*instances, nullptr, nullptr, nullptr, -1);
    Blocks blocks(2 * 32);
    Pack({Desc("vexal_LightmapST", kInstancedLightmapST, kInstancedFloat, kInstancedVector, 4, 0, 32),
          Desc("vexal_DynamicLightmapST", kInstancedLightmapST + 1, kInstancedFloat, kInstancedVector, 4, 16, 32)},
         blocks, 0, 2, batch, 1u << kInstancedLightmapST);
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_EQ(blocks.Floats(0, 8), (std::vector<float>{1, 2, 3, 4, -1, -2, -3, -4}));
    EXPECT_EQ(blocks.Floats(32, 8), (std::vector<float>{5, 6, 7, 8, -5, -6, -7, -8}));
}

TEST_F(ArrayPacking, GivenProbeBlocksAreTheSameForAllAndOcclusionFillsSHC)
{
    std::vector<Vector4f> shc = {Vector4f(1, 1, 1, 10), Vector4f(2, 2, 2, 20), Vector4f(3, 3, 3, 30)};
    std::vector<Vector4f> occlusion = {Vector4f(0.1f, 0.2f, 0.3f, 0.4f), Vector4f(0.5f, 0.6f, 0.7f, 0.8f)};
    instances->SetArrayProperty(ResolveFastPropertyName("vexal_SHC"), kShaderPropVector, shc.data(), 3);
    instances->SetArrayProperty(ResolveFastPropertyName("vexal_ProbesOcclusion"), kShaderPropVector, occlusion.data(), 2);
    const float shA[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const InstancingArrayBatch withA(*instances, shA, nullptr, nullptr, 2);
    EXPECT_EQ(withA.skipMask, 0x1004u | 0x80u);
    Blocks blocks(3 * 64);
    Pack({Desc("vexal_SHAr", kInstancedSHAr, kInstancedFloat, kInstancedVector, 4, 0, 64),
          Desc("vexal_SHAg", kInstancedSHAr + 1, kInstancedFloat, kInstancedVector, 4, 16, 64),
          Desc("vexal_SHAb", kInstancedSHAr + 2, kInstancedFloat, kInstancedVector, 4, 32, 64),
          Desc("vexal_SHC", kInstancedSHC, kInstancedFloat, kInstancedVector, 4, 48, 64)},
         blocks, 0, 3, withA, 1u << kInstancedSHAr);
    for (int s = 0; s < 3; ++s)
    {
        std::vector<float> a(&shA[0][0], &shA[0][0] + 12);
        EXPECT_EQ(blocks.Floats(s * 64, 12), a) << s;
    }
    // Channel 2 of occlusion element i replaces SHC's fourth value where both arrays reach.
    EXPECT_EQ(blocks.Floats(48, 4), (std::vector<float>{1, 1, 1, 0.3f}));
    EXPECT_EQ(blocks.Floats(64 + 48, 4), (std::vector<float>{2, 2, 2, 0.7f}));
    EXPECT_EQ(blocks.Floats(128 + 48, 4), (std::vector<float>{3, 3, 3, 30}));
}
} // namespace
