#pragma once
// The global manager of 3D physics: the project-wide settings, the layer collision matrix, the
// default material pushed into the kit, and the physics scenes by handle. One instance, in
// global manager slot 9; the kit itself starts and stops with the class (InitializeClass).
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/FastCooker.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Dynamics/Public/PhysicsSceneHandle.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class GameObject;
class PhysicMaterial;
class PhysicsScene;
class Rigidbody;
struct RigidbodyInterpolation;
struct TransformAccess;
namespace host::physics
{
struct PxFilterData;
}

inline constexpr int kPhysicsLayerCount = 32;

// A message a component queues for the next step (logged once there, with the object's scene
// path); the owner unlinks it when the message no longer applies.
struct PhysicsDeferredMessage
{
    PhysicsListNode<PhysicsDeferredMessage> link{this};
    const char* text = nullptr;
    const Object* object = nullptr;
    bool warning = true;
};

class PhysicsManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsManager(MemLabelId label, CreationMode mode);
    ~PhysicsManager() override;

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;

    // Kit start-up and shut-down, run when the engine initialises and cleans up its classes.
    static void InitializeClass();
    static void CleanupClass();
    // After all scenes unloaded: empty scenes get a kit scene made from the current settings.
    static void RecreateEmptyScenes();

    // The kit's default material from "m_DefaultMaterial", or friction 0.6, 0.6 and no bounce.
    void ApplyDefaultMaterial();
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }

    // ---- settings ----
    const Vector3f& GetGravity() const { return m_Gravity; }
    // The gravity of a new manager, and what scripts read when the project has none.
    static const Vector3f& DefaultGravity();
    // Pushed into every scene, waking their bodies; an unchanged or non-finite value does nothing.
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    // Non-finite values are refused.
    void SetBounceThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // 0 or less, or not finite, is refused with an error.
    void SetDefaultContactOffset(float offset);
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetClothInterCollisionDistance(float value);
    void SetClothInterCollisionStiffness(float value);
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    bool GetInterpolationEnabled() const { return m_InterpolationEnabled; }

    // What a kit scene is made with.
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int32_t GetContactsGeneration() const { return m_ContactsGeneration; }
    int32_t GetContactPairsMode() const { return m_ContactPairsMode; }
    int32_t GetBroadphaseType() const { return m_BroadphaseType; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int32_t GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    int32_t GetFrictionType() const { return m_FrictionType; }
    bool GetEnableEnhancedDeterminism() const { return m_EnableEnhancedDeterminism; }
    bool GetEnableUnifiedHeightmaps() const { return m_EnableUnifiedHeightmaps; }

    // ---- layers and ignore rules ----
    // Bit n of word l set: layers l and n collide.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // Layers outside 0..31 log an error and answer false.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    // Whether the first shape's collider ignores the second's, from their filter words.
    bool GetIgnoreCollision(const host::physics::PxFilterData& a, const host::physics::PxFilterData& b) const;

    // ---- scenes ----
    PhysicsSceneHandle CreatePhysicsScene();
    // A handle naming no scene does nothing.
    void DestroyPhysicsScene(PhysicsSceneHandle handle);
    bool IsDefaultPhysicsScene(PhysicsSceneHandle handle) const;
    PhysicsSceneHandle GetDefaultPhysicsSceneHandle() const;

    FastCooker& GetFastCooker() { return m_FastCooker; }

    // ---- the step ----
    // Steps the default scene by the fixed delta time while auto simulation is on.
    void FixedUpdate();
    // One step of one scene; refused with a warning for a missing scene, a step of 0 or less,
    // or a call from inside a step's messages.
    void Simulate(PhysicsSceneHandle handle, float step);
    // Pushes pending transform changes into the kit: bodies first, then colliders.
    void SyncTransforms();
    // SyncTransforms when "m_AutoSyncTransforms" is on.
    void AutoSyncTransforms();
    // Puts interpolated transforms back on their simulated pose before a step.
    void ResetInterpolatedTransformPosition();
    // Blends or extrapolates the interpolated bodies of the default scene between steps.
    void InterpolateBodies();
    // Reference-counted per game object.
    void UpdateColliderTransformInterest(Collider& collider, bool enable);
    void UpdateRigidbodyTransformInterest(Rigidbody& body, bool enable);

    // Links the record at the tail; a linked record moves there.
    void QueueDeferredMessage(PhysicsDeferredMessage& message) { m_DeferredMessages.PushBack(message.link); }
    const PhysicsList<PhysicsDeferredMessage>& GetDeferredMessages() const { return m_DeferredMessages; }
    // Logs every queued record and empties the list.
    void ReportDeferredMessages();

    // The stored values, in stream order.
    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    int32_t m_ContactsGeneration;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_ReuseCollisionCallbacks;
    bool m_ClothInterCollisionSettingsToggle;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType;
    AABB m_WorldBounds;
    int32_t m_WorldSubdivisions;
    int32_t m_FrictionType;
    bool m_EnableEnhancedDeterminism;
    bool m_EnableUnifiedHeightmaps;

private:
    void SetDefaults();
    void StoreDefaultContactOffset(float offset);
    template <class TransferFunction>
    void ReadKitDependentSettings(TransferFunction& transfer);

    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    FastCooker m_FastCooker;
    PhysicsList<PhysicsDeferredMessage> m_DeferredMessages;
    bool m_InterpolationEnabled = false;
};

PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();
// Null when no scene has the handle.
PhysicsScene* GetPhysicsScene(PhysicsSceneHandle handle);
// One interpolated body's transform for the blend factor t (0..1) and the time since the step.
void InterpolateBody(RigidbodyInterpolation& record, float t, float elapsed);
// Runs the three physics systems of the player loop while the module is up.
void InstallPhysicsPlayerLoopCallbacks(bool install);
// Re-parented transforms: colliders find their body anew, bodies their parent body.
void OnColliderHierarchyChanged(const TransformAccess* pairs, uint32_t count);
void OnRigidbodyHierarchyChanged(const TransformAccess* pairs, uint32_t count);
// The scene of the engine scene holding the object's root, else the default scene.
PhysicsScene* GetPhysicsSceneFromGameObject(GameObject& gameObject);
