// A humanoid animator over its avatar asset: muscle curves retargeted onto the skeleton and
// written to the bone transforms, and a damaged avatar binding as none.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimatedPose.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/Tests/HumanFixture.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

using namespace animtests;

// Records the layers "OnAnimatorIK" arrives with, as a script that handles it would.
class AnimatorIKReceiver : public Vexal::Component
{
    VX_DECLARE_OBJECT(AnimatorIKReceiver, Vexal::Component)
public:
    AnimatorIKReceiver(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    static inline std::vector<int64_t> s_Layers;
    static void OnIK(void*, int32_t, MessageData& data) { s_Layers.push_back(data.intValue); }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(AnimatorIKReceiver, "AnimatorIKReceiver", 911302, kTypeFlagsNone);

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

class HumanoidAnimatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ExecuteRuntimeInitializations();
        GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        GetMessageHandlerTable().RegisterHandler(AnimatorIKReceiver::GetTypeStatic(), kAnimatorIK, &AnimatorIKReceiver::OnIK, &MessageParameterTypes::Int);
        GetMessageHandlerTable().Build();
    }
    void SetUp() override
    {
        CreatePlayableManager();
        controller = CreateObjectFromCode<AnimatorController>();
        b = new ConstantBuilder(controller->GetAllocator());
        avatar = CreateObjectFromCode<Avatar>();
        avatar->SetName("Hero");
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        DeleteObjectInternal(controller);
        DeleteObjectInternal(avatar);
        for (AnimationClip* clip : clips)
            DeleteObjectInternal(clip);
        delete b;
        DestroyPlayableManager();
    }

    // One state playing a clip whose muscle curves hold their values, on `ikPasses.size()`
    // layers that take part in the IK pass where it says so.
    void MakeController(std::vector<std::pair<const char*, float>> muscles, std::vector<bool> ikPasses = {true})
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetSampleRate(30.0f);
        for (auto [name, value] : muscles)
        {
            AnimationCurve curve;
            curve.AddKey(KeyframeTpl<float>(0.0f, value));
            curve.AddKey(KeyframeTpl<float>(1.0f, value));
            clip->AddFloatCurve(curve, "", Animator::GetTypeStatic(), name, 0);
        }
        clip->GetSettings().m_StopTime = 1.0f;
        clip->GetSettings().m_LoopTime = true;
        clip->GenerateMuscleClip();
        clips.push_back(clip);
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
        ControllerConstant* constant = b->Controller({b->Machine({b->State("Pose", b->SingleLeaf(0), {})})}, {}, std::vector<uint32_t>(ikPasses.size(), 0));
        for (size_t i = 0; i < ikPasses.size(); ++i)
            constant->m_LayerArray[uint32_t(i)]->m_IKPass = ikPasses[i];
        controller->SetControllerConstant(constant, 1);
        controller->InitAfterLoad(0);
    }

    void MakeAvatar()
    {
        std::map<uint32_t, core::string> paths;
        std::string problem;
        AvatarConstant* c = BuildAvatarConstant(HumanoidRig(""), avatar->GetAllocator(), paths, problem);
        ASSERT_NE(c, nullptr) << problem;
        avatar->SetAvatarConstant(c, 0, paths);
        avatar->InitAfterLoad(0);
    }

    // The animator's game object with the described transforms below it; an optimized
    // hierarchy keeps only the animator's own transform.
    Animator& MakeAnimator(bool optimized = false)
    {
        const char* rootClasses[] = {"Transform", "Animator", nullptr};
        GameObject& root = CreateGameObject("Hero", rootClasses);
        objects.push_back(&root);
        std::map<std::string, Transform*> byPath{{"", root.QueryComponent<Transform>()}};
        for (const AvatarNodeDescription& n : optimized ? std::vector<AvatarNodeDescription>{} : HumanoidRig("").nodes)
        {
            const size_t slash = n.path.rfind('/');
            const std::string parent = slash == std::string::npos ? "" : n.path.substr(0, slash);
            const std::string name = slash == std::string::npos ? n.path : n.path.substr(slash + 1);
            const char* classes[] = {"Transform", nullptr};
            GameObject& go = CreateGameObject(name.c_str(), classes);
            Transform* t = go.QueryComponent<Transform>();
            t->SetParent(byPath.at(parent));
            t->SetLocalPosition(Vector3f(n.local.t.x, n.local.t.y, n.local.t.z));
            byPath[n.path] = t;
        }
        transforms = byPath;
        Animator& animator = *root.QueryComponent<Animator>();
        if (optimized)
            animator.SetHasTransformHierarchy(false);
        animator.SetAvatar(PPtr<Object>(avatar));
        animator.SetRuntimeAnimatorController(controller);
        return animator;
    }

    static void Frame(float dt = kFrame)
    {
        GetPlayableManager().SampleTime(1.0f, dt, dt);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    }

    AnimatorController* controller = nullptr;
    ConstantBuilder* b = nullptr;
    Avatar* avatar = nullptr;
    std::vector<AnimationClip*> clips;
    std::vector<GameObject*> objects;
    std::map<std::string, Transform*> transforms;
};

