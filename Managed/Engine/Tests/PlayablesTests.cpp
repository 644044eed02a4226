#include <gtest/gtest.h>
#include <deque>
#include <mutex>
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Engine/Playables.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/ObjectTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;
using namespace VexalEngine::Playables;

namespace
{
#define VX_MEMBERS_TestBehaviour(F, S, M, X) \
    F(int32_t, constructed, FieldAttr::Public) \
    M(".ctor", &TestBehaviour::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class TestBehaviour : public vexrt::Object
{
    VX_CLASS(TestBehaviour, vexrt::Object, "PlayableTests", "TestBehaviour", "PlayableTests.dll", TypeAttr::Public)
    void Ctor() { constructed = 7; }
};

#define VX_MEMBERS_DerivedBehaviour(F, S, M, X)
class DerivedBehaviour : public TestBehaviour
{
    VX_CLASS(DerivedBehaviour, TestBehaviour, "PlayableTests", "DerivedBehaviour", "PlayableTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_CloneableBehaviour(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    X(vexrt::Implements<vexrt::ICloneable>)
class CloneableBehaviour : public vexrt::Object
{
    VX_CLASS(CloneableBehaviour, vexrt::Object, "PlayableTests", "CloneableBehaviour", "PlayableTests.dll", TypeAttr::Public)
    vexrt::Object* Clone()
    {
        auto* copy = vexrt::New<CloneableBehaviour>();
        copy->value = value + 1;
        return copy;
    }
};

#define VX_MEMBERS_AssetBehaviour(F, S, M, X)
class AssetBehaviour : public ScriptableObject
{
    VX_CLASS(AssetBehaviour, ScriptableObject, "PlayableTests", "AssetBehaviour", "PlayableTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_OtherAsset(F, S, M, X)
class OtherAsset : public VexalEngine::Object
{
    VX_CLASS(OtherAsset, VexalEngine::Object, "PlayableTests", "OtherAsset", "PlayableTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Table(F, S, M, X) \
    F(VexalEngine::Object*, value, FieldAttr::Public) \
    F(bool, found, FieldAttr::Public) \
    X(vexrt::Implements<ExposedReferenceResolver>)
class Table : public vexrt::Object
{
    VX_CLASS(Table, vexrt::Object, "PlayableTests", "Table", "PlayableTests.dll", TypeAttr::Public)
    VexalEngine::Object* GetReferenceValue(PropertyName id, bool& idValid)
    {
        Journal().push_back("GetReferenceValue(" + std::to_string(id.id) + ")");
        idValid = found;
        return value;
    }
};

// The fake graph: each playable is a node whose version a handle must match.
struct FakeNode
{
    uint32_t version = 2;
    vexrt::Handle<vexrt::Object> instance;
};
std::deque<FakeNode>& Nodes()
{
    static std::deque<FakeNode> nodes;
    return nodes;
}
int gNativeObject = 0;
int32_t gCloneFlags = 0;
bool gScriptableObjectCreates = true;

FakeNode* NodeOf(HPlayable* h) { return static_cast<FakeNode*>(h->m_Handle); }
ScriptingBool IsValid(HPlayable* h) { return h->m_Handle && NodeOf(h)->version == h->m_Version; }
ScriptingObjectPtr PlayableType(HPlayable* h)
{
    vexrt::Object* instance = NodeOf(h)->instance.Get();
    return instance ? vexrt::TypeObjectOf(instance->GetClass()) : nullptr;
}
void SetInputCount(HPlayable*, int32_t count) { Journal().push_back("SetInputCount(" + std::to_string(count) + ")"); }
void SetScriptInstance(HPlayable* h, ScriptingObjectPtr instance)
{
    Journal().push_back("SetScriptInstance(" + ClassNameOf(FromScripting(instance)) + ")");
    NodeOf(h)->instance = vexrt::Handle<vexrt::Object>(FromScripting(instance));
}
ScriptingObjectPtr ScriptInstance(HPlayable* h) { return NodeOf(h)->instance.Get(); }
// A graph without a native pointer makes no playables.
ScriptingBool CreatePlayable(HPlayableGraph* graph, HPlayable* out)
{
    Journal().push_back("CreatePlayableHandle");
    if (!graph->m_Handle)
        return 0;
    Nodes().emplace_back();
    out->m_Handle = &Nodes().back();
    out->m_Version = Nodes().back().version;
    return 1;
}
ScriptingObjectPtr CloneSingle(ScriptingObjectPtr original)
{
    Journal().push_back("Internal_CloneSingle");
    auto* clone = static_cast<VexalEngine::Object*>(vexrt::NewObject(static_cast<vexrt::Object*>(original)->GetClass()));
    clone->m_CachedPtr = &gNativeObject;
    return clone;
}
int32_t GetHideFlags(ScriptingObjectPtr) { return 1; }
void SetHideFlags(ScriptingObjectPtr, int32_t flags) { gCloneFlags = flags; }
ScriptingObjectPtr CreateFromType(ScriptingObjectPtr type)
{
    Journal().push_back("CreateScriptableObjectInstanceFromType");
    if (!gScriptableObjectCreates)
        return nullptr;
    auto* created = static_cast<VexalEngine::Object*>(vexrt::NewObject(vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type))));
    created->m_CachedPtr = &gNativeObject;
    return created;
}

// A graph that refuses every script output.
ScriptingBool RefuseOutput(HPlayableGraph*, ScriptingStringPtr, HPlayableOutput* out)
{
    Journal().push_back("CreateScriptOutputInternal");
    out->m_Handle = &gNativeObject;
    return 0;
}

class PlayablesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallFakeNatives();
        static std::once_flag once;
        std::call_once(once, [] {
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableHandle::IsValid_Injected", &IsValid);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableHandle::GetPlayableType_Injected", &PlayableType);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableHandle::SetInputCount_Injected", &SetInputCount);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableHandle::SetScriptInstance_Injected", &SetScriptInstance);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableHandle::GetScriptInstance_Injected", &ScriptInstance);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableGraph::CreatePlayableHandle_Injected", &CreatePlayable);
            vexrt::RegisterInternalCall("VexalEngine.Playables.PlayableGraph::CreateScriptOutputInternal_Injected", &RefuseOutput);
        });
        // The object natives are shared with the object tests: taken for this suite only.
        objecttests::RegisterFake<&CloneSingle>("VexalEngine.Object::Internal_CloneSingle");
        objecttests::RegisterFake<&GetHideFlags>("VexalEngine.Object::get_hideFlags");
        objecttests::RegisterFake<&SetHideFlags>("VexalEngine.Object::set_hideFlags");
        objecttests::RegisterFake<&CreateFromType>("VexalEngine.ScriptableObject::CreateScriptableObjectInstanceFromType");
    }
    static void TearDownTestSuite() { objecttests::InstallObjectFakes(); }
    void SetUp() override
    {
        Journal().clear();
        gCloneFlags = 0;
        gScriptableObjectCreates = true;
    }
    static PlayableGraph Graph() { return PlayableGraph{&gNativeObject, 1}; }
};

TEST_F(PlayablesTest, CreateAttachesAFreshBehaviourAndFindsItAgain)
{
    BehaviourPlayable<TestBehaviour> p = BehaviourPlayable<TestBehaviour>::Create(Graph(), 3);
    EXPECT_EQ(TakeJournal(), "CreatePlayableHandle; SetInputCount(3); SetScriptInstance(PlayableTests.TestBehaviour)");
    ASSERT_TRUE(p.GetHandle().IsValid());
    TestBehaviour* behaviour = p.GetBehaviour();
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->constructed, 7); // its parameterless constructor ran

