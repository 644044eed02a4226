#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferPPtr.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinimumTolerance = 0.0001f;
const Vector2f kDefaultGravity(0.0f, -9.81f);

// Type-tree flags of the stored form.
constexpr uint32_t kGravityNodeFlags = 0x200000;
constexpr uint32_t kJobOptionsNodeFlags = 0x800000;
constexpr uint32_t kLayerMatrixNodeFlags = 1;

int32_t ClampJobValue(int32_t value) { return value < 1 ? 1 : (value > 1000000 ? 1000000 : value); }
} // namespace

VX_IMPLEMENT_OBJECT(Physics2DSettings, Physics2DSettings, kTypeFlagsNone, info.initCallback = &Physics2DSettings::InitializeClass;
                    info.cleanupCallback = &Physics2DSettings::CleanupClass);

const Vector2f& Physics2DSettings::DefaultGravity() { return kDefaultGravity; }

Physics2DSettings& GetPhysics2DSettings() { return static_cast<Physics2DSettings&>(GetGlobalManager(kPhysics2DSettingsSlot)); }
Physics2DSettings* GetPhysics2DSettingsPtr() { return static_cast<Physics2DSettings*>(GetGlobalManagerPtr(kPhysics2DSettingsSlot)); }

Physics2DSettings::Physics2DSettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics2D)
{
    ResetToDefaults();
}

void Physics2DSettings::InitializeClass()
{
    RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterAllowNameConversion("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->Initialize();
}

void Physics2DSettings::CleanupClass()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->Cleanup();
}

void Physics2DSettings::ResetToDefaults()
{
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = kDefaultGravity;
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_DefaultContactOffset = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_ReuseCollisionCallbacks = false;
    m_AutoSyncTransforms = false;
    m_AutoSimulation = true;
    m_JobOptions = PhysicsJobOptions2D();
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kPhysics2DLayerCount, 0xFFFFFFFFu);
    PushSolverTuning();
}

void Physics2DSettings::CheckConsistency()
{
    int32_t* jobValues[] = {&m_JobOptions.m_InterpolationPosesPerJob, &m_JobOptions.m_NewContactsPerJob, &m_JobOptions.m_CollideContactsPerJob,
                            &m_JobOptions.m_ClearFlagsPerJob, &m_JobOptions.m_ClearBodyForcesPerJob, &m_JobOptions.m_SyncDiscreteFixturesPerJob,
                            &m_JobOptions.m_SyncContinuousFixturesPerJob, &m_JobOptions.m_FindNearestContactsPerJob,
                            &m_JobOptions.m_UpdateTriggerContactsPerJob, &m_JobOptions.m_IslandSolverCostThreshold,
                            &m_JobOptions.m_IslandSolverBodyCostScale, &m_JobOptions.m_IslandSolverContactCostScale,
                            &m_JobOptions.m_IslandSolverJointCostScale, &m_JobOptions.m_IslandSolverBodiesPerJob,
                            &m_JobOptions.m_IslandSolverContactsPerJob};
    for (int32_t* value : jobValues)
        *value = ClampJobValue(*value);
    if (m_VelocityIterations < 1)
        m_VelocityIterations = 1;
    if (m_PositionIterations < 1)
        m_PositionIterations = 1;

    struct FloatRule
    {
        float* value;
        float fallback;
        float hi;
    };
    const FloatRule rules[] = {
        {&m_VelocityThreshold, 1.0f, kPhysics2DValueLimit},
        {&m_MaxLinearCorrection, 0.2f, kPhysics2DValueLimit},
        {&m_MaxAngularCorrection, 8.0f, kPhysics2DValueLimit},
        {&m_MaxTranslationSpeed, 100.0f, kPhysics2DValueLimit},
        {&m_MaxRotationSpeed, 360.0f, kPhysics2DValueLimit},
        {&m_BaumgarteScale, 0.2f, kPhysics2DValueLimit},
        {&m_BaumgarteTimeOfImpactScale, 0.75f, kPhysics2DValueLimit},
        {&m_TimeToSleep, 0.5f, kPhysics2DValueLimit},
        {&m_LinearSleepTolerance, 0.01f, kPhysics2DValueLimit},
        {&m_AngularSleepTolerance, 2.0f, kPhysics2DValueLimit},
        {&m_DefaultContactOffset, 0.01f, 1.0f},
    };
    for (const FloatRule& rule : rules)
        *rule.value = ClampFinite(*rule.value, rule.fallback, kMinimumTolerance, rule.hi);
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = kDefaultGravity;
}

void Physics2DSettings::InitAfterLoad(int32_t mode)
{
    CheckConsistency();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ApplyGravityToWorlds(m_Gravity);
    PushSolverTuning();
}