void ExpectRotation(const Quaternionf& q, float x, float y, float z, float angle)
{
    const float s = std::sin(angle / 2) * (q.w < 0 ? -1.0f : 1.0f), c = std::cos(angle / 2) * (q.w < 0 ? -1.0f : 1.0f);
    EXPECT_NEAR(q.x, x * s, 1e-4f);
    EXPECT_NEAR(q.y, y * s, 1e-4f);
    EXPECT_NEAR(q.z, z * s, 1e-4f);
    EXPECT_NEAR(q.w, c, 1e-4f);
}
} // namespace

TEST_F(HumanoidAnimatorTest, MuscleCurvesTurnTheBonesOfAHumanAvatar)
{
    MakeAvatar();
    // Spine twist 0.5 of a 1 rad limit; the head nods by 0.25 (about z, the second swing).
    MakeController({{"Spine Twist Left-Right", 0.5f}, {"Head Nod Down-Up", 0.25f}});
    Animator& a = MakeAnimator();
    ASSERT_EQ(a.GetAvatarConstant(), avatar->GetAvatarConstant());
    EXPECT_TRUE(AvatarIsHuman(a.GetAvatarConstant()));
    ASSERT_NE(a.GetAvatarHumanOutput(), nullptr);
    EXPECT_TRUE(a.GetEvaluationConstant().isHuman);
    Frame();
    Frame();
    ExpectRotation(transforms.at("Hips/Spine")->GetLocalRotation(), 1, 0, 0, 0.5f);
    ExpectRotation(transforms.at("Hips/Spine/Head")->GetLocalRotation(), 0, 0, 1, 0.25f);
    // Bones without muscles keep their zero rotation and default offsets.
    ExpectRotation(transforms.at("Hips/Spine/LUA/LLA")->GetLocalRotation(), 1, 0, 0, 0.0f);
    const Vector3f head = transforms.at("Hips/Spine/Head")->GetLocalPosition();
    EXPECT_NEAR(head.y, 0.5f, 1e-5f);
    EXPECT_TRUE(a.GetAvatarMemory()->m_SkeletonPoseReady);
}

// Bound animators point into the avatar's constant: when it is replaced or the avatar goes, they
// let go at once and bind again, at their next update, to what is there then.
TEST_F(HumanoidAnimatorTest, AnimatorsLetGoOfAnAvatarConstantThatIsReplacedOrDestroyed)
{
    MakeAvatar();
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    Animator& a = MakeAnimator();
    Frame();
    ASSERT_TRUE(a.IsBound());
    const AvatarConstant* first = avatar->GetAvatarConstant();
    MakeAvatar();
    ASSERT_NE(avatar->GetAvatarConstant(), first);
    EXPECT_FALSE(a.IsBound());
    EXPECT_EQ(a.GetAvatarConstant(), nullptr);
    transforms.at("Hips/Spine")->SetLocalRotation(Quaternionf::identity());
    Frame();
    Frame();
    EXPECT_TRUE(a.IsBound());
    EXPECT_EQ(a.GetAvatarConstant(), avatar->GetAvatarConstant());
    ExpectRotation(transforms.at("Hips/Spine")->GetLocalRotation(), 1, 0, 0, 0.5f);

    avatar->ResetToDefaults();
    EXPECT_FALSE(a.IsBound()) << "reset: the constant is freed";
    MakeAvatar();
    Frame();
    ASSERT_EQ(a.GetAvatarConstant(), avatar->GetAvatarConstant());

    DestroyObjectHighLevel(avatar);
    avatar = nullptr;
    EXPECT_FALSE(a.IsBound());
    EXPECT_EQ(a.GetAvatarConstant(), nullptr);
    Frame();
    ASSERT_NE(a.GetAvatarConstant(), nullptr) << "bound again without an avatar";
    EXPECT_FALSE(AvatarIsHuman(a.GetAvatarConstant()));
}

