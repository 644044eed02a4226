#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The default settings as stored, laid out field by field in stream order.
StoredBytes DefaultSettingsBytes()
{
    StoredBytes b;
    b.Float(0.0f).Float(-9.81f);             // m_Gravity
    b.Int32(0).Int64(0);                     // m_DefaultMaterial: none
    b.Int32(8).Int32(3);                     // iterations
    b.Float(1.0f).Float(0.2f).Float(8.0f);   // threshold, linear and angular correction
    b.Float(100.0f).Float(360.0f);           // translation and rotation speed
    b.Float(0.2f).Float(0.75f).Float(0.5f);  // Baumgarte, TOI Baumgarte, time to sleep
    b.Float(0.01f).Float(2.0f).Float(0.01f); // sleep tolerances, contact offset
    b.UInt8(0).UInt8(0).Pad();               // job flags
    for (int32_t v : {100, 30, 100, 200, 200, 50, 50, 100, 100, 100, 1, 10, 10, 50, 50})
        b.Int32(v);
    b.UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(0).UInt8(0).Pad(); // six switches
    b.Int32(32);
    for (int i = 0; i < 32; ++i)
        b.UInt32(0xFFFFFFFFu);
    return b;
}

// Each stored job value beside the solver value it becomes, in stream order.
struct JobValuePair
{
    int32_t PhysicsJobOptions2D::*stored;
    int32_t b2JobOptions::*solver;
};
constexpr JobValuePair kJobValues[] = {
    {&PhysicsJobOptions2D::m_InterpolationPosesPerJob, &b2JobOptions::interpolationPosesPerJob},
    {&PhysicsJobOptions2D::m_NewContactsPerJob, &b2JobOptions::newContactsPerJob},
    {&PhysicsJobOptions2D::m_CollideContactsPerJob, &b2JobOptions::collideContactsPerJob},
    {&PhysicsJobOptions2D::m_ClearFlagsPerJob, &b2JobOptions::clearFlagsPerJob},
    {&PhysicsJobOptions2D::m_ClearBodyForcesPerJob, &b2JobOptions::clearBodyForcesPerJob},
    {&PhysicsJobOptions2D::m_SyncDiscreteFixturesPerJob, &b2JobOptions::syncDiscreteFixturesPerJob},
    {&PhysicsJobOptions2D::m_SyncContinuousFixturesPerJob, &b2JobOptions::syncContinuousFixturesPerJob},
    {&PhysicsJobOptions2D::m_FindNearestContactsPerJob, &b2JobOptions::findNearestContactsPerJob},
    {&PhysicsJobOptions2D::m_UpdateTriggerContactsPerJob, &b2JobOptions::updateTriggerContactsPerJob},
    {&PhysicsJobOptions2D::m_IslandSolverCostThreshold, &b2JobOptions::islandSolverCostThreshold},
    {&PhysicsJobOptions2D::m_IslandSolverBodyCostScale, &b2JobOptions::islandSolverBodyCostScale},
    {&PhysicsJobOptions2D::m_IslandSolverContactCostScale, &b2JobOptions::islandSolverContactCostScale},
    {&PhysicsJobOptions2D::m_IslandSolverJointCostScale, &b2JobOptions::islandSolverJointCostScale},
    {&PhysicsJobOptions2D::m_IslandSolverBodiesPerJob, &b2JobOptions::islandSolverBodiesPerJob},
    {&PhysicsJobOptions2D::m_IslandSolverContactsPerJob, &b2JobOptions::islandSolverContactsPerJob},
};

using Physics2DSettingsTest = Physics2DWorldTest;

