#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Scripting/Tests/LifeCycleTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
using namespace behaviourtests;
using lifecycletests::Stored;

class MonoBehaviourTransferTest : public MonoBehaviourTest
{
protected:
    void SetUp() override
    {
        MonoBehaviourTest::SetUp();
        BuildFieldTransferTables();
        m_Script = CreateObjectFromCode<MonoScript>(2);
        m_Script->Init(core::string("Stored"), core::string("Game"), core::string("LifeCycleTests"), 0);
        m_Script->InitAfterLoad(0);
        AddScriptToScriptList(m_Script->GetInstanceID());
    }
    void TearDown() override
    {
        for (::MonoBehaviour* b : m_Hosts)
            DeleteObjectInternal(b);
        m_Script->CleanupBeforeDestroy();
        DeleteObjectInternal(m_Script);
        GetTestMonoManager().GetScripts().clear();
        DestroyFieldTransferTables();
        MonoBehaviourTest::TearDown();
    }
    // A loose host: no game object, so its name is its own.
    ::MonoBehaviour& Host()
    {
        ::MonoBehaviour* b = CreateObjectFromCode<::MonoBehaviour>();
        m_Hosts.push_back(b);
        return *b;
    }
    static Stored* Fields(::MonoBehaviour& b) { return reinterpret_cast<Stored*>(b.GetInstance()); }

    MonoScript* m_Script = nullptr;
    std::vector<::MonoBehaviour*> m_Hosts;
};

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

TEST_F(MonoBehaviourTransferTest, StoredFormIsBehaviourThenScriptThenNameThenScriptFields)
{
    ::MonoBehaviour& source = Host();
    source.GetManagedReference().SetScript(source, m_Script->GetInstanceID(), nullptr);
    ASSERT_NE(Fields(source), nullptr);
    source.SetName("abc");
    Fields(source)->score = 7;
    Fields(source)->speed = 1.5f;

    // Worked out by hand: in-memory references are (instance ID, path ID 0).
    std::vector<uint8_t> expected;
    Put32(expected, 0); // m_GameObject: m_FileID
    Put32(expected, 0); // m_PathID, 64 bits
    Put32(expected, 0);
    expected.insert(expected.end(), {1, 0, 0, 0}); // m_Enabled, aligned
    Put32(expected, uint32_t(m_Script->GetInstanceID()));
    Put32(expected, 0);
    Put32(expected, 0);
    Put32(expected, 3); // m_Name
    expected.insert(expected.end(), {'a', 'b', 'c', 0});
    Put32(expected, 7);          // score
    Put32(expected, 0x3FC00000); // speed 1.5

    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    source.Transfer(writer);
    writer.GetCursor().CompleteWriting();
    ASSERT_EQ(expected, std::vector<uint8_t>(out.begin(), out.end()));

    ::MonoBehaviour& target = Host();
    DirectBinaryRead reader;
    reader.GetCursor().Init(expected.data(), expected.size());
    target.Transfer(reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), expected.size());
    EXPECT_STREQ(target.GetName(), "abc");
    EXPECT_TRUE(target.GetEnabled());
    EXPECT_EQ(target.GetManagedReference().GetScriptInstanceID(), m_Script->GetInstanceID());
    ASSERT_NE(Fields(target), nullptr);
    EXPECT_EQ(Fields(target)->score, 7);
    EXPECT_EQ(Fields(target)->speed, 1.5f);
}

void DumpNode(const TypeTreeIterator& it, int depth, std::string& out)
{
    char line[256];
    std::snprintf(line, sizeof(line), "%*s%s %s %d 0x%x\n", depth * 2, "", it.Name(), it.Type(), it.GetNode()->m_ByteSize, it.GetNode()->m_MetaFlag);
    out += line;
    for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.NextSibling())
        DumpNode(child, depth + 1, out);
}

TEST_F(MonoBehaviourTransferTest, TypeTreeNamesTheNameWithItsFlagsBetweenScriptAndFields)
{
    ::MonoBehaviour& b = Host();
    b.GetManagedReference().SetScript(b, m_Script->GetInstanceID(), nullptr);
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0);
    builder.Transfer(b, "Base");
    std::string dump;
    DumpNode(tree.Root(), 0, dump);
    // Only the order of the top-level fields and the name's shape are checked here.
    std::vector<std::string> topLevel;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        topLevel.push_back(child.Name());
    EXPECT_EQ(topLevel, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name", "score", "speed"})) << dump;
    TypeTreeIterator name = tree.Root().FirstChild().NextSibling().NextSibling().NextSibling();
    EXPECT_STREQ(name.Type(), "string");
    // Its own flags, plus the bit that says its character array aligns after itself.
    EXPECT_EQ(name.GetNode()->m_MetaFlag, 0x80001u | 0x8000u) << dump;
    TypeTreeIterator data = name.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(data.Name(), "data");
    EXPECT_EQ(data.GetNode()->m_ByteSize, 1);
}

TEST_F(MonoBehaviourTransferTest, RemapVisitsTheScriptReference)
{
    struct Recorder : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID;
        }
        std::vector<int32_t> seen;
    } functor;
    ::MonoBehaviour& b = Host();
    b.GetManagedReference().SetScript(b, m_Script->GetInstanceID(), nullptr);
    ReferenceRemapTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&functor);
    b.Transfer(remap);
    EXPECT_NE(std::find(functor.seen.begin(), functor.seen.end(), m_Script->GetInstanceID()), functor.seen.end());
}
} // namespace
