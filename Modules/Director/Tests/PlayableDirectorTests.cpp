#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Director/DirectorModule.h"
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace directortests
{
using namespace vexrt;

inline std::vector<std::string> gEvents;
// What the test asset answers.
inline double gDuration = 1.0;
inline bool gDurationThrows = false;

#define VX_MEMBERS_PlayableGraph(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly)
struct PlayableGraph
{
    VX_STRUCT(PlayableGraph, "VexalEngine.Playables", "PlayableGraph", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// Makes a plain playable in the graph for the director, and answers the test's duration.
#define VX_MEMBERS_PlayableAsset(F, S, M, X) \
    M("Internal_CreatePlayable", &PlayableAsset::Internal_CreatePlayable, MethodAttr::Public | MethodAttr::Static) \
    M("Internal_GetPlayableAssetDuration", &PlayableAsset::Internal_GetPlayableAssetDuration, MethodAttr::Public | MethodAttr::Static)
class PlayableAsset : public fakeengine::ScriptableObject
{
    VX_CLASS(PlayableAsset, fakeengine::ScriptableObject, "VexalEngine.Playables", "PlayableAsset", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void Internal_CreatePlayable(PlayableAsset*, PlayableGraph graph, fakeengine::EngineObject*, intptr_t result)
    {
        ::PlayableGraph* native = HandleTarget<::PlayableGraph>(HPlayableGraph{graph.m_Handle, graph.m_Version});
        if (native)
            *reinterpret_cast<HPlayable*>(result) = ::PlayableGraph::CreatePlayable(*native, kOutputAny, nullptr)->GetHandle();
    }
    static void Internal_GetPlayableAssetDuration(PlayableAsset*, intptr_t result)
    {
        if (gDurationThrows)
            Raise<InvalidOperationException>("no duration");
        *reinterpret_cast<double*>(result) = gDuration;
    }
};

#define VX_MEMBERS_TimelineLike(F, S, M, X)
class TimelineLike : public PlayableAsset
{
    VX_CLASS(TimelineLike, PlayableAsset, "Game", "TimelineLike", "DirectorTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_PlayableDirector(F, S, M, X) \
    M("SendOnPlayableDirectorPlay", &PlayableDirector::SendOnPlayableDirectorPlay, MethodAttr::Public) \
    M("SendOnPlayableDirectorPause", &PlayableDirector::SendOnPlayableDirectorPause, MethodAttr::Public) \
    M("SendOnPlayableDirectorStop", &PlayableDirector::SendOnPlayableDirectorStop, MethodAttr::Public)
class PlayableDirector : public fakeengine::EngineComponent
{
    VX_CLASS(PlayableDirector, fakeengine::EngineComponent, "VexalEngine.Playables", "PlayableDirector", "VexalEngine.DirectorModule.dll", TypeAttr::Public)
    void SendOnPlayableDirectorPlay() { gEvents.push_back("play"); }
    void SendOnPlayableDirectorPause() { gEvents.push_back("pause"); }
    void SendOnPlayableDirectorStop() { gEvents.push_back("stop"); }
};
} // namespace directortests

namespace
{
using directortests::gEvents;

class DirectorEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        RegisterAllInternalCalls();
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
        MonoManager* scripts = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(scripts);
        for (const char* assembly : {"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.DirectorModule.dll", "DirectorTests.dll"})
        {
            scripts->GetAssemblyNames().push_back(core::string(assembly));
            scripts->GetAssemblyTypes().push_back(2);
        }
        scripts->InitAfterLoad(0);
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new DirectorEnvironment);

class PlayableDirectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDirectorModule();
        gEvents.clear();
        directortests::gDuration = 1.0;
        directortests::gDurationThrows = false;
        asset = CreateObjectFromCode<MonoBehaviour>();
        asset->GetManagedReference().SetScriptFromClass(*asset, FindScriptingClass("DirectorTests.dll", "Game", "TimelineLike"), nullptr);
        const char* names[] = {"Transform", "PlayableDirector", nullptr};
        go = &CreateGameObject("director", names);
        director = go->QueryComponent<PlayableDirector>();
        director->SetPlayableAsset(asset);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(go);
        DeleteObjectInternal(asset);
        CleanupDirectorModule();
    }
    // One player frame of the director's Update phase.
    static void Frame(float delta)
    {
        GetPlayableManager().SampleTime(1.0f, delta, delta);
        GetPlayableManager().RunPhase(kDirectorUpdate);
    }
    Playable* Root() const { return HandleTarget<Playable>(director->GetRootHandle()); }

    MonoBehaviour* asset = nullptr;
    GameObject* go = nullptr;
    PlayableDirector* director = nullptr;
};

TEST_F(PlayableDirectorTest, PlayTwiceSendsOnePlayEventAndBuildsTheGraphOnce)
{
    director->Play();
    HPlayableGraph first = director->GetGraphHandle();
    ASSERT_TRUE(IsValidHandle(first));
    director->Play();
    EXPECT_EQ(director->GetGraphHandle().m_Handle, first.m_Handle);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"play"}));
    ASSERT_NE(Root(), nullptr);
    EXPECT_DOUBLE_EQ(Root()->duration, 1.0);
    EXPECT_EQ(Root()->extrapolationMode, kDirectorWrapNone);
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(first);
    ASSERT_NE(graph.outputsFirst, nullptr) << "an asset without outputs gets a script output named root";
    EXPECT_EQ(graph.outputsFirst->referenceObject, asset->GetInstanceID());
    EXPECT_EQ(graph.name, "director.PlayableDirector");
}

