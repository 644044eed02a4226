#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Semaphore.h"
#include "Tools/DataBuilder/Writers/SerializedFileWriter.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"

// A number, a name and a reference: what most stored objects carry. Its class ID fits
// the 16-bit class field of older entries.
class WrittenThing : public EditorExtension
{
    VX_DECLARE_OBJECT(WrittenThing, EditorExtension)
    DECLARE_SERIALIZE(WrittenThing)
public:
    WrittenThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    ~WrittenThing() { ++deleted; }
    static inline int deleted = 0;
    void InitAfterLoad(int32_t mode) override
    {
        initOrder.push_back(GetInstanceID());
        lastMode = mode;
    }
    int32_t m_Value = 0;
    core::string m_Name;
    PPtr<Object> m_Ref;
    int32_t lastMode = -1;
    static inline std::vector<int32_t> initOrder;
    // An object this one's read asks for, and what it got.
    static inline int32_t loadWhileReading = 0;
    static inline Object* loadedWhileReading = nullptr;
    // A read of the object with this value stops before its reference, short of its bytes.
    static inline int32_t readShortOf = 0;
};

template <class TransferFunction>
void WrittenThing::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
        if (int32_t wanted = std::exchange(loadWhileReading, 0))
            loadedWhileReading = GetPersistentManager().LoadObject(wanted);
    TRANSFER(m_Value);
    TRANSFER(m_Name);
    if (TransferFunction::IsReading() && readShortOf != 0 && m_Value == readShortOf)
        return;
    TRANSFER(m_Ref);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(WrittenThing, "WrittenThing", 32001, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(WrittenThing)

// A direct link, resolved to the target while reading, as game objects hold their components.
class LinkingThing : public EditorExtension
{
    VX_DECLARE_OBJECT(LinkingThing, EditorExtension)
    DECLARE_SERIALIZE(LinkingThing)
public:
    LinkingThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    WrittenThing* m_Link = nullptr;
};

template <class TransferFunction>
void LinkingThing::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Link);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(LinkingThing, "LinkingThing", 32002, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(LinkingThing)

namespace
{
class WriterEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        CreateFileSystem();
        AsyncReadManager::Create();
        InitPersistentManager();
    }
    void TearDown() override
    {
        CleanupPersistentManager();
        AsyncReadManager::Destroy();
        DestroyFileSystem();
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new WriterEnvironment);

// Writes references as (0, local ID) by taking the target's instance ID as its local ID.
struct LocalIDRemapper : IPPtrRemapper
{
    int32_t LocalToInstanceID(int32_t, int64_t pathID) override { return int32_t(pathID); }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = 0;
        pathID = instanceID;
    }
};

// An unregistered object with the given fields, for writing.
struct Thing : WrittenThing
{
    Thing(int32_t value, const char* name, int32_t ref) : WrittenThing(kMemBaseObject, CreationMode::Default)
    {
        m_Value = value;
        m_Name = name;
        m_Ref.SetInstanceID(ref);
    }
};

std::string TempPath(const char* name)
{
    static int counter = 0;
    return "/tmp/vx_sfw_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + name;
}

TEST(SerializedFileWriter, EveryVersionAndByteOrderReadsBack)
{
    struct Case
    {
        uint32_t version;
        bool big;
        bool trees;
    };
    const Case cases[] = {{17, false, false}, {17, false, true}, {17, true, true}, {16, false, true}, {15, true, true}, {14, false, false}, {13, false, true}, {11, false, true}, {10, true, true}, {9, false, true}, {8, false, true}, {6, true, true}, {5, false, true}};
    for (const Case& c : cases)
    {
        SerializedFileWriter writer(c.version, c.big, c.trees);
        WrittenThing a(kMemBaseObject, CreationMode::Default);
        a.m_Value = 0x11223344;
        a.m_Name = "first";
        a.m_Ref.SetInstanceID(9);
        WrittenThing b(kMemBaseObject, CreationMode::Default);
        b.m_Value = -5;
        b.m_Name = "second thing";
        LocalIDRemapper remapper;
        writer.AddObject(3, a, -1, &remapper);
        writer.AddObject(9, b, -1, &remapper);
        writer.AddExternal("shared.assets");

        SerializedFile* file = nullptr;
        ASSERT_EQ(OpenSerializedBytes(writer.Build(), file), 0) << c.version << c.big << c.trees;
        EXPECT_EQ(file->IsBigEndian(), c.big);
        ASSERT_EQ(file->GetObjects().size(), 2u);
        ASSERT_EQ(file->GetExternals().size(), 1u);
        EXPECT_STREQ(file->GetExternals()[0].pathName.c_str(), "shared.assets");
        WrittenThing readA(kMemBaseObject, CreationMode::Default), readB(kMemBaseObject, CreationMode::Default);
        file->ReadObject(3, 1, false, nullptr, nullptr, readA, &remapper);
        file->ReadObject(9, 1, false, nullptr, nullptr, readB, &remapper);
        EXPECT_EQ(readA.m_Value, 0x11223344) << c.version << c.big;
        EXPECT_STREQ(readA.m_Name.c_str(), "first") << c.version;
        EXPECT_EQ(readA.m_Ref.GetInstanceID(), 9) << c.version;
        EXPECT_EQ(readB.m_Value, -5) << c.version;
        EXPECT_STREQ(readB.m_Name.c_str(), "second thing") << c.version;
        file->DropReference();
    }
}