    // Copies and round trips through the untyped playable refer to the same playable.
    BehaviourPlayable<TestBehaviour> back = BehaviourPlayable<TestBehaviour>::FromPlayable(BehaviourPlayable<TestBehaviour>::ToPlayable(p));
    EXPECT_TRUE(back.Equals(p));
    EXPECT_EQ(back.GetBehaviour(), behaviour);
    EXPECT_FALSE(back.Equals(BehaviourPlayable<TestBehaviour>::get_Null()));
}

TEST_F(PlayablesTest, ConversionChecksTheBehaviourTypeOfValidHandlesOnly)
{
    BehaviourPlayable<DerivedBehaviour> derived = BehaviourPlayable<DerivedBehaviour>::Create(Graph());
    Playable untyped = BehaviourPlayable<DerivedBehaviour>::ToPlayable(derived);
    // A base of the behaviour's type accepts it; an unrelated type refuses.
    EXPECT_EQ(RaisedBy([&] { BehaviourPlayable<TestBehaviour>::FromPlayable(untyped); }), nullptr);
    vexrt::Exception* e = RaisedBy([&] { BehaviourPlayable<CloneableBehaviour>::FromPlayable(untyped); });
    EXPECT_EQ(ClassNameOf(e), "System.InvalidCastException");
    EXPECT_NE(MessageOf(e).find("PlayableTests.DerivedBehaviour"), std::string::npos) << MessageOf(e);
    EXPECT_NE(MessageOf(e).find("PlayableTests.CloneableBehaviour"), std::string::npos) << MessageOf(e);

    // An invalid handle (a stale version here) is taken as it is.
    PlayableHandle stale = derived.GetHandle();
    stale.m_Version += 2;
    BehaviourPlayable<CloneableBehaviour> kept = BehaviourPlayable<CloneableBehaviour>::FromPlayable(Playable::Make(stale));
    EXPECT_TRUE(PlayableHandle::op_Equality(kept.GetHandle(), stale));
    EXPECT_EQ(kept.GetBehaviour(), nullptr);
}