TEST_F(PlayableDirectorTest, PauseThenPlayResumesAtThePausedTime)
{
    director->m_InitialTime = 0.1;
    director->SetTime(0.1);
    director->Play();
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f); // the time set at the start holds through its first frame
    EXPECT_NEAR(director->GetTime(), 0.1, 1e-6);
    Frame(0.25f);
    director->Pause();
    EXPECT_NEAR(director->GetTime(), 0.35, 1e-6);
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f);
    EXPECT_NEAR(director->GetTime(), 0.35, 1e-6) << "a paused graph does not move";
    director->Play();
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f);
    EXPECT_NEAR(director->GetTime(), 0.6, 1e-6);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"play", "pause", "play"}));
}

TEST_F(PlayableDirectorTest, StopThenPlayRestartsAtTheInitialTime)
{
    director->m_InitialTime = 0.2;
    director->SetTime(0.2);
    director->Play();
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.5f);
    director->Stop();
    EXPECT_FALSE(IsValidHandle(director->GetGraphHandle()));
    EXPECT_DOUBLE_EQ(director->GetTime(), 0.2);
    EXPECT_EQ(director->GetState(), kDirectorPlaying) << "the initial state";
    director->Play();
    ASSERT_NE(Root(), nullptr);
    EXPECT_DOUBLE_EQ(Root()->GetTime(), 0.2);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"play", "stop", "play"}));
}

TEST_F(PlayableDirectorTest, DeactivatingOrDisablingKeepsTheTimeAndDestructionStops)
{
    director->Play();
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f); // the start time holds through the first frame
    Frame(0.25f);
    ASSERT_NEAR(director->GetTime(), 0.25, 1e-6);

    go->SetActive(false);
    EXPECT_FALSE(IsValidHandle(director->GetGraphHandle()));
    EXPECT_NEAR(director->GetTime(), 0.25, 1e-6);
    EXPECT_EQ(director->GetState(), kDirectorPlaying);
    go->SetActive(true);
    ASSERT_NE(Root(), nullptr) << "a new graph";
    EXPECT_NEAR(Root()->GetTime(), 0.25, 1e-6);

    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f);
    Frame(0.25f);
    director->SetEnabled(false);
    const HPlayableGraph kept = director->GetGraphHandle();
    EXPECT_TRUE(IsValidHandle(kept)) << "disabling keeps the graph";
    EXPECT_NEAR(director->GetTime(), 0.5, 1e-6);
    EXPECT_EQ(director->GetState(), kDirectorPlaying);
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f);
    EXPECT_NEAR(director->GetTime(), 0.5, 1e-6) << "stopped while disabled";
    director->SetEnabled(true);
    EXPECT_EQ(director->GetGraphHandle().m_Handle, kept.m_Handle);
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.25f);
    EXPECT_NEAR(director->GetTime(), 0.75, 1e-6);
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "stop"), 0);

    director->m_InitialTime = 0.125;
    director->Deactivate(DeactivateForGameObjectDestroy);
    EXPECT_FALSE(IsValidHandle(director->GetGraphHandle()));
    EXPECT_DOUBLE_EQ(director->GetTime(), 0.125) << "deactivation before destruction stops";
    EXPECT_EQ(gEvents.back(), "stop");
}

TEST_F(PlayableDirectorTest, ANoneModeDirectorStopsItselfInTheLateUpdateAtItsDuration)
{
    director->Play();
    GetPlayableManager().ProcessPendingOperations();
    Frame(0.6f);
    Frame(0.6f);
    director->LateUpdate();
    EXPECT_TRUE(IsValidHandle(director->GetGraphHandle()));
    EXPECT_NEAR(director->GetTime(), 0.6, 1e-6);
    Frame(0.6f);
    director->LateUpdate();
    EXPECT_FALSE(IsValidHandle(director->GetGraphHandle()));
    EXPECT_EQ(gEvents, (std::vector<std::string>{"play", "stop"}));
}

