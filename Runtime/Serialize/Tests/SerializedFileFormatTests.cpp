#include <gtest/gtest.h>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ScriptedLoadHooks.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

// One stored number.
class SerializedFormatThing : public EditorExtension
{
    VX_DECLARE_OBJECT(SerializedFormatThing, EditorExtension)
    DECLARE_SERIALIZE(SerializedFormatThing)
public:
    SerializedFormatThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    int32_t m_Value = 0;
};

template <class TransferFunction>
void SerializedFormatThing::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(SerializedFormatThing, "SerializedFormatThing", 900201, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SerializedFormatThing)

// A class that objects stored under two other IDs read as.
class SerializedFormatSuccessor : public SerializedFormatThing
{
    VX_DECLARE_OBJECT(SerializedFormatSuccessor, SerializedFormatThing)
public:
    SerializedFormatSuccessor(MemLabelId label, CreationMode mode) : SerializedFormatThing(label, mode) {}
};

namespace
{
const int32_t kSuccessorFormerIDs[2] = {900297, 900298};
const FormerClassIDs kSuccessorFormer{2, kSuccessorFormerIDs};
const TypeAttribute kSuccessorAttributes[1] = {{&kFormerClassIDsAttribute, &kSuccessorFormer}};
} // namespace

VX_IMPLEMENT_OBJECT_OWN_RECORD(SerializedFormatSuccessor, "SerializedFormatSuccessor", 900202, kTypeFlagsNone, info.attributes = kSuccessorAttributes;
                               info.attributeCount = 1);

