#include <cmath>
#include <cstring>
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
using Bytes = HandLaidBytes;

std::vector<uint8_t> Ints(const PackedBitVector& v) { return std::vector<uint8_t>(v.m_Data.begin(), v.m_Data.end()); }
} // namespace

TEST(PackedBitVector, FloatsAndIntsPackAsLaidOut)
{
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackedBitVector floats;
    floats.PackFloats(values, 1, 4, 3, 8, false);
    EXPECT_EQ(floats.m_Range, 1.0f);
    EXPECT_EQ(floats.m_Start, 0.0f);
    EXPECT_EQ(floats.m_BitSize, 8);
    EXPECT_EQ(Ints(floats), (std::vector<uint8_t>{0, 128, 255}));
    float back[3];
    floats.UnpackFloats(back, 1, 4);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_FLOAT_EQ(back[1], 128.0f / 255.0f);
    EXPECT_EQ(back[2], 1.0f);

    const uint32_t ints[] = {0, 5, 3};
    PackedBitVector packed;
    packed.PackInts(ints, 3);
    EXPECT_EQ(packed.m_BitSize, 3);
    EXPECT_EQ(Ints(packed), (std::vector<uint8_t>{0xE8, 0x00}));
    uint32_t unpacked[3];
    packed.UnpackInts(unpacked);
    EXPECT_EQ(unpacked[1], 5u);
    EXPECT_EQ(unpacked[2], 3u);

    const float same[] = {2.5f, 2.5f};
    PackedBitVector flat;
    flat.PackFloats(same, 1, 4, 2, 8, false);
    EXPECT_EQ(flat.m_BitSize, 0);
    EXPECT_TRUE(flat.m_Data.empty());
    flat.UnpackFloats(back, 1, 4);
    EXPECT_EQ(back[1], 2.5f);

    const float wide[] = {-2.0f, 2.0f};
    PackedBitVector adjusted;
    adjusted.PackFloats(wide, 2, 8, 1, 8, true);
    EXPECT_EQ(adjusted.m_BitSize, 10);
    adjusted.PackFloats(wide, 2, 8, 1, 30, false);
    EXPECT_EQ(adjusted.m_BitSize, 24);
}

// Items are read a word at a time where eight bytes remain and byte by byte near the end of the
// data, which is exactly as long as the items need: every bit size, start item and the tail
// must give what reading one bit at a time gives, through the same double sum.
TEST(PackedBitVector, UnpackingMatchesABitByBitReadAtEverySizeStartAndTail)
{
    for (int bits : {1, 3, 7, 8, 13, 16, 24, 32})
    {
        constexpr uint32_t kItems = 37;
        PackedBitVector v;
        v.m_NumItems = kItems;
        v.m_BitSize = uint8_t(bits);
        v.m_Range = 3.75f;
        v.m_Start = -1.25f;
        v.m_Data.resize_initialized((size_t(bits) * kItems + 7) / 8);
        for (size_t i = 0; i < v.m_Data.size(); ++i)
            v.m_Data[i] = uint8_t(i * 151 + 89);
        auto code = [&](uint32_t item) {
            uint64_t q = 0;
            for (int k = 0; k < bits; ++k)
            {
                const uint64_t bit = uint64_t(item) * bits + k;
                q |= uint64_t((v.m_Data[bit / 8] >> (bit % 8)) & 1) << k;
            }
            return uint32_t(q);
        };
        const double scale = double(v.m_Range) / double((uint64_t(1) << bits) - 1);
        for (int perChunk : {1, 2, 3, 5})
            for (int first : {0, 1, 5, 30})
            {
                // perChunk items a chunk with a gap between chunks, up to the last item.
                const int chunks = int(kItems - first) / perChunk;
                const int stride = perChunk + 1;
                std::vector<float> out(size_t(chunks) * stride, 99.0f);
                v.UnpackFloats(out.data(), perChunk, stride * 4, first, chunks);
                for (int c = 0; c < chunks; ++c)
                {
                    for (int i = 0; i < perChunk; ++i)
                        EXPECT_EQ(out[c * stride + i], float(scale * double(code(uint32_t(first + c * perChunk + i))) + double(v.m_Start)))
                            << bits << " bits, " << perChunk << " a chunk from " << first << ", chunk " << c;
                    EXPECT_EQ(out[c * stride + perChunk], 99.0f);
                }
            }
        std::vector<uint32_t> ints(kItems);
        v.UnpackInts(ints.data());
        for (uint32_t i = 0; i < kItems; ++i)
            EXPECT_EQ(ints[i], code(i)) << bits << " bits, item " << i;
    }
}