TEST_F(PlayableDirectorTest, EvaluateBuildsTheGraphAndEvaluatesItOnceWithoutPlaying)
{
    director->Evaluate();
    ASSERT_TRUE(IsValidHandle(director->GetGraphHandle()));
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(director->GetGraphHandle());
    EXPECT_FALSE(PlayableGraph::IsPlaying(graph));
    EXPECT_NE(Root()->lastFrameId, ~0ull) << "visited once";
    EXPECT_TRUE(gEvents.empty());
}

struct DurationCase
{
    double answer;
    bool throws;
    double expected;
};

TEST_F(PlayableDirectorTest, AThrowingOrNaNDurationLeavesTheRootItsOwnDuration)
{
    const DurationCase cases[] = {
        {2.5, false, 2.5},
        {std::numeric_limits<double>::quiet_NaN(), false, DBL_MAX},
        {2.5, true, DBL_MAX},
    };
    for (const DurationCase& c : cases)
    {
        directortests::gDuration = c.answer;
        directortests::gDurationThrows = c.throws;
        director->Stop();
        director->Evaluate();
        ASSERT_NE(Root(), nullptr);
        EXPECT_EQ(Root()->duration, c.expected) << "answer " << c.answer << (c.throws ? " thrown" : "");
    }
}

TEST_F(PlayableDirectorTest, AnAssetThatIsNoPlayableAssetIsDroppedAndBuildsNothing)
{
    MonoBehaviour* other = CreateObjectFromCode<MonoBehaviour>();
    director->SetPlayableAsset(other);
    director->CheckConsistency();
    EXPECT_EQ(director->GetPlayableAsset(), nullptr);
    director->Play();
    EXPECT_FALSE(IsValidHandle(director->GetGraphHandle()));
    DeleteObjectInternal(other);
}

TEST_F(PlayableDirectorTest, BindingsOverwriteTheFirstMatchAndReferencesAreFoundById)
{
    director->SetGenericBinding(asset, go);
    director->SetGenericBinding(asset, nullptr);
    director->SetGenericBinding(nullptr, go);
    ASSERT_EQ(director->GetSceneBindings().size(), 1u);
    EXPECT_EQ(director->GetSceneBindings()[0].value.GetInstanceID(), 0);

    dynamic_array<ExposedReference>& refs = director->GetExposedReferences().m_References.entries;
    for (int32_t id : {30, 10, 20})
        refs.push_back(ExposedReference{StoredPropertyName{id}, PPtr<Object>(go)});
    director->GetExposedReferences().SortById();
    for (int32_t id : {10, 20, 30})
    {
        bool found = false;
        EXPECT_EQ(director->GetReferenceValue(id, found), go);
        EXPECT_TRUE(found);
    }
    bool found = true;
    EXPECT_EQ(director->GetReferenceValue(15, found), nullptr);
    EXPECT_FALSE(found);
}
} // namespace

// ---- The stored form ----
namespace
{
#define LE32(v) uint8_t((v)&0xFF), uint8_t(((v) >> 8) & 0xFF), uint8_t(((v) >> 16) & 0xFF), uint8_t(((v) >> 24) & 0xFF)
// A PPtr outside a serialized file: the instance ID, then a path ID of 0.
#define PPTR(id) LE32(id), 0, 0, 0, 0, 0, 0, 0, 0

// Laid out by hand: the Behaviour base (game object, enabled, padding), the asset, the three
// modes, the initial time 0.5, no bindings, and two references stored out of order.
const uint8_t kDirector[] = {
    PPTR(0), 1, 0, 0, 0,                           // m_GameObject, m_Enabled, align
    PPTR(0),                                       // m_PlayableAsset
    LE32(0), LE32(1), LE32(3),                     // m_InitialState, m_WrapMode (Loop), m_DirectorUpdateMode (Manual)
    0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                  // m_InitialTime 0.5
    LE32(0),                                       // m_SceneBindings: none
    LE32(2), LE32(20), PPTR(0), LE32(10), PPTR(0), // m_References: ids 20 and 10
};

TEST_F(PlayableDirectorTest, TheDirectFormReadsTheHandLaidRecordAndSortsTheReferences)
{
    PlayableDirector* stored = CreateObjectFromCode<PlayableDirector>();
    DirectBinaryRead reader;
    reader.GetCursor().Init(kDirector, sizeof(kDirector));
    stored->Transfer(reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), sizeof(kDirector));
    EXPECT_EQ(stored->m_InitialState, 0);
    EXPECT_EQ(stored->GetWrapMode(), kDirectorWrapLoop);
    EXPECT_EQ(stored->m_DirectorUpdateMode, kDirectorUpdateManual);
    EXPECT_EQ(stored->m_InitialTime, 0.5);
    EXPECT_TRUE(stored->GetSceneBindings().empty());
    const dynamic_array<ExposedReference>& refs = stored->GetExposedReferences().m_References.entries;
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].first.id, 10);
    EXPECT_EQ(refs[1].first.id, 20);

    // Written back, the references come out sorted; the rest as laid.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    stored->Transfer(writer);
    writer.GetCursor().CompleteWriting();
    uint8_t expected[sizeof(kDirector)];
    std::memcpy(expected, kDirector, sizeof(kDirector));
    const uint8_t sortedRefs[] = {LE32(10), PPTR(0), LE32(20), PPTR(0)};
    std::memcpy(expected + sizeof(kDirector) - sizeof(sortedRefs), sortedRefs, sizeof(sortedRefs));
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(expected, expected + sizeof(expected)));
    DeleteObjectInternal(stored);
}

