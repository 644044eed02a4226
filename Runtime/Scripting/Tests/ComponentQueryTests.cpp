#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/TestAssembly/ComponentQueryTestAssembly.h"

namespace
{
const char* const kAssembly = "ComponentQueryTests.dll";

// root [Walker, Jumper, Widget]
//   off (own flag off) [HighJumper]
//     deep [Jumper]
//   on [missing script, Jumper]
class ComponentQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string(kAssembly));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();

        root = &Make("root");
        off = &Make("off");
        deep = &Make("deep");
        on = &Make("on");
        Parent(*off, *root);
        Parent(*deep, *off);
        Parent(*on, *root);
        rootWalker = &Attach(*root, "Walker");
        rootJumper = &Attach(*root, "Jumper");
        widget = CreateObjectFromCode<ScriptTestWidget>();
        root->AddComponentInternal(widget);
        offHigh = &Attach(*off, "HighJumper");
        deepJumper = &Attach(*deep, "Jumper");
        missing = CreateObjectFromCode<::MonoBehaviour>();
        on->AddComponentInternal(missing);
        onJumper = &Attach(*on, "Jumper");
        for (GameObject* go : {root, deep, on})
            go->SetActive(true);
    }
    void TearDown() override
    {
        for (GameObject* go : {deep, off, on, root})
        {
            go->Deactivate(DeactivateForGameObjectDestroy);
            go->WillDestroyGameObject();
            std::vector<Object*> components;
            for (int i = 0; i < go->GetComponentCount(); ++i)
                components.push_back(go->GetComponentPtrAtIndex(i));
            for (Object* component : components)
                DeleteObjectInternal(component);
            DeleteObjectInternal(go);
        }
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }

    static GameObject& Make(const char* name)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        go->AddComponentInternal(CreateObjectFromCode<Transform>());
        return *go;
    }
    static void Parent(GameObject& child, GameObject& parent)
    {
        ASSERT_TRUE(static_cast<Transform*>(child.QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform())));
    }
    static ::MonoBehaviour& Attach(GameObject& go, const char* className)
    {
        ::MonoBehaviour* b = CreateObjectFromCode<::MonoBehaviour>();
        b->GetManagedReference().SetScriptFromClass(*b, Class(className), nullptr);
        go.AddComponentInternal(b);
        return *b;
    }
    static ScriptingClassPtr Class(const char* name)
    {
        ScriptingClassPtr klass = FindScriptingClass(kAssembly, "Game", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    static ScriptingObjectPtr TypeOf(const char* name) { return ScriptingClassGetTypeObject(Class(name)); }
    static ScriptingObjectPtr EngineTypeOf(const char* name)
    {
        return ScriptingClassGetTypeObject(FindScriptingClass("VexalEngine.CoreModule.dll", "VexalEngine", name));
    }

    static Object* NativeOf(ScriptingObjectPtr wrapper) { return static_cast<Object*>(GetCachedPtrFromScriptingWrapper(wrapper)); }
    static std::vector<Object*> Elements(ScriptingArrayPtr array, uint32_t count)
    {
        std::vector<Object*> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(NativeOf(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(array, i)));
        return out;
    }

    static GetComponentsQuery Query(GameObject& go, ScriptingObjectPtr type, bool recursive, bool single, bool includeInactive, bool parents)
    {
        return ComponentsQueryOf(go, type, nullptr, recursive, single, includeInactive, parents, true);
    }
    static std::vector<Object*> All(const GetComponentsQuery& q)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr array = GetComponentsImplementation(q, &exception);
        EXPECT_EQ(exception, nullptr);
        return Elements(static_cast<ScriptingArrayPtr>(array), GetScriptingArraySizeUInt32(static_cast<ScriptingArrayPtr>(array)));
    }
    // A list search of one object, as the scripts' list form makes it: what the list then holds.
    static std::vector<Object*> Listed(componentquerytests::ResultList* list, GameObject& go, ScriptingObjectPtr type)
    {
        GetComponentsQuery q = Query(go, type, false, false, true, false);
        q.resultList = list;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(GetComponentsImplementation(q, &exception), nullptr);
        EXPECT_EQ(exception, nullptr);
        return Elements(static_cast<ScriptingArrayPtr>(list->m_Items), uint32_t(list->m_Size));
    }
    static Object* First(const GetComponentsQuery& q)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr found = GetComponentsImplementation(q, &exception);
        EXPECT_EQ(exception, nullptr);
        return NativeOf(found);
    }

    GameObject *root, *off, *deep, *on;
    ::MonoBehaviour *rootWalker, *rootJumper, *offHigh, *deepJumper, *missing, *onJumper;
    ScriptTestWidget* widget;
};