TEST_F(Physics2DSettingsTest, StoredFormFollowsTheStreamOrder)
{
    const StoredBytes expected = DefaultSettingsBytes();
    EXPECT_EQ(WriteObject(*settings), expected.bytes);

    StoredBytes stored = DefaultSettingsBytes();
    stored.bytes[0] = 0;                                  // gravity x stays 0; change y and a switch
    std::memcpy(&stored.bytes[4], "\x00\x00\xa0\xc1", 4); // -20
    stored.bytes[4 + 4 + 12 + 8 + 44 + 4 + 60 + 4] = 1;   // m_ReuseCollisionCallbacks
    Physics2DSettings* copy = CreateObjectFromCode<Physics2DSettings>();
    EXPECT_EQ(ReadObject(*copy, stored.bytes), stored.bytes.size());
    EXPECT_EQ(copy->GetGravity(), Vector2f(0.0f, -20.0f));
    EXPECT_TRUE(copy->GetReuseCollisionCallbacks());
    EXPECT_FALSE(copy->GetAutoSyncTransforms());
    DeleteObjectInternal(copy);

    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    std::string jobFields;
    for (const char* name : {"m_InterpolationPosesPerJob", "m_NewContactsPerJob", "m_CollideContactsPerJob", "m_ClearFlagsPerJob",
                             "m_ClearBodyForcesPerJob", "m_SyncDiscreteFixturesPerJob", "m_SyncContinuousFixturesPerJob",
                             "m_FindNearestContactsPerJob", "m_UpdateTriggerContactsPerJob", "m_IslandSolverCostThreshold",
                             "m_IslandSolverBodyCostScale", "m_IslandSolverContactCostScale", "m_IslandSolverJointCostScale",
                             "m_IslandSolverBodiesPerJob", "m_IslandSolverContactsPerJob"})
        jobFields += std::string("  ") + name + ":int f800000\n";
    std::string floats;
    for (const char* name : {"m_VelocityThreshold", "m_MaxLinearCorrection", "m_MaxAngularCorrection", "m_MaxTranslationSpeed",
                             "m_MaxRotationSpeed", "m_BaumgarteScale", "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep",
                             "m_LinearSleepTolerance", "m_AngularSleepTolerance", "m_DefaultContactOffset"})
        floats += std::string(" ") + name + ":float\n";
    EXPECT_EQ(DescribeTree(tree), "Base:Physics2DSettings v4\n"
                                  " m_Gravity:Vector2f f200000\n  x:float f200000\n  y:float f200000\n"
                                  " m_DefaultMaterial:PPtr<PhysicsMaterial2D>\n  m_FileID:int f800001\n  m_PathID:SInt64 f800001\n"
                                  " m_VelocityIterations:int\n m_PositionIterations:int\n" +
                                      floats +
                                      " m_JobOptions:PhysicsJobOptions2D v2 f800000\n"
                                      "  useMultithreading:bool f800000\n  useConsistencySorting:bool f800000\n" +
                                      jobFields +
                                      " m_AutoSimulation:bool\n m_QueriesHitTriggers:bool\n m_QueriesStartInColliders:bool\n"
                                      " m_CallbacksOnDisable:bool\n m_ReuseCollisionCallbacks:bool\n m_AutoSyncTransforms:bool\n"
                                      " m_LayerCollisionMatrix:vector f1\n  Array:Array f1\n   size:int f1\n   data:unsigned int f1\n");
}