TEST(PackedBitVector, QuaternionsRoundTripWithinTheirBits)
{
    const Quaternionf q[] = {Quaternionf(0.5f, -0.5f, 0.5f, -0.5f), Quaternionf(0, 0, 0.6f, 0.8f), Quaternionf(-0.8f, 0.6f, 0, 0)};
    PackedBitVector packed;
    packed.PackQuats(q, 3);
    ASSERT_EQ(packed.m_Data.size(), 12u);
    EXPECT_EQ(packed.m_Data[0] & 7, 0); // ties go to the lower index; 0.5 is positive
    Quaternionf back[3];
    packed.UnpackQuats(back);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(back[i].x, q[i].x, 0.005f) << i;
        EXPECT_NEAR(back[i].y, q[i].y, 0.005f) << i;
        EXPECT_NEAR(back[i].z, q[i].z, 0.005f) << i;
        EXPECT_NEAR(back[i].w, q[i].w, 0.005f) << i;
    }
}

class CompressedMeshTest : public MeshTest
{
protected:
    void MakeSkinned(std::initializer_list<BoneWeights4> weights)
    {
        std::vector<Vector3f> positions(weights.size());
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = Vector3f(float(i), 0, 0);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        std::vector<BoneWeights4> w(weights);
        mesh->SetBoneWeights(w.data(), uint32_t(w.size()));
    }
};

TEST_F(CompressedMeshTest, WeightsCompressToThirtyFirsts)
{
    BoneWeights4 halves, quarters;
    halves.weight[0] = halves.weight[1] = 0.5f;
    halves.boneIndex[0] = 4, halves.boneIndex[1] = 5;
    for (int k = 0; k < 4; ++k)
        quarters.weight[k] = 0.25f, quarters.boneIndex[k] = 10 + k;
    MakeSkinned({halves, quarters});
    CompressedMesh compressed;
    compressed.Compress(*mesh, MeshCompressionSettings::ForLevel(1));
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
    compressed.m_Weights.UnpackInts(weights.data());
    compressed.m_BoneIndices.UnpackInts(bones.data());
    EXPECT_EQ(weights, (std::vector<uint32_t>{15, 16, 7, 7, 7}));
    EXPECT_EQ(bones, (std::vector<uint32_t>{4, 5, 10, 11, 12, 13}));

    Mesh* target = CreateObjectFromCode<Mesh>();
    ASSERT_TRUE(compressed.Decompress(*target));
    dynamic_array<BoneWeights4> back(kMemTempAlloc);
    ASSERT_TRUE(target->GetBoneWeights(back));
    EXPECT_FLOAT_EQ(back[0].weight[1], 16.0f / 31.0f);
    EXPECT_FLOAT_EQ(back[1].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(back[1].boneIndex[3], 13);
    DeleteObjectInternal(target);
}

TEST_F(CompressedMeshTest, WeightsOutsideZeroToOneCompressAsTheirNearestBound)
{
    BoneWeights4 negative, nan, over;
    negative.weight[0] = -0.5f, negative.weight[1] = 1.0f;
    nan.weight[0] = std::nanf(""), nan.weight[1] = nan.weight[2] = 0.5f;
    over.weight[0] = 2.0f;
    MakeSkinned({negative, nan, over});
    CompressedMesh compressed;
    compressed.Compress(*mesh, MeshCompressionSettings::ForLevel(1));
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    compressed.m_Weights.UnpackInts(weights.data());
    EXPECT_EQ(weights, (std::vector<uint32_t>{0, 31, 0, 15, 16, 31}));
}

TEST_F(CompressedMeshTest, RoundTripWithinEachLevel)
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<float> uvs;
    for (int i = 0; i < 20; ++i)
    {
        const float a = i * 0.3f;
        positions.push_back(Vector3f(std::cos(a) * 3, std::sin(a) * 3, i * 0.1f));
        normals.push_back(Vector3f(std::cos(a) * 0.6f, std::sin(a) * 0.6f, i % 2 ? 0.8f : -0.8f));
        colors.push_back(ColorRGBA32{uint8_t(i * 10), 20, 30, 255});
        uvs.push_back(i * 0.05f), uvs.push_back(1.0f - i * 0.05f);
    }
    mesh->SetVertices(positions.data(), 20);
    mesh->SetNormals(normals.data(), 20);
    mesh->SetColors32(colors.data(), 20);
    mesh->SetUVs(0, uvs.data(), 2, 20);
    const uint32_t tri[] = {0, 1, 2, 17, 18, 19};
    mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles);
    for (int level = 1; level <= 3; ++level)
    {
        const MeshCompressionSettings settings = MeshCompressionSettings::ForLevel(level);
        CompressedMesh compressed;
        compressed.Compress(*mesh, settings);
        EXPECT_EQ(compressed.m_UVInfo, 0x5u);
        Mesh* target = CreateObjectFromCode<Mesh>();
        ASSERT_TRUE(compressed.Decompress(*target));
        ASSERT_EQ(target->GetVertexCount(), 20u);
        Vector3f p[20], n[20];
        float t[40];
        ColorRGBA32 c[20];
        target->ExtractVertexPositions(p);
        target->ExtractChannel(kShaderChannelNormal, {kVertexFormatFloat, 3}, n);
        target->ExtractTexCoords(0, t, 2);
        target->ExtractColors32(c);
        const float positionStep = 6.0f / float((1 << settings.positionBits) - 1);
        const float normalStep = 1.2f / float((1 << settings.normalBits) - 1);
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_NEAR(p[i].x, positions[i].x, positionStep) << level;
            EXPECT_NEAR(n[i].y, normals[i].y, normalStep * 2) << level;
            EXPECT_EQ(n[i].z > 0, normals[i].z > 0) << level;
            EXPECT_NEAR(t[2 * i + 1], uvs[2 * i + 1], 1.0f / ((1 << settings.uvBits) - 1)) << level;
            EXPECT_NEAR(c[i].r, colors[i].r, 255.0f / ((1 << settings.colorBits) - 1)) << level;
        }
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        target->GetIndices(indices, 0, false);
        EXPECT_EQ(indices.size(), 0u); // the submeshes come from the stored mesh, not the compressed part
        EXPECT_EQ(target->GetIndexBuffer().size(), 12u);
        DeleteObjectInternal(target);
    }
}