// One object and one external, no type trees, the ID padded to 4 bytes; laid out
// by hand from the format's tables.
TEST(SerializedFileWriter, ExternalAndObjectEntryMatchTheFormat)
{
    SerializedFileWriter writer(17, false, false);
    // Files without type trees must carry "\n2" after the version.
    writer.SetEngineVersion("xy\n2");
    writer.AddType(49, nullptr);
    const uint8_t object[] = {0xAA, 0xBB, 0xCC, 0xDD};
    writer.AddObjectBytes(1, 0, object, sizeof(object));
    writer.AddExternal("sharedassets0.assets");

    std::vector<uint8_t> expected = {
        0, 0, 0, 115, 0, 0, 0, 152, 0, 0, 0, 17, 0, 0, 0, 144, 0, 0, 0, 0, // header, big-endian
        'x', 'y', '\n', '2', 0,                                            // engine version
        9, 0, 0, 0,                                                        // target platform
        0,                                                                 // no type trees
        1, 0, 0, 0,                                                        // one type
        49, 0, 0, 0, 0,                                                    // class ID, not stripped
        0xFF, 0xFF,                                                        // no script type
    };
    expected.insert(expected.end(), 16, 0); // type hash
    const uint8_t rest[] = {
        1, 0, 0, 0, 0, 0, 0,    // one object; its ID starts 4-aligned from the metadata's start
        1, 0, 0, 0, 0, 0, 0, 0, // local ID
        0, 0, 0, 0, 4, 0, 0, 0, // byte start from the data offset, byte size
        0, 0, 0, 0,             // type index
        0, 0, 0, 0,             // no script types
        1, 0, 0, 0, 0,          // one external, its empty leading string
    };
    expected.insert(expected.end(), rest, rest + sizeof(rest));
    expected.insert(expected.end(), 20, 0); // GUID, type
    const char path[] = "sharedassets0.assets";
    expected.insert(expected.end(), path, path + sizeof(path));
    expected.push_back(0); // user information
    ASSERT_EQ(expected.size(), 20u + 115u);
    expected.resize(144, 0); // data offset: 16-aligned
    expected.insert(expected.end(), object, object + 4);
    expected.resize(152, 0);
    EXPECT_TRUE(writer.Build() == expected);

    SerializedFile* file = nullptr;
    ASSERT_EQ(OpenSerializedBytes(expected, file), 0);
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_STREQ(file->GetExternals()[0].pathName.c_str(), "sharedassets0.assets");
    file->DropReference();
}

class PersistentManagerTest : public testing::Test
{
protected:
    PersistentManager& pm = GetPersistentManager();
    std::vector<std::string> paths;

    std::string WriteFile(const std::vector<WrittenThing*>& objects, const std::vector<int64_t>& ids)
    {
        SerializedFileWriter writer;
        LocalIDRemapper remapper;
        for (size_t i = 0; i < objects.size(); ++i)
            writer.AddObject(ids[i], *objects[i], -1, &remapper);
        std::string path = TempPath("file.assets");
        EXPECT_TRUE(writer.WriteToFile(path));
        paths.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string& p : paths)
            std::remove(p.c_str());
        WrittenThing::initOrder.clear();
        WrittenThing::readShortOf = 0;
    }
};

