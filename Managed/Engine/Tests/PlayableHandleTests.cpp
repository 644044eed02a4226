#include <cmath>
#include <functional>
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Engine/PlayableExtensions.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"

namespace playablehandletests
{
using namespace managedtests;
using namespace VexalEngine::Playables;
using VexalEngine::GameObject;
namespace FieldAttr = VexalEngine::FieldAttr;
namespace TypeAttr = VexalEngine::TypeAttr;
using VexalEngine::Playables::Playable;
using VexalEngine::Playables::PlayableBinding;
using VexalEngine::Playables::PlayableGraph;
using VexalEngine::Playables::PlayableOutput;
using VexalEngine::Playables::ScriptPlayableOutput;

#define VX_MEMBERS_MadeAsset(F, S, M, X) F(int32_t, created, FieldAttr::Public)
class MadeAsset : public PlayableAsset
{
    VX_CLASS(MadeAsset, PlayableAsset, "PlayableHandleTests", "MadeAsset", "PlayableHandleTests.dll", TypeAttr::Public)
    Playable CreatePlayable(PlayableGraph graph, GameObject*) override
    {
        ++created;
        return Playable::Create(graph, 2);
    }
};

class PlayableHandlesOnEngineNatives : public EngineNativeTest
{
protected:
    static void SetUpTestSuite()
    {
        EngineNativeTest::SetUpTestSuite();
        RegisterEngineNatives({"VexalEngine.Playables.PlayableHandle::", "VexalEngine.Playables.PlayableGraph::", "VexalEngine.Playables.PlayableOutputHandle::"});
    }
    void SetUp() override
    {
        EngineNativeTest::SetUp();
        CreatePlayableManager();
        native = ::PlayableGraph::Create("managed");
        HPlayableGraph h = native->GetHandle();
        graph = PlayableGraph{h.m_Handle, h.m_Version};
    }
    void TearDown() override
    {
        DestroyPlayableManager();
        EngineNativeTest::TearDown();
    }
    void Destroy(PlayableHandle handle)
    {
        ::PlayableGraph::DestroyPlayable(*native, *handle.Native());
        ::PlayableGraph::DestroyPendingPlayables(*native);
    }