TEST_F(ComponentQueryTest, EachSearchKindMatchesItsOwnWay)
{
    // Script class: the class and classes derived from it, in visiting order, children depth first.
    EXPECT_EQ(All(Query(*root, TypeOf("Jumper"), true, false, true, false)),
              (std::vector<Object*>{rootJumper, offHigh, deepJumper, onJumper}));
    // Interface: scripts implementing it; an engine component whose class does not, and a
    // behaviour without a script, never match.
    EXPECT_EQ(All(Query(*root, TypeOf("IJumper"), false, false, true, false)), (std::vector<Object*>{rootJumper}));
    EXPECT_EQ(All(Query(*on, TypeOf("IJumper"), false, false, true, false)), (std::vector<Object*>{onJumper}));
    EXPECT_EQ(All(Query(*on, TypeOf("Walker"), false, false, true, false)), std::vector<Object*>{});
    // Engine type: every component whose type lies in the range, script or not.
    // The behaviour without a script matches too; it has no managed object to answer with.
    EXPECT_EQ(All(Query(*on, EngineTypeOf("MonoBehaviour"), false, false, true, false)), (std::vector<Object*>{nullptr, onJumper}));
    EXPECT_EQ(First(Query(*root, EngineTypeOf("Component"), false, true, true, false)), root->QueryTransform());
    // A class no component has finds nothing.
    EXPECT_EQ(First(Query(*root, TypeOf("ResultList"), true, true, true, false)), nullptr);
}

TEST_F(ComponentQueryTest, ActivityRulesOfChildrenAndParents)
{
    // The start object is searched even when inactive; a child whose own flag is off is not entered.
    deep->SetActive(false);
    EXPECT_EQ(First(Query(*deep, TypeOf("Jumper"), false, true, true, false)), deepJumper);
    EXPECT_EQ(First(Query(*deep, TypeOf("Jumper"), true, true, false, false)), deepJumper);
    deep->SetActive(true);
    EXPECT_EQ(All(Query(*root, TypeOf("IJumper"), true, false, false, false)), (std::vector<Object*>{rootJumper, onJumper}));
    EXPECT_EQ(First(Query(*off, TypeOf("HighJumper"), true, true, false, false)), offHigh);

    // Parents: objects inactive in the hierarchy are skipped, the walk goes on to the root.
    EXPECT_EQ(First(Query(*deep, TypeOf("Jumper"), true, true, false, true)), rootJumper);
    EXPECT_EQ(All(Query(*deep, TypeOf("Jumper"), true, false, true, true)), (std::vector<Object*>{deepJumper, offHigh, rootJumper}));
}