TEST_F(PersistentManagerTest, PathsRegisterCaseBlindAndMissingFilesOpenLater)
{
    int32_t a = static_cast<PathNamePersistentManager&>(pm).InsertPathName("Library/Vexal Default Resources", 1);
    EXPECT_EQ(pm.InsertPathName("library/vexal default resources", 1), a);
    EXPECT_STREQ(pm.PathIDToPathName(a).c_str(), "Library/Vexal Default Resources");
    EXPECT_EQ(pm.InsertPathName("never.assets", 0), -1);

    {
        // A second remap of a key is refused aloud; the same one again is no change.
        ScopedLogCapture log;
        pm.SetPathRemap("alias", "/first");
        pm.SetPathRemap("alias", "/first");
        EXPECT_EQ(log.Count("refused"), 0);
        pm.SetPathRemap("ALIAS", "/second");
        EXPECT_EQ(log.Count("Path remap of 'ALIAS' to '/second' refused: it already points at '/first'"), 1);
        EXPECT_STREQ(pm.RemapPathName("alias").c_str(), "/first");
    }
    pm.SetPathRemap("alias", "");
    EXPECT_STRNE(pm.RemapPathName("alias").c_str(), "/first");

    std::string path = TempPath("later.assets");
    paths.push_back(path);
    EXPECT_EQ(pm.GetSerializedFileByPath(path.c_str()), nullptr);
    Thing thing(1, "x", 0);
    SerializedFileWriter writer;
    writer.AddObject(1, thing);
    ASSERT_TRUE(writer.WriteToFile(path));
    EXPECT_NE(pm.GetSerializedFileByPath(path.c_str()), nullptr);
}

TEST_F(PersistentManagerTest, LoadFileCompletelyResolvesReferencesAndIntegratesInOrder)
{
    Thing a(10, "a", 2), b(20, "b", 1);
    std::string path = WriteFile({&a, &b}, {1, 2});
    int32_t idA = pm.GetInstanceIDFromPath(path.c_str(), 1);
    int32_t idB = pm.GetInstanceIDFromPath(path.c_str(), 2);
    EXPECT_EQ(idB, idA + 2);
    EXPECT_EQ(idA % 2, 0);
    ASSERT_EQ(pm.LoadFileCompletely(path.c_str()), 0);
    WrittenThing* loadedA = static_cast<WrittenThing*>(Object::IDToPointer(idA));
    WrittenThing* loadedB = static_cast<WrittenThing*>(Object::IDToPointer(idB));
    ASSERT_NE(loadedA, nullptr);
    ASSERT_NE(loadedB, nullptr);
    EXPECT_EQ(loadedA->m_Value, 10);
    EXPECT_EQ(loadedA->m_Ref.GetInstanceID(), idB);
    EXPECT_EQ(loadedB->m_Ref.GetInstanceID(), idA);
    EXPECT_TRUE(loadedA->IsPersistent());
    EXPECT_EQ(loadedA->lastMode, kInitAfterLoadForgetActivity);
    EXPECT_EQ(WrittenThing::initOrder, (std::vector<int32_t>{idA, idB}));
    EXPECT_EQ(pm.GetLoadingTableSize(), 0u);
    // Unpersistent objects are refused by their file from then on.
    pm.MakeObjectUnpersistent(idB, 1);
    EXPECT_EQ(pm.GetSerializedFileForObject(pm.InsertPathName(path.c_str(), 0), 2), nullptr);
    EXPECT_FALSE(loadedB->IsPersistent());
    DeleteObjectInternal(loadedA);
    DeleteObjectInternal(loadedB);
}

TEST_F(PersistentManagerTest, AnObjectWhoseReadDoesNotMatchItsBytesIsNeverIntegrated)
{
    Thing a(10, "a", 2), b(20, "b", 1);
    std::string path = WriteFile({&a, &b}, {1, 2});
    const int32_t idA = pm.GetInstanceIDFromPath(path.c_str(), 1);
    const int32_t idB = pm.GetInstanceIDFromPath(path.c_str(), 2);
    WrittenThing::readShortOf = 20;
    ScopedLogCapture log;
    ASSERT_EQ(pm.LoadFileCompletely(path.c_str()), 0);
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'WrittenThing'"), 1);
    // b is gone without its post-load step; a is whole and its reference to b is cleared.
    EXPECT_EQ(Object::IDToPointer(idB), nullptr);
    EXPECT_EQ(WrittenThing::initOrder, (std::vector<int32_t>{idA}));
    EXPECT_EQ(pm.GetLoadingTableSize(), 0u);
    WrittenThing* loadedA = static_cast<WrittenThing*>(Object::IDToPointer(idA));
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->m_Ref.GetInstanceID(), 0);
    // Asking for b by its ID later does not read it again.
    EXPECT_EQ(LoadObjectByInstanceID(idB), nullptr);
    EXPECT_EQ(log.Count("Mismatched serialization"), 1);
    DeleteObjectInternal(loadedA);

    // Read on its own, or as a fresh whole-file load, it is refused the same way.
    WrittenThing::initOrder.clear();
    std::string again = WriteFile({&a, &b}, {1, 2});
    EXPECT_EQ(pm.LoadObject(pm.GetInstanceIDFromPath(again.c_str(), 2)), nullptr);
    EXPECT_EQ(log.Count("Mismatched serialization"), 2);
    EXPECT_EQ(pm.GetLoadingTableSize(), 0u);
    std::string fresh = WriteFile({&a, &b}, {1, 2});
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_initialized(2);
    const int64_t locals[] = {1, 2};
    ASSERT_EQ(pm.LoadFileObjects(fresh.c_str(), locals, ids.data(), 2, 1, nullptr, 0), 0);
    pm.IntegrateAllLoaded();
    EXPECT_EQ(log.Count("Mismatched serialization"), 3);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
    ASSERT_NE(Object::IDToPointer(ids[0]), nullptr);
    DeleteObjectInternal(Object::IDToPointer(ids[0]));
    EXPECT_EQ(WrittenThing::initOrder, (std::vector<int32_t>{ids[0]}));
}