// Before a changed graph rebinds, the animator restores its defaults: the bones take the human
// pose it last evaluated, whatever was written to them since.
TEST_F(HumanoidAnimatorTest, ATopologyChangeWritesTheLastHumanPoseBackBeforeRebinding)
{
    MakeAvatar();
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    // Only a script's graph plays the twist: the animator takes no controller.
    AnimatorController* kept = controller;
    controller = nullptr;
    Animator& a = MakeAnimator();
    controller = kept;
    PlayableGraph* other = PlayableGraph::Create("script");
    auto& mixer = *CreateAnimationPlayable<AnimationMixerPlayable>(*other);
    auto& twist = *CreateAnimationPlayable<AnimationClipPlayable>(*other);
    twist.SetClip(clips[0]);
    ASSERT_TRUE(Playable::Connect(&twist, &mixer, 0, -1));
    mixer.SetInputWeight(0, 1.0f);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*other, "script");
    output->SetAnimationTarget(&a);
    output->SetSourcePlayable(&mixer);
    PlayableGraph::Play(*other);
    Frame();
    Frame();
    Transform* spine = transforms.at("Hips/Spine");
    ExpectRotation(spine->GetLocalRotation(), 1, 0, 0, 0.5f);
    spine->SetLocalRotation(Quaternionf::identity());

    ASSERT_TRUE(Playable::Connect(CreateAnimationPlayable<AnimationClipPlayable>(*other), &mixer, 0, -1));
    ASSERT_TRUE(mixer.HasTopologyChanged());
    a.OnOutputTopologyChanged(*output);
    ExpectRotation(spine->GetLocalRotation(), 1, 0, 0, 0.5f);
    output->SetAnimationTarget(nullptr);
    GetPlayableManager().DestroyGraph(other->GetHandle());
}

// Three layers of which only the last takes part in the IK pass: "OnAnimatorIK" comes once a
// frame with that layer, after the pose it may adjust was retargeted.
TEST_F(HumanoidAnimatorTest, OnAnimatorIKArrivesForEachLayerThatHasTheIKPass)
{
    MakeAvatar();
    MakeController({{"Spine Twist Left-Right", 0.5f}}, {false, false, true});
    Animator& a = MakeAnimator();
    AddComponent(a.GetGameObject(), AnimatorIKReceiver::GetTypeStatic());
    AnimatorIKReceiver::s_Layers.clear();
    EXPECT_EQ(a.GetIKPassCount(), 3);
    Frame();
    Frame();
    EXPECT_EQ(AnimatorIKReceiver::s_Layers, (std::vector<int64_t>{2, 2}));
    EXPECT_FALSE(a.GetAvatarWorkspace()->m_FirstIK);
    ExpectRotation(transforms.at("Hips/Spine")->GetLocalRotation(), 1, 0, 0, 0.5f);

    // A generic animator has no IK pass.
    AnimatorIKReceiver::s_Layers.clear();
    a.SetAvatar(PPtr<Object>());
    Frame();
    EXPECT_TRUE(AnimatorIKReceiver::s_Layers.empty());
}

TEST_F(HumanoidAnimatorTest, ADamagedAvatarBindsAsNone)
{
    std::map<uint32_t, core::string> paths;
    std::string problem;
    AvatarConstant* c = BuildAvatarConstant(HumanoidRig(""), avatar->GetAllocator(), paths, problem);
    c->m_AvatarSkeleton->m_Node[3].m_ParentId = 9;
    avatar->SetAvatarConstant(c, 0, paths);
    avatar->InitAfterLoad(0);
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    Animator& a = MakeAnimator();
    EXPECT_NE(a.GetAvatarConstant(), c);
    EXPECT_EQ(a.GetAvatarHumanOutput(), nullptr);
    EXPECT_FALSE(a.GetEvaluationConstant().isHuman);
    Frame();
    ExpectRotation(transforms.at("Hips/Spine")->GetLocalRotation(), 1, 0, 0, 0.0f);
}

namespace
{
// A request as a renderer makes it: owned by the pose function, under the job-temporary label.
AnimatedPoseRequest* NewRequest(Animator& a, std::vector<uint16_t>& nodes, float* output)
{
    AnimatedPoseRequest* r = new (VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatedPoseRequest), 16)) AnimatedPoseRequest();
    r->animator = &a;
    r->boneNodes = nodes.data();
    r->boneCount = int32_t(nodes.size());
    const TransformAccess access = a.GetGameObject().QueryComponent<Transform>()->GetTransformAccess();
    r->transform.hierarchy = access.hierarchy;
    r->transform.index = access.index;
    r->output = output;
    return r;
}

