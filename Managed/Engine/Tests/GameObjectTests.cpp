#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

using namespace managedtests;
using ManagedGameObject = VexalEngine::GameObject;
using VexalEngine::Component;

namespace gameobjecttests
{
#define VX_MEMBERS_AddedScript(F, S, M, X) \
    F(vexrt::Object*, received, vexrt::FieldAttr::Public) \
    M("Hear", &AddedScript::Hear, vexrt::MethodAttr::Private)
class AddedScript : public VexalEngine::MonoBehaviour
{
    VX_CLASS(AddedScript, VexalEngine::MonoBehaviour, "Tests", "AddedScript", "ManagedEngineTests.dll", vexrt::TypeAttr::Public)
    void Hear(vexrt::Object* value) { received = value; }
};

std::vector<std::string>* s_Logged = nullptr;
void Listen(const LogEntry& e, LogType, bool)
{
    if (s_Logged)
        s_Logged->push_back(e.message ? e.message : "");
}

class ManagedGameObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineForGameObjects();
        s_Logged = &logged;
        GetLogListeners().Register(&Listen);
    }
    void TearDown() override
    {
        GetLogListeners().Unregister(&Listen);
        s_Logged = nullptr;
        for (vexrt::Object* o : created)
            if (::GameObject* native = NativeOf(o))
                DestroyObjectHighLevel(native);
    }
    ManagedGameObject* Create(const char* name)
    {
        auto* go = vexrt::New<ManagedGameObject>();
        go->CtorNamed(name ? vexrt::NewStringUTF8(name) : nullptr);
        created.push_back(go);
        return go;
    }
    std::vector<std::string> logged;
    std::vector<vexrt::Object*> created;
};

TEST_F(ManagedGameObjectTest, ConstructorsBindANewNativeObjectWithItsTransform)
{
    ManagedGameObject* unnamed = Create(nullptr);
    ManagedGameObject* named = Create("Hero");
    ASSERT_NE(NativeOf(unnamed), nullptr);
    EXPECT_STREQ(NativeOf(unnamed)->GetName(), "New Game Object");
    EXPECT_STREQ(NativeOf(named)->GetName(), "Hero");

    auto* empty = vexrt::New<ManagedGameObject>();
    created.push_back(empty);
    empty->CtorWithComponents(vexrt::NewStringUTF8("Empty"), VexalEngine::TypeObjectArray::New(0));
    ASSERT_NE(NativeOf(empty), nullptr);
    EXPECT_EQ(NativeOf(empty)->GetComponentCount(), 1);

    // A missing list is noticed only after the object exists, and the object stays.
    auto* listless = vexrt::New<ManagedGameObject>();
    created.push_back(listless);
    vexrt::Exception* e = RaisedBy([&] { listless->CtorWithComponents(vexrt::NewStringUTF8("Listless"), nullptr); });
    EXPECT_EQ(ClassNameOf(e), "System.NullReferenceException");
    ASSERT_NE(NativeOf(listless), nullptr);
    EXPECT_STREQ(NativeOf(listless)->GetName(), "Listless");
}

TEST_F(ManagedGameObjectTest, GenericLookupFindsTheTransformFromEitherSide)
{
    ManagedGameObject* go = Create("Probe");
    VexalEngine::Transform* transform = go->get_transform();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->m_CachedPtr, NativeOf(go)->GetComponentPtrAtIndex(0));
    EXPECT_EQ(go->GetComponent<VexalEngine::Transform>(), transform);
    EXPECT_EQ(go->GetComponent<Component>(), transform);
    EXPECT_EQ(transform->GetComponent<VexalEngine::Transform>(), transform);
    // A class no component has: the slot stays null.
    EXPECT_EQ(go->GetComponent<VexalEngine::Behaviour>(), nullptr);
    EXPECT_EQ(go->get_gameObject(), go);
}