TEST_F(CompressedMeshTest, InconsistentPartsAreCorrupt)
{
    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    } cases[] = {
        {"normal count", [](CompressedMesh& m) { m.m_Normals.m_NumItems = 5; }},
        {"bit size", [](CompressedMesh& m) { m.m_Vertices.m_BitSize = 40; }},
        {"short data", [](CompressedMesh& m) { m.m_Vertices.m_Data.resize_uninitialized(2); }},
        {"weights past vertices", [](CompressedMesh& m) {
             const uint32_t w[] = {31, 31, 31, 31};
             const uint32_t b[] = {0, 0, 0, 0};
             m.m_Weights.PackInts(w, 4);
             m.m_BoneIndices.PackInts(b, 4);
         }},
        {"weights past bone indices", [](CompressedMesh& m) {
             const uint32_t w[] = {31, 31, 31};
             const uint32_t b[] = {0, 0};
             m.m_Weights.PackInts(w, 3);
             m.m_BoneIndices.PackInts(b, 2);
         }},
        // Items stored without bits need no bytes: their counts are bounded otherwise.
        {"positions without bits past what a mesh holds", [](CompressedMesh& m) {
             m.m_Vertices = PackedFloatVector();
             m.m_Vertices.m_NumItems = 3 * 0x20000000u;
             m.m_Normals = PackedFloatVector();
             m.m_NormalSigns = PackedIntVector();
         }},
        {"indices without bits past what a mesh holds", [](CompressedMesh& m) { m.m_Triangles.m_NumItems = 0x40000000u; }},
        {"more weights than three a vertex", [](CompressedMesh& m) {
             m.m_Weights.m_NumItems = 0x40000000u;
             m.m_BoneIndices.m_NumItems = 4;
         }},
        {"more bone indices than four a vertex", [](CompressedMesh& m) {
             const uint32_t w[] = {31};
             m.m_Weights.PackInts(w, 1);
             m.m_BoneIndices.m_NumItems = 13;
         }},
    };
    const float nine[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases)
    {
        CompressedMesh compressed;
        compressed.m_Vertices.PackFloats(nine, 3, 12, 3, 10, false);
        const float xy[6] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f};
        compressed.m_Normals.PackFloats(xy, 2, 8, 3, 8, false);
        const uint32_t signs[3] = {1, 0, 1};
        compressed.m_NormalSigns.PackInts(signs, 3);
        c.damage(compressed);
        MeshLog log;
        EXPECT_FALSE(compressed.Decompress(*mesh)) << c.name;
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), 1) << c.name;
        EXPECT_EQ(mesh->GetVertexCount(), 0u) << c.name;
    }
}

