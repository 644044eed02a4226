// The generic methods the game's code gives the camera rig and the post-processing stack: the
// pipeline stages of a virtual camera, extension states, non-public field reads, member paths,
// the command-buffer table of the post-processing behaviour and the type test.
#include <gtest/gtest.h>
#include "Managed/Game/GameTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Managed/Packages/PostProcessing/PostProcessing.h"

namespace gametests
{
namespace
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
using Framix::FramixComponentBase;
using Framix::FramixVirtualCamera;

// Stages of the test's pipelines: two of stage 1, one of stage 2.
#define VX_MEMBERS_TestAimStage(F, S, M, X)
class TestAimStage : public FramixComponentBase
{
    VX_CLASS(TestAimStage, FramixComponentBase, "GameTests", "TestAimStage", "GameTests.dll", TypeAttr::Public)
    int32_t get_Stage() override { return 1; }
};
#define VX_MEMBERS_TestOtherAimStage(F, S, M, X)
class TestOtherAimStage : public FramixComponentBase
{
    VX_CLASS(TestOtherAimStage, FramixComponentBase, "GameTests", "TestOtherAimStage", "GameTests.dll", TypeAttr::Public)
    int32_t get_Stage() override { return 1; }
};
#define VX_MEMBERS_TestNoiseStage(F, S, M, X)
class TestNoiseStage : public FramixComponentBase
{
    VX_CLASS(TestNoiseStage, FramixComponentBase, "GameTests", "TestNoiseStage", "GameTests.dll", TypeAttr::Public)
    int32_t get_Stage() override { return 2; }
};

#define VX_MEMBERS_TestState(F, S, M, X) F(int32_t, hits, FieldAttr::Public)
class TestState : public vexrt::Object
{
    VX_CLASS(TestState, vexrt::Object, "GameTests", "TestState", "GameTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_TestExtension(F, S, M, X)
class TestExtension : public Framix::FramixExtension
{
    VX_CLASS(TestExtension, Framix::FramixExtension, "GameTests", "TestExtension", "GameTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_TestHolder(F, S, M, X) \
    F(vexrt::String*, secret, FieldAttr::Private) \
    F(vexrt::Object*, loose, FieldAttr::Private) \
    F(vexrt::String*, shown, FieldAttr::Public) \
    S(vexrt::String*, shared, FieldAttr::Private)
class TestHolder : public vexrt::Object
{
    VX_CLASS(TestHolder, vexrt::Object, "GameTests", "TestHolder", "GameTests.dll", TypeAttr::Public)
};

// An effect whose activity and event the test sets; it names what it was asked to do.
#define VX_MEMBERS_TestEffect(F, S, M, X) \
    F(bool, on, FieldAttr::Public) \
    F(int32_t, cameraEvent, FieldAttr::Public) \
    F(int32_t, fills, FieldAttr::Public) \
    F(int32_t, prepares, FieldAttr::Public)
class TestEffect : public PostProcessing::PostProcessEffect
{
    VX_CLASS(TestEffect, PostProcessing::PostProcessEffect, "GameTests", "TestEffect", "GameTests.dll", TypeAttr::Public)
    bool get_active() override { return on; }
    int32_t GetCameraEvent() override { return cameraEvent; }
    vexrt::String* GetName() override { return vexrt::NewStringUTF8("Bloom"); }
    void PopulateCommandBuffer(VexalEngine::Rendering::CommandBuffer*) override { ++fills; }
    void Prepare(VexalEngine::Material*) override { ++prepares; }
};

class GameGenerics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
};

TEST_F(GameGenerics, APipelineStageReplacesEveryStageOfItsNumberAndIsFoundByItsClass)
{
    auto* camera = NewLive<FramixVirtualCamera>();
    auto* aim = camera->AddPipelineComponent<TestAimStage>();
    auto* noise = camera->AddPipelineComponent<TestNoiseStage>();
    EXPECT_EQ(camera->GetPipelineComponent<TestAimStage>(), aim);
    EXPECT_EQ(camera->GetPipelineComponent<FramixComponentBase>(), aim); // the first stage of the class
    EXPECT_EQ(camera->ComponentPipeline()->Length(), 2u);

    Fake().calls.clear();
    auto* other = camera->AddPipelineComponent<TestOtherAimStage>();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"set_enabled  0", "DestroyImmediate"}));
    EXPECT_EQ(camera->GetPipelineComponent<TestAimStage>(), nullptr);
    EXPECT_EQ(camera->GetPipelineComponent<TestOtherAimStage>(), other);
    EXPECT_EQ(camera->GetPipelineComponent<TestNoiseStage>(), noise);