namespace
{
constexpr uint32_t kThingClassID = 900201;

// How the stored tree of the field may differ from the running one.
struct StoredValueNode
{
    uint32_t metaFlags = 0;
    uint32_t index = 1;
    bool twice = false; // a second field of the same form after it (the root keeps its size)
};

struct FixtureOptions
{
    uint32_t version = 17;
    bool big = false;
    std::string engineVersion = "X\n2";
    uint32_t targetPlatform = 9;
    uint32_t objectType = 0;
    int16_t scriptTypeIndex = -1;
    int64_t secondLocalID = 0; // a second object when non-zero
    bool tree = false;
    int32_t value = 42;
    StoredValueNode storedNode;
    uint32_t dataOffset = 0; // 0: right after the metadata, rounded to 16
    size_t extraMetadataBytes = 0;
    std::string externalPath = "other.assets";
    uint32_t classID = kThingClassID;
    uint32_t objectByteSize = 4;
    uint32_t typeCount = 1;
    uint8_t secondStripped = 0; // the second entry's stripped byte (versions 15 and 16)
};

// The type tree of SerializedFormatThing in node-array form: root + one int.
ByteLayout ThingTreeBlob(bool big, const StoredValueNode& value = StoredValueNode())
{
    ByteLayout t;
    t.big = big;
    const std::string strings = std::string("SerializedFormatThing") + '\0' + "Base" + '\0' + "int" + '\0' + "m_Value" + '\0';
    t.u32(value.twice ? 3 : 2).u32(uint32_t(strings.size()));
    // version, level, flags, type offset, name offset, byte size, index, metaflags
    t.u16(1).u8(0).u8(0).u32(0).u32(22).u32(4).u32(0).u32(0);
    t.u16(1).u8(1).u8(0).u32(27).u32(31).u32(4).u32(value.index).u32(value.metaFlags);
    if (value.twice)
        t.u16(1).u8(1).u8(0).u32(27).u32(31).u32(4).u32(2).u32(0);
    t.bytes.insert(t.bytes.end(), strings.begin(), strings.end());
    return t;
}

// A version 14-17 file laid out field by field from the format tables.
std::vector<uint8_t> MakeFile(const FixtureOptions& o)
{
    ByteLayout m;
    m.big = o.big;
    m.str(o.engineVersion).u32(o.targetPlatform).u8(o.tree ? 1 : 0);
    m.u32(o.typeCount); // the one record below is written whatever the count says
    m.u32(o.classID);
    if (o.version >= 16)
        m.u8(0); // stripped
    if (o.version >= 17)
        m.u16(uint16_t(o.scriptTypeIndex));
    if (o.version >= 13 && (o.scriptTypeIndex >= 0 || o.classID == 0xFFFFFFFFu || o.classID == 114))
        m.zeros(16); // script ID hash
    m.zeros(16);     // type hash
    if (o.tree)
        m.append(ThingTreeBlob(o.big, o.storedNode));
    const int objects = o.secondLocalID ? 2 : 1;
    m.u32(uint32_t(objects));
    for (int i = 0; i < objects; ++i)
    {
        while (m.size() % 4)
            m.u8(0);
        m.u64(i == 0 ? 1 : uint64_t(o.secondLocalID)).u32(uint32_t(8 * i)).u32(o.objectByteSize);
        m.u32(o.version >= 16 ? o.objectType : o.classID);
        if (o.version <= 15)
            m.u16(uint16_t(o.classID));
        if (o.version <= 16)
            m.u16(uint16_t(o.scriptTypeIndex));
        if (o.version == 15 || o.version == 16)
            m.u8(i == 0 ? 0 : o.secondStripped);
    }
    m.u32(0); // script types
    m.u32(1).str("").zeros(16).u32(0).str(o.externalPath);
    m.str(""); // user information
    m.zeros(o.extraMetadataBytes);

    uint32_t dataOffset = o.dataOffset ? o.dataOffset : uint32_t((20 + m.size() + 15) & ~size_t(15));
    uint32_t fileSize = dataOffset + 16;
    ByteLayout f;
    f.be32(uint32_t(m.size())).be32(fileSize).be32(o.version).be32(dataOffset).u8(o.big ? 1 : 0).zeros(3);
    f.append(m);
    f.zeros(20 + m.size() <= dataOffset ? dataOffset - 20 - m.size() : 0);
    f.bytes.resize(dataOffset + 16, 0);
    ByteLayout value;
    value.big = o.big;
    value.u32(uint32_t(o.value)).zeros(4).u32(uint32_t(o.value + 1));
    std::memcpy(f.bytes.data() + (f.bytes.size() >= dataOffset + 12 ? dataOffset : 0), value.bytes.data(), 12);
    return f.bytes;
}

class SerializedFileFormat : public testing::Test
{
protected:
    SerializedFile* file = nullptr;
    void TearDown() override
    {
        if (file)
            file->DropReference();
    }
};

TEST_F(SerializedFileFormat, LittleEndianFileWithoutTreesReadsTablesAndObjects)
{
    FixtureOptions o;
    o.secondLocalID = 7;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    ASSERT_EQ(file->GetObjects().size(), 2u);
    EXPECT_EQ(file->GetObjects()[0].localIdentifierInFile, 1);
    EXPECT_EQ(file->GetObjects()[1].byteSize, 4u);
    EXPECT_FALSE(file->HasTypeTrees());
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    EXPECT_EQ(file->GetTypeOfObject(7), SerializedFormatThing::GetTypeStatic());
    EXPECT_EQ(file->GetTypeOfObject(3), nullptr);
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_STREQ(file->GetExternals()[0].pathName.c_str(), "other.assets");
    dynamic_array<int64_t> ids(kMemTempAlloc);
    file->ListProducibleObjects(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], 7);

    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    bool converted = true;
    TypeTree sentinel;
    TypeTree* tree = &sentinel;
    file->ReadObject(1, 1, true, &tree, &converted, thing);
    EXPECT_EQ(thing.m_Value, 42);
    EXPECT_FALSE(converted);
    EXPECT_EQ(tree, nullptr);
    EXPECT_TRUE(thing.IsPersistent());
    file->ReadObject(7, 1, true, nullptr, nullptr, thing);
    EXPECT_EQ(thing.m_Value, 43);
}