TEST_F(PlayablesTest, TemplatesAreClonedHiddenOrCopiedOrRefused)
{
    // An alive engine object: a clone, hidden and never saved.
    auto* asset = vexrt::New<AssetBehaviour>();
    asset->m_CachedPtr = &gNativeObject;
    BehaviourPlayable<AssetBehaviour> p = BehaviourPlayable<AssetBehaviour>::Create(Graph(), asset, 1);
    EXPECT_EQ(TakeJournal(), "Internal_CloneSingle; CreatePlayableHandle; SetInputCount(1); SetScriptInstance(PlayableTests.AssetBehaviour)");
    EXPECT_NE(p.GetBehaviour(), asset);
    EXPECT_EQ(gCloneFlags, 1 | 0x34);

    // A cloneable object: its own copy.
    auto* cloneable = vexrt::New<CloneableBehaviour>();
    cloneable->value = 41;
    BehaviourPlayable<CloneableBehaviour> c = BehaviourPlayable<CloneableBehaviour>::Create(Graph(), cloneable, 0);
    EXPECT_EQ(c.GetBehaviour()->value, 42);
    TakeJournal();

    // A destroyed engine object: nothing to clone, an error and the null handle.
    asset->m_CachedPtr = nullptr;
    BehaviourPlayable<AssetBehaviour> dead = BehaviourPlayable<AssetBehaviour>::Create(Graph(), asset, 1);
    EXPECT_TRUE(PlayableHandle::op_Equality(dead.GetHandle(), PlayableHandle::get_Null()));
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,Could not create a BehaviourPlayable of Type PlayableTests.AssetBehaviour,null)");
}

TEST_F(PlayablesTest, ScriptableObjectBehavioursComeFromTheEngine)
{
    BehaviourPlayable<AssetBehaviour> p = BehaviourPlayable<AssetBehaviour>::Create(Graph());
    EXPECT_EQ(ClassNameOf(p.GetBehaviour()), "PlayableTests.AssetBehaviour");
    EXPECT_EQ(TakeJournal(), "CreateScriptableObjectInstanceFromType; CreatePlayableHandle; SetInputCount(0); SetScriptInstance(PlayableTests.AssetBehaviour)");

    gScriptableObjectCreates = false;
    BehaviourPlayable<AssetBehaviour> none = BehaviourPlayable<AssetBehaviour>::Create(Graph());
    EXPECT_FALSE(none.GetHandle().IsValid());
    EXPECT_EQ(TakeJournal(), "CreateScriptableObjectInstanceFromType; Internal_Log(0,Could not create a BehaviourPlayable of Type PlayableTests.AssetBehaviour,null)");
}

TEST_F(PlayablesTest, AGraphThatMakesNoPlayableGivesTheNullHandleQuietly)
{
    BehaviourPlayable<TestBehaviour> p = BehaviourPlayable<TestBehaviour>::Create(PlayableGraph{}, 2);
    EXPECT_TRUE(PlayableHandle::op_Equality(p.GetHandle(), PlayableHandle::get_Null()));
    EXPECT_EQ(TakeJournal(), "CreatePlayableHandle"); // no input count, no instance, no log
}

TEST_F(PlayablesTest, ExposedReferencesPreferTheResolverAndTestByTypeOnly)
{
    auto* fallback = vexrt::New<AssetBehaviour>();
    auto* found = vexrt::New<AssetBehaviour>(); // destroyed: no native object, still returned
    ExposedReference<AssetBehaviour> ref{PropertyName{17}, fallback};
    EXPECT_EQ(ref.Lookup(nullptr), fallback);

    auto* table = vexrt::New<Table>();
    table->value = found;
    table->found = true;
    EXPECT_EQ(ref.Lookup(table), found);
    EXPECT_EQ(TakeJournal(), "GetReferenceValue(17)");
    table->found = false;
    EXPECT_EQ(ref.Lookup(table), fallback);

    // Found but of another type: null, not the fallback.
    table->value = vexrt::New<OtherAsset>();
    table->found = true;
    EXPECT_EQ(ref.Lookup(table), nullptr);
    ExposedReference<AssetBehaviour> wrongFallback{PropertyName{1}, vexrt::New<OtherAsset>()};
    EXPECT_EQ(wrongFallback.Lookup(nullptr), nullptr);

    // An object that is no resolver (a graph's resolver may be any object): the fallback, no throw.
    TakeJournal();
    EXPECT_EQ(ref.Lookup(vexrt::New<OtherAsset>()), fallback);
    EXPECT_EQ(TakeJournal(), "");
}
} // namespace

TEST_F(PlayablesTest, AScriptOutputTheGraphRefusesIsTheNullOutput)
{
    ScriptPlayableOutput output{};
    EXPECT_EQ(RaisedBy([&] { output = ScriptPlayableOutput::Create(Graph(), vexrt::NewStringUTF8("refused")); }), nullptr);
    EXPECT_EQ(TakeJournal(), "CreateScriptOutputInternal");
    EXPECT_TRUE(PlayableOutputHandle::op_Equality(output.GetHandle(), PlayableOutputHandle::get_Null()));
}