    camera->DestroyPipelineComponents<FramixComponentBase>();
    EXPECT_EQ(camera->ComponentPipeline()->Length(), 0u);
    EXPECT_EQ(camera->GetPipelineComponent<TestNoiseStage>(), nullptr);
}

TEST_F(GameGenerics, AnExtensionKeepsOneStatePerCameraInTheOrderTheyCame)
{
    auto* extension = NewLive<TestExtension>();
    EXPECT_EQ(extension->GetAllExtraStates<TestState>()->get_Count(), 0);
    auto* first = NewLive<FramixVirtualCamera>();
    auto* second = NewLive<FramixVirtualCamera>();
    TestState* state = extension->GetExtraState<TestState>(second);
    state->hits = 7;
    extension->GetExtraState<TestState>(first);
    EXPECT_EQ(extension->GetExtraState<TestState>(second), state);
    vexrt::List<TestState*>* all = extension->GetAllExtraStates<TestState>();
    ASSERT_EQ(all->get_Count(), 2);
    EXPECT_EQ(all->get_Item(0), state);
    EXPECT_THROW(extension->GetExtraState<TestHolder>(second), vexrt::ManagedException); // stored as another class
}

TEST_F(GameGenerics, ANonPublicFieldIsReadOnlyWhenItIsDeclaredExactlyAsAsked)
{
    using Framix::RigReflection;
    auto* holder = vexrt::New<TestHolder>();
    holder->secret = vexrt::NewStringUTF8("inside");
    holder->loose = vexrt::NewStringUTF8("loose");
    holder->shown = vexrt::NewStringUTF8("shown");
    vexrt::Class* type = vexrt::ClassOf<TestHolder>();
    auto text = [](vexrt::String* s) { return s ? vexrt::String::Equals(s, vexrt::NewStringUTF8("inside")) : false; };
    EXPECT_TRUE(text(RigReflection::ReadNonPublicField<vexrt::String>(type, holder, vexrt::NewStringUTF8("secret"))));
    EXPECT_EQ(RigReflection::ReadNonPublicField<vexrt::String>(type, holder, vexrt::NewStringUTF8("loose")), nullptr); // declared as object
    EXPECT_EQ(RigReflection::ReadNonPublicField<vexrt::String>(type, holder, vexrt::NewStringUTF8("shown")), nullptr); // public
    EXPECT_EQ(RigReflection::ReadNonPublicField<vexrt::String>(type, holder, vexrt::NewStringUTF8("")), nullptr);
    EXPECT_EQ(RigReflection::ReadNonPublicField<vexrt::String>(nullptr, holder, vexrt::NewStringUTF8("secret")), nullptr);
    EXPECT_EQ(RigReflection::ReadNonPublicField<vexrt::String>(type, nullptr, vexrt::NewStringUTF8("secret")), nullptr); // no static of that name
    vexrt::internal::RunStaticConstructor(type);
    TestHolder::shared = vexrt::NewStringUTF8("inside");
    EXPECT_TRUE(text(RigReflection::ReadNonPublicField<vexrt::String>(type, nullptr, vexrt::NewStringUTF8("shared"))));
}

TEST_F(GameGenerics, AMemberPathListsTheNamesInnermostFirst)
{
    using Framix::RigReflection;
    vexrt::Class* type = vexrt::ClassOf<TestHolder>();
    auto field = [&](const char* name) { return vexrt::Type::GetField(type, vexrt::NewStringUTF8(name), vexrt::BindingFlags::Instance | vexrt::BindingFlags::NonPublic | vexrt::BindingFlags::Public); };
    // holder.loose.secret.shown, read from a captured constant.
    vexrt::Expression* chain = vexrt::ConstantExpression::Make(vexrt::New<TestHolder>());
    for (const char* name : {"loose", "secret", "shown"})
        chain = vexrt::MemberExpression::Make(chain, field(name));
    vexrt::String* path = RigReflection::FieldPath(chain);
    EXPECT_TRUE(vexrt::String::Equals(path, vexrt::NewStringUTF8("loose.secret.shown")));
    EXPECT_TRUE(vexrt::String::Equals(RigReflection::FieldPath(vexrt::MemberExpression::Make(nullptr, field("shown"))), vexrt::NewStringUTF8("shown")));
    EXPECT_THROW(RigReflection::FieldPath(vexrt::ConstantExpression::Make(nullptr)), vexrt::ManagedException);
    EXPECT_THROW(RigReflection::FieldPath(nullptr), vexrt::ManagedException);
}

TEST_F(GameGenerics, EachEffectTypeKeepsOneCommandBufferAtItsEvent)
{
    auto* behaviour = NewLive<PostProcessing::PostProcessBehaviour>();
    behaviour->targetCamera = Bare<VexalEngine::Camera>();
    auto* effect = vexrt::New<TestEffect>();
    EXPECT_EQ(behaviour->AddEffect<TestEffect>(effect), effect);
    EXPECT_EQ(behaviour->Effects()->get_Count(), 1);

    effect->on = true;
    effect->cameraEvent = 18;
    EXPECT_TRUE(behaviour->TryExecuteCommandBuffer<TestEffect>(effect));
    VexalEngine::Rendering::CommandBuffer* first = behaviour->GetCommandBuffer<TestEffect>(18, vexrt::NewStringUTF8("Bloom"));
    EXPECT_TRUE(behaviour->TryExecuteCommandBuffer<TestEffect>(effect)); // the same buffer again, cleared
    EXPECT_EQ(behaviour->GetCommandBuffer<TestEffect>(18, vexrt::NewStringUTF8("Bloom")), first);
    EXPECT_EQ(effect->fills, 2);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"AddCommandBuffer 18 Bloom", "Clear Bloom", "Clear Bloom"}));

    Fake().calls.clear();
    effect->cameraEvent = 20; // moved to another event: the old buffer goes
    EXPECT_TRUE(behaviour->TryExecuteCommandBuffer<TestEffect>(effect));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"RemoveCommandBuffer 18 Bloom", "Release Bloom", "AddCommandBuffer 20 Bloom", "Clear Bloom"}));
    EXPECT_EQ(behaviour->BufferCount(), 1);

    Fake().calls.clear();
    effect->on = false; // switched off: its buffer goes and nothing is filled
    EXPECT_FALSE(behaviour->TryExecuteCommandBuffer<TestEffect>(effect));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"RemoveCommandBuffer 20 Bloom", "Release Bloom"}));
    EXPECT_EQ(behaviour->BufferCount(), 0);
    EXPECT_EQ(effect->fills, 3);
    behaviour->RemoveCommandBuffer<TestEffect>(); // none left: nothing happens

    EXPECT_FALSE(behaviour->TryPrepareUberEffect<TestEffect>(effect, nullptr));
    effect->on = true;
    EXPECT_TRUE(behaviour->TryPrepareUberEffect<TestEffect>(effect, nullptr));
    EXPECT_EQ(effect->prepares, 1);
}

TEST_F(GameGenerics, TheTypeTestAnswersForSubclassesAndNotForNull)
{
    auto* effect = vexrt::New<TestEffect>();
    EXPECT_TRUE(Brellix::Game::TypeTest::IsOfType<PostProcessing::PostProcessEffect>(effect));
    EXPECT_TRUE(Brellix::Game::TypeTest::IsOfType<TestEffect>(effect));
    EXPECT_FALSE(Brellix::Game::TypeTest::IsOfType<TestHolder>(effect));
    EXPECT_FALSE(Brellix::Game::TypeTest::IsOfType<TestEffect>(nullptr));
}
} // namespace
} // namespace gametests