TEST_F(SerializedFileFormat, ObjectsStoredUnderAFormerClassIDReadAsTheClassThatNamesIt)
{
    BuildFormerClassIDTable();
    for (uint32_t former : {900297u, 900298u})
    {
        FixtureOptions o;
        o.classID = former;
        ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0) << former;
        EXPECT_EQ(file->GetTypeOfObject(1), SerializedFormatSuccessor::GetTypeStatic()) << former;
        file->DropReference();
        file = nullptr;
    }
    ClearFormerClassIDTable();
    FixtureOptions o;
    o.classID = 900297;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    EXPECT_NE(file->GetTypeOfObject(1), SerializedFormatSuccessor::GetTypeStatic()) << "without the table an ID is only itself";
}

TEST_F(SerializedFileFormat, ObjectTableStoredOutOfOrderIsSortedByLocalID)
{
    FixtureOptions o;
    o.secondLocalID = -4; // stored after local ID 1
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    ASSERT_EQ(file->GetObjects().size(), 2u);
    EXPECT_EQ(file->GetObjects()[0].localIdentifierInFile, -4);
    EXPECT_EQ(file->GetHighestLocalID(), 1);
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    file->ReadObject(1, 1, false, nullptr, nullptr, thing);
    EXPECT_EQ(thing.m_Value, 42);
    file->ReadObject(-4, 1, false, nullptr, nullptr, thing);
    EXPECT_EQ(thing.m_Value, 43);
}

// A version-8 file laid out by hand: the object's 4 bytes right after the header, then the
// metadata at the end, its first byte the endianness, its type tree in the recursive form.
TEST_F(SerializedFileFormat, VersionEightFileKeepsItsMetadataAtTheEndAndItsByteStartsUnshifted)
{
    ByteLayout m;
    m.u8(0).str("X\n2").u32(9).u32(1).u32(kThingClassID);
    // type, name, byte size, index, type flags, version, metaflags, child count
    m.str("SerializedFormatThing").str("Base").u32(4).u32(0).u32(0).u32(1).u32(0).u32(1);
    m.str("int").str("m_Value").u32(4).u32(1).u32(0).u32(1).u32(0).u32(0);
    m.zeros(4);                                                                              // versions 7 to 13
    m.u32(1).u32(1).u32(20).u32(4).u32(kThingClassID).u16(uint16_t(kThingClassID)).zeros(2); // one object at byte 20
    m.u32(1).str("").zeros(16).u32(0).str("other.assets").str("");                           // one external, user information
    const uint32_t fileSize = uint32_t(20 + 4 + m.size());
    ByteLayout f;
    f.be32(uint32_t(m.size())).be32(fileSize).be32(8).be32(0).zeros(4).u32(42).append(m);
    ASSERT_EQ(f.size(), fileSize);

    ASSERT_EQ(OpenSerializedBytes(f.bytes, file), 0);
    EXPECT_FALSE(file->IsBigEndian());
    EXPECT_TRUE(file->HasTypeTrees()) << "files before version 13 always store their trees";
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    ASSERT_EQ(file->GetObjects().size(), 1u);
    EXPECT_EQ(file->GetObjects()[0].byteStart, 20u) << "no data offset is added";
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_STREQ(file->GetExternals()[0].pathName.c_str(), "other.assets");
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    file->ReadObject(1, 1, false, nullptr, nullptr, thing);
    EXPECT_EQ(thing.m_Value, 42);

    // The endianness is the metadata's first byte: 2 is no byte order.
    std::vector<uint8_t> bad = f.bytes;
    bad[24] = 2;
    SerializedFile* refused = nullptr;
    ScopedLogCapture log;
    EXPECT_EQ(OpenSerializedBytes(bad, refused), -1);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(SerializedFileFormat, BigEndianFileIsReadThroughItsTypeTree)
{
    FixtureOptions o;
    o.big = true;
    o.tree = true;
    o.value = 0x01020304;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    EXPECT_TRUE(file->IsBigEndian());
    EXPECT_NE(file->GetTransferOptions() & kSwapEndianess, 0u);
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    bool converted = false;
    file->ReadObject(1, 1, false, nullptr, &converted, thing);
    EXPECT_EQ(thing.m_Value, 0x01020304);
    EXPECT_TRUE(converted);
}

TEST_F(SerializedFileFormat, StoredTreeEqualToTheRunningOneReadsDirectly)
{
    FixtureOptions o;
    o.tree = true;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    bool converted = true;
    file->ReadObject(1, 1, false, nullptr, &converted, thing);
    EXPECT_EQ(thing.m_Value, 42);
    EXPECT_FALSE(converted);
    EXPECT_EQ(file->GetTypes()[0].treeDiffers, 0);
}

TEST_F(SerializedFileFormat, StoredTreesCompareByLayoutNotByNumbering)
{
    const struct
    {
        const char* name;
        StoredValueNode node;
        int32_t differs;
    } cases[] = {
        {"the same tree", {}, 0},
        {"another index", {0, 7, false}, 0},
        {"other metaflags", {0x1 | 0x80000, 1, false}, 0},
        {"the field aligns", {kMetaFlagAlignBytes, 1, false}, 1},
        {"one field more", {0, 1, true}, 1},
    };
    for (const auto& c : cases)
    {
        FixtureOptions o;
        o.tree = true;
        o.storedNode = c.node;
        SerializedFile* f = nullptr;
        ASSERT_EQ(OpenSerializedBytes(MakeFile(o), f), 0) << c.name;
        SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
        bool converted = false;
        f->ReadObject(1, 1, false, nullptr, &converted, thing);
        EXPECT_EQ(f->GetTypes()[0].treeDiffers, c.differs) << c.name;
        EXPECT_EQ(converted, c.differs == 1) << c.name;
        EXPECT_EQ(thing.m_Value, 42) << c.name;
        f->DropReference();
    }
}

TEST_F(SerializedFileFormat, OneClassIsAlwaysReadThroughItsStoredTree)
{
    FixtureOptions o;
    o.tree = true;
    o.classID = 2089858483;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    EXPECT_EQ(file->GetTypes()[0].treeDiffers, 1);
    file->DropReference();
    o.classID = kThingClassID;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file), 0);
    EXPECT_EQ(file->GetTypes()[0].treeDiffers, -1) << "known once an object is read";
}