// What files of version 1 stored: the wrap mode under its old name and the old scene references.
struct DirectorVersion1
{
    PPtr<Object> m_GameObject;
    uint8_t m_Enabled = 1;
    PPtr<Object> m_PlayableAsset;
    int32_t m_InitialState = 1;
    int32_t m_ExtrapolationMode = 1;
    int32_t m_DirectorUpdateMode = 1;
    double m_InitialTime = 0;
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    struct SceneReferences
    {
        PPtr<Object> asset;
        dynamic_array<PPtr<GameObject>> sceneReferences;
        DECLARE_SERIALIZE(DirectorSceneReferences)
    };
    dynamic_array<SceneReferences> m_SceneReferences;
    static const char* GetTypeString() { return "PlayableDirector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_GameObject);
        TRANSFER(m_Enabled);
        transfer.Align();
        TRANSFER(m_PlayableAsset);
        TRANSFER(m_InitialState);
        TRANSFER(m_ExtrapolationMode);
        TRANSFER(m_DirectorUpdateMode);
        TRANSFER(m_InitialTime);
        TRANSFER(m_SceneBindings);
        transfer.Align();
        TRANSFER(m_SceneReferences);
    }
};
template <class TransferFunction>
void DirectorVersion1::SceneReferences::Transfer(TransferFunction& transfer)
{
    TRANSFER(asset);
    TRANSFER(sceneReferences);
}

void ReadOldForm(DirectorVersion1& old, PlayableDirector& director)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, &old, sizeof(old));
    builder.Transfer(old, "Base");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    writer.Transfer(old, "Base");
    writer.GetCursor().CompleteWriting();
    ConvertingBinaryRead converting;
    converting.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    converting.Transfer(director, "Base");
}

TEST_F(PlayableDirectorTest, AVersionOneFileTakesItsWrapModeAndOldSceneReferencesOnce)
{
    const char* names[] = {"Transform", nullptr};
    GameObject& bound = CreateGameObject("bound", names);
    GameObject& other = CreateGameObject("other", names);
    DirectorVersion1 old;
    old.m_GameObject = go; // the component keeps its game object
    old.m_ExtrapolationMode = kDirectorWrapLoop;
    old.m_PlayableAsset = asset;
    old.m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>(go), PPtr<Object>(&other)});
    old.m_SceneReferences.resize_initialized(3);
    old.m_SceneReferences[0].asset = asset; // becomes a binding
    old.m_SceneReferences[0].sceneReferences.push_back(PPtr<GameObject>(&bound));
    old.m_SceneReferences[1].asset = go; // already bound: kept as it is
    old.m_SceneReferences[1].sceneReferences.push_back(PPtr<GameObject>(&bound));
    old.m_SceneReferences[2].asset = &other; // no scene reference: skipped
    ReadOldForm(old, *director);

    EXPECT_EQ(director->GetWrapMode(), kDirectorWrapLoop);
    ASSERT_EQ(director->GetSceneBindings().size(), 2u);
    EXPECT_EQ(director->GetGenericBinding(go), &other);
    EXPECT_EQ(director->GetGenericBinding(asset), &bound);
    EXPECT_EQ(director->GetPlayableAsset(), asset);
    DestroyObjectHighLevel(&bound);
    DestroyObjectHighLevel(&other);
}

TEST_F(PlayableDirectorTest, TheTypeTreeListsTheCurrentFieldsInOrder)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, director, sizeof(*director));
    builder.Transfer(*director, "Base");
    std::vector<std::string> top;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.NextSibling())
        top.push_back(std::string(it.Name()) + ":" + it.Type());
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_PlayableAsset:PPtr<Object>", "m_InitialState:int",
                                               "m_WrapMode:int", "m_DirectorUpdateMode:int", "m_InitialTime:double", "m_SceneBindings:vector",
                                               "m_ExposedReferences:ExposedReferenceTable"};
    EXPECT_EQ(top, expected);
}
} // namespace