// Column-major 4x4 of a node's global from the avatar's locals, placed at `world`.
std::array<float, 16> Expected(const AvatarConstant& c, const SkeletonPose& locals, int32_t node, const xform& world)
{
    xform g = locals.m_X[node];
    for (int32_t p = c.m_AvatarSkeleton->m_Node[node].m_ParentId; p > 0; p = c.m_AvatarSkeleton->m_Node[p].m_ParentId)
        g = XformMul(locals.m_X[p], g);
    g = XformMul(world, g);
    const affineX m = XformToAffine(g);
    return {m.c0.x, m.c0.y, m.c0.z, 0, m.c1.x, m.c1.y, m.c1.z, 0, m.c2.x, m.c2.y, m.c2.z, 0, m.c3.x, m.c3.y, m.c3.z, 1};
}

void ExpectMatrix(const float* actual, const std::array<float, 16>& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[size_t(i)], 1e-5f) << i;
}
} // namespace

TEST_F(HumanoidAnimatorTest, BonePathsMapToSkeletonNodesOnlyForAnOptimizedAnimator)
{
    MakeAvatar();
    avatar->SetName("HeroAvatar");
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    TessikAnimation module;
    const uint32_t hashes[] = {BindingPathHash("Hips/Spine/Head"), BindingPathHash("Hips/Spine"), BindingPathHash("Hips/Tail")};
    int16_t indices[3] = {-1, -1, -1};
    Animator& full = MakeAnimator();
    Frame();
    EXPECT_FALSE(module.PathHashesToIndices(&full, hashes, 2, indices)) << "a transform hierarchy has its own bones";
    EXPECT_EQ(module.GetAnimatorJobFence(&full), &full.GetJobFence());
    EXPECT_EQ(module.GetAnimatorJobFence(avatar), nullptr);

    Animator& optimized = MakeAnimator(true);
    Frame();
    EXPECT_TRUE(module.PathHashesToIndices(&optimized, hashes, 0, indices));
    ASSERT_TRUE(module.PathHashesToIndices(&optimized, hashes, 2, indices));
    EXPECT_EQ(indices[0], 9);
    EXPECT_EQ(indices[1], 8);
    ScopedLogCapture log;
    indices[2] = 77;
    EXPECT_FALSE(module.PathHashesToIndices(&optimized, hashes, 3, indices));
    EXPECT_EQ(indices[0], 9);
    EXPECT_EQ(indices[1], 8);
    EXPECT_EQ(indices[2], -1) << "the bone that is not in the skeleton";
    EXPECT_EQ(log.Count("The input bones do not match the skeleton of the Avatar(HeroAvatar).\nPlease check if the Avatar is generated in optimized mode, or if "
                        "the Avatar is valid for the attached SkinnedMeshRenderer."),
              1);
}

TEST_F(HumanoidAnimatorTest, SkinMatricesComeFromTheEvaluatedPoseOrTheDefaultPoseWhenCulled)
{
    MakeAvatar();
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    Animator& a = MakeAnimator(true);
    a.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(3, 0, 0));
    const AvatarConstant& c = *avatar->GetAvatarConstant();
    const xform world{float4(3, 0, 0, 0), kQuatIdentity, kScaleOne};
    std::vector<uint16_t> nodes = {8, 9}; // "Hips/Spine", "Hips/Spine/Head"
    alignas(16) float out[32];

    // Not evaluated yet: the default pose at the animator's transform.
    FillAnimatedPose(NewRequest(a, nodes, out));
    ExpectMatrix(out, Expected(c, *c.m_DefaultPose, 8, world));
    ExpectMatrix(out + 16, Expected(c, *c.m_DefaultPose, 9, world));

    Frame();
    ASSERT_TRUE(a.GetAvatarMemory()->m_SkeletonPoseReady);
    FillAnimatedPose(NewRequest(a, nodes, out));
    ExpectMatrix(out, Expected(c, *a.GetAvatarHumanOutput()->m_SkeletonPoseOutput, 8, world));
    // The twist turned the spine away from its default.
    const std::array<float, 16> rest = Expected(c, *c.m_DefaultPose, 8, world);
    EXPECT_GT(std::fabs(out[6] - rest[6]), 0.1f);
}