// A stored form of an older version that has only a few of the fields.
struct OldSettingsForm
{
    int version = 3;
    Vector2f gravity{0.0f, -5.0f};
    bool raycastsHitTriggers = false;
    float minPenetration = 0.05f;
    dynamic_array<uint32_t> matrix{kMemTempAlloc};
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

TEST_F(Physics2DSettingsTest, OlderDataReadsUnderItsOldNamesAndKeepsSyncOn)
{
    OldSettingsForm old;
    old.matrix.push_back(0x1u); // only layer 0's row, colliding with layer 0 alone
    TypeTree tree;
    BuildTypeTree(old, tree);
    Physics2DSettings* read = CreateObjectFromCode<Physics2DSettings>();
    ReadObjectConverting(*read, tree, WriteDirectBytes(old));
    EXPECT_EQ(read->GetGravity(), Vector2f(0.0f, -5.0f));
    EXPECT_FALSE(read->GetQueriesHitTriggers());
    EXPECT_EQ(read->GetDefaultContactOffset(), 0.05f);
    EXPECT_TRUE(read->GetAutoSyncTransforms()) << "version 3 data predates the switch";
    EXPECT_EQ(read->m_VelocityIterations, 8) << "absent fields keep their defaults";
    // Every layer has its row whatever count was stored; the missing rows collide with nothing.
    ASSERT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_FALSE(read->GetIgnoreLayerCollision(0, 0));
    EXPECT_TRUE(read->GetIgnoreLayerCollision(0, 1));
    EXPECT_TRUE(read->GetIgnoreLayerCollision(31, 31));

    // Version 4 data without the switch keeps what the object had.
    old.version = 4;
    TypeTree current;
    BuildTypeTree(old, current);
    read->SetAutoSyncTransforms(false);
    ReadObjectConverting(*read, current, WriteDirectBytes(old));
    EXPECT_FALSE(read->GetAutoSyncTransforms());
    DeleteObjectInternal(read);
}

TEST_F(Physics2DSettingsTest, ConsistencyHoldsEveryValueToItsRange)
{
    struct Case
    {
        const char* what;
        void (*set)(Physics2DSettings&);
        bool (*check)(const Physics2DSettings&);
    };
    const Case cases[] = {
        {"iterations 0 and -5", [](Physics2DSettings& s) { s.m_VelocityIterations = 0; s.m_PositionIterations = -5; },
         [](const Physics2DSettings& s) { return s.m_VelocityIterations == 1 && s.m_PositionIterations == 1; }},
        {"per-job counts 0 and 5000000", [](Physics2DSettings& s) { s.m_JobOptions.m_NewContactsPerJob = 0; s.m_JobOptions.m_IslandSolverContactsPerJob = 5000000; },
         [](const Physics2DSettings& s) { return s.m_JobOptions.m_NewContactsPerJob == 1 && s.m_JobOptions.m_IslandSolverContactsPerJob == 1000000; }},
        {"contact offset 5", [](Physics2DSettings& s) { s.m_DefaultContactOffset = 5; }, [](const Physics2DSettings& s) { return s.m_DefaultContactOffset == 1.0f; }},
        {"contact offset 0", [](Physics2DSettings& s) { s.m_DefaultContactOffset = 0; }, [](const Physics2DSettings& s) { return s.m_DefaultContactOffset == 0.0001f; }},
        {"tolerances", [](Physics2DSettings& s) { s.m_TimeToSleep = -1; s.m_MaxTranslationSpeed = 2e7f; },
         [](const Physics2DSettings& s) { return s.m_TimeToSleep == 0.0001f && s.m_MaxTranslationSpeed == 1000000.0f; }},
        {"NaN tolerances take their defaults", [](Physics2DSettings& s) { s.m_VelocityThreshold = kNaN; s.m_AngularSleepTolerance = -INFINITY; s.m_DefaultContactOffset = kNaN; },
         [](const Physics2DSettings& s) { return s.m_VelocityThreshold == 1.0f && s.m_AngularSleepTolerance == 2.0f && s.m_DefaultContactOffset == 0.01f; }},
        {"NaN gravity takes the default", [](Physics2DSettings& s) { s.m_Gravity = Vector2f(3.0f, kNaN); },
         [](const Physics2DSettings& s) { return s.m_Gravity == Vector2f(0.0f, -9.81f); }},
    };
    for (const Case& c : cases)
    {
        settings->ResetToDefaults();
        c.set(*settings);
        settings->CheckConsistency();
        EXPECT_TRUE(c.check(*settings)) << c.what;
    }
}

TEST_F(Physics2DSettingsTest, ConsistencyClampsEveryToleranceAndJobValue)
{
    float Physics2DSettings::*const tolerances[] = {
        &Physics2DSettings::m_VelocityThreshold, &Physics2DSettings::m_MaxLinearCorrection, &Physics2DSettings::m_MaxAngularCorrection,
        &Physics2DSettings::m_MaxTranslationSpeed, &Physics2DSettings::m_MaxRotationSpeed, &Physics2DSettings::m_BaumgarteScale,
        &Physics2DSettings::m_BaumgarteTimeOfImpactScale, &Physics2DSettings::m_TimeToSleep, &Physics2DSettings::m_LinearSleepTolerance,
        &Physics2DSettings::m_AngularSleepTolerance};
    // Odd fields low and even ones high, then the other way round.
    for (size_t i : {0, 1})
    {
        settings->ResetToDefaults();
        for (size_t j = 0; j < std::size(tolerances); ++j)
            settings->*tolerances[j] = (i + j) % 2 ? -1.0f : 2e7f;
        settings->CheckConsistency();
        for (size_t j = 0; j < std::size(tolerances); ++j)
            EXPECT_EQ(settings->*tolerances[j], (i + j) % 2 ? 0.0001f : 1000000.0f) << "tolerance " << j;
    }

    for (const auto& [low, high] : {std::pair<int32_t, int32_t>{0, 5000000}, {-7, 1000001}})
        for (size_t i : {0, 1})
        {
            settings->ResetToDefaults();
            for (size_t j = 0; j < std::size(kJobValues); ++j)
                settings->m_JobOptions.*kJobValues[j].stored = (i + j) % 2 ? low : high;
            settings->CheckConsistency();
            for (size_t j = 0; j < std::size(kJobValues); ++j)
                EXPECT_EQ(settings->m_JobOptions.*kJobValues[j].stored, (i + j) % 2 ? 1 : 1000000) << "value " << j;
        }
}

TEST_F(Physics2DSettingsTest, LoadingPublishesTheSolverValuesInRadians)
{
    settings->m_MaxAngularCorrection = 8.0f;
    settings->m_MaxRotationSpeed = 90.0f;
    settings->m_AngularSleepTolerance = 4.0f;
    settings->m_DefaultContactOffset = 0.02f;
    settings->m_JobOptions.useMultithreading = true;
    settings->m_JobOptions.m_ClearFlagsPerJob = 77;
    settings->InitAfterLoad(0);
    const b2SolverTuning& tuning = b2GetSolverTuning();
    EXPECT_FLOAT_EQ(tuning.maxAngularCorrection, 0.13962634f);
    EXPECT_EQ(tuning.maxTranslation, 100.0f);
    EXPECT_EQ(tuning.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(tuning.maxRotation, 1.5707963f);
    EXPECT_FLOAT_EQ(tuning.maxRotationSquared, 1.5707963f * 1.5707963f);
    EXPECT_FLOAT_EQ(tuning.angularSleepTolerance, 0.06981317f);
    EXPECT_EQ(tuning.contactOffset, 0.02f);
    EXPECT_TRUE(tuning.jobOptions.useMultithreading);
    EXPECT_EQ(tuning.jobOptions.clearFlagsPerJob, 77);
    // Every job value reaches its own solver field.
    for (size_t i = 0; i < std::size(kJobValues); ++i)
        settings->m_JobOptions.*kJobValues[i].stored = int32_t(1000 + i);
    settings->m_JobOptions.useMultithreading = false;
    settings->m_JobOptions.useConsistencySorting = true;
    settings->InitAfterLoad(0);
    for (size_t i = 0; i < std::size(kJobValues); ++i)
        EXPECT_EQ(b2GetSolverTuning().jobOptions.*kJobValues[i].solver, int32_t(1000 + i)) << "value " << i;
    EXPECT_FALSE(b2GetSolverTuning().jobOptions.useMultithreading);
    EXPECT_TRUE(b2GetSolverTuning().jobOptions.useConsistencySorting);

    // An edit in memory reaches the solver only at the next load or reset.
    settings->m_DefaultContactOffset = 0.5f;
    EXPECT_EQ(b2GetSolverTuning().contactOffset, 0.02f);
    settings->ResetToDefaults();
    EXPECT_EQ(b2GetSolverTuning().contactOffset, 0.01f);
    EXPECT_FALSE(b2GetSolverTuning().jobOptions.useMultithreading);
}

TEST_F(Physics2DSettingsTest, IgnoreLayerCollisionReadsTheMatrixAndRejectsBadLayers)
{
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(0, 0));
    settings->SetLayerCollisionMask(3, ~(1u << 9));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 9));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(9, 3)) << "each row is read as stored";
    ScopedLogCapture log;
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 40));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(-1, 0));
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 2);

    // A bad row is refused and leaves the matrix as it was.
    const dynamic_array<uint32_t> before = settings->GetLayerCollisionMatrix();
    settings->SetLayerCollisionMask(32, 0);
    settings->SetLayerCollisionMask(-1, 0);
    settings->SetLayerCollisionMask(1 << 20, 0);
    EXPECT_EQ(log.Count("Failed SetLayerCollisionMask : layer number must be between 0 and 31"), 3);
    ASSERT_EQ(settings->GetLayerCollisionMatrix().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(settings->GetLayerCollisionMatrix()[i], before[i]) << "row " << i;
}

