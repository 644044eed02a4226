#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"

// A concrete behaviour without a Transfer of its own: it is stored through Behaviour's.
class StoredBehaviour : public Behaviour
{
    VX_DECLARE_OBJECT(StoredBehaviour, Behaviour)
public:
    StoredBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(StoredBehaviour, "StoredBehaviour", 900401, kTypeFlagsNone);

namespace
{
// A stored component reference in memory form: the instance ID in m_FileID.
struct StoredComponentReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<Component>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FileID);
        TRANSFER(m_PathID);
    }
};

// The component list as older data stored it: (class ID, component) pairs.
struct OldComponentEntry
{
    int32_t first = 0;
    StoredComponentReference second;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(second);
    }
};
OldComponentEntry OldEntry(int32_t classID, const Object* target) { return OldComponentEntry{classID, {target ? target->GetInstanceID() : 0, 0}}; }

struct OldGameObjectForm
{
    int version = 3;
    dynamic_array<OldComponentEntry> m_Component;
    uint32_t m_Layer = 0;
    core::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    static const char* GetTypeString() { return "GameObject"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_Component);
        transfer.Align();
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }
};

class ObjectTransferFormTest : public testing::Test
{
protected:
    template <class T>
    T* Make()
    {
        T* object = CreateObjectFromCode<T>();
        created.push_back(object->GetInstanceID());
        return object;
    }
    void TearDown() override
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
    }
    std::vector<int32_t> created;
};

TEST_F(ObjectTransferFormTest, GameObjectFileFormMatchesTheFieldList)
{
    GameObject* go = Make<GameObject>();
    Vexal::Component* component = Make<Vexal::Component>();
    go->AddComponentRaw(component);
    go->SetName("Hero");
    go->SetLayer(5);
    go->SetTag(7);
    go->SetActive(true);

    FixedFileRemapper remapper;
    remapper.Map(component->GetInstanceID(), 2, 0x1122334455667788);

    StoredBytes expected;
    expected.Int32(1).Int32(2).Int64(0x1122334455667788); // one pair: the component reference
    expected.UInt32(5).String("Hero").UInt16(7).UInt8(1);
    EXPECT_EQ(WriteObject(*go, kReadWriteFromSerializedFile, &remapper), expected.bytes);

    GameObject* read = Make<GameObject>();
    ReadObject(*read, expected.bytes, kReadWriteFromSerializedFile, &remapper);
    ASSERT_EQ(read->GetComponentCount(), 1);
    EXPECT_EQ(read->GetComponentPtrAtIndex(0), component);
    EXPECT_EQ(read->GetComponentContainer()[0].typeIndex, component->GetRuntimeTypeIndex());
    EXPECT_STREQ(read->GetName(), "Hero");
    EXPECT_EQ(read->GetLayer(), 5u);
    EXPECT_EQ(read->GetTag(), 7);
    EXPECT_TRUE(read->IsActive());
}

TEST_F(ObjectTransferFormTest, GameObjectLinksAreLeftOutUnderTheSkipFlag)
{
    GameObject* go = Make<GameObject>();
    Vexal::Component* component = Make<Vexal::Component>();
    go->AddComponentRaw(component);
    go->SetName("A");

    StoredBytes expected;
    expected.UInt32(0).String("A").UInt16(0).UInt8(0);
    EXPECT_EQ(WriteObject(*go, kTransferSkipObjectLinks), expected.bytes);

    // Reading under the flag keeps the list as it is.
    GameObject* other = Make<GameObject>();
    Vexal::Component* kept = Make<Vexal::Component>();
    other->AddComponentRaw(kept);
    ReadObject(*other, expected.bytes, kTransferSkipObjectLinks);
    ASSERT_EQ(other->GetComponentCount(), 1);
    EXPECT_EQ(other->GetComponentPtrAtIndex(0), kept);
    EXPECT_STREQ(other->GetName(), "A");
}

