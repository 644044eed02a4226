#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// The stored camera after the behaviour's enabled byte, field by field from its table.
StoredBytes LayCamera(int32_t targetTexture)
{
    StoredBytes b;
    b.UInt8(1).Pad();                                     // m_Enabled
    b.UInt32(2);                                          // m_ClearFlags: solid colour
    b.Float(0.25f).Float(0.5f).Float(0.75f).Float(1);     // m_BackGroundColor
    b.Int32(2);                                           // m_projectionMatrixMode: physical
    b.Float(30).Float(20);                                // m_SensorSize
    b.Float(0.1f).Float(-0.2f);                           // m_LensShift
    b.Int32(3);                                           // m_GateFitMode
    b.Float(35);                                          // m_FocalLength
    b.Float(0).Float(0.5f).Float(1).Float(0.5f);          // m_NormalizedViewPortRect
    b.Float(0.5f).Float(200).Float(40);                   // near, far, field of view
    b.UInt8(0).Pad();                                     // orthographic
    b.Float(7).Float(-2);                                 // orthographic size, m_Depth
    b.UInt32(0x55);                                       // m_CullingMask.m_Bits
    b.Int32(1);                                           // m_RenderingPath
    b.Int32(targetTexture).Int64(0);                      // m_TargetTexture, in memory
    b.Int32(0).Int32(1);                                  // m_TargetDisplay, m_TargetEye
    b.UInt8(0).UInt8(1).UInt8(1).UInt8(0).UInt8(1).Pad(); // HDR, MSAA, dynamic resolution, into RT, occlusion
    b.Float(12).Float(0.03f);                             // m_StereoConvergence, m_StereoSeparation
    return b;
}

TEST_F(CameraTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    Object& texture = MakeTexture(64, 64);
    const StoredBytes stored = LayCamera(texture.GetInstanceID());
    Camera& c = MakeCamera("c", 0, false);
    ASSERT_EQ(ReadObject(c, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    const CameraState& s = c.GetState();
    EXPECT_EQ(s.m_ClearFlags, 2u);
    EXPECT_FLOAT_EQ(s.m_BackGroundColor.b, 0.75f);
    EXPECT_EQ(s.m_projectionMatrixMode, 2);
    EXPECT_EQ(s.m_SensorSize, Vector2f(30, 20));
    EXPECT_EQ(s.m_LensShift, Vector2f(0.1f, -0.2f));
    EXPECT_EQ(s.m_GateFitMode, 3);
    EXPECT_FLOAT_EQ(s.m_FocalLength, 35);
    EXPECT_EQ(s.m_NormalizedViewPortRect, (Rectf{0, 0.5f, 1, 0.5f}));
    EXPECT_FLOAT_EQ(s.m_NearClip, 0.5f);
    EXPECT_FLOAT_EQ(s.m_FarClip, 200);
    EXPECT_FLOAT_EQ(s.m_FieldOfView, 40);
    EXPECT_FLOAT_EQ(s.m_OrthographicSize, 7);
    EXPECT_FLOAT_EQ(s.m_Depth, -2);
    EXPECT_EQ(s.m_CullingMask, 0x55u);
    EXPECT_EQ(s.m_RenderingPath, 1);
    EXPECT_EQ(c.GetTargetTexture(), &texture);
    EXPECT_EQ(s.m_TargetEye, 1);
    EXPECT_EQ(s.m_HDR, 0);
    EXPECT_EQ(s.m_AllowDynamicResolution, 1);
    EXPECT_EQ(s.m_OcclusionCulling, 1);
    EXPECT_FLOAT_EQ(s.m_StereoConvergence, 12);
    EXPECT_FLOAT_EQ(s.m_StereoSeparation, 0.03f);
    EXPECT_EQ(WriteObject(c, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(CameraTest, TypeTreeCarriesTheVersionAndTheFieldFlags)
{
    Camera& c = MakeCamera("c", 0, false);
    TypeTree tree;
    BuildTypeTree(c, tree, kTransferSkipObjectLinks);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode()->m_Version, 2);
    uint32_t focal = 0, bits = 0, sensor = 0, orthographicSize = 0;
    int maskVersion = 0;
    std::string targetType;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const std::string name = child.Name();
        if (name == "m_FocalLength")
            focal = child.GetNode()->m_MetaFlag;
        if (name == "m_SensorSize")
            sensor = child.GetNode()->m_MetaFlag;
        if (name == "orthographic size")
            orthographicSize = child.GetNode()->m_MetaFlag;
        if (name == "m_TargetTexture")
            targetType = child.Type();
        if (name == "m_CullingMask")
        {
            bits = child.FirstChild().GetNode()->m_MetaFlag;
            maskVersion = child.GetNode()->m_Version;
        }
    }
    EXPECT_EQ(focal & 0x800000u, 0x800000u);
    EXPECT_EQ(sensor & 0x200000u, 0x200000u);
    EXPECT_EQ(orthographicSize & 0x800000u, 0u);
    EXPECT_EQ(bits & 0x400001u, 0x400001u);
    EXPECT_EQ(maskVersion, 2);
    EXPECT_EQ(targetType, "PPtr<RenderTexture>");
}

// A camera stored with nothing but its layer mask, the mask at a given version.
struct StoredMask
{
    uint32_t m_Bits;
    int16_t version;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_Bits);
    }
};
struct CameraWithMask
{
    StoredMask m_CullingMask;
    static const char* GetTypeString() { return "Camera"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_CullingMask);
    }
};

TEST_F(CameraTest, AVersionOneLayerMaskWithLayerFiveGainsTheLaterLayers)
{
    const struct
    {
        int16_t version;
        uint32_t stored, read;
    } cases[] = {
        {1, 0x21u, 0xFFFF0021u},
        {1, 0x1Fu, 0x1Fu},
        {2, 0x21u, 0x21u},
    };
    for (const auto& c : cases)
    {
        CameraWithMask old{{c.stored, c.version}};
        TypeTree tree;
        BuildTypeTree(old, tree);
        Camera& camera = MakeCamera("c", 0, false);
        ReadObjectConverting(camera, tree, WriteDirectBytes(old));
        EXPECT_EQ(camera.GetState().m_CullingMask, c.read) << "version " << c.version << ", mask " << c.stored;
    }
}
} // namespace
