#include "Runtime/Dynamics/PhysicsManager.h"
#include <cmath>
#include <cstdio>
#include <type_traits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/AABBTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace px = host::physics;

VX_IMPLEMENT_OBJECT(PhysicsManager, PhysicsManager, kTypeFlagsNone, info.initCallback = &PhysicsManager::InitializeClass;
                    info.cleanupCallback = &PhysicsManager::CleanupClass);

namespace
{
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr int32_t kMaxSolverIterations = 255;
constexpr uint32_t kLayerMatrixNodeFlags = 1;
constexpr uint32_t kClothToggleNodeFlags = 0x800000;
constexpr int32_t kKitErrorMask = -131; // every kind but debug (2) and performance (128) warnings

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
int32_t ClampIterations(int32_t count) { return count < 1 ? 1 : (count > kMaxSolverIterations ? kMaxSolverIterations : count); }

// Only the type-checked read knows the stored class version.
template <class TransferFunction>
bool StoredVersionIs(TransferFunction& transfer, int version)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        return transfer.IsOldVersion(version);
    else
        return false;
}
template <class TransferFunction>
bool StoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        return transfer.IsVersionSmallerOrEqual(version);
    else
        return false;
}

// A reader reads the field into a copy and hands it to `take` when the data had it; the other
// back ends transfer the field itself.
template <class TransferFunction, class T, class Take>
void TransferRead(TransferFunction& transfer, T& field, const char* name, Take&& take)
{
    if constexpr (TransferFunction::IsReading())
    {
        T value = field;
        transfer.Transfer(value, name);
        if (ReadLastField(transfer))
            take(value);
    }
    else
        transfer.Transfer(field, name);
}

void RecreateEmptyScenesCallback() { PhysicsManager::RecreateEmptyScenes(); }
void ReleaseCachedCollisionObjectsCallback() { ReleaseCachedCollisionObjects(); }

PhysicsSceneMap* Scenes() { return GetPhysicsState().scenes; }

void ApplyKitDefaultMaterialValues(float dynamicFriction, float staticFriction, float restitution)
{
    px::PxPhysics* physics = GetPhysicsSDK();
    px::PxMaterial* material = nullptr;
    if (physics == nullptr || physics->getMaterials(&material, 1) == 0)
        return;
    material->setDynamicFriction(dynamicFriction);
    material->setStaticFriction(staticFriction);
    material->setRestitution(restitution);
}
} // namespace

PhysicsManager& GetPhysicsManager() { return static_cast<PhysicsManager&>(GetGlobalManager(kPhysicsManagerSlot)); }
PhysicsManager* GetPhysicsManagerPtr() { return static_cast<PhysicsManager*>(GetGlobalManagerPtr(kPhysicsManagerSlot)); }

Vector3f PhysicsManager::DefaultGravity() { return kDefaultGravity; }

PhysicsManager::PhysicsManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics)
{
    SetDefaults();
    m_FastCooker.Create(GetPhysicsKitObjects().foundation);
    if (GetPhysicsSDK() != nullptr)
    {
        ApplyDefaultMaterial();
        m_InterpolationEnabled = true;
    }
}

PhysicsManager::~PhysicsManager() { m_FastCooker.Release(); }

void PhysicsManager::ReportDeferredMessages()
{
    m_DeferredMessages.ForEach([](PhysicsDeferredMessage& message) {
        message.link.Unlink();
        const core::string text = core::string(message.text) + GetSceneHierarchyPathText(message.object);
        const int32_t id = message.object != nullptr ? message.object->GetInstanceID() : 0;
        if (message.warning)
            WarningStringObject(text.c_str(), id);
        else
            ErrorStringObject(text.c_str(), id);
    });
}

void PhysicsManager::SetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0.0f;
    m_ClothInterCollisionStiffness = 0.0f;
    m_ContactsGeneration = 1;
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kPhysicsLayerCount, 0xFFFFFFFFu);
    m_AutoSimulation = true;
    m_AutoSyncTransforms = false;
    m_ReuseCollisionCallbacks = false;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_BroadphaseType = 0;
    m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(250.0f, 250.0f, 250.0f));
    m_WorldSubdivisions = 8;
    m_FrictionType = 0;
    m_EnableEnhancedDeterminism = false;
    m_EnableUnifiedHeightmaps = true;
}

void PhysicsManager::ResetToDefaults()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    SetDefaults();
    ApplyDefaultMaterial();
}