TEST_F(ComponentQueryTest, ChildWithoutGameObjectStopsTheSearch)
{
    // A scene still loading: a child Transform not yet bound to its game object.
    Transform* loading = CreateObjectFromCode<Transform>();
    Transform::TransformComList& children = static_cast<Transform*>(root->QueryTransform())->GetChildrenInternal();
    children.insert(children.begin() + 1, loading);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr array = GetComponentsImplementation(Query(*root, TypeOf("Jumper"), true, false, true, false), &exception);
    children.erase(children.begin() + 1);
    DeleteObjectInternal(loading);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
    EXPECT_EQ(ScriptingExceptionGetMessage(exception),
              "Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
    // What was found before the stop is answered.
    EXPECT_EQ(Elements(static_cast<ScriptingArrayPtr>(array), GetScriptingArraySizeUInt32(static_cast<ScriptingArrayPtr>(array))),
              (std::vector<Object*>{rootJumper, offHigh, deepJumper}));
}

TEST_F(ComponentQueryTest, ResultsIntoArraysAndLists)
{
    GetComponentsQuery q = Query(*root, TypeOf("Jumper"), true, false, true, false);
    q.typedResult = 0;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr array = GetComponentsImplementation(q, &exception);
    EXPECT_EQ(ScriptingObjectGetClass(array), ScriptingArrayClassGet(GetScriptingClassForRuntimeType(Vexal::Component::GetTypeStatic()), 1));

    // A larger items array is kept: size set, version bumped, the tail left alone.
    using componentquerytests::ResultList;
    ResultList* list = vexrt::New<ResultList>();
    ScriptingArrayPtr items = ScriptingArrayNew(Class("Jumper"), sizeof(ScriptingObjectPtr), 6);
    ScriptingArraySetObject(items, 5, Scripting::ScriptingWrapperFor(rootWalker));
    list->m_Items = items;
    list->m_Size = 1;
    list->m_Version = 7;
    q.resultList = list;
    EXPECT_EQ(GetComponentsImplementation(q, &exception), nullptr);
    EXPECT_EQ(list->m_Items, items);
    EXPECT_EQ(list->m_Size, 4);
    EXPECT_EQ(list->m_Version, 8);
    EXPECT_EQ(Elements(items, 6), (std::vector<Object*>{rootJumper, offHigh, deepJumper, onJumper, nullptr, rootWalker}));

    // A smaller one is replaced by one of exactly the match count.
    ScriptingArrayPtr small = ScriptingArrayNew(Class("Jumper"), sizeof(ScriptingObjectPtr), 1);
    list->m_Items = small;
    GetComponentsImplementation(q, &exception);
    ScriptingArrayPtr grown = static_cast<ScriptingArrayPtr>(list->m_Items);
    ASSERT_NE(grown, small);
    EXPECT_EQ(GetScriptingArrayLength(grown), 4u);
    EXPECT_EQ(list->m_Version, 9);
}

// The searches of one object are remembered: every change that decides a match must show.
TEST_F(ComponentQueryTest, ARepeatedSearchSeesEveryChangeOfTheObject)
{
    const GetComponentsQuery all = Query(*on, TypeOf("IJumper"), false, false, true, false);
    const GetComponentsQuery first = Query(*on, TypeOf("IJumper"), false, true, true, false);
    EXPECT_EQ(All(all), (std::vector<Object*>{onJumper}));
    EXPECT_EQ(First(first), onJumper);

    // A script bound to a component already there: the same components, another class.
    missing->GetManagedReference().SetScriptFromClass(*missing, Class("Jumper"), nullptr);
    EXPECT_EQ(All(all), (std::vector<Object*>{missing, onJumper}));
    EXPECT_EQ(First(first), missing);

    // A component added, then one taken out and another put in its place.
    ::MonoBehaviour& added = Attach(*on, "HighJumper");
    EXPECT_EQ(All(all), (std::vector<Object*>{missing, onJumper, &added}));
    on->RemoveComponentAtIndex(on->GetComponentIndex(onJumper));
    DeleteObjectInternal(onJumper);
    onJumper = &Attach(*on, "Walker");
    EXPECT_EQ(All(all), (std::vector<Object*>{missing, &added}));
    EXPECT_EQ(All(Query(*on, TypeOf("Walker"), false, false, true, false)), (std::vector<Object*>{onJumper}));

    // Another object of the same shape answers for itself.
    EXPECT_EQ(All(Query(*deep, TypeOf("IJumper"), false, false, true, false)), (std::vector<Object*>{deepJumper}));
}

// A list search of one object is answered from what was remembered of it, by interface and by
// engine type alike: every change still shows, and the items array is kept or replaced as on a
// first search.
TEST_F(ComponentQueryTest, ARepeatedListSearchOfOneObjectSeesEveryChange)
{
    using componentquerytests::ResultList;
    ResultList* list = vexrt::New<ResultList>();
    auto listed = [&](ScriptingObjectPtr type) { return Listed(list, *on, type); };
    for (int pass = 0; pass < 2; ++pass) // the second pass reads the remembered searches
    {
        EXPECT_EQ(listed(TypeOf("IJumper")), (std::vector<Object*>{onJumper})) << pass;
        EXPECT_EQ(listed(EngineTypeOf("MonoBehaviour")), (std::vector<Object*>{nullptr, onJumper})) << pass;
        EXPECT_EQ(listed(TypeOf("Walker")), std::vector<Object*>{}) << pass;
    }
    const int32_t version = list->m_Version;

    ::MonoBehaviour& added = Attach(*on, "HighJumper");
    EXPECT_EQ(listed(TypeOf("IJumper")), (std::vector<Object*>{onJumper, &added}));
    EXPECT_EQ(listed(EngineTypeOf("MonoBehaviour")), (std::vector<Object*>{nullptr, onJumper, &added}));
    EXPECT_EQ(listed(EngineTypeOf("MonoBehaviour")), (std::vector<Object*>{nullptr, onJumper, &added}));
    EXPECT_EQ(list->m_Version, version + 3);

    // A remembered answer longer than the items array replaces it by one of exactly its count.
    ScriptingArrayPtr small = ScriptingArrayNew(Class("Jumper"), sizeof(ScriptingObjectPtr), 1);
    list->m_Items = small;
    EXPECT_EQ(listed(EngineTypeOf("MonoBehaviour")), (std::vector<Object*>{nullptr, onJumper, &added}));
    ASSERT_NE(list->m_Items, small);
    EXPECT_EQ(GetScriptingArrayLength(static_cast<ScriptingArrayPtr>(list->m_Items)), 3u);

    on->RemoveComponentAtIndex(on->GetComponentIndex(&added));
    DeleteObjectInternal(&added);
    EXPECT_EQ(listed(TypeOf("IJumper")), (std::vector<Object*>{onJumper}));
    EXPECT_EQ(listed(EngineTypeOf("MonoBehaviour")), (std::vector<Object*>{nullptr, onJumper}));
}

// Without a scripting manager no class is an engine type, so a search by one matches only the
// scripts of that class: taking the manager out, and putting it back, shows in a remembered search.
TEST_F(ComponentQueryTest, ARememberedSearchFollowsTheInstalledScriptingManager)
{
    componentquerytests::ResultList* list = vexrt::New<componentquerytests::ResultList>();
    ScriptingObjectPtr behaviours = EngineTypeOf("MonoBehaviour"); // found through the manager
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(Listed(list, *on, behaviours), (std::vector<Object*>{nullptr, onJumper})) << pass;
    Object* manager = GetGlobalManagerPtr(kMonoManagerSlot);
    ASSERT_NE(manager, nullptr);
    SetGlobalManager(kMonoManagerSlot, nullptr);
    EXPECT_EQ(Listed(list, *on, behaviours), (std::vector<Object*>{onJumper}));
    SetGlobalManager(kMonoManagerSlot, manager);
    EXPECT_EQ(Listed(list, *on, behaviours), (std::vector<Object*>{nullptr, onJumper}));
}

// A component freed and another made at its address, in its place in the list: the same
// pointers, another component (one with no script). The allocator usually hands the freed block
// straight back; where it does not (a sanitizer's quarantine) the case still holds, only without
// the shared address.
TEST_F(ComponentQueryTest, AComponentMadeWhereAFreedOneWasIsSearchedAfresh)
{
    GameObject& go = Make("reused");
    ::MonoBehaviour* jumper = &Attach(go, "Jumper");
    const GetComponentsQuery jumpers = Query(go, TypeOf("IJumper"), false, false, true, false);
    EXPECT_EQ(All(jumpers), (std::vector<Object*>{jumper}));

    go.RemoveComponentAtIndex(go.GetComponentIndex(jumper));
    DeleteObjectInternal(jumper);
    ::MonoBehaviour* plain = CreateObjectFromCode<::MonoBehaviour>();
    go.AddComponentInternal(plain);
    EXPECT_EQ(All(jumpers), std::vector<Object*>{});

    go.RemoveComponentAtIndex(go.GetComponentIndex(plain));
    DeleteObjectInternal(plain);
    DeleteObjectInternal(go.GetComponentPtrAtIndex(0));
    DeleteObjectInternal(&go);
}

// A game object freed with its components and another made, most likely at its address: the
// new one is searched for itself.
TEST_F(ComponentQueryTest, AGameObjectMadeWhereAFreedOneWasIsSearchedAfresh)
{
    GameObject* go = &Make("first");
    ::MonoBehaviour* jumper = &Attach(*go, "Jumper");
    EXPECT_EQ(All(Query(*go, TypeOf("IJumper"), false, false, true, false)), (std::vector<Object*>{jumper}));
    for (int i = go->GetComponentCount() - 1; i >= 0; --i)
    {
        Object* component = go->GetComponentPtrAtIndex(i);
        go->RemoveComponentAtIndex(i);
        DeleteObjectInternal(component);
    }
    DeleteObjectInternal(go);

    go = &Make("second");
    ::MonoBehaviour* walker = &Attach(*go, "Walker");
    EXPECT_EQ(All(Query(*go, TypeOf("IJumper"), false, false, true, false)), std::vector<Object*>{});
    EXPECT_EQ(All(Query(*go, TypeOf("Walker"), false, false, true, false)), (std::vector<Object*>{walker}));
    go->RemoveComponentAtIndex(go->GetComponentIndex(walker));
    DeleteObjectInternal(walker);
    DeleteObjectInternal(go->GetComponentPtrAtIndex(0));
    DeleteObjectInternal(go);
}

// More matches than a search keeps on the stack: every one comes back, in order.
TEST_F(ComponentQueryTest, ASearchFindingManyComponentsKeepsThemAllInOrder)
{
    GameObject& crowd = Make("crowd");
    std::vector<Object*> jumpers;
    for (int i = 0; i < 40; ++i)
        jumpers.push_back(&Attach(crowd, i % 2 ? "Jumper" : "HighJumper"));
    EXPECT_EQ(All(Query(crowd, TypeOf("IJumper"), false, false, true, false)), jumpers);
    EXPECT_EQ(All(Query(crowd, EngineTypeOf("MonoBehaviour"), false, false, true, false)), jumpers);

    for (int i = crowd.GetComponentCount() - 1; i >= 0; --i)
    {
        Object* component = crowd.GetComponentPtrAtIndex(i);
        crowd.RemoveComponentAtIndex(i);
        DeleteObjectInternal(component);
    }
    DeleteObjectInternal(&crowd);
}

TEST_F(ComponentQueryTest, NullTypeAndFastPath)
{
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(GetComponentsImplementation(Query(*root, nullptr, false, true, true, false), &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");
    EXPECT_EQ(ScriptingExceptionGetMessage(exception), "Type cannot be null.");

    EXPECT_EQ(NativeOf(GetComponentFastPath(*root, EngineTypeOf("MonoBehaviour"))), rootWalker);
    EXPECT_EQ(NativeOf(GetComponentFastPath(*off, TypeOf("IJumper"))), offHigh);
    EXPECT_EQ(GetComponentFastPath(*root, TypeOf("HighJumper")), nullptr);
}
} // namespace