TEST_F(SerializedFileFormat, OlderEntryFormsAndPadding)
{
    // Versions 14 and 15 put the class ID and script index in the entry; 14 pads the
    // 64-bit ID to a multiple of 4 counted from the metadata start.
    for (uint32_t version : {14u, 15u, 16u})
    {
        FixtureOptions o;
        o.version = version;
        o.engineVersion = "XY\n2"; // shifts the entry off a 4-byte boundary
        SerializedFile* f = nullptr;
        ASSERT_EQ(OpenSerializedBytes(MakeFile(o), f), 0) << version;
        SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
        f->ReadObject(1, 1, false, nullptr, nullptr, thing);
        EXPECT_EQ(thing.m_Value, 42) << version;
        f->DropReference();
    }

    // A script record (class 114) carries its script's hash before the type hash, index or none.
    FixtureOptions script;
    script.version = 15;
    script.classID = 114;
    SerializedFile* f = nullptr;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(script), f), 0);
    ASSERT_EQ(f->GetObjects().size(), 1u);
    EXPECT_EQ(f->GetObjects()[0].byteSize, 4u);
    f->DropReference();
}

TEST_F(SerializedFileFormat, RefusedHeadersAndMetadata)
{
    ScopedLogCapture log;
    struct Case
    {
        const char* name;
        int expected;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto withHeaderWord = [](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = MakeFile(FixtureOptions());
        for (int i = 0; i < 4; ++i)
            b[offset + i] = uint8_t(value >> (24 - 8 * i));
        return b;
    };
    cases.push_back({"newer version", 1, withHeaderWord(8, 18)});
    cases.push_back({"version 1", -1, withHeaderWord(8, 1)});
    cases.push_back({"metadata size all ones", -1, withHeaderWord(0, 0xFFFFFFFFu)});
    cases.push_back({"data offset past the file", -1, withHeaderWord(12, 0x10000)});
    cases.push_back({"file size past the readable length", -1, withHeaderWord(4, 0x10000)});
    cases.push_back({"shorter than a header", -1, std::vector<uint8_t>(19, 0)});
    const std::vector<uint8_t> whole = MakeFile(FixtureOptions());
    cases.push_back({"cut short by five bytes", -1, std::vector<uint8_t>(whole.begin(), whole.end() - 5)});
    {
        std::vector<uint8_t> b = MakeFile(FixtureOptions());
        b[16] = 2;
        cases.push_back({"endianness 2", -1, b});
    }
    FixtureOptions extra;
    extra.extraMetadataBytes = 1;
    cases.push_back({"one byte after the metadata", -1, MakeFile(extra)});
    FixtureOptions platform;
    platform.targetPlatform = 8;
    cases.push_back({"another target platform", -1, MakeFile(platform)});
    FixtureOptions version3;
    version3.engineVersion = "X\n3";
    cases.push_back({"engine version 3", -1, MakeFile(version3)});
    FixtureOptions badType;
    badType.objectType = 5;
    cases.push_back({"type index past the type table", -1, MakeFile(badType)});
    FixtureOptions badScript;
    badScript.scriptTypeIndex = 3;
    cases.push_back({"script index past the script table", -1, MakeFile(badScript)});
    FixtureOptions twice;
    twice.secondLocalID = 1;
    cases.push_back({"two objects under one local ID", -1, MakeFile(twice)});
    FixtureOptions noTypes;
    noTypes.version = 15;
    noTypes.typeCount = 0;
    cases.push_back({"no type records before version 16", -1, MakeFile(noTypes)});
    FixtureOptions strippedOnce;
    strippedOnce.version = 16;
    strippedOnce.secondLocalID = 2;
    strippedOnce.secondStripped = 1;
    cases.push_back({"entries of one record disagree on stripping", -1, MakeFile(strippedOnce)});
    {
        std::vector<uint8_t> b = withHeaderWord(8, 8);
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(0x10000u >> (24 - 8 * i));
        cases.push_back({"version 8 with metadata larger than the file", -1, b});
    }
    for (const Case& c : cases)
    {
        SerializedFile* f = nullptr;
        EXPECT_EQ(OpenSerializedBytes(c.bytes, f, "damaged.assets"), c.expected) << c.name;
        EXPECT_EQ(f, nullptr) << c.name;
    }
    EXPECT_EQ(log.Count("Failed to load 'damaged.assets' because it was serialized with a newer version"), 1);
    EXPECT_EQ(log.Count("File's Build target is: 8"), 1);
    EXPECT_EQ(log.Count("Expected version: "), 1);
    EXPECT_EQ(log.Count("Invalid serialized file. File: \"damaged.assets\""), 4);
    EXPECT_EQ(log.Count("Unable to load type information from this file."), 1);
    EXPECT_GE(log.Count("Unknown error occurred while loading 'damaged.assets'."), 13);
    // A file cut short says so, in place of the unknown error.
    const std::string size = std::to_string(whole.size()), cut = std::to_string(whole.size() - 5);
    EXPECT_EQ(log.Count("Could not load 'damaged.assets': it is cut short: " + cut + " of the " + size + " bytes its header names."), 1);
    EXPECT_EQ(log.Count("Could not load 'damaged.assets': it is cut short: 19 bytes, less than a header."), 1);
    EXPECT_EQ(log.Count("Could not load 'damaged.assets': it is cut short: " + size + " of the 65536 bytes its header names."), 1);
}

TEST_F(SerializedFileFormat, EngineVersionIsNotCheckedForBuiltinResources)
{
    FixtureOptions o;
    o.engineVersion = "anything";
    ASSERT_EQ(OpenSerializedBytes(MakeFile(o), file, "res", kBuiltinResourceFileTransfer), 0);
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    file->ReadObject(1, 1, false, nullptr, nullptr, thing);
    EXPECT_EQ(thing.GetHideFlags(), 63u);
}

TEST_F(SerializedFileFormat, EngineVersionOfAFileWithoutTypeTreesMustMatchThisBuild)
{
    const std::string ours = GetFullEngineVersionString();
    struct Case
    {
        std::string stored;
        bool tree;
        int expected;
    };
    const Case cases[] = {
        {"X\n2", false, 0}, // after a line feed only the form number counts
        {ours + "\n2", false, 0},
        {"X\n3", false, -1},
        {ours, false, 0}, // without one the whole text must be this build's
        {"9.9.9", false, -1},
        {ours + " ", false, -1},
        {"9.9.9", true, 0}, // a file with type trees is read whatever made it
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        FixtureOptions o;
        o.engineVersion = c.stored;
        o.tree = c.tree;
        SerializedFile* f = nullptr;
        EXPECT_EQ(OpenSerializedBytes(MakeFile(o), f, "v.assets"), c.expected) << c.stored;
        const std::string message = "Invalid serialized file version. File: \"v.assets\". Expected version: " + ours + ". Actual version: " + c.stored + ".";
        EXPECT_EQ(log.Count(message), c.expected == 0 ? 0 : 1) << c.stored;
        if (f)
            f->DropReference();
    }
}

TEST_F(SerializedFileFormat, SizeLimit)
{
    ScopedLogCapture log;
    SerializedFile* f = nullptr;
    EXPECT_EQ(OpenSerializedBytes(MakeFile(FixtureOptions()), f, "huge.assets", 0, 4294967295ull), 2);
    EXPECT_EQ(log.Count("exceeds maximum. File name: 'huge.assets'"), 1);
    // One byte less passes the size check and reaches the header checks.
    EXPECT_EQ(OpenSerializedBytes(MakeFile(FixtureOptions()), f, "huge.assets", 0, 4294967294ull), 0);
    f->DropReference();
}

// Files before version 11 store no script table: a script object's script is read from its own
// data, at the m_Script field its stored tree places.
TEST_F(SerializedFileFormat, OldFilesTakeAScriptObjectsScriptFromItsData)
{
    auto make = [](const char* fieldName, uint32_t objectSize) {
        ByteLayout m;
        m.u8(0).str("X\n2").u32(9).u32(1).u32(114);
        // type, name, byte size, index, type flags, version, metaflags, child count
        m.str("MonoBehaviour").str("Base").u32(12).u32(0).u32(0).u32(1).u32(0).u32(2);
        m.str("int").str("m_Enabled").u32(4).u32(1).u32(0).u32(1).u32(0).u32(0);
        m.str("PPtr<MonoScript>").str(fieldName).u32(8).u32(2).u32(0).u32(1).u32(0).u32(0);
        m.zeros(4);
        m.u32(1).u32(1).u32(20).u32(objectSize).u32(114).u16(114).zeros(2); // one object at byte 20
        m.u32(0).str("");                                                   // no externals, user information
        const uint32_t fileSize = uint32_t(20 + 12 + m.size());
        ByteLayout f;
        f.be32(uint32_t(m.size())).be32(fileSize).be32(8).be32(0).zeros(4);
        f.u32(1).u32(2).u32(77).append(m); // enabled, then the script at file 2, local ID 77
        return f.bytes;
    };
    ASSERT_EQ(OpenSerializedBytes(make("m_Script", 12), file), 0);
    ASSERT_EQ(file->GetScriptTypes().size(), 1u);
    EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 2);
    EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 77);

    struct Case
    {
        const char* name;
        const char* fieldName;
        uint32_t objectSize;
    };
    const Case refused[] = {{"no m_Script field", "m_Other", 12}, {"m_Script past the object's end", "m_Script", 8}};
    for (const Case& c : refused)
    {
        ScopedLogCapture log;
        SerializedFile* damaged = nullptr;
        EXPECT_NE(OpenSerializedBytes(make(c.fieldName, c.objectSize), damaged), 0) << c.name;
        EXPECT_EQ(log.Count("Script extraction failure"), 1) << c.name;
    }
}