void PhysicsManager::InitAfterLoad(int32_t)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    if (PhysicsSceneMap* scenes = Scenes())
        for (const auto& entry : *scenes)
            if (px::PxScene* kit = entry.second->GetKitScene())
            {
                kit->setGravity(px::Vec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
                kit->setBounceThresholdVelocity(m_BounceThreshold);
            }
    if (GetGlobalManagerPtr(kPhysicsManagerSlot) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    m_CachedDefaultMaterial = m_DefaultMaterial.Get();
    if (m_CachedDefaultMaterial != nullptr)
        m_CachedDefaultMaterial->CopyToDefaultMaterial();
    else
        ApplyKitDefaultMaterialValues(0.6f, 0.6f, 0.0f);
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // A gravity that is not finite would turn every body's velocity into NaN: refused.
    if (!IsFinite(gravity) || (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z))
        return;
    m_Gravity = gravity;
    PhysicsSceneMap* scenes = Scenes();
    if (scenes == nullptr)
        return;
    for (const auto& entry : *scenes)
    {
        PhysicsScene& scene = *entry.second;
        px::PxScene* kit = scene.GetKitScene();
        if (kit == nullptr)
            continue;
        kit->setGravity(px::Vec3(gravity.x, gravity.y, gravity.z));
        // The kit refuses to wake a kinematic actor.
        for (int depth = 0; depth < kPhysicsDepthListCount; ++depth)
            scene.GetDepthList(depth).ForEach([](Rigidbody& body) {
                if (px::PxRigidDynamic* actor = body.GetActor(); actor != nullptr && !actor->isKinematic())
                    actor->wakeUp();
            });
    }
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (std::isfinite(threshold))
        m_BounceThreshold = threshold;
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (std::isfinite(threshold))
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPhysicsSDK() != nullptr)
        StoreDefaultContactOffset(offset);
}

void PhysicsManager::StoreDefaultContactOffset(float offset)
{
    // NaN and infinity are refused too: every new shape would take them.
    if (!(offset > 0.0f) || !std::isfinite(offset))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    if (GetPhysicsSDK() != nullptr && value != m_ClothInterCollisionDistance)
        m_ClothInterCollisionDistance = value;
}

void PhysicsManager::SetClothInterCollisionStiffness(float value)
{
    if (GetPhysicsSDK() != nullptr && value != m_ClothInterCollisionStiffness)
        m_ClothInterCollisionStiffness = value;
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (layerA < 0 || layerA >= kPhysicsLayerCount || layerB < 0 || layerB >= kPhysicsLayerCount)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "layer numbers must be between 0 and %d", kPhysicsLayerCount - 1);
        ErrorString(message);
        return false;
    }
    return (m_LayerCollisionMatrix[size_t(layerA)] & (1u << layerB)) == 0;
}

bool PhysicsManager::GetIgnoreCollision(const px::PxFilterData& a, const px::PxFilterData& b) const
{
    const Collider* first = ColliderFromFilterData(a.word1, a.word3);
    const Collider* second = ColliderFromFilterData(b.word1, b.word3);
    return first != nullptr && second != nullptr && first->IsIgnoringCollision(*second);
}

PhysicsSceneHandle PhysicsManager::CreatePhysicsScene()
{
    PhysicsState& state = GetPhysicsState();
    if (state.scenes == nullptr)
        return kInvalidPhysicsSceneHandle;
    const PhysicsSceneHandle handle = state.handleCounter++;
    PhysicsScene* scene = VX_NEW(PhysicsScene, kMemPhysics, kMemPhysics, handle);
    scene->CreateKitScene();
    (*state.scenes)[handle] = scene;
    return handle;
}

void PhysicsManager::DestroyPhysicsScene(PhysicsSceneHandle handle)
{
    PhysicsSceneMap* scenes = Scenes();
    if (scenes == nullptr)
        return;
    auto it = scenes->find(handle);
    if (it == scenes->end())
        return;
    PhysicsScene* scene = it->second;
    scenes->erase(it);
    if (scene == GetPhysicsState().defaultScene)
        GetPhysicsState().defaultScene = nullptr;
    scene->ReleaseKitScene();
    VX_DELETE(scene, kMemPhysics);
}

bool PhysicsManager::IsDefaultPhysicsScene(PhysicsSceneHandle handle) const { return handle == GetPhysicsState().defaultHandle; }
PhysicsSceneHandle PhysicsManager::GetDefaultPhysicsSceneHandle() const { return GetPhysicsState().defaultHandle; }

PhysicsScene* GetPhysicsScene(PhysicsSceneHandle handle)
{
    const PhysicsState& state = GetPhysicsState();
    if (handle == state.defaultHandle && state.defaultScene != nullptr)
        return state.defaultScene;
    PhysicsSceneMap* scenes = state.scenes;
    if (scenes == nullptr)
        return nullptr;
    auto it = scenes->find(handle);
    return it != scenes->end() ? it->second : nullptr;
}