TEST_F(ObjectTransferFormTest, GameObjectTypeTree)
{
    GameObject* go = Make<GameObject>();
    TypeTree tree;
    GenerateTypeTree(*go, tree, 0);
    EXPECT_EQ(DescribeTree(tree), "Base:GameObject v6\n"
                                  " m_Component:vector f41\n"
                                  "  Array:Array f41\n"
                                  "   size:int f41\n"
                                  "   data:ComponentPair f41\n"
                                  "    component:PPtr<Component> f41\n"
                                  "     m_FileID:int f41\n"
                                  "     m_PathID:SInt64 f41\n"
                                  " m_Layer:unsigned int\n"
                                  " m_Name:string\n"
                                  "  Array:Array f1\n"
                                  "   size:int f1\n"
                                  "   data:char f1\n"
                                  " m_Tag:UInt16\n"
                                  " m_IsActive:bool\n");
    EXPECT_EQ(tree.GetNode(1).m_MetaFlag & kAlignBytesFlag, uint32_t(kAlignBytesFlag)) << "the list pads to 4";
    EXPECT_EQ(tree.GetNode(5).m_ByteSize, 12) << "a reference is a file ID and a path ID";
}

TEST_F(ObjectTransferFormTest, OlderGameObjectDataUsesPairsAndStoresAssetsActive)
{
    Vexal::Component* first = Make<Vexal::Component>();
    Vexal::Component* second = Make<Vexal::Component>();
    GameObject* notAComponent = Make<GameObject>();
    OldGameObjectForm stored;
    stored.m_Component.push_back(OldEntry(2, first));
    stored.m_Component.push_back(OldEntry(2, nullptr));
    stored.m_Component.push_back(OldEntry(1, notAComponent));
    stored.m_Component.push_back(OldEntry(2, second));
    stored.m_Name = "Old";
    stored.m_Layer = 3;

    TypeTree storedTree;
    BuildTypeTree(stored, storedTree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);

    struct Case
    {
        int version;
        bool persistent;
        bool expectActive;
    } cases[] = {{3, true, true}, {3, false, false}, {4, true, false}};
    for (const Case& c : cases)
    {
        stored.version = c.version;
        BuildTypeTree(stored, storedTree);
        GameObject* go = Make<GameObject>();
        go->SetIsPersistent(c.persistent);
        ReadObjectConverting(*go, storedTree, bytes);
        ASSERT_EQ(go->GetComponentCount(), 2) << "null and wrong-class entries are dropped";
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), first);
        EXPECT_EQ(go->GetComponentPtrAtIndex(1), second);
        EXPECT_EQ(go->GetComponentContainer()[1].typeIndex, second->GetRuntimeTypeIndex());
        EXPECT_STREQ(go->GetName(), "Old");
        EXPECT_EQ(go->GetLayer(), 3u);
        EXPECT_EQ(go->IsActive(), c.expectActive) << c.version << " " << c.persistent;
        go->SetIsPersistent(false);
    }
}

TEST_F(ObjectTransferFormTest, ComponentLinkResolvesOnlyToGameObjects)
{
    GameObject* go = Make<GameObject>();
    Vexal::Component* component = Make<Vexal::Component>();
    Vexal::Component* impostor = Make<Vexal::Component>();
    component->SetGameObjectInternal(go);

    // In memory the instance ID travels in m_FileID.
    StoredBytes expected;
    expected.Int32(go->GetInstanceID()).Int64(0);
    EXPECT_EQ(WriteObject(*component), expected.bytes);

    // A stored link that resolves to nothing is told apart from a stored null.
    struct Case
    {
        int32_t storedID;
        uint32_t flags;
        GameObject* before;
        GameObject* after;
        bool unresolved;
    } cases[] = {
        {go->GetInstanceID(), 0, nullptr, go, false},
        {impostor->GetInstanceID(), 0, go, nullptr, true},     // a component where a game object belongs
        {go->GetInstanceID() - 2000000, 0, go, nullptr, true}, // no object has the ID
        {0, 0, go, nullptr, false},
        {impostor->GetInstanceID(), kTransferSkipObjectLinks, go, go, false}, // nothing is read
    };
    for (const Case& c : cases)
    {
        StoredBytes stored;
        stored.Int32(c.storedID).Int64(0);
        Vexal::Component* read = Make<Vexal::Component>();
        read->SetGameObjectInternal(c.before);
        size_t used = ReadObject(*read, stored.bytes, c.flags);
        EXPECT_EQ(read->GetGameObjectPtr(), c.after) << c.storedID;
        EXPECT_EQ(read->IsGameObjectUnresolved(), c.unresolved) << c.storedID;
        EXPECT_EQ(used, (c.flags & kTransferSkipObjectLinks) ? 0u : 12u);
        read->SetGameObjectInternal(nullptr);
    }
    component->SetGameObjectInternal(nullptr);
}

