#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
constexpr uint32_t kFilterTriggerAttribute = 32;
constexpr int64_t kMinimumCapturesPerJob = 256;

// A body's records split into job ranges; freed when the last job is done.
struct CaptureContext
{
    dynamic_array<RigidbodyInterpolation*> records{kMemTempJobAlloc};
    JobRange ranges[kMaxJobRangeCount];
    int rangeCount = 0;
};

void CaptureRange(void* userData, unsigned index)
{
    CaptureContext& context = *static_cast<CaptureContext*>(userData);
    const JobRange& range = context.ranges[index];
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        RigidbodyInterpolation& record = *context.records[size_t(i)];
        record.disabled = 0;
        if (record.interpolate == 1 && record.actor != nullptr)
        {
            const px::Pose& pose = record.actor->getGlobalPose();
            record.previousPosition = Vector3f(pose.p.x, pose.p.y, pose.p.z);
            record.previousRotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
        }
    }
}

void FreeCaptureContext(void* userData) { VX_DELETE(static_cast<CaptureContext*>(userData), kMemTempJobAlloc); }
} // namespace

PhysicsScene::PhysicsScene(MemLabelId label, PhysicsSceneHandle handle)
    : m_Label(label), m_Handle(handle), m_BrokenJoints(label), m_BroadPhaseRegions(kMemPhysics)
{
}

PhysicsScene::~PhysicsScene() { ReleaseKitScene(); }

void PhysicsScene::CreateKitScene()
{
    px::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr || m_KitScene != nullptr)
        return;

    Vector3f gravity(0.0f, -9.81f, 0.0f);
    bool adaptiveForce = false, enhancedDeterminism = false;
    int32_t pairsMode = 0, broadphase = 0, subdivisions = 1, frictionType = 0;
    AABB world(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        gravity = manager->GetGravity();
        adaptiveForce = manager->GetEnableAdaptiveForce();
        pairsMode = manager->GetContactPairsMode();
        broadphase = manager->GetBroadphaseType();
        world = manager->GetWorldBounds();
        subdivisions = manager->GetWorldSubdivisions();
        frictionType = manager->GetFrictionType();
        enhancedDeterminism = manager->GetEnableEnhancedDeterminism();
    }
    // The kit has one height-field collision, so the unified-or-legacy choice changes nothing.

    px::PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = px::Vec3(gravity.x, gravity.y, gravity.z);
    desc.filterShader = &PhysicsScenePairFilter;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    desc.cpuDispatcher = &GetPhysicsKitObjects().dispatcher;
    desc.flags = px::SceneFlag_PersistentContactManifold | px::SceneFlag_TriggerTriggerReports | px::SceneFlag_EnableCCD;
    if (adaptiveForce)
        desc.flags |= px::SceneFlag_AdaptiveForce;
    if (pairsMode & 1)
        desc.flags |= px::SceneFlag_KinematicKinematicPairs;
    if (pairsMode & 2)
        desc.flags |= px::SceneFlag_KinematicStaticPairs;
    if (enhancedDeterminism)
        desc.flags |= px::SceneFlag_EnhancedDeterminism;
    const bool multiBox = broadphase == 1;
    desc.broadPhaseType = multiBox ? px::BroadPhaseType::MultiBoxPruning : px::BroadPhaseType::SweepAndPrune;
    m_KitScene = physics->createScene(desc);
    if (m_KitScene == nullptr)
        return;

    // A subdivision count from data is a count of regions per side: none below 1, and no more
    // than a temporary array of regions can hold.
    if (multiBox && subdivisions > 0 && subdivisions <= 256)
    {
        const uint32_t n = uint32_t(subdivisions);
        dynamic_array<px::PxBroadPhaseRegion> regions(kMemTempAlloc);
        regions.resize_initialized(size_t(n) * n);
        const Vector3f lo = world.GetMin(), hi = world.GetMax();
        const px::Bounds3 bounds(px::Vec3(lo.x, lo.y, lo.z), px::Vec3(hi.x, hi.y, hi.z));
        const uint32_t made = px::PxBroadPhaseExt::createRegionsFromWorldBounds(regions.data(), bounds, n, 1);
        for (uint32_t i = 0; i < made; ++i)
            m_BroadPhaseRegions.push_back(m_KitScene->addBroadPhaseRegion(regions[i], false));
    }
    m_KitScene->setFrictionType(px::FrictionType(frictionType));
    m_KitScene->setSimulationEventCallback(&m_Receiver);
    m_ControllerManager = px::PxCreateControllerManager(*m_KitScene, false);
    m_Material = physics->createMaterial(1.0f, 1.0f, 0.01f);
}

