#pragma once
// The project-wide 2D physics settings: gravity, default material, solver iterations and
// tolerances, query and callback switches, the parallel step's job options and the layer
// collision matrix. Loading or resetting publishes the solver values to every 2D world.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class PhysicsMaterial2D;

struct PhysicsJobOptions2D
{
    DECLARE_SERIALIZE(PhysicsJobOptions2D)

    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t m_InterpolationPosesPerJob = 100;
    int32_t m_NewContactsPerJob = 30;
    int32_t m_CollideContactsPerJob = 100;
    int32_t m_ClearFlagsPerJob = 200;
    int32_t m_ClearBodyForcesPerJob = 200;
    int32_t m_SyncDiscreteFixturesPerJob = 50;
    int32_t m_SyncContinuousFixturesPerJob = 50;
    int32_t m_FindNearestContactsPerJob = 100;
    int32_t m_UpdateTriggerContactsPerJob = 100;
    int32_t m_IslandSolverCostThreshold = 100;
    int32_t m_IslandSolverBodyCostScale = 1;
    int32_t m_IslandSolverContactCostScale = 10;
    int32_t m_IslandSolverJointCostScale = 10;
    int32_t m_IslandSolverBodiesPerJob = 50;
    int32_t m_IslandSolverContactsPerJob = 50;
};

inline constexpr int kPhysics2DLayerCount = 32;

class Physics2DSettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(Physics2DSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    Physics2DSettings(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Copies the solver values into the tuning record every world step reads.
    void PushSolverTuning() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    // The gravity of new settings, and what scripts read when the project has none.
    static const Vector2f& DefaultGravity();
    // A non-finite gravity becomes the default: a NaN would reset every body each step.
    void SetGravity(const Vector2f& gravity);

    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Bit j of entry i set: layers i and j collide.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMask(int layer, uint32_t mask);

    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    const PhysicsJobOptions2D& GetJobOptions() const { return m_JobOptions; }

    static void InitializeClass();
    static void CleanupClass();

    // The stored values, in memory order (the stream order differs).
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_DefaultContactOffset;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_CallbacksOnDisable;
    bool m_ReuseCollisionCallbacks;
    bool m_AutoSyncTransforms;
    bool m_AutoSimulation;
    PhysicsJobOptions2D m_JobOptions;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// The settings object; it must exist.
Physics2DSettings& GetPhysics2DSettings();
// Null when the settings are not loaded.
Physics2DSettings* GetPhysics2DSettingsPtr();