TEST_F(ObjectTransferFormTest, FileLinksLoadTheirTargetOnEitherThread)
{
    for (uint32_t threaded : {0u, uint32_t(kLoadSerializedFileThreaded)})
    {
        FakePersistentManager pm;
        pm.AddFileObject("level0", 3, GameObject::GetTypeStatic());
        const int32_t goID = pm.IDFor("level0", 3);
        FixedFileRemapper remapper;
        remapper.Map(goID, 0, 3);

        StoredBytes stored;
        stored.Int32(0).Int64(3);
        Vexal::Component* component = Make<Vexal::Component>();
        ReadObject(*component, stored.bytes, kReadWriteFromSerializedFile | threaded, &remapper);
        ASSERT_NE(component->GetGameObjectPtr(), nullptr) << threaded;
        EXPECT_EQ(component->GetGameObjectPtr()->GetInstanceID(), goID);
        EXPECT_EQ(pm.loadRequests, std::vector<int32_t>{goID});
        component->SetGameObjectInternal(nullptr);
    }
}

TEST_F(ObjectTransferFormTest, RemappingFollowsTheStrongLinksAndWritesBack)
{
    GameObject* go = Make<GameObject>();
    Vexal::Component* component = Make<Vexal::Component>();
    go->AddComponentInternal(component);
    GameObject* otherGO = Make<GameObject>();
    Vexal::Component* otherComponent = Make<StoredBehaviour>();

    std::set<int32_t> ids;
    CollectReferencedObjects(*component, ids);
    EXPECT_EQ(ids, (std::set<int32_t>{component->GetInstanceID(), go->GetInstanceID()}));

    // Every link is handed over with 0x41 and the answers are stored back.
    RecordingRemap functor;
    functor.replace[go->GetInstanceID()] = otherGO->GetInstanceID();
    functor.replace[component->GetInstanceID()] = otherComponent->GetInstanceID();
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    ASSERT_TRUE(RunObjectTransfer(*go, remap));
    ASSERT_TRUE(RunObjectTransfer(*component, remap));
    EXPECT_EQ(functor.seenFlags, (std::vector<uint32_t>{0x41, 0x41}));
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), otherComponent);
    EXPECT_EQ(go->GetComponentContainer()[0].typeIndex, otherComponent->GetRuntimeTypeIndex());
    EXPECT_EQ(component->GetGameObjectPtr(), otherGO);
}

TEST_F(ObjectTransferFormTest, BehaviourStoresItsEnabledByteAndPads)
{
    StoredBehaviour* behaviour = Make<StoredBehaviour>();
    behaviour->SetEnabled(false);
    StoredBytes expected;
    expected.Int32(0).Int64(0).UInt8(0).Pad();
    EXPECT_EQ(WriteObject(*behaviour), expected.bytes);

    StoredBytes enabled;
    enabled.Int32(0).Int64(0).UInt8(1).Pad();
    ReadObject(*behaviour, enabled.bytes);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager()) << "run-time state is not stored";

    TypeTree tree;
    GenerateTypeTree(*behaviour, tree, 0);
    EXPECT_EQ(DescribeTree(tree), "Base:Behaviour\n"
                                  " m_GameObject:PPtr<GameObject> f41\n"
                                  "  m_FileID:int f41\n"
                                  "  m_PathID:SInt64 f41\n"
                                  " m_Enabled:UInt8 f101\n");
}

TEST_F(ObjectTransferFormTest, NamedObjectNameAndManagersWithoutFields)
{
    TestNamed* named = Make<TestNamed>();
    named->SetName("Rock");
    StoredBytes expected;
    expected.String("Rock");
    EXPECT_EQ(WriteObject(*named), expected.bytes);

    TestNamed* copy = Make<TestNamed>();
    ReadObject(*copy, expected.bytes);
    EXPECT_STREQ(copy->GetName(), "Rock");

    // Stored data without "m_Name" keeps the current name.
    TypeTree empty;
    EmptyForm nothing;
    BuildTypeTree(nothing, empty);
    ReadObjectConverting(*copy, empty, dynamic_array<uint8_t>(kMemTempAlloc));
    EXPECT_STREQ(copy->GetName(), "Rock");

    TestManager* manager = Make<TestManager>();
    EXPECT_TRUE(WriteObject(*manager).empty());
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    EXPECT_EQ(DescribeTree(tree), "Base:GlobalGameManager\n");
}

