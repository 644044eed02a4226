#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SettingsValues
{
    float gravityY = -9.81f;
    uint8_t adaptiveForce = 0;
    int32_t contactsGeneration = 1;
    uint32_t matrixWords = 32;
    uint8_t autoSync = 0;
    uint8_t clothToggle = 0;
    int32_t subdivisions = 8;
    uint8_t unifiedHeightmaps = 1;
};

// The current stored form, field by field in stream order with its alignments.
StoredBytes CurrentSettingsBytes(const SettingsValues& v = SettingsValues())
{
    StoredBytes b;
    b.Float(0.0f).Float(v.gravityY).Float(0.0f);      // m_Gravity
    b.Int32(0).Int64(0);                              // m_DefaultMaterial: none
    b.Float(2.0f).Float(0.005f).Float(0.01f);         // bounce, sleep threshold, contact offset
    b.Int32(6).Int32(1);                              // solver iterations
    b.UInt8(0).UInt8(1).UInt8(v.adaptiveForce).Pad(); // back faces, triggers, adaptive force
    b.Float(0.0f).Float(0.0f);                        // cloth distance and stiffness
    b.Int32(v.contactsGeneration);                    // m_ContactsGeneration
    b.UInt32(v.matrixWords);                          // m_LayerCollisionMatrix
    for (uint32_t i = 0; i < v.matrixWords; ++i)
        b.UInt32(0xFFFFFFFFu);
    b.UInt8(1).UInt8(v.autoSync).UInt8(0).UInt8(v.clothToggle);                      // four switches: no padding needed
    b.Int32(0).Int32(0);                                                             // pairs mode, broad phase
    b.Float(0.0f).Float(0.0f).Float(0.0f).Float(250.0f).Float(250.0f).Float(250.0f); // m_WorldBounds
    b.Int32(v.subdivisions).Int32(0);                                                // subdivisions, friction type
    b.UInt8(0).UInt8(v.unifiedHeightmaps);                                           // last two switches, unaligned
    return b;
}

dynamic_array<uint8_t> ToArray(const StoredBytes& b)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.resize_uninitialized(b.bytes.size());
    std::memcpy(out.data(), b.bytes.data(), b.bytes.size());
    return out;
}

// The fields of an older stored form, in the order it lays them out.
struct OldSettings
{
    int version = 1;
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        if (version == 1)
        {
            transfer.Transfer(bounce, "m_BounceTreshold");
            transfer.Transfer(iterations, "m_SolverIterationCount");
            transfer.Transfer(flag, "m_RaycastsHitTriggers");
            transfer.Align();
        }
        else if (version == 3 || version == 4)
        {
            transfer.Transfer(flag, "m_EnablePCM");
            transfer.Align();
            transfer.Transfer(iterations, "m_SolverVelocityIterationCount");
            transfer.Transfer(offset, "m_DefaultContactOffset");
            if (version == 4)
                transfer.Transfer(contactsGeneration, "m_ContactsGeneration");
        }
        else if (version == 5)
            transfer.Transfer(matrix, "m_LayerCollisionMatrix");
        else
        {
            transfer.Transfer(iterations, "m_SolverVelocityIterations");
            transfer.Transfer(sleep, "m_SleepThreshold");
        }
    }
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    float bounce = 0.0f, offset = 0.0f, sleep = 0.0f;
    int32_t iterations = 0, contactsGeneration = 0;
    bool flag = false;
    dynamic_array<uint32_t> matrix{kMemTempAlloc};
};

void ReadOld(PhysicsManager& manager, OldSettings& form, const StoredBytes& bytes)
{
    TypeTree tree;
    BuildTypeTree(form, tree);
    ReadObjectConverting(manager, tree, ToArray(bytes));
}

using PhysicsSettingsTest = PhysicsWorldTest;

