#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override { settings = CreateObjectFromCode<BuildSettings>(); }
    void TearDown() override { DeleteObjectInternal(settings); }
    BuildSettings* settings = nullptr;
};

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheSceneIndices)
{
    settings->InitAfterLoad(0);
    EXPECT_TRUE(settings->levelFileNames.empty());
    for (const char* scene : {"Assets/Title.scene", "Assets/One.scene", "Assets/Two.scene"})
        settings->scenes.push_back(core::string(scene));
    settings->InitAfterLoad(0);
    EXPECT_STREQ(settings->GetSceneFileName(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetSceneFileName(2).c_str(), "level2");
    EXPECT_TRUE(settings->GetSceneFileName(-1).empty());
    EXPECT_TRUE(settings->GetSceneFileName(3).empty());
}

TEST_F(BuildSettingsTest, PreferredDeviceTypesBecomeShellApis)
{
    struct Case
    {
        std::vector<int32_t> stored;
        size_t maximum;
        std::vector<int32_t> expected;
    } cases[] = {
        {{16, 8}, 4, {4, 2}},
        {{17}, 4, {2}},
        {{11, 16}, 1, {3}},
        {{17, 16}, 1, {2}},
        {{}, 4, {2}},
    };
    for (const Case& c : cases)
    {
        settings->m_GraphicsAPIs.assign(c.stored.data(), c.stored.data() + c.stored.size());
        dynamic_array<int32_t> apis = GetShellGraphicsAPIs(*settings, c.maximum);
        EXPECT_EQ(std::vector<int32_t>(apis.begin(), apis.end()), c.expected);
    }
}

// Hand-made stored form: four empty lists, the GUID, eight flags, the version, the empty
// token and three empty lists.
dynamic_array<uint8_t> StoredBytes(const char* version)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    for (int i = 0; i < 4; ++i)
        put32(0);
    for (uint32_t word : {0x11u, 0x22u, 0x33u, 0x44u})
        put32(word);
    for (uint8_t flag : {0, 1, 0, 1, 1, 0, 1, 0})
        bytes.push_back(flag);
    const size_t length = std::strlen(version);
    put32(uint32_t(length));
    for (size_t i = 0; i < length; ++i)
        bytes.push_back(uint8_t(version[i]));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    put32(0); // token
    put32(0); // class hashes
    put32(0); // script hashes
    put32(1); // one graphics API
    put32(16);
    return bytes;
}

int s_Incompatible = 0;
void CountIncompatible() { ++s_Incompatible; }

TEST_F(BuildSettingsTest, DirectReadTakesTheStoredBytesAndChecksTheVersion)
{
    ScopedSlotInstall<IncompatibleBuildDataHandler> handler(gIncompatibleBuildDataHandler, &CountIncompatible);
    for (const char* version : {"5.0.0a1", "6.1.2f1"})
    {
        dynamic_array<uint8_t> bytes = StoredBytes(version);
        s_Incompatible = 0;
        EXPECT_EQ(ReadDirectBytes(*settings, bytes.data(), bytes.size()), bytes.size()) << version;
        EXPECT_EQ(s_Incompatible, 0);
        EXPECT_EQ(settings->buildGUID.data[2], 0x33u);
        EXPECT_TRUE(settings->hasShadows);
        EXPECT_FALSE(settings->hasSoftShadows); // defaults to true: the stored 0 was taken
        EXPECT_FALSE(settings->isDebugBuild);
        EXPECT_TRUE(settings->usesOnMouseEvents);
        ASSERT_EQ(settings->m_GraphicsAPIs.size(), 1u);
        EXPECT_EQ(settings->m_GraphicsAPIs[0], 16);
        EXPECT_EQ(WriteDirectBytes(*settings).size(), bytes.size());
    }
    ScopedLogCapture log;
    for (const char* version : {"4.6.0f1", "5.0.0a0"})
    {
        dynamic_array<uint8_t> bytes = StoredBytes(version);
        s_Incompatible = 0;
        ReadDirectBytes(*settings, bytes.data(), bytes.size());
        EXPECT_EQ(s_Incompatible, 1) << version;
    }
    EXPECT_EQ(log.Count("Incompatible build settings."), 2);
}

TypeTreeIterator FindChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

TEST_F(BuildSettingsTest, TypeTreeHasTheGuidNodeAndMapsOfPairs)
{
    TypeTree tree;
    BuildTypeTree(*settings, tree);
    const TypeTreeIterator guid = FindChild(tree.Root(), "buildGUID");
    ASSERT_FALSE(guid.IsNull());
    EXPECT_STREQ(guid.Type(), "GUID");
    EXPECT_EQ(guid.GetNode()->m_ByteSize, 16);
    const char* const kWords[] = {"data[0]", "data[1]", "data[2]", "data[3]"};
    TypeTreeIterator word = guid.FirstChild();
    for (const char* name : kWords)
    {
        ASSERT_FALSE(word.IsNull());
        EXPECT_STREQ(word.Name(), name);
        EXPECT_STREQ(word.Type(), "unsigned int");
        word = word.NextSibling();
    }
    EXPECT_TRUE(word.IsNull());
    EXPECT_TRUE(FindChild(tree.Root(), "data[0]").IsNull());

    for (const char* mapName : {"runtimeClassHashes", "scriptHashes"})
    {
        const TypeTreeIterator map = FindChild(tree.Root(), mapName);
        ASSERT_FALSE(map.IsNull()) << mapName;
        EXPECT_STREQ(map.Type(), "map");
        const TypeTreeIterator array = map.FirstChild();
        ASSERT_TRUE(array.GetNode()->IsArray());
        const TypeTreeIterator pair = FindChild(array, "data");
        ASSERT_FALSE(pair.IsNull());
        EXPECT_STREQ(pair.Type(), "pair");
        EXPECT_STREQ(FindChild(pair, "second").Type(), "Hash128");
    }
    EXPECT_STREQ(FindChild(FindChild(FindChild(tree.Root(), "runtimeClassHashes").FirstChild(), "data"), "first").Type(), "int");
}