// A dynamic body put to sleep in a scene's world.
b2Body* SleepingBody(PhysicsScene2D& scene, float gravityScale)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.awake = false;
    def.gravityScale = gravityScale;
    b2Body* body = scene.world->CreateBody(&def);
    body->m_sleepTime = 0.3f;
    return body;
}

TEST_F(Physics2DSettingsTest, GravityReachesEveryWorldAndWakesTheBodiesItMoves)
{
    PhysicsScene2D& first = DefaultScene();
    PhysicsScene2D& second = *manager->FindPhysicsScene(manager->CreatePhysicsScene());
    b2Body* a = SleepingBody(first, 1.0f);
    b2Body* b = SleepingBody(second, -2.0f);
    b2Body* unmoved = SleepingBody(second, 0.0f);

    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(second.world->m_gravity.y, 0.0f);
    EXPECT_FALSE(a->IsAwake() || b->IsAwake() || unmoved->IsAwake());

    settings->SetGravity(Vector2f(1.0f, -20.0f));
    for (PhysicsScene2D* scene : {&first, &second})
        EXPECT_TRUE(scene->world->m_gravity.x == 1.0f && scene->world->m_gravity.y == -20.0f);
    EXPECT_TRUE(a->IsAwake() && b->IsAwake());
    EXPECT_EQ(a->m_sleepTime, 0.0f);
    EXPECT_FALSE(unmoved->IsAwake());

    // A script's NaN becomes the default gravity instead of poisoning every body.
    settings->SetGravity(Vector2f(kNaN, 1.0f));
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_FLOAT_EQ(first.world->m_gravity.y, -9.81f);
}

TEST_F(Physics2DSettingsTest, NewWorldsTakeTheSettingsGravity)
{
    settings->SetGravity(Vector2f(2.0f, -3.0f));
    PhysicsScene2D& scene = *manager->FindPhysicsScene(manager->CreatePhysicsScene());
    EXPECT_EQ(scene.world->m_gravity.x, 2.0f);
    EXPECT_EQ(scene.world->m_gravity.y, -3.0f);
}
} // namespace

namespace
{
TEST(PhysicsMaterial2D, StoresFrictionThenBouncinessAndRefusesNonFiniteValues)
{
    PhysicsMaterial2D* material = CreateObjectFromCode<PhysicsMaterial2D>();
    material->SetName("Ice");
    material->SetFriction(0.05f);
    material->SetBounciness(0.5f);
    StoredBytes expected;
    expected.String("Ice").Float(0.05f).Float(0.5f);
    EXPECT_EQ(WriteObject(*material), expected.bytes);

    StoredBytes stored;
    stored.String("Bad").Float(kNaN).Float(-1.0f);
    ASSERT_EQ(ReadObject(*material, stored.bytes), stored.bytes.size());
    material->CheckConsistency();
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
    DeleteObjectInternal(material);
}
} // namespace
