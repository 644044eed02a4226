#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/Mesh/SkinData.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

namespace
{
BlendShapeData OneChannelTwoFrames()
{
    // Channel 0 has frames at full weights 50 and 100; vertex 2 moves along x in the first,
    // along y in the second; vertex 1 only in the first.
    BlendShapeData data;
    BlendShapeVertex a, b, c;
    a.index = 1;
    a.vertex = Vector3f(0, 0, 5);
    b.index = 2;
    b.vertex = Vector3f(1, 0, 0);
    b.normal = Vector3f(0, 0, 1);
    c.index = 2;
    c.vertex = Vector3f(0, 2, 0);
    for (const BlendShapeVertex& v : {a, b, c})
        data.vertices.push_back(v);
    MeshBlendShape first, second;
    first.firstVertex = 0;
    first.vertexCount = 2;
    first.hasNormals = true;
    second.firstVertex = 2;
    second.vertexCount = 1;
    data.shapes.push_back(first);
    data.shapes.push_back(second);
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 2;
    data.channels.push_back(channel);
    data.fullWeights.push_back(50.0f);
    data.fullWeights.push_back(100.0f);
    return data;
}
} // namespace

TEST_F(MeshTest, SkinWeightsComeInFourTwoAndOneBoneForms)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}});
    BoneWeights4 weights[2];
    weights[0] = BoneWeights4{{0.6f, 0.2f, 0.2f, 0.0f}, {3, 1, 2, 0}};
    weights[1] = BoneWeights4{{0.5f, 0.5f, 0.0f, 0.0f}, {4, 5, 0, 0}};
    mesh->SetBoneWeights(weights, 2);
    const SharedMeshData& shared = mesh->GetSharedMeshData();
    const float* four = static_cast<const float*>(shared.GetSkinWeights(4));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four[0], 0.6f);
    uint32_t index;
    std::memcpy(&index, four + 4, 4);
    EXPECT_EQ(index, 3u);
    // Two bones: the first two weights normalised to sum 1, then the indices as numbers.
    const float* two = static_cast<const float*>(shared.GetSkinWeights(2));
    EXPECT_FLOAT_EQ(two[0], 0.75f);
    EXPECT_FLOAT_EQ(two[1], 0.25f);
    EXPECT_EQ(two[2], 3.0f);
    EXPECT_EQ(two[3], 1.0f);
    EXPECT_EQ(two[4 + 3], 5.0f);
    EXPECT_EQ(static_cast<const uint32_t*>(shared.GetSkinWeights(1))[1], 4u);
    EXPECT_EQ(shared.GetSkinWeights(3), nullptr);

    // New weights are not served from the old forms.
    weights[0].boneIndex[0] = 7;
    mesh->SetBoneWeights(weights, 2);
    EXPECT_EQ(static_cast<const uint32_t*>(mesh->GetSharedMeshData().GetSkinWeights(1))[0], 7u);
}

TEST(SkinWeights, IndicesWithoutWeightsGiveTheFirstBoneTheWholeVertex)
{
    SharedMeshData shared(kMemTempAlloc);
    EXPECT_EQ(shared.GetSkinWeights(4), nullptr) << "no BlendIndices";
    shared.vertexData.SetSingleChannel(2, kShaderChannelBlendIndices, {kVertexFormatUInt32, 4});
    shared.vertexData.AllocateBlock(shared.vertexData.GetDataSize());
    ASSERT_NE(shared.vertexData.GetDataPtr(), nullptr);
    uint32_t* indices = reinterpret_cast<uint32_t*>(shared.vertexData.GetDataPtr());
    indices[4] = 9;
    const float* four = static_cast<const float*>(shared.GetSkinWeights(4));
    ASSERT_NE(four, nullptr);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_EQ(four[8 * v + 0], 1.0f);
        EXPECT_EQ(four[8 * v + 1], 0.0f);
    }
    uint32_t second;
    std::memcpy(&second, four + 8 + 4, 4);
    EXPECT_EQ(second, 9u);
}

TEST(BlendShapes, ActiveCountStopsAtTheLastWeightThatCounts)
{
    BlendShapeData data = OneChannelTwoFrames();
    for (int i = 0; i < 3; ++i)
        data.channels.push_back(data.channels[0]);
    const float weights[4] = {0.5f, 0.0f, 0.0f, 0.00005f};
    EXPECT_EQ(GetActiveBlendShapeCount(weights, 4, data), 1);
    EXPECT_EQ(GetActiveBlendShapeCount(weights, 0, data), 0);
    const float none[2] = {0.0f, 0.0f};
    EXPECT_EQ(GetActiveBlendShapeCount(none, 2, data), 0);
    data.fullWeights[1] = -100.0f;
    EXPECT_EQ(GetActiveBlendShapeCount(weights, 4, data), 4) << "a negative frame weight keeps them all";
}

TEST(BlendShapes, WeightsBetweenFramesSplitAcrossThemAndBelowTheFirstScaleIt)
{
    const BlendShapeData data = OneChannelTwoFrames();
    struct Case
    {
        float weight;
        float x, y, z; // vertex 2's move, vertex 1's move along z
        float vertex1z;
    };
    const Case cases[] = {
        {75.0f, 0.5f, 1.0f, 0.0f, 2.5f}, // frame 1 with 0.5, frame 2 with 0.5
        {30.0f, 0.6f, 0.0f, 0.0f, 3.0f}, // frame 1 with 30 / 50
        {100.0f, 0.0f, 2.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SkinMeshInfo* info = SkinMeshInfo::Allocate(0, 1, nullptr);
        info->blendShapeData = &data;
        info->blendShapeWeights[0] = c.weight;
        const int32_t vertices[4] = {0, 1, 2, 3};
        float positions[12] = {};
        float normals[12] = {};
        ApplyBlendShapes(*info, vertices, positions, normals);
        EXPECT_FLOAT_EQ(positions[2], c.x) << c.weight;
        EXPECT_FLOAT_EQ(positions[4 + 2], c.y) << c.weight;
        EXPECT_FLOAT_EQ(positions[8 + 1], c.vertex1z) << c.weight;
        EXPECT_EQ(positions[0] + positions[3] + positions[4] + positions[8], 0.0f) << "vertices without deltas";
        // Only the first frame has normals.
        EXPECT_FLOAT_EQ(normals[8 + 2], c.x) << c.weight;
        info->Release();
    }
}

TEST_F(MeshTest, SkinMeshInfoIsOneAlignedBlockHoldingAMeshReference)
{
    SetPositions({{0, 0, 0}});
    SharedMeshData* shared = SharedMeshData::CopyFrom(mesh->GetSharedMeshData());
    SkinMeshInfo* info = SkinMeshInfo::Allocate(3, 2, shared);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->skinMatrices) % 64, 0u);
    EXPECT_EQ(info->blendShapeWeights, info->skinMatrices + 3 * 16);
    EXPECT_EQ(shared->refCount.load(), 2);
    info->references.fetch_add(1);
    info->Release();
    EXPECT_EQ(shared->refCount.load(), 2);
    info->Release();
    EXPECT_EQ(shared->refCount.load(), 1);
    shared->Release();
}