TEST_F(PhysicsSettingsTest, CurrentFormIsLaidOutInStreamOrderWithItsAlignments)
{
    EXPECT_EQ(WriteObject(*manager), CurrentSettingsBytes().bytes);

    SettingsValues changed;
    changed.gravityY = -20.0f;
    changed.adaptiveForce = 1;
    changed.contactsGeneration = 0;
    changed.autoSync = 1;
    changed.clothToggle = 1;
    changed.subdivisions = 3;
    changed.unifiedHeightmaps = 0;
    const StoredBytes stored = CurrentSettingsBytes(changed);
    for (bool converting : {false, true})
    {
        PhysicsManager* read = CreateObjectFromCode<PhysicsManager>();
        if (converting)
        {
            TypeTree tree;
            GenerateTypeTree(*manager, tree, 0);
            ReadObjectConverting(*read, tree, ToArray(stored));
        }
        else
            EXPECT_EQ(ReadObject(*read, stored.bytes), stored.bytes.size());
        EXPECT_EQ(read->GetGravity().y, -20.0f) << converting;
        EXPECT_TRUE(read->GetEnableAdaptiveForce());
        EXPECT_EQ(read->GetContactsGeneration(), 0);
        EXPECT_TRUE(read->GetAutoSyncTransforms());
        EXPECT_TRUE(read->m_ClothInterCollisionSettingsToggle);
        EXPECT_EQ(read->GetWorldSubdivisions(), 3);
        EXPECT_FALSE(read->GetEnableUnifiedHeightmaps());
        EXPECT_EQ(read->GetWorldBounds().extent.z, 250.0f);
        DeleteObjectInternal(read);
    }

    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    const std::string described = DescribeTree(tree);
    EXPECT_NE(described.find("Base:PhysicsManager v10\n m_Gravity:Vector3f f200000\n  x:float\n  y:float\n  z:float\n"
                             " m_DefaultMaterial:PPtr<PhysicMaterial>\n"),
              std::string::npos)
        << described.substr(0, 600);
    EXPECT_NE(described.find(" m_LayerCollisionMatrix:vector f1\n  Array:Array f1\n   size:int f1\n   data:unsigned int f1\n"), std::string::npos);
    EXPECT_NE(described.find(" m_ClothInterCollisionSettingsToggle:bool f800000\n"), std::string::npos);
    EXPECT_NE(described.find(" m_WorldBounds:AABB"), std::string::npos);
    EXPECT_NE(described.find("  m_Extent:Vector3f"), std::string::npos);
}

TEST_F(PhysicsSettingsTest, VersionOneReadsItsOldNamesAndClampsTheIterations)
{
    OldSettings form;
    form.version = 1;
    StoredBytes b;
    b.Float(1.0f).Float(-20.0f).Float(0.0f).Float(3.0f).Int32(300).UInt8(0).Pad();
    ReadOld(*manager, form, b);
    EXPECT_EQ(manager->GetGravity(), Vector3f(1.0f, -20.0f, 0.0f));
    EXPECT_EQ(manager->GetBounceThreshold(), 3.0f) << "read under its misspelt old name";
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 255);
    EXPECT_FALSE(manager->GetQueriesHitTriggers()) << "version 1 names the switch after raycasts";
    EXPECT_TRUE(manager->GetAutoSyncTransforms()) << "data of version 7 or older synchronises";
}

TEST_F(PhysicsSettingsTest, VersionThreeTakesContactsFromTheManifoldSwitchAndVersionFourDoesNot)
{
    OldSettings form;
    form.version = 3;
    StoredBytes b;
    b.Float(0.0f).Float(-9.81f).Float(0.0f).UInt8(0).Pad().Int32(0).Float(0.0f);
    {
        LogRecorder log;
        ReadOld(*manager, form, b);
        EXPECT_EQ(log.Count(LogType_Error, "The default contact offset must be greater than zero"), 1);
    }
    EXPECT_EQ(manager->GetContactsGeneration(), 0);
    EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), 1) << "0 becomes 1";
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);

    form.version = 4;
    StoredBytes four;
    four.Float(0.0f).Float(-9.81f).Float(0.0f).UInt8(1).Pad().Int32(3).Float(0.05f).Int32(0);
    ReadOld(*manager, form, four);
    EXPECT_EQ(manager->GetContactsGeneration(), 0) << "version 4 reads m_ContactsGeneration, not the switch";
    EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), 3);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.05f);
}

TEST_F(PhysicsSettingsTest, VersionFiveSynchronisesAndAShortLayerMatrixIsExtended)
{
    OldSettings form;
    form.version = 5;
    StoredBytes b;
    b.Float(0.0f).Float(-9.81f).Float(0.0f).Int32(2).UInt32(0x1u).UInt32(0x2u);
    ReadOld(*manager, form, b);
    EXPECT_TRUE(manager->GetAutoSyncTransforms());
    ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(0, 0));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(0, 1));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(1, 1));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(31, 5)) << "the added rows collide with everything";
}