// A stored tree as another writer lays it out: only some keys, in another order.
struct StoredNode
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    bool isArray;
    bool aligns;
};
void BuildStoredTree(TypeTree& tree, const std::vector<StoredNode>& nodes)
{
    std::vector<TypeTreeIterator> parents;
    for (const StoredNode& n : nodes)
    {
        parents.resize(size_t(n.level));
        const TypeTreeIterator it = n.level == 0 ? tree.Root() : tree.AddChild(parents.back());
        tree.SetType(it, n.type);
        tree.SetName(it, n.name);
        TypeTreeNode& node = tree.GetNode(it.GetIndex());
        node.m_ByteSize = n.byteSize;
        node.m_TypeFlags = n.isArray ? kTypeFlagIsArray : kTypeFlagNone;
        node.m_MetaFlag = n.aligns ? kMetaFlagAlignBytes : 0;
        parents.push_back(it);
    }
}

TEST_F(BuildSettingsTest, ConvertingReadFindsTheGuidAndTheClassHashMap)
{
    std::vector<StoredNode> nodes = {
        {0, "BuildSettings", "Base", -1, false, false},
        {1, "string", "m_Version", -1, false, true},
        {2, "Array", "Array", -1, true, false},
        {3, "int", "size", 4, false, false},
        {3, "char", "data", 1, false, false},
        {1, "GUID", "buildGUID", 16, false, false},
        {2, "unsigned int", "data[0]", 4, false, false},
        {2, "unsigned int", "data[1]", 4, false, false},
        {2, "unsigned int", "data[2]", 4, false, false},
        {2, "unsigned int", "data[3]", 4, false, false},
        {1, "map", "runtimeClassHashes", -1, false, true},
        {2, "Array", "Array", -1, true, false},
        {3, "int", "size", 4, false, false},
        {3, "pair", "data", 20, false, false},
        {4, "int", "first", 4, false, false},
        {4, "Hash128", "second", 16, false, false},
    };
    for (int i = 0; i < 16; ++i)
    {
        static const char* const kBytes[] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
                                             "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        nodes.push_back({5, "UInt8", kBytes[i], 1, false, false});
    }
    TypeTree tree;
    BuildStoredTree(tree, nodes);

    // "5.0.0a1" with its padding, the four GUID words, one (class 4, hash 01..10) pair.
    const uint8_t bytes[] = {
        0x07,
        0x00,
        0x00,
        0x00,
        '5',
        '.',
        '0',
        '.',
        '0',
        'a',
        '1',
        0x00,
        0x11,
        0x00,
        0x00,
        0x00,
        0x22,
        0x00,
        0x00,
        0x00,
        0x33,
        0x00,
        0x00,
        0x00,
        0x44,
        0x00,
        0x00,
        0x00,
        0x01,
        0x00,
        0x00,
        0x00,
        0x04,
        0x00,
        0x00,
        0x00,
        0x01,
        0x02,
        0x03,
        0x04,
        0x05,
        0x06,
        0x07,
        0x08,
        0x09,
        0x0A,
        0x0B,
        0x0C,
        0x0D,
        0x0E,
        0x0F,
        0x10,
    };
    ReadConverting(*settings, tree, bytes, sizeof(bytes));
    EXPECT_EQ(settings->buildGUID.data[0], 0x11u);
    EXPECT_EQ(settings->buildGUID.data[3], 0x44u);
    ASSERT_EQ(settings->runtimeClassHashes.size(), 1u);
    ASSERT_NE(settings->runtimeClassHashes[0].type, nullptr);
    EXPECT_EQ(settings->runtimeClassHashes[0].type->persistentTypeID, 4);
    EXPECT_EQ(settings->runtimeClassHashes[0].hash.hashData.bytes[0], 0x01);
    EXPECT_EQ(settings->runtimeClassHashes[0].hash.hashData.bytes[15], 0x10);
    EXPECT_STREQ(settings->m_Version.c_str(), "5.0.0a1");
}

TEST_F(BuildSettingsTest, OldBuildDataEndsTheProcess)
{
    dynamic_array<uint8_t> bytes = StoredBytes("4.6.0f1");
    EXPECT_EXIT(ReadDirectBytes(*settings, bytes.data(), bytes.size()), testing::ExitedWithCode(1), "");
}
}