TEST_F(SerializedFileFormat, BuiltinScriptRedirectAndScriptReferencesPastTheExternals)
{
    // A script object (class -1) whose script lives at 12000 in the default resources.
    auto make = [](int32_t fileID, const std::string& external, uint32_t guidWord2 = 0) {
        ByteLayout m;
        m.str("X\n2").u32(9).u8(0).u32(1);
        m.u32(0xFFFFFFFFu).u8(0).u16(0).zeros(32); // class -1, script index 0, both hashes
        m.u32(1).u64(1).u32(0).u32(4).u32(0);
        m.u32(1).u32(uint32_t(fileID)).u64(12000);
        m.u32(1).str("").u32(0).u32(0).u32(guidWord2).u32(0).u32(0).str(external).str("");
        ByteLayout f;
        uint32_t dataOffset = uint32_t((20 + m.size() + 15) & ~size_t(15));
        f.be32(uint32_t(m.size())).be32(dataOffset + 4).be32(17).be32(dataOffset).u8(0).zeros(3).append(m);
        f.bytes.resize(dataOffset + 4, 0);
        return f.bytes;
    };
    ASSERT_EQ(OpenSerializedBytes(make(1, "library/vexal default resources"), file), 0);
    ASSERT_NE(file->GetTypeOfObject(1), nullptr);
    EXPECT_EQ(file->GetTypeOfObject(1)->persistentTypeID, 218);
    file->DropReference();
    // The default resources known by their GUID alone.
    ASSERT_EQ(OpenSerializedBytes(make(1, "elsewhere", 14), file), 0);
    ASSERT_NE(file->GetTypeOfObject(1), nullptr);
    EXPECT_EQ(file->GetTypeOfObject(1)->persistentTypeID, 218);
    file->DropReference();
    ASSERT_EQ(OpenSerializedBytes(make(1, "elsewhere", 15), file), 0);
    EXPECT_EQ(file->GetTypeOfObject(1), nullptr);
    file->DropReference();
    // A local file ID the external table does not have redirects nothing.
    ASSERT_EQ(OpenSerializedBytes(make(9, "library/vexal default resources"), file), 0);
    EXPECT_EQ(file->GetTypeOfObject(1), nullptr);
}