TEST_F(PhysicsSettingsTest, VersionEightKeepsSyncOffAndNonFiniteValuesKeepThePreviousOnes)
{
    OldSettings form;
    form.version = 8;
    StoredBytes b;
    b.Float(kNaN).Float(-9.81f).Float(0.0f).Int32(7).Float(kNaN);
    ReadOld(*manager, form, b);
    EXPECT_FALSE(manager->GetAutoSyncTransforms());
    EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), 7);
    EXPECT_EQ(manager->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(manager->GetSleepThreshold(), 0.005f);
}

// Version 7 is the last that synchronises by default.
TEST_F(PhysicsSettingsTest, VersionSevenIsTheLastToSynchroniseByDefault)
{
    for (const int version : {7, 8})
    {
        manager->SetAutoSyncTransforms(false);
        OldSettings form;
        form.version = version;
        StoredBytes b;
        b.Float(0.0f).Float(-9.81f).Float(0.0f).Int32(3).Float(0.01f);
        ReadOld(*manager, form, b);
        EXPECT_EQ(manager->GetAutoSyncTransforms(), version == 7) << version;
    }
}

TEST_F(PhysicsSettingsTest, SettersRefuseWhatTheKitCannotTake)
{
    LogRecorder log;
    for (float bad : {0.0f, -1.0f, kNaN, std::numeric_limits<float>::infinity()})
        manager->SetDefaultContactOffset(bad);
    EXPECT_EQ(log.Count(LogType_Error, "The default contact offset must be greater than zero"), 4);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    manager->SetDefaultContactOffset(0.02f);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.02f);

    manager->SetBounceThreshold(kNaN);
    manager->SetSleepThreshold(std::numeric_limits<float>::infinity());
    manager->SetGravity(Vector3f(0.0f, kNaN, 0.0f));
    EXPECT_EQ(manager->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager->GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));

    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 32));
    EXPECT_EQ(log.Count(LogType_Error, "layer numbers must be between 0 and 31"), 1);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(31, 31));
    EXPECT_EQ(log.Count(LogType_Error, "layer numbers must be between 0 and 31"), 1);
}

// A change of gravity wakes the scene's rigid bodies, found through its depth lists: a kit actor
// that no body owns sleeps on.
TEST_F(PhysicsSettingsTest, GravityReachesEverySceneAndWakesItsBodiesOnlyWhenItChanges)
{
    namespace px = host::physics;
    px::PxScene& kit = *DefaultScene().GetKitScene();
    px::PxRigidDynamic* stray = GetPhysicsSDK()->createRigidDynamic(px::Pose(px::Vec3(0, 5, 0)));
    kit.addActor(*stray);
    stray->putToSleep();
    Rigidbody& body = MakeBody(Vector3f(3.0f, 5.0f, 0.0f));
    Rigidbody& child = *Make("Child", {"Rigidbody"}, Vector3f(3.0f, 6.0f, 0.0f)).QueryComponent<Rigidbody>();
    TransformOf(child).SetParent(&TransformOf(body));
    manager->SyncTransforms();
    for (Rigidbody* b : {&body, &child})
        b->GetActor()->putToSleep();
    manager->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_TRUE(body.GetActor()->isSleeping()) << "the same gravity wakes no body";
    manager->SetGravity(Vector3f(0.0f, -4.0f, 0.0f));
    EXPECT_FALSE(body.GetActor()->isSleeping());
    EXPECT_FALSE(child.GetActor()->isSleeping()) << "a body one level down";
    EXPECT_TRUE(stray->isSleeping());
    EXPECT_EQ(kit.getGravity().y, -4.0f);
    stray->release();

    // Loading pushes gravity and the bounce threshold into the scenes.
    manager->m_Gravity = Vector3f(0.0f, -1.0f, 0.0f);
    manager->m_BounceThreshold = 0.5f;
    manager->InitAfterLoad(0);
    EXPECT_EQ(kit.getGravity().y, -1.0f);
    EXPECT_EQ(kit.getBounceThresholdVelocity(), 0.5f);
    manager->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    manager->SetBounceThreshold(2.0f);
    manager->InitAfterLoad(0);
}
} // namespace