    ::PlayableGraph* native = nullptr;
    PlayableGraph graph{};
};

TEST_F(PlayableHandlesOnEngineNatives, HandlesAreEqualOnlyForTheSameNodeVersionAndKind)
{
    PlayableHandle a = graph.CreatePlayableHandle();
    ASSERT_TRUE(a.IsValid());
    PlayableHandle sameNodeOtherVersion{a.m_Handle, a.m_Version + 2};
    EXPECT_TRUE(PlayableHandle::op_Equality(a, PlayableHandle{a.m_Handle, a.m_Version}));
    EXPECT_FALSE(PlayableHandle::op_Equality(a, sameNodeOtherVersion));
    EXPECT_FALSE(Playable::Make(a).Equals(Playable::Make(sameNodeOtherVersion)));
    EXPECT_TRUE(a.Equals(vexrt::Box(a)));
    // The same two fields boxed as an output handle are another type.
    EXPECT_FALSE(a.Equals(vexrt::Box(PlayableOutputHandle{a.m_Handle, a.m_Version})));
    EXPECT_FALSE(a.Equals(nullptr));
    PlayableOutputHandle o{a.m_Handle, a.m_Version};
    EXPECT_FALSE(o.Equals(vexrt::Box(a)));
    EXPECT_TRUE(o.Equals(vexrt::Box(o)));
}

TEST_F(PlayableHandlesOnEngineNatives, InputWeightsAreBoundsCheckedBeforeTheNativeSeesThem)
{
    Playable mixer = Playable::Create(graph, 3);
    ASSERT_EQ(mixer.GetHandle().GetInputCount(), 3);
    PlayableHandle handle = mixer.GetHandle();
    const float untouched = HandleTarget<::Playable>(*handle.Native())->GetInputWeight(0);
    EXPECT_TRUE(handle.SetInputWeight(2, 0.25f));
    EXPECT_FLOAT_EQ(handle.GetInputWeight(2), 0.25f);
    EXPECT_FLOAT_EQ(HandleTarget<::Playable>(*handle.Native())->GetInputWeight(2), 0.25f);

    vexrt::Exception* negative = RaisedBy([&] { handle.SetInputWeight(-1, 0.5f); });
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(ClassNameOf(negative), "System.IndexOutOfRangeException");
    vexrt::Exception* atCount = RaisedBy([&] { handle.GetInputWeight(3); });
    ASSERT_NE(atCount, nullptr);
    EXPECT_EQ(ClassNameOf(atCount), "System.IndexOutOfRangeException");
    EXPECT_EQ(MessageOf(atCount), "Index 3 is out of bounds: the playable has 3 inputs.");
    EXPECT_FLOAT_EQ(HandleTarget<::Playable>(*handle.Native())->GetInputWeight(0), untouched) << "a refused index reaches no port";
}

TEST_F(PlayableHandlesOnEngineNatives, GraphOperationsAnswerThroughTheNativeGraph)
{
    Playable root = Playable::Create(graph, 0);
    Playable leaf = Playable::Create(graph, 0);
    EXPECT_EQ(graph.GetPlayableCount(), 2);
    EXPECT_TRUE(graph.Connect(leaf, 0, root, -1));
    EXPECT_EQ(graph.GetRootPlayableCount(), 1);
    EXPECT_TRUE(graph.GetRootPlayable(0).Equals(root));
    EXPECT_TRUE(PlayableHandle::op_Equality(root.GetHandle().GetInput(0), leaf.GetHandle()));
    EXPECT_TRUE(PlayableHandle::op_Equality(root.GetHandle().GetInput(1), PlayableHandle::get_Null()));
    PlayableGraph owner = leaf.GetHandle().GetGraph();
    EXPECT_EQ(owner.m_Handle, graph.m_Handle);

    ScriptPlayableOutput output = ScriptPlayableOutput::Create(graph, vexrt::NewStringUTF8("out"));
    PlayableOutputHandle out = output.GetHandle();
    ASSERT_TRUE(out.IsValid());
    out.SetSourcePlayable(root.GetHandle());
    EXPECT_TRUE(PlayableHandle::op_Equality(out.GetSourcePlayable(), root.GetHandle()));
    out.SetSourcePlayable(PlayableHandle::get_Null());
    EXPECT_TRUE(PlayableHandle::op_Equality(out.GetSourcePlayable(), PlayableHandle::get_Null()));
    EXPECT_TRUE(ScriptPlayableOutput::op_Implicit(output).Equals(PlayableOutput::Make(out)));

    // A destroyed playable is refused with the native text, after the native returned.
    Destroy(leaf.GetHandle());
    EXPECT_FALSE(leaf.GetHandle().IsValid());
    vexrt::Exception* stale = RaisedBy([&] { leaf.GetHandle().GetTime(); });
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(ClassNameOf(stale), "System.ArgumentException");
    EXPECT_EQ(MessageOf(stale), "The Playable is invalid. It has either been Disposed or was never created.");
    EXPECT_EQ(leaf.GetHandle().GetObject<PlayableBehaviour>(), nullptr);
}

TEST_F(PlayableHandlesOnEngineNatives, AssetsMakeTheirPlayableUnlessDestroyed)
{
    PlayableBinding::EnsureStatics();
    auto* asset = vexrt::New<MadeAsset>(); // no native object: destroyed to engine-object equality
    Playable result = Playable::Make(graph.CreatePlayableHandle());
    PlayableAsset::Internal_CreatePlayable(asset, graph, nullptr, reinterpret_cast<intptr_t>(&result));
    EXPECT_TRUE(result.Equals(Playable::get_Null()));
    EXPECT_EQ(asset->created, 0);

    double duration = 0;
    PlayableAsset::Internal_GetPlayableAssetDuration(asset, reinterpret_cast<intptr_t>(&duration));
    EXPECT_TRUE(std::isinf(duration) && duration > 0);
    EXPECT_EQ(asset->get_outputs()->Length(), 0u);
    vexrt::Exception* none = RaisedBy([&] { PlayableAsset::Internal_GetPlayableAssetDuration(nullptr, reinterpret_cast<intptr_t>(&duration)); });
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ClassNameOf(none), "System.NullReferenceException");
}

TEST_F(PlayableHandlesOnEngineNatives, BindingsCreateScriptOutputsOrNothing)
{
    vexrt::String* stream = vexrt::NewStringUTF8("stream");
    PlayableBinding binding = ScriptPlayableBinding::Create(stream, nullptr, nullptr);
    EXPECT_EQ(binding.get_streamName(), stream);
    PlayableOutput made = binding.CreateOutput(graph);
    ASSERT_TRUE(made.GetHandle().IsValid());
    EXPECT_EQ(HandleTarget<::PlayableOutput>(*made.GetHandle().Native())->id, ::ScriptPlayableOutput::Create(*native, "stream")->id);
    EXPECT_EQ(ScriptPlayableBinding::Create(stream, nullptr, nullptr).createOutputMethod, binding.createOutputMethod) << "one delegate, kept";

    PlayableBinding bare = PlayableBinding::CreateInternal(stream, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bare.CreateOutput(graph).Equals(PlayableOutput::get_Null()));
}