// A version-11 file, whose type trees are stored node by node: a root with `width` leaf
// children, or a chain down to the level `depth`.
std::vector<uint8_t> MakeRecursiveTreeFile(int32_t width, int depth)
{
    ByteLayout m;
    m.str("X").u32(9);
    m.u32(1).u32(1); // one type: class 1
    auto node = [&m](const char* type, const char* name, int32_t children) {
        m.str(type).str(name).u32(4).u32(0).u32(0).u32(1).u32(0).u32(uint32_t(children));
    };
    if (depth > 0)
        for (int level = 0; level <= depth; ++level)
            node("Node", "n", level < depth ? 1 : 0);
    else
    {
        node("Thing", "Base", width);
        for (int32_t i = 0; i < width && i < 6000; ++i)
            node("int", "a", 0);
    }
    m.zeros(4);                                  // versions 7 to 13
    m.u32(1).u32(1).u32(0).u32(4).u32(1).u16(1); // local ID, start, size, type, class
    m.u16(0xFFFF);                               // no script type
    m.u32(0).u32(0).str("");                     // script types, externals, user information
    ByteLayout f;
    const uint32_t dataOffset = uint32_t((20 + m.size() + 15) & ~size_t(15));
    f.be32(uint32_t(m.size())).be32(dataOffset + 4).be32(11).be32(dataOffset).u8(0).zeros(3).append(m);
    f.bytes.resize(dataOffset + 4, 0);
    return f.bytes;
}