TEST_F(MeshTest, HandLaidVersionNineMeshReadsBack)
{
    Bytes b;
    b.U32(4).U8('q').U8('u').U8('a').U8('d');                                                                 // m_Name
    b.U32(1).U32(0).U32(6).U32(0).U32(0).U32(0).U32(4).F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0); // one submesh
    b.U32(0).U32(0).U32(0).U32(0);                                                                            // blend shapes
    b.U32(0).U32(0).U32(0);                                                                                   // bind poses, hashes, root hash
    b.U8(0).U8(1).U8(0).U8(0);                                                                                // compression, readable, keeps
    b.U32(0);                                                                                                 // 16-bit indices
    b.U32(12).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0).U8(0).U8(0).U8(2).U8(0).U8(3).U8(0);                        // 0 1 2 0 2 3
    b.U32(4).U32(14);                                                                                         // 4 vertices, 14 channels
    b.U8(0).U8(0).U8(0).U8(3);                                                                                // positions: Float x 3
    for (int i = 1; i < 14; ++i)
        b.U32(0);
    b.U32(48);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (auto& c : corners)
        b.F32(c[0]).F32(c[1]).F32(c[2]);
    for (int v = 0; v < 10; ++v) // ten empty packed vectors, four float forms first
    {
        const bool floatForm = v < 4 || v == 7;
        b.U32(0);
        if (floatForm)
            b.F32(0).F32(0);
        b.U32(0).U8(0).Align();
    }
    b.U32(0);                                                       // m_UVInfo
    b.F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0).U32(0); // bounds, usage flags
    b.U32(0).U32(0).F32(1).F32(1);                                  // baked meshes, metrics
    b.U32(0).U32(0).U32(0);                                         // stream data
    ASSERT_EQ(ReadDirectBytes(*mesh, b.data.data(), b.data.size()), b.data.size());
    EXPECT_STREQ(mesh->GetName(), "quad");
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(Triangles(0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    Vector3f p[4];
    mesh->ExtractVertexPositions(p);
    EXPECT_EQ(p[2], Vector3f(1, 1, 0));
    EXPECT_EQ(mesh->GetLocalAABB().extent, Vector3f(0.5f, 0.5f, 0));

    // Writing gives the same bytes back.
    dynamic_array<uint8_t> written = WriteDirectBytes(*mesh);
    ASSERT_EQ(written.size(), b.data.size());
    EXPECT_EQ(std::memcmp(written.data(), b.data.data(), b.data.size()), 0);

    // An index past the vertices is refused with the mesh named, the indices dropped.
    b.data[4 + 4 + 4 + 52 + 16 + 12 + 4 + 4 + 4 + 8] = 9;
    Mesh* damaged = CreateObjectFromCode<Mesh>();
    MeshLog log;
    ReadDirectBytes(*damaged, b.data.data(), b.data.size());
    EXPECT_EQ(log.Count("Mesh 'quad' has submeshes outside its index buffer"), 1);
    EXPECT_TRUE(damaged->GetIndexBuffer().empty());
    DeleteObjectInternal(damaged);
}

// A version 9 quad's stored form with its vertex part chosen: count, the records of
// channels 0 (positions) and 3 (colours), the block, and the stream data.
struct StoredQuad
{
    uint32_t vertexCount = 4;
    uint8_t positions[4] = {0, 0, 0, 3};
    uint8_t colours[4] = {0, 0, 0, 0};
    std::vector<uint8_t> block = std::vector<uint8_t>(48);
    uint32_t streamSize = 0;
    const char* streamPath = "";

    std::vector<uint8_t> Bytes() const
    {
        HandLaidBytes b;
        b.U32(4).U8('q').U8('u').U8('a').U8('d');
        b.U32(1).U32(0).U32(6).U32(0).U32(0).U32(0).U32(4).F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0);
        b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        b.U8(0).U8(1).U8(0).U8(0).U32(0);
        b.U32(12).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0).U8(0).U8(0).U8(2).U8(0).U8(3).U8(0);
        b.U32(vertexCount).U32(14);
        for (int channel = 0; channel < 14; ++channel)
        {
            const uint8_t* record = channel == 0 ? positions : channel == 3 ? colours
                                                                            : nullptr;
            for (int k = 0; k < 4; ++k)
                b.U8(record ? record[k] : 0);
        }
        b.U32(uint32_t(block.size()));
        for (uint8_t x : block)
            b.U8(x);
        b.Align();
        for (int v = 0; v < 10; ++v)
        {
            b.U32(0);
            if (v < 4 || v == 7)
                b.F32(0).F32(0);
            b.U32(0).U8(0).Align();
        }
        b.U32(0);
        b.F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0).U32(0);
        b.U32(0).U32(0).F32(1).F32(1);
        b.U32(0).U32(streamSize).U32(uint32_t(std::strlen(streamPath)));
        for (const char* c = streamPath; *c; ++c)
            b.U8(uint8_t(*c));
        b.Align();
        return b.data;
    }
};

