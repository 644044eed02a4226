#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/Lighting/Tests/LightProbesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace probe_fixture;

namespace
{
int s_Changes = 0;
void CountChange() { ++s_Changes; }

class LightProbesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        s_Changes = 0;
        GlobalCallbacks::Get().lightProbesChanged.Register(&CountChange);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().lightProbesChanged.Unregister(&CountChange);
        for (LightProbes* p : made)
            DeleteObjectInternal(p);
    }
    LightProbes& Make()
    {
        LightProbes* p = CreateObjectFromCode<LightProbes>();
        made.push_back(p);
        return *p;
    }
    std::vector<LightProbes*> made;
};

void ExpectWeights(const Vector4f& w, float w0, float w1, float w2, float w3)
{
    EXPECT_NEAR(w.x, w0, 1e-5f);
    EXPECT_NEAR(w.y, w1, 1e-5f);
    EXPECT_NEAR(w.z, w2, 1e-5f);
    EXPECT_NEAR(w.w, w3, 1e-5f);
}
} // namespace

TEST(LightProbeWalk, FindsTheCellAroundAPositionFromItsHint)
{
    const LightProbeData data = MakeData();
    // Inside B (its centroid): from a hint of 5, a copy of B, found at once.
    int32_t t = kCopyOfB;
    Vector4f w;
    data.FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), t, w);
    EXPECT_EQ(t, kCopyOfB);
    ExpectWeights(w, 0.25f, 0.25f, 0.25f, 0.25f);

    // From A the weight of A's fourth vertex is the negative one: across face 3 into B.
    t = kA;
    data.FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), t, w);
    EXPECT_EQ(t, kB);
    ExpectWeights(w, 0.25f, 0.25f, 0.25f, 0.25f);

    // A hint out of range starts at tetrahedron 0 (A), so the walk again ends in B.
    for (int32_t hint : {-1, 6})
    {
        t = hint;
        data.FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), t, w);
        EXPECT_EQ(t, kB) << hint;
    }

    // Inside A: p = (0.1, 0.2, 0.3) has the weights (x, y, z, 1 - x - y - z).
    t = kA;
    data.FindTetrahedron(Vector3f(0.1f, 0.2f, 0.3f), t, w);
    EXPECT_EQ(t, kA);
    ExpectWeights(w, 0.1f, 0.2f, 0.3f, 0.4f);
}

TEST(LightProbeWalk, OutsideTheHullEndsInTheOuterCellWithTriangleWeights)
{
    const LightProbeData data = MakeData();
    // p = (-1, 0.2, 0.2) lies past A's x = 0 face: w0 = x is the least, so across face 0 into O.
    // There t = -x = 1 moves the triangle (0, 2, 3) to x = -1, where p has the weights of
    // (-1, 0, 0), (-1, 1, 0), (-1, 0, 1): 0.6, 0.2, 0.2.
    int32_t t = kA;
    Vector4f w;
    data.FindTetrahedron(Vector3f(-1.0f, 0.2f, 0.2f), t, w);
    EXPECT_EQ(t, kO);
    ExpectWeights(w, 0.6f, 0.2f, 0.2f, 0.0f);

    // On the inner side of O's triangle the cell sends the walk across neighbour 3, into A.
    const Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[kO];
    ExpectWeights(CalculateOuterCellWeights(data, cell, Vector3f(0.1f, 0.1f, 0.1f)), 0, 0, 0, -1);
    t = kO;
    data.FindTetrahedron(Vector3f(0.1f, 0.1f, 0.1f), t, w);
    EXPECT_EQ(t, kA);
    ExpectWeights(w, 0.1f, 0.1f, 0.1f, 0.7f);
}

TEST(LightProbeWalk, ACubicCellMovesItsTriangleByTheChosenRoot)
{
    LightProbeData data = MakeData();
    // t^3 - 1.5 t^2 - 5.5 t + 3 has the roots -2, 0.5 and 3: the cell takes 0.5, so the
    // triangle lies at x = -0.5 and p = (-0.5, 0.2, 0.2) has the weights 0.6, 0.2, 0.2.
    Tetrahedron cell = OuterCell(-1);
    cell.matrix = Matrix3x4f();
    cell.matrix.Get(0, 3) = -1.5f;
    cell.matrix.Get(1, 3) = -5.5f;
    cell.matrix.Get(2, 3) = 3.0f;
    ExpectWeights(CalculateOuterCellWeights(data, cell, Vector3f(-0.5f, 0.2f, 0.2f)), 0.6f, 0.2f, 0.2f, 0.0f);
}