PhysicsScene* GetPhysicsSceneFromGameObject(GameObject& gameObject)
{
    PhysicsSceneHandle handle = GetPhysicsState().defaultHandle;
    if (Transform* transform = static_cast<Transform*>(gameObject.QueryTransform()))
        if (RuntimeScene* scene = transform->GetRoot().GetScene(); scene != nullptr && scene->physicsScene3D != kInvalidPhysicsSceneHandle)
            handle = scene->physicsScene3D;
    return GetPhysicsScene(handle);
}

// ---- start-up and shut-down of the kit ----

void PhysicsManager::InitializeClass()
{
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");

    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    PhysicsState& state = GetPhysicsState();
    if (kit.physics != nullptr)
        return;
    kit.foundation = px::PxCreateFoundation(px::kFoundationVersion, kit.allocator, kit.errorStream);
    if (kit.foundation == nullptr)
    {
        // Without a foundation there is no physics object either: both are reported.
        ErrorString("Couldn't load physics");
        ErrorString("Couldn't load physics");
        return;
    }
    // The kit has no visual debugger here, so there is nothing to announce.
    kit.foundation->setErrorLevel(kKitErrorMask);
    const px::PxTolerancesScale scale;
    kit.physics = px::PxCreatePhysics(px::kPhysicsVersion, *kit.foundation, scale);
    if (kit.physics == nullptr)
    {
        ErrorString("Couldn't load physics");
        kit.foundation->release();
        kit.foundation = nullptr;
        return;
    }
    // The kit's extensions need no initialisation of their own.
    kit.cooking = px::PxCreateCooking(px::kPhysicsVersion, *kit.foundation, MainCookingParams());

    state.scenes = VX_NEW(PhysicsSceneMap, kMemPhysics);
    const PhysicsSceneHandle handle = state.handleCounter++;
    PhysicsScene* scene = VX_NEW(PhysicsScene, kMemPhysics, kMemPhysics, handle);
    scene->CreateKitScene();
    (*state.scenes)[handle] = scene;
    state.defaultHandle = handle;
    state.defaultScene = scene;
    ConnectVisualDebugger();

    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    PhysicsTransformSystems& systems = state.transformSystems;
    systems.colliderScale = changes.RegisterSystem("gColliderChangeHandle_S", kTransformChangeScale);
    systems.colliderPositionRotation = changes.RegisterSystem("gColliderChangeHandle_TR", kTransformChangePosition | kTransformChangeRotation);
    systems.bodyPosition = changes.RegisterSystem("gBodyChangeHandleT", kTransformChangePosition);
    systems.bodyRotation = changes.RegisterSystem("gBodyChangeHandleR", kTransformChangeRotation);
    systems.bodyAnimation = changes.RegisterSystem("gBodyPhysisAnimationHandle", kTransformChangeAnimated);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    systems.colliderHierarchy = hierarchy.RegisterSystem("gColliderHierarchyChangeHandle", kHierarchyChangeParent, &OnColliderHierarchyChanged);
    systems.rigidbodyHierarchy = hierarchy.RegisterSystem("gRigidbodyHierarchyChangeHandle", kHierarchyChangeParent, &OnRigidbodyHierarchyChanged);

    CallbackArray& unloaded = GlobalCallbacks::Get().afterLevelObjectsUnloaded;
    if (!unloaded.IsRegistered(&RecreateEmptyScenesCallback))
        unloaded.Register(&RecreateEmptyScenesCallback);
    if (CallbackArray* domainUnload = GetBeforeDomainUnloadCallbacks(); domainUnload != nullptr && !domainUnload->IsRegistered(&ReleaseCachedCollisionObjectsCallback))
        domainUnload->Register(&ReleaseCachedCollisionObjectsCallback);
}

