#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/TestAssembly/ScriptFieldTestAssembly.h"

// A loose script host: no game object, no update lists.
class TransferTestHost : public NamedObject
{
    VX_DECLARE_OBJECT(TransferTestHost, NamedObject)
public:
    TransferTestHost(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    ManagedMonoBehaviourRef m_Ref;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(TransferTestHost, "TransferTestHost", 910111, kTypeFlagsNone);

namespace
{
using fieldtests::Node;
using fieldtests::Selection;

class ManagedRefTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string("FieldTests.dll"));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();
        BuildFieldTransferTables();
        m_Script = CreateObjectFromCode<MonoScript>(2);
        m_Script->Init(core::string("Selection"), core::string("Game"), core::string("FieldTests"), 0);
        m_Script->InitAfterLoad(0);
        AddScriptToScriptList(m_Script->GetInstanceID());
    }
    void TearDown() override
    {
        for (TransferTestHost* host : m_Hosts)
        {
            host->m_Ref.ReleaseInstance(*host);
            host->CleanupBeforeDestroy();
            DeleteObjectInternal(host);
        }
        m_Script->CleanupBeforeDestroy();
        DeleteObjectInternal(m_Script);
        DestroyFieldTransferTables();
        MonoManager& manager = GetTestMonoManager();
        manager.GetScripts().clear();
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }

    TransferTestHost* Host()
    {
        TransferTestHost* host = CreateObjectFromCode<TransferTestHost>();
        m_Hosts.push_back(host);
        return host;
    }
    static Selection* Instance(TransferTestHost* host) { return reinterpret_cast<Selection*>(host->m_Ref.GetInstance(*host)); }

    MonoScript* m_Script = nullptr;
    std::vector<TransferTestHost*> m_Hosts;
};

void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

std::vector<uint8_t> WriteBoth(TransferTestHost* host)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    host->m_Ref.Transfer(*host, writer, 1);
    host->m_Ref.Transfer(*host, writer, 0);
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}

TEST_F(ManagedRefTransferTest, ScriptReferenceThenFieldsRoundTripThroughBinary)
{
    TransferTestHost* source = Host();
    source->m_Ref.SetScript(*source, m_Script->GetInstanceID(), nullptr);
    Selection* instance = Instance(source);
    ASSERT_NE(nullptr, instance);
    instance->baseValue = 1;
    instance->middleValue = 2;
    instance->publicValue = 3;
    instance->keptValue = 4;
    instance->node = vexrt::New<Node>();
    instance->node->value = 5;
    instance->lastValue = 6;

    // In-memory data: the reference is the instance ID and a path ID of 0, then the fields in order.
    std::vector<uint8_t> expected;
    PutInt32(expected, m_Script->GetInstanceID());
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    for (int32_t value : {1, 2, 3, 4, 5, 6})
        PutInt32(expected, value);
    const std::vector<uint8_t> bytes = WriteBoth(source);
    ASSERT_EQ(expected, bytes);

    // Reading the reference assigns the script, which creates the instance the fields go into.
    TransferTestHost* target = Host();
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    target->m_Ref.Transfer(*target, reader, 1);
    EXPECT_EQ(m_Script->GetInstanceID(), target->m_Ref.GetScriptInstanceID());
    ASSERT_NE(nullptr, Instance(target));
    target->m_Ref.Transfer(*target, reader, 0);
    EXPECT_EQ(bytes.size(), reader.GetCursor().GetPosition());
    Selection* copy = Instance(target);
    EXPECT_EQ(1, copy->baseValue);
    EXPECT_EQ(2, copy->middleValue);
    EXPECT_EQ(3, copy->publicValue);
    EXPECT_EQ(4, copy->keptValue);
    ASSERT_NE(nullptr, copy->node);
    EXPECT_EQ(5, copy->node->value);
    EXPECT_EQ(6, copy->lastValue);
}

TEST_F(ManagedRefTransferTest, HostWithoutInstanceWritesOnlyTheReference)
{
    TransferTestHost* host = Host();
    std::vector<uint8_t> expected(12, 0);
    EXPECT_EQ(expected, WriteBoth(host));
}

struct RecordingIDFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        return answer;
    }
    std::vector<int32_t> seen;
    std::vector<uint32_t> flags;
    int32_t answer = 0;
};

TEST_F(ManagedRefTransferTest, RemapPassesScriptReferenceAndStoresTheAnswerOnlyWhenWritingBack)
{
    for (bool writeBack : {false, true})
    {
        TransferTestHost* host = Host();
        host->m_Ref.SetScript(*host, m_Script->GetInstanceID(), nullptr);
        RecordingIDFunctor functor;
        ReferenceRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        remap.PushMetaFlag(0x40);
        host->m_Ref.Transfer(*host, remap, 1);
        EXPECT_EQ(std::vector<int32_t>{m_Script->GetInstanceID()}, functor.seen);
        EXPECT_EQ(std::vector<uint32_t>{0x40}, functor.flags);
        EXPECT_EQ(writeBack ? 0 : m_Script->GetInstanceID(), host->m_Ref.GetScriptInstanceID()) << writeBack;
    }
}

void DumpNode(const TypeTreeIterator& it, int depth, std::string& out)
{
    char line[256];
    std::snprintf(line, sizeof(line), "%*s%s %s %d\n", depth * 2, "", it.Name(), it.Type(), it.GetNode()->m_ByteSize);
    out += line;
    for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.NextSibling())
        DumpNode(child, depth + 1, out);
}

TEST_F(ManagedRefTransferTest, TypeTreeStartsWithScriptReferenceThenScriptFields)
{
    TransferTestHost* host = Host();
    host->m_Ref.SetScript(*host, m_Script->GetInstanceID(), nullptr);
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    host->m_Ref.Transfer(*host, builder, 1);
    host->m_Ref.Transfer(*host, builder, 0);
    builder.EndTransfer();
    std::string dump;
    DumpNode(tree.Root(), 0, dump);
    const std::string expected = "Base MonoBehaviour 36\n"
                                 "  m_Script PPtr<MonoScript> 12\n"
                                 "    m_FileID int 4\n"
                                 "    m_PathID SInt64 8\n"
                                 "  baseValue int 4\n"
                                 "  middleValue int 4\n"
                                 "  publicValue int 4\n"
                                 "  keptValue int 4\n"
                                 "  node Node 4\n"
                                 "    value int 4\n"
                                 "  lastValue int 4\n";
    EXPECT_EQ(expected, dump);
    EXPECT_EQ(0u, tree.Root().FirstChild().GetNode()->m_MetaFlag);
}
} // namespace
