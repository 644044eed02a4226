// The fixture of the script-field tests: the field-test assembly loaded, the tables built,
// and helpers that write, read and show transferred bytes.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Tests/Fixtures/TestAssembly/ScriptFieldTestAssembly.h"

namespace fieldtests
{
class ScriptFieldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string("FieldTests.dll"));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();
        BuildFieldTransferTables();
    }
    void TearDown() override
    {
        DestroyFieldTransferTables();
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }

    template <class T>
    static ScriptingClassPtr Class()
    {
        return reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<T>());
    }

    static std::vector<std::string> FieldNames(ScriptingClassPtr klass, uint16_t key)
    {
        TransferCommandList list;
        BuildTransferCommands(klass, 0, key, *GetFieldTransferTable(key), list, false, nullptr);
        std::vector<std::string> names;
        for (const TransferCommand& c : list.commands)
            names.push_back(c.fieldName ? c.fieldName : "<callback>");
        return names;
    }

    template <class T>
    static std::vector<uint8_t> Write(T* instance, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        DirectBinaryWrite writer(flags);
        writer.GetCursor().InitWrite(out);
        TransferScriptObject(writer, reinterpret_cast<ScriptingObjectPtr>(instance), Class<T>(), nullptr);
        writer.GetCursor().CompleteWriting();
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    template <class T>
    static size_t Read(T* instance, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        DirectBinaryRead reader(flags);
        reader.GetCursor().Init(bytes.data(), bytes.size());
        TransferScriptObject(reader, reinterpret_cast<ScriptingObjectPtr>(instance), Class<T>(), nullptr);
        return reader.GetCursor().GetPosition();
    }
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

inline void DumpNode(const TypeTreeIterator& it, int depth, std::string& out)
{
    const TypeTreeNode* node = it.GetNode();
    char line[256];
    std::snprintf(line, sizeof(line), "%*s%s %s %d %x%s\n", depth * 2, "", it.Name(), it.Type(), node->m_ByteSize, node->m_MetaFlag,
                  node->m_Version != 1 ? (" v" + std::to_string(node->m_Version)).c_str() : "");
    out += line;
    for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.NextSibling())
        DumpNode(child, depth + 1, out);
}

// The type tree of a script object under a "Base" node, one line per node: name, type, size, metaflags.
inline std::string BuildTree(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptObject(builder, instance, klass, nullptr);
    builder.EndTransfer();
    std::string out;
    DumpNode(tree.Root(), 0, out);
    return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buffer[4];
    for (uint8_t b : bytes)
    {
        std::snprintf(buffer, sizeof(buffer), "%02x ", b);
        out += buffer;
    }
    return out;
}

inline std::string Utf8(vexrt::String* s)
{
    char buffer[256];
    vexrt::StringToUTF8(s, buffer, sizeof(buffer));
    return buffer;
}

class ScriptFieldReferenceTest : public ScriptFieldTest
{
protected:
    void SetUp() override
    {
        ScriptFieldTest::SetUp();
        m_Widget = ProduceObjectOfClass<ScriptTestWidget>(kMemBaseObject, CreationMode::Default);
        RegisterNewObject(m_Widget);
        // The widget's wrapper is a plain component, not a game object.
        m_Wrapper = Scripting::InstantiateScriptingWrapperForClass(Class<fakeengine::EngineComponent>(), m_Widget);
    }
    void TearDown() override
    {
        m_Widget->CleanupBeforeDestroy();
        DeleteObjectInternal(m_Widget);
        ScriptFieldTest::TearDown();
    }

    std::vector<uint8_t> ReferenceData(int32_t a, int32_t b, int32_t element)
    {
        std::vector<uint8_t> data;
        auto put32 = [&](int32_t v) {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        };
        auto pptr = [&](int32_t id) {
            put32(id);
            put32(0);
            put32(0);
        };
        pptr(a);
        pptr(b);
        put32(1);
        pptr(element);
        put32(42);
        return data;
    }

    ::Object* m_Widget = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

} // namespace fieldtests