TEST_F(MeshTest, StoredVertexCountsAreBoundByTheBytesBehindThem)
{
    struct Case
    {
        const char* name;
        StoredQuad quad;
        bool sound;
    };
    std::vector<Case> cases(6);
    cases[0] = {"the quad", StoredQuad(), true};
    cases[1].name = "a channel of no bytes under a count of 2^31 - 1";
    cases[1].quad.vertexCount = 0x7FFFFFFF;
    cases[1].quad.positions[3] = 0x10; // components 0: a record, but no bytes
    cases[2].name = "a streamed layout larger than its side-file bytes";
    cases[2].quad.vertexCount = 0x7FFFFFFF;
    cases[2].quad.block.clear();
    cases[2].quad.streamSize = 48;
    cases[2].quad.streamPath = "x";
    cases[3].name = "a streamed layout within its side-file bytes";
    cases[3].quad.block.clear();
    cases[3].quad.streamSize = 48;
    cases[3].quad.streamPath = "x";
    cases[3].sound = true;
    cases[4].name = "positions two bytes into the vertex";
    cases[4].quad.positions[1] = 2;
    cases[4].quad.colours[2] = kVertexFormatUNorm8, cases[4].quad.colours[3] = 2; // two bytes before them
    cases[4].quad.block.resize(4 * 14);
    cases[5].name = "two-byte colours after the positions: a stride of 14";
    cases[5].quad.colours[1] = 12, cases[5].quad.colours[2] = kVertexFormatUNorm8, cases[5].quad.colours[3] = 2;
    cases[5].quad.block.resize(4 * 14);
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = c.quad.Bytes();
        Mesh* read = CreateObjectFromCode<Mesh>();
        MeshLog log;
        EXPECT_EQ(ReadDirectBytes(*read, bytes.data(), bytes.size()), bytes.size()) << c.name;
        EXPECT_EQ(log.Count("Mesh 'quad' has vertex data that does not match its channel layout"), c.sound ? 0 : 1) << c.name;
        EXPECT_EQ(read->GetVertexCount(), c.sound ? 4u : 0u) << c.name;
        // What loading runs next stays within the bytes read.
        read->RecalculateBounds();
        read->RecalculateNormals();
        DeleteObjectInternal(read);
    }
}