TEST_F(SerializedFileFormat, StoredTreesNodeByNodeAreBoundedInWidthAndDepth)
{
    const struct
    {
        const char* name;
        int32_t width;
        int depth;
        int expected;
    } cases[] = {
        {"5000 children", 5000, 0, 0},
        {"5001 children", 5001, 0, -1},
        {"a negative child count", -1, 0, -1},
        {"deepest node at level 49", 0, 49, 0},
        {"deepest node at level 50", 0, 50, -1},
    };
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        SerializedFile* f = nullptr;
        EXPECT_EQ(OpenSerializedBytes(MakeRecursiveTreeFile(c.width, c.depth), f), c.expected) << c.name;
        EXPECT_EQ(log.Count("Fatal error while reading file. Header is invalid!"), c.expected == 0 ? 0 : 1) << c.name;
        if (f == nullptr)
            continue;
        ASSERT_NE(f->GetTypes()[0].typeTree, nullptr);
        EXPECT_EQ(f->GetTypes()[0].typeTree->GetNodeCount(), size_t(c.depth > 0 ? c.depth + 1 : c.width + 1)) << c.name;
        f->DropReference();
    }
}

bool ThingIsScripted(const RuntimeTypeInfo* type) { return type == SerializedFormatThing::GetTypeStatic(); }
bool ScriptOfThing(Object& object, core::string& name)
{
    if (!object.Is<SerializedFormatThing>())
        return false;
    name = "Game.Player";
    return true;
}
ScriptedLoadHooks MakeScriptedThingHooks(bool named)
{
    ScriptedLoadHooks hooks;
    hooks.isScriptedType = &ThingIsScripted;
    hooks.loadedScriptName = named ? &ScriptOfThing : nullptr;
    return hooks;
}
const ScriptedLoadHooks kScriptedThing = MakeScriptedThingHooks(false);
const ScriptedLoadHooks kNamedScriptedThing = MakeScriptedThingHooks(true);