TEST(LightProbeWalk, CubicRootIsTheSmallestNonNegativeOrElseTheLargest)
{
    struct Case
    {
        double a, b, c;
        float root;
        const char* what;
    };
    const Case cases[] = {
        {-1.5, -5.5, 3.0, 0.5f, "roots -2, 0.5, 3"},
        {6.0, 11.0, 6.0, -1.0f, "roots -3, -2, -1: none non-negative"},
        {0.0, 0.0, -8.0, 2.0f, "one real root, 2"},
        {0.0, 0.0, 8.0, -2.0f, "one real root, -2, where the first cube root is 0"},
        {-3.0, 3.0, -1.0, 1.0f, "a triple root at 1"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SolveOuterCellCubic(c.a, c.b, c.c), c.root, 1e-4f) << c.what;
}

TEST(LightProbeWalk, TwoCellsPointingAtEachOtherStopAtTheThirdStep)
{
    LightProbeData data = MakeData();
    // Three copies of A whose neighbours all lead back and forth between the first two; the
    // point lies in none. Without the oscillation test the third step would move on to 1.
    dynamic_array<Tetrahedron>& t = data.m_Tetrahedralization.m_Tetrahedra;
    t.clear();
    t.push_back(Inner(1, 2, 3, 0, 1, 1, 1, 1));
    t.push_back(Inner(1, 2, 3, 0, 0, 0, 0, 0));
    t.push_back(Inner(1, 2, 3, 0, 0, 0, 0, 0));
    int32_t cell = 0;
    Vector4f w;
    data.FindTetrahedron(Vector3f(2, 2, 2), cell, w);
    EXPECT_EQ(cell, 0);
    ExpectWeights(w, 2, 2, 2, -5);
}

TEST(ProbeSetLookupTest, FindsOffsetsByHashComparedAsUnsignedWords)
{
    LightProbeData data;
    const Hash128 high(0x8000000000000000ull, 0), low(1, 0), lowSecondWord(1, 7);
    for (auto [hash, offset] : {std::pair{high, 30}, std::pair{lowSecondWord, 20}, std::pair{low, 10}})
    {
        ProbeSetIndex set;
        set.m_Hash = hash;
        set.m_Offset = offset;
        set.m_Size = 4;
        data.m_ProbeSets.push_back(set);
    }
    ProbeSetLookup lookup;
    ProbeSetLookup::Build(data, lookup);
    ASSERT_EQ(lookup.entries.size(), 3u);
    // The top bit makes the first word the largest when read unsigned.
    EXPECT_EQ(lookup.entries[0].key, low);
    EXPECT_EQ(lookup.entries[1].key, lowSecondWord);
    EXPECT_EQ(lookup.entries[2].key, high);
    EXPECT_EQ(ProbeSetLookup::FindOffset(lookup, high), 30);
    EXPECT_EQ(ProbeSetLookup::FindOffset(lookup, lowSecondWord), 20);
    EXPECT_EQ(ProbeSetLookup::FindOffset(lookup, Hash128(2, 0)), -1);
}

TEST(ProbeSetLookupTest, FindsASetByHashInStoredOrderAndCountsTheProbesOfAllSets)
{
    dynamic_array<ProbeSetIndex> sets(kMemGI);
    EXPECT_EQ(FindProbeSet(sets, Hash128(1, 0)), nullptr);
    EXPECT_EQ(CountProbesInSets(sets), 0);
    struct Row
    {
        Hash128 hash;
        int32_t offset, size;
    };
    // The second row repeats the first's hash; the largest size would wrap a 32-bit sum.
    for (const Row& row : {Row{Hash128(5, 9), 0, 4}, Row{Hash128(5, 9), 4, 6}, Row{Hash128(9, 5), 10, 2147483647}})
    {
        ProbeSetIndex set;
        set.m_Hash = row.hash;
        set.m_Offset = row.offset;
        set.m_Size = row.size;
        sets.push_back(set);
    }
    EXPECT_EQ(FindProbeSet(sets, Hash128(5, 9)), &sets[0]);
    EXPECT_EQ(FindProbeSet(sets, Hash128(9, 5)), &sets[2]);
    EXPECT_EQ(FindProbeSet(sets, Hash128(5, 0)), nullptr);
    EXPECT_EQ(CountProbesInSets(sets), 4 + 6 + 2147483647ll);
}

// ---- the asset ----

namespace
{
// What a stored asset may get wrong; the defaults are a sound asset.
struct Layout
{
    int32_t index3 = 1;
    int32_t neighbor0 = 0;
    int32_t coefficients = 2;
    int32_t occlusion = 2;
};

// A stored asset of two probes and one inner tetrahedron, field by field from the tables.
StoredBytes LayLightProbes(const Layout& layout = Layout())
{
    StoredBytes b;
    b.String("Probes");                                   // m_Name
    b.Int32(1);                                           // m_Tetrahedra: one
    b.Int32(0).Int32(1).Int32(0).Int32(layout.index3);    // indices
    b.Int32(layout.neighbor0).Int32(0).Int32(0).Int32(0); // neighbors
    for (int i = 0; i < 12; ++i)                          // matrix e00 .. e23, row by row
        b.Float(float(i));
    b.Int32(1).Float(0).Float(-1).Float(0); // m_HullRays: one
    b.Int32(1);                             // m_ProbeSets: one
    for (int i = 0; i < 16; ++i)            // m_Hash
        b.UInt8(uint8_t(i + 1));
    b.Int32(0).Int32(2);                                              // m_Offset, m_Size
    b.Int32(2).Float(1).Float(2).Float(3).Float(4).Float(5).Float(6); // m_Positions
    b.Int32(1);                                                       // the map: one pair
    for (int i = 0; i < 16; ++i)
        b.UInt8(0xA0);
    b.Int32(-7);
    b.Int32(layout.coefficients); // m_BakedCoefficients
    for (int p = 0; p < layout.coefficients; ++p)
        for (int i = 0; i < 27; ++i)
            b.Float(float(100 * p + i));
    b.Int32(layout.occlusion); // m_BakedLightOcclusion, each member a count of 4 and four values
    for (int p = 0; p < layout.occlusion; ++p)
    {
        b.Int32(4).Int32(p).Int32(-1).Int32(-1).Int32(-1);
        b.Int32(4).Float(0.5f).Float(1).Float(1).Float(1);
        b.Int32(4).UInt8(uint8_t(p)).UInt8(0xFF).UInt8(0xFF).UInt8(0xFF);
    }
    return b;
}
} // namespace

TEST_F(LightProbesTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    const StoredBytes stored = LayLightProbes();
    LightProbes& probes = Make();
    ASSERT_EQ(ReadObject(probes, stored.bytes), stored.bytes.size());
    EXPECT_STREQ(probes.GetName(), "Probes");
    const LightProbeData& d = probes.GetData();
    ASSERT_EQ(d.m_Tetrahedralization.m_Tetrahedra.size(), 1u);
    const Tetrahedron& t = d.m_Tetrahedralization.m_Tetrahedra[0];
    EXPECT_EQ(t.indices[1], 1);
    EXPECT_EQ(t.matrix.Get(0, 3), 3.0f);
    EXPECT_EQ(t.matrix.Get(1, 0), 4.0f) << "stored row by row";
    EXPECT_EQ(t.matrix.m[1], 4.0f) << "held column by column";
    EXPECT_EQ(d.m_Tetrahedralization.m_HullRays[0].y, -1.0f);
    EXPECT_EQ(d.m_ProbeSets[0].m_Hash.hashData.bytes[15], 16);
    EXPECT_EQ(d.m_ProbeSets[0].m_Size, 2);
    EXPECT_EQ(d.GetProbeCount(), 2);
    EXPECT_EQ(d.m_Positions[1].z, 6.0f);
    ASSERT_EQ(d.m_NonTetrahedralizedProbeSetIndexMap.size(), 1u);
    EXPECT_EQ(d.m_NonTetrahedralizedProbeSetIndexMap[0].second, -7);
    EXPECT_EQ(probes.GetBakedCoefficients()[1].sh[26], 126.0f);
    const LightProbeOcclusion& o = probes.GetBakedLightOcclusion()[1];
    EXPECT_EQ(o.m_ProbeOcclusionLightIndex[0], 1);
    EXPECT_EQ(o.m_Occlusion[0], 0.5f);
    EXPECT_EQ(o.m_OcclusionMaskChannel[0], 1);
    EXPECT_EQ(o.m_OcclusionMaskChannel[1], -1);
    EXPECT_EQ(s_Changes, 1) << "every transfer announces the change";
    EXPECT_EQ(WriteObject(probes), stored.bytes);
    EXPECT_EQ(s_Changes, 2);
}

TEST_F(LightProbesTest, TypeTreeNamesTheStoredRecords)
{
    LightProbes& probes = Make();
    TypeTree tree;
    BuildTypeTree(probes, tree);
    const std::string text = DescribeTree(tree);
    // Levels: the asset 0, its members 1, "m_Data"'s members 2, array elements two below their array.
    for (const char* expected :
         {" m_Data:LightProbeData\n", "  m_Tetrahedralization:ProbeSetTetrahedralization\n", "   m_Tetrahedra:vector\n", "    Array:Array\n",
          "     data:Tetrahedron\n", "      indices[3]:int\n", "      neighbors[0]:int\n", "      matrix:Matrix3x4f\n", "       e23:float\n",
          "  m_NonTetrahedralizedProbeSetIndexMap:map\n", "    data:pair\n", "     first:Hash128\n", "     second:int\n",
          "   data:SphericalHarmonicsL2\n", "    sh[ 0]:float\n", "    sh[26]:float\n", "    m_ProbeOcclusionLightIndex:staticvector\n",
          "    m_OcclusionMaskChannel:staticvector\n", "      data:SInt8\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n"
                                                          << text;
    EXPECT_EQ(text.find(" v"), std::string::npos) << "no version is declared";
}

TEST_F(LightProbesTest, ADamagedAssetLogsAndKeepsNoTetrahedralization)
{
    struct Case
    {
        const char* what;
        Layout layout;
        bool damaged;
    };
    const Case cases[] = {
        {"sound", Layout{}, false},
        {"no occlusion records at all", Layout{1, 0, 2, 0}, false},
        {"probe index past the positions", Layout{2, 0, 2, 2}, true},
        {"an outer cell whose vertices have no hull ray", Layout{-1, 0, 2, 2}, true},
        {"neighbour past the tetrahedra", Layout{1, 1, 2, 2}, true},
        {"negative neighbour", Layout{1, -1, 2, 2}, true},
        {"coefficients of another count", Layout{1, 0, 1, 2}, true},
        {"occlusion of another count", Layout{1, 0, 2, 3}, true},
    };
    for (const Case& c : cases)
    {
        const StoredBytes stored = LayLightProbes(c.layout);
        LightProbes& probes = Make();
        ScopedLogCapture log;
        ASSERT_EQ(ReadObject(probes, stored.bytes), stored.bytes.size()) << c.what;
        EXPECT_EQ(log.Count("damaged"), c.damaged ? 1 : 0) << c.what;
        EXPECT_EQ(probes.GetData().m_Tetrahedralization.m_Tetrahedra.empty(), c.damaged) << c.what;
        EXPECT_EQ(probes.GetData().m_Tetrahedralization.m_HullRays.empty(), c.damaged) << c.what;
        EXPECT_EQ(probes.GetData().GetProbeCount(), 2) << "the probes stay: " << c.what;
    }
    // Baking in code goes through the same checks: an outer cell naming a probe past the rays.
    LightProbeData data = MakeData();
    data.m_Tetrahedralization.m_HullRays.resize_initialized(3);
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    LightProbes& baked = Make();
    ScopedLogCapture log;
    baked.SetBakedData(data, MakeCoefficients(), occlusion);
    EXPECT_EQ(log.Count("outer cell 2 names hull ray 3 of 3"), 1);
    EXPECT_TRUE(baked.GetData().m_Tetrahedralization.m_Tetrahedra.empty());
}

TEST_F(LightProbesTest, RealtimeCoefficientsOfAnotherCountAreIgnored)
{
    RecordingGfxDevice device;
    GfxDevice* previous = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    LightProbes& probes = Make();
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    probes.SetBakedData(MakeData(), MakeCoefficients(), occlusion);
    s_Changes = 0;
    const dynamic_array<SphericalHarmonicsL2> four = MakeCoefficients(4), five = MakeCoefficients(5);
    probes.SetRealtimeCoefficients(&four);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_Changes, 0);
    EXPECT_EQ(device.Count("WaitForPendingJobFences"), 0);
    probes.SetRealtimeCoefficients(&five);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), &five);
    EXPECT_EQ(s_Changes, 1);
    EXPECT_EQ(device.Count("WaitForPendingJobFences"), 1) << "no device job may read the old array afterwards";
    probes.SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_Changes, 2);
    SetGfxDevice(previous);
}