TEST_F(MeshTest, HandLaidCompressedMeshDecompressesOnRead)
{
    // Items packed lowest bit first, by hand.
    auto pack = [](std::initializer_list<uint32_t> values, int bits) {
        std::vector<uint8_t> out((values.size() * bits + 7) / 8);
        size_t position = 0;
        for (uint32_t v : values)
            for (int k = 0; k < bits; ++k, ++position)
                if ((v >> k) & 1)
                    out[position / 8] |= uint8_t(1u << (position % 8));
        return out;
    };
    Bytes b;
    auto floatVector = [&](uint32_t items, float range, float start, const std::vector<uint8_t>& data, uint8_t bits) {
        b.U32(items).F32(range).F32(start).U32(uint32_t(data.size()));
        for (uint8_t x : data)
            b.U8(x);
        b.Align().U8(bits).Align();
    };
    auto intVector = [&](uint32_t items, const std::vector<uint8_t>& data, uint8_t bits) {
        b.U32(items).U32(uint32_t(data.size()));
        for (uint8_t x : data)
            b.U8(x);
        b.Align().U8(bits).Align();
    };
    b.U32(6).U8('m').U8('a').U8('r').U8('k').U8('e').U8('r').Align();
    b.U32(1).U32(0).U32(6).U32(0).U32(0).U32(0).U32(4).F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0);
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    b.U8(1).U8(1).U8(0).U8(0); // low compression
    const size_t indexFormatAt = b.data.size();
    b.U32(0);                      // 16-bit indices
    b.U32(0).U32(0).U32(0).U32(0); // empty index buffer and vertex data
    floatVector(12, 1.0f, 0.0f, pack({0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0}, 8), 8);
    floatVector(8, 1.0f, 0.0f, pack({0, 0, 255, 0, 255, 255, 0, 255}, 8), 8);
    floatVector(8, 0.0f, 0.0f, {}, 0); // normals (0, 0, +-1)
    floatVector(0, 0.0f, 0.0f, {}, 0);
    intVector(4, pack({31, 16, 15, 31}, 5), 5);
    intVector(4, pack({1, 0, 1, 1}, 1), 1);
    intVector(0, {}, 0);
    floatVector(16, 1.0f, 0.0f, pack({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}, 8), 8);
    intVector(5, pack({0, 1, 2, 3, 4}, 3), 3);
    intVector(6, pack({0, 1, 2, 0, 2, 3}, 2), 2);
    b.U32(0x5);
    b.F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0).U32(0).U32(0).U32(0).F32(1).F32(1).U32(0).U32(0).U32(0);

    MeshLog log;
    ASSERT_EQ(ReadDirectBytes(*mesh, b.data.data(), b.data.size()), b.data.size());
    EXPECT_TRUE(log.records.empty()) << log.records[0].message;
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(Triangles(0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    Vector3f p[4], n[4];
    mesh->ExtractVertexPositions(p);
    mesh->ExtractChannel(kShaderChannelNormal, {kVertexFormatFloat, 3}, n);
    EXPECT_EQ(p[2], Vector3f(1, 1, 0));
    EXPECT_EQ(n[0], Vector3f(0, 0, 1));
    EXPECT_EQ(n[1], Vector3f(0, 0, -1));
    float uv[8];
    mesh->ExtractTexCoords(0, uv, 2);
    EXPECT_EQ(uv[5], 1.0f);
    ColorRGBA32 c[4];
    mesh->ExtractColors32(c);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    EXPECT_EQ(c[3].r, 255);
    EXPECT_EQ(c[3].g, 0);
    // Weights 31 | 16, 15 | 31 | ... one vertex each, the second splitting over two bones.
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    ASSERT_TRUE(mesh->GetBoneWeights(skin));
    EXPECT_EQ(skin[0].weight[0], 1.0f);
    EXPECT_FLOAT_EQ(skin[1].weight[0], 16.0f / 31.0f);
    EXPECT_FLOAT_EQ(skin[1].weight[1], 15.0f / 31.0f);
    EXPECT_EQ(skin[1].boneIndex[1], 2);
    EXPECT_EQ(skin[2].boneIndex[0], 3);
    EXPECT_EQ(skin[3].weight[0], 0.0f); // the list ran out before the last vertex

    // The same data under an index format that is neither 16 nor 32 bits unpacks no indices.
    const uint32_t unknownFormat = 7;
    std::memcpy(b.data.data() + indexFormatAt, &unknownFormat, 4);
    Mesh* odd = CreateObjectFromCode<Mesh>();
    MeshLog oddLog;
    ASSERT_EQ(ReadDirectBytes(*odd, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(oddLog.Count("Unknown mesh index format 7\n"), 1);
    EXPECT_TRUE(odd->GetIndexBuffer().empty());
    EXPECT_EQ(odd->GetVertexCount(), 4u) << "the vertices still decompress";
    DeleteObjectInternal(odd);
}

TEST_F(MeshTest, CompressedMeshWritesAndReadsBack)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const uint32_t quad[] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(quad, 6, 0, kPrimitiveTriangles);
    mesh->SetMeshCompression(3);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(*mesh);
    Mesh* read = CreateObjectFromCode<Mesh>();
    ReadDirectBytes(*read, bytes.data(), bytes.size());
    ASSERT_EQ(read->GetVertexCount(), 4u);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    read->GetTriangles(triangles, 0, true);
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    Vector3f p[4];
    read->ExtractVertexPositions(p);
    EXPECT_NEAR(p[2].y, 1.0f, 1.0f / 1023);
    DeleteObjectInternal(read);
}

namespace
{
// The fields a version-5 mesh stored, as its own type tree describes them.
struct MeshVersion5
{
    core::string m_Name;
    dynamic_array<Vector3f> m_Vertices{kMemTempAlloc};
    dynamic_array<Vector3f> m_Normals{kMemTempAlloc};
    dynamic_array<BoneWeights4> m_Skin{kMemTempAlloc};
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TRANSFER(m_Name);
        TRANSFER(m_Vertices);
        TRANSFER(m_Normals);
        TRANSFER(m_Skin);
    }
};
} // namespace

TEST_F(MeshTest, VersionFiveArraysBecomeChannels)
{
    MeshVersion5 old;
    old.m_Name = "old";
    for (int i = 0; i < 4; ++i)
    {
        old.m_Vertices.push_back(Vector3f(float(i), 0, 0));
        old.m_Normals.push_back(Vector3f(0, 1, 0));
    }
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    ReadConverting(*mesh, tree, bytes.data(), bytes.size());
    EXPECT_EQ(mesh->GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    Vector3f p[4];
    mesh->ExtractVertexPositions(p);
    EXPECT_EQ(p[3].x, 3.0f);
}

TEST_F(MeshTest, OldBoneWeightsApplyOnlyWhenThereIsOneForEachVertex)
{
    for (const uint32_t skinCount : {4u, 3u, 5u})
    {
        SCOPED_TRACE(skinCount);
        MeshVersion5 old;
        for (int i = 0; i < 4; ++i)
            old.m_Vertices.push_back(Vector3f(float(i), 0, 0));
        for (uint32_t i = 0; i < skinCount; ++i)
        {
            BoneWeights4 w;
            w.weight[0] = 1.0f;
            w.boneIndex[0] = int32_t(i);
            old.m_Skin.push_back(w);
        }
        TypeTree tree;
        BuildTypeTree(old, tree);
        dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
        Mesh* read = CreateObjectFromCode<Mesh>();
        MeshLog log;
        ReadConverting(*read, tree, bytes.data(), bytes.size());
        const bool fits = skinCount == 4;
        EXPECT_EQ(log.Count("Serialized bone weights have unexpected size"), fits ? 0 : 1);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        EXPECT_EQ(read->GetBoneWeights(skin), fits);
        if (fits)
        {
            EXPECT_EQ(skin[3].boneIndex[0], 3);
        }
        EXPECT_EQ(read->GetVertexCount(), 4u);
        DeleteObjectInternal(read);
    }
}

TEST(CompressedAnimationCurve, QuaternionCurvesRoundTrip)
{
    AnimationCurveQuat curve;
    const float times[] = {0.0f, 0.5f, 1.25f};
    for (float t : times)
    {
        KeyframeQuat key;
        key.time = t;
        key.value = Quaternionf(0, 0, 0.6f, 0.8f);
        key.inSlope = key.outSlope = Quaternionf(0.25f, 0, 0, 0);
        curve.m_Curve.push_back(key);
    }
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve("Root/Arm", curve);
    std::vector<uint32_t> deltas(3);
    compressed.m_Times.UnpackInts(deltas.data());
    EXPECT_EQ(deltas, (std::vector<uint32_t>{0, 50, 75}));
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u);

    curve.m_Curve[1].outSlope = Quaternionf(-0.5f, 0, 0, 0); // broken tangents keep both halves
    curve.m_Curve[0].time = -0.5f;
    compressed.CompressQuatCurve("Root/Arm", curve);
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 24u);
    core::string path;
    AnimationCurveQuat back;
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_EQ(path, core::string("Root/Arm"));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_EQ(back.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.75f);
    EXPECT_NEAR(back.GetKey(1).outSlope.x, -0.5f, 0.75f / 63);
    EXPECT_NEAR(back.GetKey(1).inSlope.x, 0.25f, 0.75f / 63);
    EXPECT_FLOAT_EQ(back.GetKey(1).inWeight.y, 0.33333334f);

    // Times are shifted only below 0: a curve starting later keeps its start.
    curve.m_Curve[0].time = 0.25f;
    compressed.CompressQuatCurve("Root/Arm", curve);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_FLOAT_EQ(back.GetKey(0).time, 0.25f);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.25f);
}