void PhysicsManager::CleanupClass()
{
    ReleaseCachedCollisionObjects();
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Unregister(&RecreateEmptyScenesCallback);
    if (CallbackArray* domainUnload = GetBeforeDomainUnloadCallbacks())
        domainUnload->Unregister(&ReleaseCachedCollisionObjectsCallback);
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    if (kit.physics == nullptr)
    {
        DestroyPhysicsRecords();
        return;
    }
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(PhysicMaterial::GetTypeStatic(), materials, false);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();

    PhysicsState& state = GetPhysicsState();
    PhysicsTransformSystems& systems = state.transformSystems;
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists())
        for (int32_t* handle : {&systems.colliderScale, &systems.colliderPositionRotation, &systems.bodyPosition, &systems.bodyRotation, &systems.bodyAnimation})
            changes->UnregisterSystem(*handle);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    hierarchy.UnregisterSystem(systems.colliderHierarchy);
    hierarchy.UnregisterSystem(systems.rigidbodyHierarchy);

    DisconnectVisualDebugger();
    // Scenes still registered go with the default one, and a manager still alive gives up its
    // cooker: the kit cannot close while they live.
    while (!state.scenes->empty())
    {
        PhysicsScene* scene = state.scenes->begin()->second;
        state.scenes->erase(state.scenes->begin());
        scene->ReleaseKitScene();
        VX_DELETE(scene, kMemPhysics);
    }
    state.defaultHandle = kInvalidPhysicsSceneHandle;
    state.defaultScene = nullptr;
    VX_DELETE(state.scenes, kMemPhysics);
    state.scenes = nullptr;

    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->GetFastCooker().Release();
    if (kit.cooking != nullptr)
        kit.cooking->release();
    kit.cooking = nullptr;
    kit.physics->release();
    kit.physics = nullptr;
    kit.foundation->release();
    kit.foundation = nullptr;
    DestroyPhysicsRecords();
}

void PhysicsManager::RecreateEmptyScenes()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    if (PhysicsSceneMap* scenes = Scenes())
        for (const auto& entry : *scenes)
            if (entry.second->IsKitSceneEmpty())
            {
                entry.second->ReleaseKitScene();
                entry.second->CreateKitScene();
            }
}

// ---- stored form ----

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(10);
    // The data tool reads its text sources through this transfer and runs no kit: it keeps what
    // they give (checked and clamped as the player would) so that the player reads it.
    const bool kit = GetPhysicsSDK() != nullptr || std::is_same_v<TransferFunction, JSONRead>;
    // Non-finite values from data keep what the manager had.
    TransferRead(transfer, m_Gravity, "m_Gravity", [&](const Vector3f& v) {
        if (IsFinite(v))
            m_Gravity = v;
    });
    TRANSFER(m_DefaultMaterial);
    TransferRead(transfer, m_BounceThreshold, "m_BounceThreshold", [&](float v) { SetBounceThreshold(v); });
    TransferRead(transfer, m_SleepThreshold, "m_SleepThreshold", [&](float v) {
        if (kit)
            SetSleepThreshold(v);
    });
    TransferRead(transfer, m_DefaultContactOffset, "m_DefaultContactOffset", [&](float v) {
        if (kit)
            StoreDefaultContactOffset(v);
    });
    TransferRead(transfer, m_DefaultSolverIterations, "m_DefaultSolverIterations", [&](int32_t v) {
        if (kit)
            m_DefaultSolverIterations = ClampIterations(v);
    });
    TransferRead(transfer, m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations", [&](int32_t v) {
        if (kit)
            m_DefaultSolverVelocityIterations = ClampIterations(v);
    });
    TRANSFER(m_QueriesHitBackfaces);
    if (StoredVersionIs(transfer, 1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_EnableAdaptiveForce);
    transfer.Align();
    TransferRead(transfer, m_ClothInterCollisionDistance, "m_ClothInterCollisionDistance", [&](float v) {
        if (kit)
            m_ClothInterCollisionDistance = v;
    });
    TransferRead(transfer, m_ClothInterCollisionStiffness, "m_ClothInterCollisionStiffness", [&](float v) {
        if (kit)
            m_ClothInterCollisionStiffness = v;
    });
    if (StoredVersionIs(transfer, 3))
    {
        bool persistentManifold = false;
        transfer.Transfer(persistentManifold, "m_EnablePCM");
        m_ContactsGeneration = persistentManifold ? 1 : 0;
    }
    else
        TRANSFER(m_ContactsGeneration);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_LayerCollisionMatrix, kLayerMatrixNodeFlags);
    transfer.Align();
    // The matrix is read by layer: a shorter stored one gets rows where everything collides.
    if constexpr (TransferFunction::IsReading())
        while (m_LayerCollisionMatrix.size() < size_t(kPhysicsLayerCount))
            m_LayerCollisionMatrix.push_back(0xFFFFFFFFu);
    if (StoredVersionAtMost(transfer, 7))
        m_AutoSyncTransforms = true;
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_AutoSyncTransforms);
    TRANSFER(m_ReuseCollisionCallbacks);
    TRANSFER_WITH_FLAGS(m_ClothInterCollisionSettingsToggle, kClothToggleNodeFlags);
    transfer.Align();
    TRANSFER(m_ContactPairsMode);
    TRANSFER(m_BroadphaseType);
    TRANSFER(m_WorldBounds);
    TRANSFER(m_WorldSubdivisions);
    TRANSFER(m_FrictionType);
    TRANSFER(m_EnableEnhancedDeterminism);
    TRANSFER(m_EnableUnifiedHeightmaps);
}
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)