void Physics2DSettings::PushSolverTuning() const
{
    b2SolverTuning& tuning = b2GetSolverTuning();
    tuning.contactOffset = m_DefaultContactOffset;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    tuning.maxTranslation = m_MaxTranslationSpeed;
    tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
    tuning.baumgarte = m_BaumgarteScale;
    tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;

    b2JobOptions& jobs = tuning.jobOptions;
    jobs.useMultithreading = m_JobOptions.useMultithreading;
    jobs.useConsistencySorting = m_JobOptions.useConsistencySorting;
    jobs.interpolationPosesPerJob = m_JobOptions.m_InterpolationPosesPerJob;
    jobs.newContactsPerJob = m_JobOptions.m_NewContactsPerJob;
    jobs.collideContactsPerJob = m_JobOptions.m_CollideContactsPerJob;
    jobs.clearFlagsPerJob = m_JobOptions.m_ClearFlagsPerJob;
    jobs.clearBodyForcesPerJob = m_JobOptions.m_ClearBodyForcesPerJob;
    jobs.syncDiscreteFixturesPerJob = m_JobOptions.m_SyncDiscreteFixturesPerJob;
    jobs.syncContinuousFixturesPerJob = m_JobOptions.m_SyncContinuousFixturesPerJob;
    jobs.findNearestContactsPerJob = m_JobOptions.m_FindNearestContactsPerJob;
    jobs.updateTriggerContactsPerJob = m_JobOptions.m_UpdateTriggerContactsPerJob;
    jobs.islandSolverCostThreshold = m_JobOptions.m_IslandSolverCostThreshold;
    jobs.islandSolverBodyCostScale = m_JobOptions.m_IslandSolverBodyCostScale;
    jobs.islandSolverContactCostScale = m_JobOptions.m_IslandSolverContactCostScale;
    jobs.islandSolverJointCostScale = m_JobOptions.m_IslandSolverJointCostScale;
    jobs.islandSolverBodiesPerJob = m_JobOptions.m_IslandSolverBodiesPerJob;
    jobs.islandSolverContactsPerJob = m_JobOptions.m_IslandSolverContactsPerJob;
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = std::isfinite(gravity.x) && std::isfinite(gravity.y) ? gravity : kDefaultGravity;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ApplyGravityToWorlds(m_Gravity);
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (layer1 < 0 || layer1 >= kPhysics2DLayerCount || layer2 < 0 || layer2 >= kPhysics2DLayerCount)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1);
        ErrorString(message);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if (layer < 0 || layer >= kPhysics2DLayerCount)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Failed SetLayerCollisionMask : layer number must be between 0 and %d", kPhysics2DLayerCount - 1);
        ErrorString(message);
        return;
    }
    m_LayerCollisionMatrix[layer] = mask;
}

template <class TransferFunction>
void PhysicsJobOptions2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(useMultithreading);
    TRANSFER(useConsistencySorting);
    transfer.Align();
    TRANSFER(m_InterpolationPosesPerJob);
    TRANSFER(m_NewContactsPerJob);
    TRANSFER(m_CollideContactsPerJob);
    TRANSFER(m_ClearFlagsPerJob);
    TRANSFER(m_ClearBodyForcesPerJob);
    TRANSFER(m_SyncDiscreteFixturesPerJob);
    TRANSFER(m_SyncContinuousFixturesPerJob);
    TRANSFER(m_FindNearestContactsPerJob);
    TRANSFER(m_UpdateTriggerContactsPerJob);
    TRANSFER(m_IslandSolverCostThreshold);
    TRANSFER(m_IslandSolverBodyCostScale);
    TRANSFER(m_IslandSolverContactCostScale);
    TRANSFER(m_IslandSolverJointCostScale);
    TRANSFER(m_IslandSolverBodiesPerJob);
    TRANSFER(m_IslandSolverContactsPerJob);
}

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    TRANSFER_WITH_FLAGS(m_Gravity, kGravityNodeFlags);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    TRANSFER_WITH_FLAGS(m_JobOptions, kJobOptionsNodeFlags);
    transfer.Align();
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_CallbacksOnDisable);
    TRANSFER(m_ReuseCollisionCallbacks);
    // Data from before the switch existed keeps transform synchronisation on.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoSyncTransforms = true;
    TRANSFER(m_AutoSyncTransforms);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_LayerCollisionMatrix, kLayerMatrixNodeFlags);
    // The matrix is indexed by layer: whatever count was stored, it holds one entry per layer.
    if constexpr (TransferFunction::IsReading())
        m_LayerCollisionMatrix.resize_initialized(kPhysics2DLayerCount);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)