// ---- tag manager ----

// The names of the 32 layers as the defaults leave them, with user layer 8 named.
StoredBytes& LayerList(StoredBytes& out, const char* layer8)
{
    const char* names[kLayerCount] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", layer8};
    out.Int32(kLayerCount);
    for (int i = 0; i < kLayerCount; ++i)
        out.String(names[i] ? names[i] : "");
    return out;
}

TEST_F(ObjectTransferFormTest, TagManagerFormAndEmptyTagsInFiles)
{
    TagManager* tags = Make<TagManager>();
    dynamic_array<core::string> stored(kMemTempAlloc);
    stored.push_back(core::string("Enemy"));
    stored.push_back(core::string(""));
    tags->ApplyStoredTags(&stored);
    tags->RegisterLayer(8, core::string("Ground"));
    dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
    sorting.push_back(SortingLayerEntry{core::string("Back"), 5});
    sorting.push_back(SortingLayerEntry{core::string("Default"), 0});
    tags->ApplyStoredSortingLayers(&sorting);

    StoredBytes expected;
    expected.Int32(2).String("Enemy").String("");
    LayerList(expected, "Ground");
    expected.Int32(2).String("Back").UInt32(5).String("Default").UInt32(0);
    EXPECT_EQ(WriteObject(*tags), expected.bytes);

    StoredBytes inFile;
    inFile.Int32(1).String("Enemy");
    LayerList(inFile, "Ground");
    inFile.Int32(2).String("Back").UInt32(5).String("Default").UInt32(0);
    EXPECT_EQ(WriteObject(*tags, kReadWriteFromSerializedFile), inFile.bytes) << "empty tag names are left out of files";

    TypeTree tree;
    GenerateTypeTree(*tags, tree, 0);
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
}

TEST_F(ObjectTransferFormTest, TagManagerReadRegistersOnTopOfTheDefaults)
{
    TagManager* tags = Make<TagManager>();
    // Layer 2 renamed in the data, only nine layers, and no sorting layer with ID 0.
    StoredBytes data;
    data.Int32(2).String("Enemy").String("Player");
    data.Int32(9);
    const char* layers[9] = {"Default", "TransparentFX", "Renamed", "", "Water", "UI", "", "", "Ground"};
    for (const char* name : layers)
        data.String(name);
    data.Int32(1).String("Front").UInt32(9);

    LogCapture log;
    ReadObject(*tags, data.bytes);
    EXPECT_EQ(tags->StringToTag(core::string("Enemy")), 20000);
    EXPECT_EQ(tags->StringToTag(core::string("Player")), 6);
    EXPECT_EQ(tags->TagToString(20001), "Player");
    EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(tags->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(tags->LayerToString(8), "Ground");
    ASSERT_EQ(tags->GetSortingLayers().size(), 2u);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(tags->GetSortingLayers()[1].uniqueID, 9u);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(9), 1);
}

// Version 1 settings: one string field per layer.
struct OldTagForm
{
    dynamic_array<core::string> tags;
    core::string layers[kLayerCount];
    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(tags);
        for (int i = 0; i < kLayerCount; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
        }
    }
};

TEST_F(ObjectTransferFormTest, TagManagerReadsOneFieldPerLayerFromVersionOne)
{
    OldTagForm old;
    old.tags.push_back(core::string("Loot"));
    old.layers[1] = "NotTransparent";
    old.layers[9] = "Water2";
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);

    TagManager* tags = Make<TagManager>();
    tags->RegisterLayer(12, core::string("Gone"));
    ReadObjectConverting(*tags, tree, bytes);
    EXPECT_EQ(tags->StringToTag(core::string("Loot")), 20000);
    EXPECT_EQ(tags->LayerToString(1), "TransparentFX");
    EXPECT_EQ(tags->LayerToString(9), "Water2");
    EXPECT_EQ(tags->LayerToString(12), "") << "the read starts from the defaults";
    ASSERT_EQ(tags->GetSortingLayers().size(), 1u);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
}
} // namespace