void PhysicsScene::ReleaseKitScene()
{
    if (m_Material != nullptr)
        m_Material->release();
    m_Material = nullptr;
    if (m_ControllerManager != nullptr)
        m_ControllerManager->release();
    m_ControllerManager = nullptr;
    if (m_KitScene != nullptr)
        m_KitScene->setSimulationEventCallback(nullptr, 0);
    m_BroadPhaseRegions.clear_dealloc();
    if (m_KitScene != nullptr)
        m_KitScene->release();
    m_KitScene = nullptr;
    m_InterpolationList.Clear();
    m_TriggerPairs = TriggerPairSet();
    m_TriggerStayPairs = TriggerPairSet();
}

bool PhysicsScene::IsKitSceneEmpty() const
{
    return m_KitScene != nullptr && m_KitScene->getNbActors(px::ActorTypeFlag_RigidStatic | px::ActorTypeFlag_RigidDynamic) == 0;
}

void PhysicsScene::AddBodyToDepthList(PhysicsListNode<Rigidbody>& link, const Transform& transform)
{
    const int depth = transform.GetHierarchyDepth();
    m_DepthLists[depth < kPhysicsDepthListCount - 1 ? depth : kPhysicsDepthListCount - 1].PushBack(link);
}

void PhysicsScene::ScheduleInterpolationCapture(JobFence& fence)
{
    ClearJobFence(fence);
    const size_t count = m_InterpolationList.Size();
    if (count == 0)
        return;
    CaptureContext* context = VX_NEW(CaptureContext, kMemTempJobAlloc);
    context->records.reserve(count);
    m_InterpolationList.ForEach([&](RigidbodyInterpolation& record) { context->records.push_back(&record); });
    context->rangeCount = ConfigureJobRanges(context->ranges, int64_t(count), kMinimumCapturesPerJob);
    // Without a job system the capture runs here, as its jobs would.
    if (GetJobQueue() == nullptr)
    {
        for (int i = 0; i < context->rangeCount; ++i)
            CaptureRange(context, unsigned(i));
        FreeCaptureContext(context);
        return;
    }
    ScheduleJobForEach(fence, &CaptureRange, context, uint32_t(context->rangeCount), &FreeCaptureContext);
}

uint16_t PhysicsScenePairFilter(px::PxFilterObjectAttributes attributes0, px::PxFilterData data0, px::PxFilterObjectAttributes attributes1,
                                px::PxFilterData data1, uint32_t& pairFlags, const void*, uint32_t)
{
    bool layersIgnore = false, collidersIgnore = false;
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        layersIgnore = manager->GetIgnoreLayerCollision(int32_t(data0.word0 & 0xFF), int32_t(data1.word0 & 0xFF));
        collidersIgnore = manager->GetIgnoreCollision(data0, data1);
    }
    const bool bothMeshes = (data0.word2 & kShapeFilterMeshOrHeightField) != 0 && (data1.word2 & kShapeFilterMeshOrHeightField) != 0;
    if ((data0.word2 & kShapeFilterCollisionsDisabled) != 0 || (data1.word2 & kShapeFilterCollisionsDisabled) != 0 || bothMeshes || layersIgnore ||
        collidersIgnore)
        return px::FilterFlag_Suppress;

    const bool trigger = ((attributes0 | attributes1) & kFilterTriggerAttribute) != 0;
    pairFlags = trigger ? (px::PairFlag_NotifyTouchFound | px::PairFlag_NotifyTouchLost | px::PairFlag_DetectDiscreteContact)
                        : (px::PairFlag_SolveContact | px::PairFlag_DetectDiscreteContact);
    pairFlags |= (data0.word0 | data1.word0) >> 8;
    if ((((data0.word2 >> 2) & data1.word2) | ((data1.word2 >> 2) & data0.word2)) & 0x3FF3)
        pairFlags |= px::PairFlag_DetectCCDContact | px::PairFlag_SolveContact;
    return px::FilterFlag_Default;
}