TEST_F(HumanoidAnimatorTest, SkinMatricesWithoutAPoseAreIdentitiesAndAMisalignedBufferIsStillFilled)
{
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    Animator& plain = MakeAnimator(); // a transform hierarchy: no animated pose
    std::vector<uint16_t> nodes = {1, 2, 500};
    alignas(16) float buffer[16 * 3 + 4];
    float* misaligned = buffer + 1;
    {
        ScopedLogCapture log;
        FillAnimatedPose(NewRequest(plain, nodes, misaligned));
        EXPECT_EQ(log.Count("no animated pose. thread failure."), 1);
    }
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(misaligned[16 * b + i], i % 5 == 0 ? 1.0f : 0.0f);

    MakeAvatar();
    Animator& optimized = MakeAnimator(true);
    Frame();
    {
        ScopedLogCapture log;
        FillAnimatedPose(NewRequest(optimized, nodes, misaligned));
        EXPECT_EQ(log.Count("Skin matrices must be 16-byte aligned"), 1);
    }
    const AvatarConstant& c = *avatar->GetAvatarConstant();
    ExpectMatrix(misaligned, Expected(c, *optimized.GetAvatarHumanOutput()->m_SkeletonPoseOutput, 1, XformIdentity()));
    // A bone naming a node past the skeleton gets the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(misaligned[32 + i], i % 5 == 0 ? 1.0f : 0.0f);

    // An owned request drops one reference of its bind poses; the last one frees them.
    AnimatedPoseBindPoses* shared = new (VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatedPoseBindPoses), 16)) AnimatedPoseBindPoses();
    shared->references = 2;
    for (int r = 0; r < 2; ++r)
    {
        AnimatedPoseRequest* request = NewRequest(optimized, nodes, buffer);
        request->bindPoses = shared;
        request->ownsRequest = 1;
        FillAnimatedPose(request);
        if (r == 0)
        {
            EXPECT_EQ(shared->references.load(), 1);
        }
    }
}

// A skinned renderer below an optimized animator binds its mesh's bone names to the avatar's
// nodes and takes its skin matrices from the animator's pose; the animator's clear unbinds it.
TEST_F(HumanoidAnimatorTest, ASkinnedRendererUnderAnOptimizedAnimatorTakesItsBonesFromThePose)
{
    MakeAvatar();
    MakeController({{"Spine Twist Left-Right", 0.5f}});
    Animator& a = MakeAnimator(true);
    a.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(3, 0, 0));
    TessikAnimation module;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &module);

    Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    const BoneWeights4 weights[2] = {BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}}, BoneWeights4{{1, 0, 0, 0}, {1, 0, 0, 0}}};
    mesh->SetBoneWeights(weights, 2);
    const Matrix4x4f binds[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindPoses(binds, 2);
    mesh->GetBoneNameHashes().push_back(BindingPathHash("Hips/Spine"));
    mesh->GetBoneNameHashes().push_back(BindingPathHash("Hips/Spine/Head"));
    mesh->SetRootBoneNameHash(BindingPathHash("Hips"));

    const char* classes[] = {"Transform", "SkinnedMeshRenderer", nullptr};
    GameObject& body = CreateGameObject("Body", classes);
    body.QueryComponent<Transform>()->SetParent(a.GetGameObject().QueryComponent<Transform>());
    SkinnedMeshRenderer& renderer = *body.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh->GetInstanceID());
    renderer.BindToAnimator();
    ASSERT_EQ(renderer.GetBoundAnimator(), &a);
    EXPECT_EQ(renderer.GetRootBoneIndex(), 1);
    ASSERT_EQ(renderer.GetBoneIndices().size(), 2u);
    EXPECT_EQ(renderer.GetBoneIndices()[0], 8);
    EXPECT_EQ(renderer.GetBoneIndices()[1], 9);

    // Not evaluated yet: the default pose at the animator's transform.
    const AvatarConstant& c = *avatar->GetAvatarConstant();
    const xform world{float4(3, 0, 0, 0), kQuatIdentity, kScaleOne};
    SkinMeshInfo* info = renderer.CreateSkinMeshInfo(Matrix4x4f::identity);
    ASSERT_NE(info, nullptr);
    ExpectMatrix(info->skinMatrices, Expected(c, *c.m_DefaultPose, 8, world));
    ExpectMatrix(info->skinMatrices + 16, Expected(c, *c.m_DefaultPose, 9, world));
    info->Release();

    a.ClearBindings();
    EXPECT_EQ(renderer.GetBoundAnimator(), nullptr);
    EXPECT_TRUE(renderer.GetBoneIndices().empty());
    DeleteObjectInternal(mesh);
}