TEST_F(PersistentManagerTest, DirectLinksToADamagedObjectAreClearedBeforeItGoes)
{
    // The link is read first and takes the target while it waits unread.
    WrittenThing* target = CreateObjectFromCode<WrittenThing>();
    target->m_Value = 20;
    const int32_t targetLocal = target->GetInstanceID(); // written under its instance ID
    LinkingThing linking(kMemBaseObject, CreationMode::Default);
    linking.m_Link = target;
    SerializedFileWriter writer;
    LocalIDRemapper remapper;
    writer.AddObject(1, linking, -1, &remapper);
    writer.AddObject(targetLocal, *target, -1, &remapper);
    const std::string path = TempPath("links.assets");
    paths.push_back(path);
    ASSERT_TRUE(writer.WriteToFile(path));
    DeleteObjectInternal(target);

    WrittenThing::readShortOf = 20;
    ScopedLogCapture log;
    ASSERT_EQ(pm.LoadFileCompletely(path.c_str()), 0);
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'WrittenThing'"), 1);
    LinkingThing* loaded = static_cast<LinkingThing*>(Object::IDToPointer(pm.GetInstanceIDFromPath(path.c_str(), 1)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Link, nullptr);
    EXPECT_EQ(Object::IDToPointer(pm.GetInstanceIDFromPath(path.c_str(), targetLocal)), nullptr);
    DeleteObjectInternal(loaded);
}

TEST_F(PersistentManagerTest, StoredLocalIDsOfAnySizeNameTheirOwnObjects)
{
    // Far past what the instance-ID space holds, and wrapping onto a small one in 32 bits.
    const int64_t huge = (int64_t(1) << 32) + 1;
    Thing a(1, "a", 0), b(2, "b", 0), c(3, "c", 0);
    std::string path = WriteFile({&a, &b, &c}, {1, huge, INT64_MAX});
    const int32_t before = pm.GetRemapper().GetHighestInstanceID();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_initialized(3);
    const int64_t locals[] = {1, huge, INT64_MAX};
    ASSERT_EQ(pm.LoadFileObjects(path.c_str(), locals, ids.data(), 3, 1, nullptr, 0), 0);
    EXPECT_LT(pm.GetRemapper().GetHighestInstanceID() - before, 1000) << "no range spent on the large IDs";
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    pm.IntegrateAllLoaded();
    for (int i = 0; i < 3; ++i)
    {
        WrittenThing* loaded = static_cast<WrittenThing*>(Object::IDToPointer(ids[size_t(i)]));
        ASSERT_NE(loaded, nullptr) << i;
        EXPECT_EQ(loaded->m_Value, i + 1);
        DeleteObjectInternal(loaded);
    }

    // The remapper alone: inside the range the arithmetic holds, outside it IDs are made.
    Remapper remapper;
    remapper.AllocateIDs(2);
    const int32_t start = remapper.GetHighestInstanceID();
    remapper.AllocateIDs(20);
    remapper.SetPreallocatedRange(start, remapper.GetHighestInstanceID(), 3);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 4), start + 8);
    for (int64_t local : {int64_t(11), int64_t(-1), huge + 3, INT64_MAX})
    {
        const int32_t id = remapper.GetOrCreateInstanceID(3, local);
        EXPECT_GT(id, start + 20) << local;
        SerializedObjectIdentifier back;
        ASSERT_TRUE(remapper.GetIdentifier(id, back)) << local;
        EXPECT_EQ(back.localIdentifierInFile, local);
    }
}

