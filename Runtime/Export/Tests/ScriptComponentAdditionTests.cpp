#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

// Script classes a game might try to add, in an assembly of their own.
namespace additiontests
{
using namespace vexrt;

#define VX_MEMBERS_Single(F, S, M, X)
class Single : public fakeengine::MonoBehaviour
{
    VX_CLASS(Single, fakeengine::MonoBehaviour, "Game", "Single", "AdditionTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SingleChild(F, S, M, X)
class SingleChild : public Single
{
    VX_CLASS(SingleChild, Single, "Game", "SingleChild", "AdditionTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AbstractPart(F, S, M, X)
class AbstractPart : public fakeengine::MonoBehaviour
{
    VX_CLASS(AbstractPart, fakeengine::MonoBehaviour, "Game", "AbstractPart", "AdditionTests.dll", TypeAttr::Public | TypeAttr::Abstract)
};
#define VX_MEMBERS_Helper(F, S, M, X)
class Helper : public fakeengine::MonoBehaviour
{
    VX_CLASS(Helper, fakeengine::MonoBehaviour, "Game", "Helper", "AdditionTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Orphan(F, S, M, X)
class Orphan : public fakeengine::MonoBehaviour
{
    VX_CLASS(Orphan, fakeengine::MonoBehaviour, "Game", "Orphan", "AdditionTests.dll", TypeAttr::Public)
};
// Requires a Helper and an Orphan.
#define VX_MEMBERS_Needy(F, S, M, X)
class Needy : public fakeengine::MonoBehaviour
{
    VX_CLASS(Needy, fakeengine::MonoBehaviour, "Game", "Needy", "AdditionTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_DataPart(F, S, M, X)
class DataPart : public fakeengine::ScriptableObject
{
    VX_CLASS(DataPart, fakeengine::ScriptableObject, "Game", "DataPart", "AdditionTests.dll", TypeAttr::Public)
};

// A generic behaviour definition ("GenericPart`1").
inline Class GenericPart{};
inline void DescribeGenericPart(ClassBuilder& b)
{
    b.BeginRaw("Game", "GenericPart`1", "AdditionTests.dll", TypeAttr::Public, kKindGenericDefinition, ClassOf<fakeengine::MonoBehaviour>(), 0,
               ElementType::Class, nullptr, false);
    b.SetGenericParameters({"T"});
}
inline ClassLinkIf<VX_IN_SOURCE_FILE> GenericPartLink{&GenericPart, &DescribeGenericPart};
} // namespace additiontests

namespace
{
using namespace additiontests;

ScriptingClassPtr Handle(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

// `Single` allows one instance per game object, counting its subclasses; `Needy` requires a
// Helper and an Orphan.
class ScriptRules : public IScriptComponentAttributes
{
public:
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) override
    {
        ScriptingClassPtr single = Handle(vexrt::ClassOf<Single>());
        return scriptClass == single || ScriptingClassIsSubclassOf(scriptClass, single) ? single : nullptr;
    }
    void GetRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out) override
    {
        out.clear();
        if (scriptClass == Handle(vexrt::ClassOf<Needy>()))
            for (vexrt::Class* required : {vexrt::ClassOf<Helper>(), vexrt::ClassOf<Orphan>()})
                out.push_back(Handle(required));
    }
};

class ScriptComponentAdditionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MonoManager& manager = GetBindingsTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string("AdditionTests.dll"));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();
        static const char* const kTransform[] = {"Transform", nullptr};
        go = &CreateGameObject("Holder", kTransform);
        goWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineGameObject>(), go);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(go);
        MonoManager& manager = GetBindingsTestMonoManager();
        for (MonoScript* script : scripts)
        {
            MonoScriptSet& list = manager.GetScripts();
            auto it = std::find_if(list.begin(), list.end(), [&](const MonoScriptPPtr& p) { return p.instanceID == script->GetInstanceID(); });
            if (it != list.end())
                list.erase(it);
            DestroyObjectHighLevel(script);
        }
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }
    // A script as the data names it: after its file, which the messages quote.
    void Script(vexrt::Class* klass, const char* fileName)
    {
        scripts.push_back(CreateScriptForClass(Handle(klass)));
        scripts.back()->SetName(fileName);
    }
    // What a game script's `gameObject.AddComponent(type)` gives.
    ScriptingObjectPtr AddFromScript(vexrt::Class* klass)
    {
        return GameObjectBindings::Internal_AddComponentWithType(goWrapper, reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(klass)));
    }

    GameObject* go = nullptr;
    ScriptingObjectPtr goWrapper = nullptr;
    std::vector<MonoScript*> scripts;
};

// A script whose class cannot run as a behaviour is refused by its state, named by its script,
// and nothing is added.
TEST_F(ScriptComponentAdditionTest, ScriptsThatCannotRunAreRefusedByTheirState)
{
    Script(vexrt::ClassOf<AbstractPart>(), "AbstractFile");
    Script(&GenericPart, "GenericFile");
    Script(vexrt::ClassOf<DataPart>(), "DataFile");
    CapturedBindingLog log;
    EXPECT_EQ(AddFromScript(vexrt::ClassOf<AbstractPart>()), nullptr);
    EXPECT_EQ(log.Count("Can't add script behaviour AbstractFile. The script class can't be abstract!"), 1);
    EXPECT_EQ(AddFromScript(&GenericPart), nullptr);
    EXPECT_EQ(log.Count("Can't add script behaviour GenericFile. Generic MonoBehaviours are not supported!"), 1);

    // Data names a script-object class: by name it is found, and refused as no behaviour.
    core::string error;
    EXPECT_EQ(AddComponentByName(*go, "DataPart", &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour DataFile. The script needs to derive from MonoBehaviour!");
    EXPECT_EQ(go->GetComponentCount(), 1);
}

TEST_F(ScriptComponentAdditionTest, ASingleInstanceClassRefusesASecondOfItsLine)
{
    ScriptRules rules;
    ScopedSlotInstall<IScriptComponentAttributes> installed(gScriptComponentAttributes, &rules);
    CapturedBindingLog log;
    ASSERT_NE(AddFromScript(vexrt::ClassOf<SingleChild>()), nullptr);
    EXPECT_EQ(AddFromScript(vexrt::ClassOf<Single>()), nullptr);
    EXPECT_EQ(log.Count("Can't add 'Single' to Holder because a 'SingleChild' is already added to the game object!\n"
                        "A GameObject can only contain one 'Single' component."),
              1);
    EXPECT_EQ(AddFromScript(vexrt::ClassOf<SingleChild>()), nullptr);
    EXPECT_EQ(log.Count("Can't add 'SingleChild' to Holder because a 'SingleChild' is already added to the game object!\nA GameObject"), 1);
    EXPECT_EQ(go->GetComponentCount(), 2);

    // With the marked class itself present the text is one line.
    GameObject& other = CreateGameObject("Other", nullptr);
    core::string error;
    ASSERT_NE(AddComponent(other, MonoBehaviour::GetTypeStatic(), Handle(vexrt::ClassOf<Single>()), &error), nullptr);
    EXPECT_EQ(AddComponent(other, MonoBehaviour::GetTypeStatic(), Handle(vexrt::ClassOf<SingleChild>()), &error), nullptr);
    EXPECT_EQ(error, "Can't add 'SingleChild' to Other because a 'Single' is already added to the game object!");
    DestroyObjectHighLevel(&other);
}
// A script's required script classes: one with a script is added before it, once; one without a
// script is skipped; the requested component comes last.
TEST_F(ScriptComponentAdditionTest, AScriptsRequirementsAreAddedBeforeItUnlessPresentOrScriptless)
{
    Script(vexrt::ClassOf<Helper>(), "HelperFile");
    ScriptRules rules;
    ScopedSlotInstall<IScriptComponentAttributes> installed(gScriptComponentAttributes, &rules);
    auto classesOf = [](GameObject& target) {
        std::vector<ScriptingClassPtr> classes;
        for (int i = 1; i < target.GetComponentCount(); ++i)
            classes.push_back(GetManagedObjectHost(*target.GetComponentPtrAtIndex(i))->GetManagedReference().GetClass());
        return classes;
    };
    const std::vector<ScriptingClassPtr> expected{Handle(vexrt::ClassOf<Helper>()), Handle(vexrt::ClassOf<Needy>())};
    core::string error;
    Vexal::Component* needy = AddComponent(*go, MonoBehaviour::GetTypeStatic(), Handle(vexrt::ClassOf<Needy>()), &error);
    ASSERT_NE(needy, nullptr) << error.c_str();
    EXPECT_TRUE(error.empty()) << error.c_str();
    EXPECT_EQ(go->GetComponentPtrAtIndex(go->GetComponentCount() - 1), needy);
    EXPECT_EQ(classesOf(*go), expected);

    static const char* const kTransform[] = {"Transform", nullptr};
    GameObject& other = CreateGameObject("Other", kTransform);
    ASSERT_NE(AddComponent(other, MonoBehaviour::GetTypeStatic(), Handle(vexrt::ClassOf<Helper>()), &error), nullptr);
    ASSERT_NE(AddComponent(other, MonoBehaviour::GetTypeStatic(), Handle(vexrt::ClassOf<Needy>()), &error), nullptr);
    EXPECT_EQ(classesOf(other), expected);
    DestroyObjectHighLevel(&other);
}
} // namespace