TEST_F(PlayableHandlesOnEngineNatives, TheTypedExtensionsForwardToTheRecordsHandle)
{
    Playable mixer = Playable::Create(graph, 1);
    Playable input = Playable::Create(graph, 0);
    EXPECT_TRUE(PlayableExtensions::IsValid(mixer));
    EXPECT_TRUE(graph.Connect(input, 0, mixer, 0));
    EXPECT_TRUE(PlayableExtensions::GetInput(mixer, 0).Equals(input));
    PlayableExtensions::SetInputWeight(mixer, input, 0.75f);
    EXPECT_FLOAT_EQ(PlayableExtensions::GetInputWeight(mixer, 0), 0.75f);
    for (int32_t index : {-1, 1})
    {
        vexrt::Exception* refused = RaisedBy([&] { PlayableExtensions::SetInputWeight(mixer, index, 0.5f); });
        ASSERT_NE(refused, nullptr) << index;
        EXPECT_EQ(ClassNameOf(refused), "System.IndexOutOfRangeException") << index;
    }
    PlayableExtensions::SetTime(input, 2.5);
    EXPECT_DOUBLE_EQ(PlayableExtensions::GetTime(input), 2.5);
    PlayableExtensions::Pause(input);
    EXPECT_EQ(PlayableExtensions::GetPlayState(input), 0);
    EXPECT_EQ(PlayableExtensions::GetGraph(input).m_Handle, graph.m_Handle);

    PlayableOutput output = ScriptPlayableOutput::op_Implicit(ScriptPlayableOutput::Create(graph, nullptr));
    PlayableOutputExtensions::SetSourcePlayable(output, mixer);
    EXPECT_TRUE(PlayableOutputExtensions::GetSourcePlayable(output).Equals(mixer));
    PlayableOutputExtensions::SetSourceOutputPort(output, 0);
    EXPECT_EQ(PlayableOutputExtensions::GetSourceOutputPort(output), 0);
}

TEST(ManagedGenerics, ConvertObjectsCastsEachElementIntoANewArray)
{
    EXPECT_EQ(VexalEngine::Resources::ConvertObjects<GameObject>(nullptr), nullptr);
    auto* empty = VexalEngine::Resources::ConvertObjects<GameObject>(VexalEngine::ObjectArrayOf::New(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Length(), 0u);

    VexalEngine::ObjectArrayOf* mixed = VexalEngine::ObjectArrayOf::New(2);
    mixed->Elements()[0] = vexrt::New<GameObject>();
    EXPECT_EQ(VexalEngine::Resources::ConvertObjects<GameObject>(mixed)->Elements()[1], nullptr) << "null stays null";
    mixed->Elements()[1] = vexrt::New<MadeAsset>();
    vexrt::Exception* refused = RaisedBy([&] { VexalEngine::Resources::ConvertObjects<GameObject>(mixed); });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ClassNameOf(refused), "System.InvalidCastException");
}

TEST(PlayableFrameData, FlagGettersReadTheirBits)
{
    struct Case
    {
        int32_t flags;
        int32_t evaluationType, playState;
        bool seek, looped, held;
    };
    const Case cases[] = {
        {0, 1, 0, false, false, false},
        {1, 0, 0, false, false, false},
        {2, 1, 0, true, false, false},
        {4, 1, 0, false, true, false},
        {8, 1, 0, false, false, true},
        {16, 1, 2, false, false, false},
        {32, 1, 1, false, false, false},
        {16 | 32, 1, 2, false, false, false},
    };
    for (const Case& c : cases)
    {
        FrameData data{};
        data.m_Flags = c.flags;
        data.m_DeltaTime = 0.1;
        data.m_EffectiveSpeed = 1.5f;
        EXPECT_EQ(data.get_evaluationType(), c.evaluationType) << c.flags;
        EXPECT_EQ(data.get_effectivePlayState(), c.playState) << c.flags;
        EXPECT_EQ(data.get_seekOccurred(), c.seek) << c.flags;
        EXPECT_EQ(data.get_timeLooped(), c.looped) << c.flags;
        EXPECT_EQ(data.get_timeHeld(), c.held) << c.flags;
        EXPECT_EQ(data.get_deltaTime(), 0.1f);
        EXPECT_EQ(data.get_effectiveSpeed(), 1.5f);
    }
}
} // namespace playablehandletests