TEST_F(PersistentManagerTest, MissingFileLoadsNothingAndKeepsDemandLoad)
{
    pm.SetDemandLoad(false);
    EXPECT_EQ(pm.LoadFileObjects("/nonexistent/x.assets", nullptr, nullptr, -1, 2, nullptr, 0), 1);
    EXPECT_FALSE(pm.GetDemandLoad());
    LoadProgress progress;
    float out = 0;
    progress.output = &out;
    progress.Step();
    EXPECT_EQ(out, 1.0f);
}

TEST_F(PersistentManagerTest, DemandLoadReadsReferencedObjectsBeforeReturning)
{
    Thing a(1, "a", 3), b(2, "b", 5), c(3, "c", 0);
    std::string path = WriteFile({&a, &b, &c}, {1, 3, 5});
    int64_t only = 1;
    int32_t out = 0;
    ASSERT_EQ(pm.LoadFileObjects(path.c_str(), &only, &out, 1, 2, nullptr, 0), 0);
    EXPECT_FALSE(pm.GetDemandLoad());
    // Local 3 was produced through the reference, local 5 through local 3's; both were read.
    int32_t id3 = pm.GetInstanceIDFromPath(path.c_str(), 3);
    int32_t id5 = pm.GetInstanceIDFromPath(path.c_str(), 5);
    EXPECT_EQ(pm.GetLoadingTableSize(), 3u);
    for (int32_t id : {out, id3, id5})
    {
        const LoadingObjectEntry* entry = pm.PeekLoadingEntry(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->completed);
    }
    pm.IntegrateAllLoaded();
    WrittenThing* first = static_cast<WrittenThing*>(Object::IDToPointer(out));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Ref.GetInstanceID(), id3);
    EXPECT_EQ(static_cast<WrittenThing*>(Object::IDToPointer(id3))->m_Value, 2);
    for (int32_t i : {out, id3, id5})
        if (Object* o = Object::IDToPointer(i))
            DeleteObjectInternal(o);
}

TEST_F(PersistentManagerTest, FreshInstanceIDBlockForAWholeFile)
{
    Thing a(1, "a", 3), b(2, "b", 5), c(3, "c", 0);
    std::string path = WriteFile({&a, &b, &c}, {1, 3, 5});
    int32_t before = pm.GetRemapper().GetHighestInstanceID();
    ASSERT_EQ(pm.LoadFileObjects(path.c_str(), nullptr, nullptr, -1, 1, nullptr, 0), 0);
    int32_t start = before + 2;
    EXPECT_EQ(pm.GetRemapper().GetHighestInstanceID(), start + 10);
    SerializedObjectIdentifier id;
    EXPECT_FALSE(pm.GetRemapper().GetIdentifier(start + 6, id)); // the block ends with the call
    pm.IntegrateAllLoaded();
    WrittenThing* first = static_cast<WrittenThing*>(Object::IDToPointer(start + 2));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(first->m_Ref.GetInstanceID(), start + 6);
    for (int32_t i : {start + 2, start + 6, start + 10})
        if (Object* o = Object::IDToPointer(i))
            DeleteObjectInternal(o);
}

TEST_F(PersistentManagerTest, LoadingFromInsideAReadIsRefused)
{
    Thing a(1, "a", 0), b(2, "b", 0);
    std::string path = WriteFile({&a, &b}, {1, 2});
    int32_t idA = pm.GetInstanceIDFromPath(path.c_str(), 1);
    int32_t idB = pm.GetInstanceIDFromPath(path.c_str(), 2);
    ScopedLogCapture log;
    WrittenThing::loadWhileReading = idB;
    WrittenThing::loadedWhileReading = &a;
    Object* loadedA = pm.LoadObject(idA);
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(WrittenThing::loadedWhileReading, nullptr);
    EXPECT_EQ(log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)"), 1);
    EXPECT_EQ(Object::IDToPointer(idB), nullptr);
    // Outside a read the same object loads.
    Object* loadedB = pm.LoadObject(idB);
    ASSERT_NE(loadedB, nullptr);
    EXPECT_EQ(static_cast<WrittenThing*>(loadedB)->m_Value, 2);
    DeleteObjectInternal(loadedA);
    DeleteObjectInternal(loadedB);
}

