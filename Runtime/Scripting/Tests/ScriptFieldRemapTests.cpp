#include <gtest/gtest.h>
#include "Runtime/Scripting/Tests/ScriptFieldTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

namespace
{
using namespace fieldtests;

// Maps one ID to another and records every ID it is asked about.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t id, uint32_t) override
    {
        seen.push_back(id);
        return id == from ? to : id;
    }
    int32_t from = 0, to = 0;
    std::vector<int32_t> seen;
};

class ScriptFieldRemapTest : public ScriptFieldTest
{
protected:
    void SetUp() override
    {
        ScriptFieldTest::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            m_Objects[i] = ProduceObjectOfClass<ScriptTestWidget>(kMemBaseObject, CreationMode::Default);
            RegisterNewObject(m_Objects[i]);
            m_Wrappers[i] = Scripting::InstantiateScriptingWrapperForClass(Class<fakeengine::EngineComponent>(), m_Objects[i]);
        }
        m_Functor.from = m_Objects[0]->GetInstanceID();
        m_Functor.to = m_Objects[1]->GetInstanceID();
    }
    void TearDown() override
    {
        for (::Object* object : m_Objects)
        {
            object->CleanupBeforeDestroy();
            DeleteObjectInternal(object);
        }
        ScriptFieldTest::TearDown();
    }

    fakeengine::EngineObject* Wrapper(int i) { return reinterpret_cast<fakeengine::EngineObject*>(m_Wrappers[i]); }

    RemapTargets* Targets()
    {
        auto* t = vexrt::New<RemapTargets>();
        t->single = Wrapper(0);
        t->array = vexrt::ArrayOf<fakeengine::EngineObject*>::New(2);
        t->array->Elements()[0] = Wrapper(0);
        t->holder.target = Wrapper(0);
        t->holders = vexrt::ArrayOf<Holder>::New(1);
        t->holders->Elements()[0].target = Wrapper(1);
        return t;
    }

    void Remap(RemapTargets* targets, bool writeBack)
    {
        ReferenceRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&m_Functor);
        TransferScriptObject(remap, reinterpret_cast<ScriptingObjectPtr>(targets), Class<RemapTargets>(), nullptr);
    }

    ::Object* m_Objects[2] = {};
    ScriptingObjectPtr m_Wrappers[2] = {};
    RecordingFunctor m_Functor;
};

TEST_F(ScriptFieldRemapTest, ReferencesOnlyProgramKeepsWhatCanHoldReferences)
{
    std::vector<std::string> expected = {"<callback>", "single", "array", "list", "holder", "target", "holders", "target", "<callback>"};
    EXPECT_EQ(expected, FieldNames(Class<RemapTargets>(), kTransferKindRemapReferencesOnly));
}

TEST_F(ScriptFieldRemapTest, WritingPassStoresTheFunctorsAnswers)
{
    RemapTargets* t = Targets();
    Remap(t, true);
    int32_t a = m_Functor.from, b = m_Functor.to;
    EXPECT_EQ((std::vector<int32_t>{a, a, 0, a, b}), m_Functor.seen);
    EXPECT_EQ(Wrapper(1), t->single);
    EXPECT_EQ(Wrapper(1), t->array->Elements()[0]);
    EXPECT_EQ(nullptr, t->array->Elements()[1]);
    EXPECT_EQ(Wrapper(1), t->holder.target); // the struct is remapped in place
    EXPECT_EQ(Wrapper(1), t->holders->Elements()[0].target);
    ASSERT_NE(nullptr, t->list); // a missing list becomes an empty one
    EXPECT_EQ(0, t->list->get_Count());
    EXPECT_EQ(1, t->beforeCalls);
    EXPECT_EQ(1, t->afterCalls);
}

TEST_F(ScriptFieldRemapTest, CollectingPassOnlyLooks)
{
    RemapTargets* t = Targets();
    t->array = nullptr;
    Remap(t, false);
    int32_t a = m_Functor.from, b = m_Functor.to;
    EXPECT_EQ((std::vector<int32_t>{a, a, b}), m_Functor.seen);
    EXPECT_EQ(Wrapper(0), t->single);
    EXPECT_EQ(Wrapper(0), t->holder.target);
    EXPECT_EQ(nullptr, t->array);
    EXPECT_EQ(nullptr, t->list);
    EXPECT_EQ(1, t->beforeCalls);
    EXPECT_EQ(0, t->afterCalls);
}
} // namespace