TEST_F(SerializedFileFormat, DirectReadThatFallsShortIsReportedByWhatTheRecordNames)
{
    const struct
    {
        const char* name;
        uint32_t classID;
        bool scripted;
        const char* message;
    } cases[] = {
        {"registered class", kThingClassID, false, "Mismatched serialization in the builtin class 'SerializedFormatThing'. (Read 4 bytes but expected 8 bytes)"},
        {"scripted class", kThingClassID, true,
         "A scripted object (script unknown or not yet loaded) has a different serialization layout when loading. (Read 4 bytes but expected 8 bytes)\nDid you #ifdef VEXAL_EDITOR"},
        {"no class", 0xFFFFFFFFu, false, "Mismatched serialization in an unknown class. (Read 4 bytes but expected 8 bytes)"},
        {"unknown class ID", 900299, false, "Mismatched serialization in the unknown class with type id '900299'. (Read 4 bytes but expected 8 bytes)"},
    };
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        FixtureOptions o;
        o.classID = c.classID;
        o.objectByteSize = 8; // the class reads 4
        SerializedFile* f = nullptr;
        ASSERT_EQ(OpenSerializedBytes(MakeFile(o), f), 0) << c.name;
        SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
        {
            ScopedSlotInstall<const ScriptedLoadHooks> scripted(gScriptedLoadHooks, c.scripted ? &kScriptedThing : nullptr);
            f->ReadObject(1, 1, false, nullptr, nullptr, thing);
        }
        EXPECT_EQ(log.Count(c.message), 1) << c.name;
        EXPECT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.Count("\nThe object: path ID 1 in 'memory.assets'."), 1) << c.name;
        f->DropReference();
    }
    // A scripted object whose script is known names it.
    {
        ScopedLogCapture log;
        FixtureOptions o;
        o.objectByteSize = 8;
        SerializedFile* f = nullptr;
        ASSERT_EQ(OpenSerializedBytes(MakeFile(o), f), 0);
        SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
        {
            ScopedSlotInstall<const ScriptedLoadHooks> scripted(gScriptedLoadHooks, &kNamedScriptedThing);
            f->ReadObject(1, 1, false, nullptr, nullptr, thing);
        }
        EXPECT_EQ(log.Count("A scripted object (probably Game.Player?) has a different serialization layout when loading. (Read 4 bytes but expected 8 bytes)"), 1);
        f->DropReference();
    }
    // Consuming exactly the stored size reports nothing.
    ScopedLogCapture quiet;
    ASSERT_EQ(OpenSerializedBytes(MakeFile(FixtureOptions()), file), 0);
    SerializedFormatThing thing(kMemBaseObject, CreationMode::Default);
    file->ReadObject(1, 1, false, nullptr, nullptr, thing);
    EXPECT_TRUE(quiet.lines.empty());
}
} // namespace