TEST_F(PersistentManagerTest, AStoredObjectOfAnAbstractClassIsReportedNotMade)
{
    Thing a(1, "a", 0);
    std::string path = WriteFile({&a}, {1});
    // The type table names the class by its 32-bit ID: point it at a class that cannot be made.
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const int32_t stored = WrittenThing::GetTypeStatic()->persistentTypeID;
    const int32_t abstractID = EditorExtension::GetTypeStatic()->persistentTypeID;
    const std::string from(reinterpret_cast<const char*>(&stored), 4);
    size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, std::string(reinterpret_cast<const char*>(&abstractID), 4));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    int32_t id = pm.GetInstanceIDFromPath(path.c_str(), 1);
    EXPECT_FALSE(pm.IsObjectAvailable(id));
    ScopedLogCapture log;
    EXPECT_EQ(pm.LoadObject(id), nullptr);
    EXPECT_EQ(log.Count(("Could not produce class with ID " + std::to_string(abstractID) + ".\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.").c_str()), 1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresStoredFieldsOfStoredObjectsOnly)
{
    Thing a(7, "a", 0);
    std::string path = WriteFile({&a}, {1});
    WrittenThing* loaded = static_cast<WrittenThing*>(pm.LoadObject(pm.GetInstanceIDFromPath(path.c_str(), 1)));
    ASSERT_NE(loaded, nullptr);
    loaded->m_Value = 99;
    loaded->lastMode = -1;
    EXPECT_TRUE(pm.ReloadFromDisk(*loaded));
    EXPECT_EQ(loaded->m_Value, 7);
    EXPECT_EQ(loaded->lastMode, kInitAfterLoadForgetActivity);

    ScopedLogCapture log;
    WrittenThing* runtime = CreateObjectFromCode<WrittenThing>();
    EXPECT_FALSE(pm.ReloadFromDisk(*runtime));
    EXPECT_EQ(log.Count("Trying to reload asset from disk that is not stored on disk"), 1);
    DeleteObjectInternal(runtime);
    DeleteObjectInternal(loaded);
}

std::vector<std::string> s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console.push_back(buffer);
    return true;
}

