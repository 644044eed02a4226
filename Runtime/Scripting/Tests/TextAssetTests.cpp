#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
template <class T>
dynamic_array<uint8_t> WriteBytes(T& object)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(out);
    writer.Transfer(object, "Base");
    writer.GetCursor().CompleteWriting();
    return out;
}

template <class T>
size_t ReadBytes(T& object, const std::vector<uint8_t>& bytes)
{
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    reader.Transfer(object, "Base");
    return reader.GetCursor().GetPosition();
}

template <class T>
T* Make()
{
    return static_cast<T*>(ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::Default));
}

// Name "t", then the five bytes "ab\0cd" padded to eight.
const std::vector<uint8_t> kTextAssetBytes = {1, 0, 0, 0, 't', 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0, 0, 0};

TEST(TextAsset, StoresCountBytesAndPaddingAndReadsThemBack)
{
    TextAsset* asset = Make<TextAsset>();
    asset->SetName("t");
    asset->SetScript(core::string("ab\0cd", 5));
    dynamic_array<uint8_t> bytes = WriteBytes(*asset);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kTextAssetBytes);

    TextAsset* read = Make<TextAsset>();
    EXPECT_EQ(ReadBytes(*read, kTextAssetBytes), kTextAssetBytes.size());
    EXPECT_STREQ(read->GetName(), "t");
    ASSERT_EQ(read->GetScript().size(), 5u);
    EXPECT_EQ(std::memcmp(read->GetScript().data(), "ab\0cd", 5), 0);
    DestructAndFreeObject(asset);
    DestructAndFreeObject(read);
}

TEST(TextAsset, TypeTreeNamesScriptAsAlignedString)
{
    TextAsset* asset = Make<TextAsset>();
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, asset, sizeof(TextAsset));
    builder.Transfer(*asset, "Base");
    bool found = false;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.Name(), "m_Script") == 0)
        {
            found = true;
            EXPECT_STREQ(node.Type(), "string");
            EXPECT_EQ(node.GetNode()->m_MetaFlag & 0x4000001u, 0x4000001u);
        }
    }
    EXPECT_TRUE(found);
    DestructAndFreeObject(asset);
}

// Older data without "m_Script": the text stays as it was.
TEST(TextAsset, ConvertingReadWithoutScriptFieldLeavesTextEmpty)
{
    MonoScript* older = Make<MonoScript>();
    older->SetName("old");
    dynamic_array<uint8_t> bytes = WriteBytes(*older);
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, older, sizeof(MonoScript));
    builder.Transfer(*older, "Base");

    TextAsset* read = Make<TextAsset>();
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    reader.Transfer(*read, "Base");
    EXPECT_STREQ(read->GetName(), "old");
    EXPECT_TRUE(read->GetScript().empty());
    DestructAndFreeObject(older);
    DestructAndFreeObject(read);
}

// Name "s", order -5, zero hash, "Mover", "Game", "Tests" each padded to four.
TEST(MonoScript, StoredRecordCarriesThreeStringsAfterTheHash)
{
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 's', 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF};
    bytes.insert(bytes.end(), 16, 0);
    for (const char* text : {"Mover", "Game", "Tests"})
    {
        uint32_t n = uint32_t(std::strlen(text));
        bytes.insert(bytes.end(), {uint8_t(n), 0, 0, 0});
        bytes.insert(bytes.end(), text, text + n);
        bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    }
    MonoScript* script = Make<MonoScript>();
    EXPECT_EQ(ReadBytes(*script, bytes), bytes.size());
    EXPECT_EQ(script->GetExecutionOrder(), -5);
    EXPECT_EQ(script->GetScriptClassName(), "Mover");
    EXPECT_EQ(script->GetNameSpace(), "Game");
    EXPECT_EQ(script->GetAssemblyName(), "Tests");
    EXPECT_EQ(script->GetScriptFullClassName(), "Game.Mover");
    dynamic_array<uint8_t> written = WriteBytes(*script);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes);
    DestructAndFreeObject(script);
}
} // namespace