TEST_F(ManagedGameObjectTest, ActivationAndLayerReachTheNativeObject)
{
    ManagedGameObject* go = Create("Switch");
    EXPECT_TRUE(go->get_activeSelf());
    go->SetActive(false);
    EXPECT_FALSE(NativeOf(go)->IsActive());
    EXPECT_FALSE(go->get_activeSelf());
    EXPECT_FALSE(go->get_activeInHierarchy());
    go->SetActive(true);
    EXPECT_TRUE(go->get_activeInHierarchy());

    go->set_layer(5);
    EXPECT_EQ(go->get_layer(), 5);
    go->set_layer(32);
    EXPECT_EQ(go->get_layer(), 5);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "A game object can only be in one layer. The layer needs to be in the range [0...31]");
}

TEST_F(ManagedGameObjectTest, AddComponentRefusesTypesThatAreNoEngineComponentClass)
{
    ManagedGameObject* go = Create("Host");
    vexrt::Class* scriptBase = vexrt::ClassFromName(vexrt::FindImage("VexalEngine.CoreModule.dll"), "VexalEngine", "MonoBehaviour");
    struct Case
    {
        vexrt::Object* type;
        const char* message;
    } cases[] = {
        {nullptr, "AddComponent asking for invalid type"},
        {ManagedGameObject::TypeOf<ManagedGameObject>(), "AddComponent asking for invalid type"},
        {ManagedGameObject::TypeOf<vexrt::String>(), "AddComponent asking for \"String\" which is not a Vexal engine type."},
        {vexrt::TypeObjectOf(scriptBase), "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."},
    };
    for (const Case& c : cases)
    {
        if (!c.type && std::string(c.message).find("MonoBehaviour") != std::string::npos)
            continue; // no script base declared in this executable
        logged.clear();
        EXPECT_EQ(go->AddComponent(c.type), nullptr);
        EXPECT_EQ(logged, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(NativeOf(go)->GetComponentCount(), 1);
    EXPECT_EQ(go->AddComponent<Component>(), nullptr);

    // The list constructor hands every element over in order and keeps the object.
    auto* listed = vexrt::New<ManagedGameObject>();
    created.push_back(listed);
    VexalEngine::TypeObjectArray* types = VexalEngine::TypeObjectArray::New(2);
    (*types)[0] = ManagedGameObject::TypeOf<ManagedGameObject>();
    (*types)[1] = ManagedGameObject::TypeOf<vexrt::String>();
    logged.clear();
    listed->CtorWithComponents(vexrt::NewStringUTF8("Listed"), types);
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(NativeOf(listed)->GetComponentCount(), 1);
}

// The engine may answer an addition with a component of another class (one it keeps in place of
// a second): the typed form then answers null where the untyped one hands it on.
TEST_F(ManagedGameObjectTest, TypedAddComponentAnswersNullForAComponentThatIsNoT)
{
    ManagedGameObject* go = Create("Kept");
    ScopedTestHook<Object*(GameObject&, ScriptingObjectPtr)> keepsTheTransform(
        gAddComponentFromScriptingHook, [](GameObject& target, ScriptingObjectPtr) -> Object* { return target.GetComponentPtrAtIndex(0); });
    EXPECT_EQ(go->AddComponent<AddedScript>(), nullptr);
    Component* untyped = go->AddComponent(ManagedGameObject::TypeOf<AddedScript>());
    ASSERT_NE(untyped, nullptr);
    EXPECT_EQ(untyped->m_CachedPtr, static_cast<void*>(NativeOf(go)->GetComponentPtrAtIndex(0)));
    EXPECT_EQ(go->AddComponent<Component>(), untyped) << "a T it is";
    EXPECT_TRUE(logged.empty());
}

TEST_F(ManagedGameObjectTest, AddComponentOfAScriptClassAddsABehaviourRunningIt)
{
    ManagedGameObject* go = Create("Scripted");
    AddedScript* script = go->AddComponent<AddedScript>();
    ASSERT_NE(script, nullptr) << (logged.empty() ? "" : logged[0]);
    ASSERT_EQ(NativeOf(go)->GetComponentCount(), 2);
    EXPECT_EQ(script->m_CachedPtr, NativeOf(go)->GetComponentPtrAtIndex(1));
    EXPECT_EQ(go->GetComponent<AddedScript>(), script);

    // The multi-component lookups and a named message reach the same components.
    vexrt::ArrayOf<Component*>* all = go->GetComponents<Component>();
    ASSERT_EQ(all->Length(), 2u);
    EXPECT_EQ((*all)[0], go->get_transform());
    EXPECT_EQ((*all)[1], script);
    auto* list = vexrt::New<vexrt::List<AddedScript*>>();
    go->GetComponentsInChildren<AddedScript>(false, list);
    ASSERT_EQ(list->get_Count(), 1);
    vexrt::String* word = vexrt::NewStringUTF8("hello");
    go->SendMessageWithValue(vexrt::NewStringUTF8("Hear"), word);
    EXPECT_EQ(script->received, word);
}

// The engine makes a lookup's array from a class record, a plain array; the typed forms hand out
// arrays made as their type, so reading one through its type reads an object of that type.
TEST_F(ManagedGameObjectTest, TheArrayFormsOfTheComponentLookupsAreArraysOfTheirType)
{
    ManagedGameObject* go = Create("Parent");
    ManagedGameObject* child = Create("Child");
    ASSERT_TRUE(NativeOf(child)->QueryComponent<::Transform>()->SetParent(NativeOf(go)->QueryComponent<::Transform>()));
    AddedScript* script = child->AddComponent<AddedScript>();
    ASSERT_NE(script, nullptr) << (logged.empty() ? "" : logged[0]);

    vexrt::ArrayOf<Component*>* own = go->GetComponents<Component>();
    vexrt::ArrayOf<AddedScript*>* below = go->GetComponentsInChildren<AddedScript>();
    EXPECT_EQ(typeid(*own), typeid(vexrt::ArrayOf<Component*>));
    EXPECT_EQ(typeid(*below), typeid(vexrt::ArrayOf<AddedScript*>));
    EXPECT_EQ(below->GetClass()->elementClass, vexrt::ClassOf<AddedScript>());
    ASSERT_EQ(own->Length(), 1u);
    EXPECT_EQ((*own)[0], go->get_transform());
    ASSERT_EQ(below->Length(), 1u);
    EXPECT_EQ((*below)[0], script);
}

TEST_F(ManagedGameObjectTest, PrimitivesComeFromTheInstalledFactory)
{
    ScopedSlotInstall<PrimitiveFactory> factory(gPrimitiveFactory, [](int, const char* name) -> ::GameObject* {
        static const char* const kTransform[] = {"Transform", nullptr};
        return &CreateGameObject(name, kTransform);
    });
    ManagedGameObject* cube = ManagedGameObject::CreatePrimitive(VexalEngine::PrimitiveType::Cube);
    ASSERT_NE(cube, nullptr);
    created.push_back(cube);
    EXPECT_STREQ(NativeOf(cube)->GetName(), "Cube");
    EXPECT_EQ(ManagedGameObject::CreatePrimitive(VexalEngine::PrimitiveType(6)), nullptr);
}

TEST_F(ManagedGameObjectTest, CallsOnADestroyedObjectRaiseNullReference)
{
    ManagedGameObject* go = Create("Doomed");
    DestroyObjectHighLevel(NativeOf(go));
    ASSERT_EQ(NativeOf(go), nullptr);
    for (auto call : std::vector<void (*)(ManagedGameObject*)>{
             [](ManagedGameObject* g) { g->get_layer(); },
             [](ManagedGameObject* g) { g->SetActive(true); },
             [](ManagedGameObject* g) { g->get_transform(); },
             [](ManagedGameObject* g) { g->GetComponent<Component>(); },
         })
        EXPECT_EQ(ClassNameOf(RaisedBy([&] { call(go); })), "System.NullReferenceException");
}
} // namespace gameobjecttests