TEST_F(PersistentManagerTest, UnusedFilesCloseWhileTheirObjectsStay)
{
    PathNamePersistentManager& files = static_cast<PathNamePersistentManager&>(pm);
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> console(std::in_place, gConsoleOutputHook, &CaptureConsole);
    s_Console.clear();
    files.UnloadUnusedSerializedFiles(); // what earlier tests left open
    ASSERT_EQ(s_Console.size(), 1u);
    int closed = -1, stillLoaded = -1;
    ASSERT_EQ(std::sscanf(s_Console[0].c_str(), "Unloading %d Unused Serialized files (Serialized files now loaded: %d)", &closed, &stillLoaded), 2);

    Thing a1(1, "a1", 0), a2(2, "a2", 0), b(3, "b", 0);
    std::string pathA = WriteFile({&a1, &a2}, {1, 2});
    std::string pathB = WriteFile({&b}, {1});
    Object* first = pm.LoadObject(pm.GetInstanceIDFromPath(pathA.c_str(), 1));
    Object* kept = pm.LoadObject(pm.GetInstanceIDFromPath(pathB.c_str(), 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(kept, nullptr);
    pm.MakeObjectUnpersistent(kept->GetInstanceID(), 1); // its file must stay
    s_Console.clear();
    files.UnloadUnusedSerializedFiles();
    console.reset();
    ASSERT_EQ(s_Console.size(), 1u);
    EXPECT_EQ(s_Console[0], "Unloading 1 Unused Serialized files (Serialized files now loaded: " + std::to_string(stillLoaded + 1) + ")\n");

    // The object read before stays; the closed file opens again for the next one.
    EXPECT_EQ(Object::IDToPointer(first->GetInstanceID()), first);
    Object* second = pm.LoadObject(pm.GetInstanceIDFromPath(pathA.c_str(), 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<WrittenThing*>(second)->m_Value, 2);
    for (Object* o : {first, kept, second})
        DeleteObjectInternal(o);
}

TEST_F(PersistentManagerTest, LoadingThreadReadsWhileTheMainThreadIntegrates)
{
    Thing a(1, "a", 0), b(2, "b", 0);
    std::string path = WriteFile({&a, &b}, {1, 2});
    int32_t idA = pm.GetInstanceIDFromPath(path.c_str(), 1);
    int32_t idB = pm.GetInstanceIDFromPath(path.c_str(), 2);

    Semaphore firstRead, mainDone;
    struct Pause
    {
        Semaphore* firstRead;
        Semaphore* mainDone;
        int calls = 0;
    } pause{&firstRead, &mainDone};
    LoadProgress progress;
    progress.callbacks.push_back({[](void* user, Object*) {
                                      Pause* p = static_cast<Pause*>(user);
                                      if (p->calls++ == 0)
                                      {
                                          p->firstRead->Signal();
                                          p->mainDone->Wait();
                                      }
                                  },
                                  &pause});
    std::thread loader([&] { pm.LoadFileObjects(path.c_str(), nullptr, nullptr, -1, 0, &progress, 0); });

    firstRead.Wait();
    // The loader holds the file lock mid-batch; the main thread still takes the completed object.
    ASSERT_TRUE(pm.TryLockLoadingTable());
    pm.IntegrateOneObject(idA);
    WrittenThing* loadedA = static_cast<WrittenThing*>(Object::IDToPointer(idA));
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->m_Value, 1);
    EXPECT_EQ(Object::IDToPointer(idB), nullptr);
    mainDone.Signal();
    loader.join();

    Object* loadedB = pm.LoadObject(idB);
    ASSERT_NE(loadedB, nullptr);
    EXPECT_EQ(Object::IDToPointer(idB), loadedB);
    EXPECT_EQ(static_cast<WrittenThing*>(loadedB)->m_Value, 2);
    DeleteObjectInternal(loadedA);
    DeleteObjectInternal(loadedB);
}

// A dereference on the loading thread finds what that thread read, and reads what it has not,
// but hands nothing over: the objects wait in the table for the main thread, which integrates
// each once.
TEST_F(PersistentManagerTest, ADereferenceOnTheLoadingThreadLeavesIntegrationToTheMainThread)
{
    Thing a(1, "a", 0), b(2, "b", 0);
    std::string path = WriteFile({&a, &b}, {1, 2});
    const int32_t idA = pm.GetInstanceIDFromPath(path.c_str(), 1);
    const int32_t idB = pm.GetInstanceIDFromPath(path.c_str(), 2);

    Object* foundA = nullptr;
    Object* foundB = nullptr;
    std::thread loader([&] {
        pm.LoadObjectsThreaded(&idA, 1, nullptr, true, kLockNone);
        foundA = FindOrLoadObject(idA, false);
        foundB = FindOrLoadObject(idB, false);
    });
    loader.join();
    ASSERT_NE(foundA, nullptr);
    ASSERT_NE(foundB, nullptr);
    EXPECT_EQ(static_cast<WrittenThing*>(foundB)->m_Value, 2);
    EXPECT_EQ(Object::IDToPointer(idA), nullptr) << "registered off the main thread";
    EXPECT_EQ(Object::IDToPointer(idB), nullptr) << "registered off the main thread";
    EXPECT_TRUE(WrittenThing::initOrder.empty());
    EXPECT_EQ(pm.GetCompletedLoadingObject(idA), foundA);
    EXPECT_EQ(pm.GetCompletedLoadingObject(idB), foundB);

    EXPECT_EQ(pm.LoadObject(idA), foundA);
    EXPECT_EQ(FindOrLoadObject(idB, false), foundB);
    EXPECT_EQ(Object::IDToPointer(idA), foundA);
    EXPECT_EQ(Object::IDToPointer(idB), foundB);
    EXPECT_EQ(WrittenThing::initOrder, (std::vector<int32_t>{idA, idB}));
    EXPECT_EQ(pm.GetLoadingTableSize(), 0u);
    DeleteObjectInternal(foundA);
    DeleteObjectInternal(foundB);
}

// What a load read and nobody integrated goes with the manager, deleted rather than leaked.
TEST_F(PersistentManagerTest, ObjectsLeftInTheLoadingTableAreDeletedWithIt)
{
    Thing a(1, "a", 0), b(2, "b", 0);
    std::string path = WriteFile({&a, &b}, {1, 2});
    const int before = WrittenThing::deleted;
    {
        PathNamePersistentManager local(kMemManager);
        const int32_t ids[2] = {local.GetInstanceIDFromPath(path.c_str(), 1), local.GetInstanceIDFromPath(path.c_str(), 2)};
        local.LoadObjectsThreaded(ids, 2, nullptr, true, kLockNone);
        ASSERT_EQ(local.GetLoadingTableSize(), 2u);
        EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
        EXPECT_EQ(WrittenThing::deleted, before);
    }
    EXPECT_EQ(WrittenThing::deleted - before, 2);
}

// The scene loader's pattern on a thread of its own (shared assets by ID, then the level as fresh
// objects and the hand-over under the file lock) while the main thread keeps loading an object
// of another file, as the splash does with its logo: every round ends, and every object read
// is integrated once, by one side or the other.
TEST_F(PersistentManagerTest, MainThreadLoadsWhileTheLoadingThreadReadsAScene)
{
    Thing s1(1, "s1", 2), s2(2, "s2", 1), l1(10, "l1", 2), l2(20, "l2", 1), logo(7, "logo", 0);
    const std::string shared = WriteFile({&s1, &s2}, {1, 2});
    const std::string level = WriteFile({&l1, &l2}, {1, 2});
    const std::string logoPath = WriteFile({&logo}, {1});
    const int32_t logoID = pm.GetInstanceIDFromPath(logoPath.c_str(), 1);
    const int32_t sharedIDs[2] = {pm.GetInstanceIDFromPath(shared.c_str(), 1), pm.GetInstanceIDFromPath(shared.c_str(), 2)};

    constexpr int kRounds = 100, kMaxMainLoadsPerRound = 100000;
    for (int round = 0; round < kRounds; ++round)
    {
        PostLoadQueue handedOver(kMemFile); // filled on the loading thread: not its temporary stack
        int32_t levelIDs[2] = {0, 0};
        std::atomic<bool> performed{false};
        std::thread loader([&] {
            pm.LoadObjectsThreaded(sharedIDs, 2, nullptr, true, kLockNone);
            PersistentManagerLockScope lock(pm, kLockFiles, kLockNone);
            const int64_t locals[2] = {1, 2};
            pm.LoadFileObjects(level.c_str(), locals, levelIDs, 2, 1, nullptr, kLockFiles);
            const int32_t taken[4] = {sharedIDs[0], sharedIDs[1], levelIDs[0], levelIDs[1]};
            pm.TakeLoadedIntoQueue(taken, 4, handedOver, kLockFiles);
            performed.store(true);
        });
        int mainLoads = 0;
        Object* sharedOnMain = nullptr; // what the main thread got for an object the loader reads too
        for (; !performed.load() && mainLoads < kMaxMainLoadsPerRound; ++mainLoads)
        {
            Object* loaded = pm.LoadObject(logoID);
            ASSERT_NE(loaded, nullptr) << "round " << round;
            EXPECT_EQ(static_cast<WrittenThing*>(loaded)->m_Value, 7);
            DeleteObjectKeepFile(loaded); // unloaded: read again on the next pass
            if (sharedOnMain == nullptr && mainLoads % 7 == 3)
                sharedOnMain = pm.LoadObject(sharedIDs[1]);
        }
        loader.join();
        ASSERT_TRUE(performed.load()) << "round " << round << ": the loading thread did not finish";
        // One object per instance ID: what the loader handed over is what the main thread got.
        for (int bucket = 0; bucket < kPostLoadBucketCount; ++bucket)
            for (const PostLoadQueue::Entry& entry : handedOver.GetBucketEntries(bucket))
                if (entry.instanceID == sharedIDs[1] && sharedOnMain != nullptr)
                {
                    EXPECT_EQ(entry.object, sharedOnMain) << "round " << round << ": the shared object was read twice";
                }
        handedOver.RegisterAllObjects();
        handedOver.InitAfterLoadSorted();
        pm.IntegrateAllLoaded(); // what the main thread's own loads left behind

        EXPECT_EQ(pm.GetLoadingTableSize(), 0u) << "round " << round;
        const int32_t all[4] = {sharedIDs[0], sharedIDs[1], levelIDs[0], levelIDs[1]};
        const int values[4] = {1, 2, 10, 20};
        for (int i = 0; i < 4; ++i)
        {
            WrittenThing* object = static_cast<WrittenThing*>(Object::IDToPointer(all[i]));
            ASSERT_NE(object, nullptr) << "round " << round << " object " << i;
            EXPECT_EQ(object->m_Value, values[i]) << "round " << round;
            EXPECT_EQ(std::count(WrittenThing::initOrder.begin(), WrittenThing::initOrder.end(), all[i]), 1) << "round " << round << " object " << i;
        }
        EXPECT_EQ(static_cast<WrittenThing*>(Object::IDToPointer(levelIDs[0]))->m_Ref.GetInstanceID(), levelIDs[1]);
        EXPECT_EQ(static_cast<WrittenThing*>(Object::IDToPointer(sharedIDs[1]))->m_Ref.GetInstanceID(), sharedIDs[0]);
        if (sharedOnMain != nullptr)
        {
            EXPECT_EQ(Object::IDToPointer(sharedIDs[1]), sharedOnMain) << "round " << round;
        }
        for (int32_t id : all)
            DeleteObjectKeepFile(Object::IDToPointer(id));
        WrittenThing::initOrder.clear();
    }
}
} // namespace
