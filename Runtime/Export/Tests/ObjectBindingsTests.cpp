#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/ScriptComponentAddition.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace
{
std::string Text(ScriptingStringPtr s) { return s ? std::string(ScriptingStringToCoreString(s).c_str()) : std::string("<null>"); }
ScriptingStringPtr Managed(const char* text) { return ScriptingStringFromUTF8(text); }

class ObjectBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        tags = CreateObjectFromCode<TagManager>();
        tags->ResetToDefaults();
        SetGlobalManager(kTagManagerSlot, tags);
        static const char* const kTransform[] = {"Transform", nullptr};
        go = &CreateGameObject("Probe", kTransform);
        goWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineGameObject>(), go);
        transformWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), go->GetComponentPtrAtIndex(0));
        destroyed = vexrt::New<fakeengine::EngineObject>();
    }
    void TearDown() override
    {
        SetGlobalManager(kTagManagerSlot, nullptr);
        DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(tags);
    }

    TagManager* tags = nullptr;
    GameObject* go = nullptr;
    ScriptingObjectPtr goWrapper = nullptr;
    ScriptingObjectPtr transformWrapper = nullptr;
    ScriptingObjectPtr destroyed = nullptr; // an engine object whose native object is gone
};

TEST_F(ObjectBindingsTest, DestroyedOrMissingTargetsAreRefused)
{
    Vector3f position(0, 0, 0);
    Quaternionf rotation;
    ScriptingObjectPtr transformType = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<fakeengine::EngineComponent>()));
    struct Case
    {
        const char* call;
        std::function<void()> run;
        const char* exceptionClass; // empty: raises nothing
        const char* paramName;
    };
    const Case cases[] = {
        {"Object::GetName", [&] { ObjectBindings::GetName(destroyed); }, "System.NullReferenceException", ""},
        {"Object::SetName", [&] { ObjectBindings::SetName(destroyed, nullptr); }, "System.NullReferenceException", ""},
        {"Object::get_hideFlags", [&] { ObjectBindings::get_hideFlags(nullptr); }, "System.NullReferenceException", ""},
        {"Object::DontDestroyOnLoad", [&] { ObjectBindings::DontDestroyOnLoad(destroyed); }, "System.NullReferenceException", ""},
        {"Object::Internal_CloneSingle", [&] { ObjectBindings::Internal_CloneSingle(destroyed); }, "System.NullReferenceException", ""},
        {"Object::Internal_InstantiateSingleWithParent_Injected (dead parent)",
         [&] { ObjectBindings::Internal_InstantiateSingleWithParent_Injected(goWrapper, destroyed, &position, &rotation); }, "System.NullReferenceException",
         ""},
        {"Component::get_gameObject", [&] { ComponentBindings::get_gameObject(destroyed); }, "System.NullReferenceException", ""},
        {"GameObject::GetComponent", [&] { GameObjectBindings::GetComponent(destroyed, nullptr); }, "System.NullReferenceException", ""},
        {"GameObject::get_tag", [&] { GameObjectBindings::get_tag(destroyed); }, "System.NullReferenceException", ""},
        {"GameObject::SetActive", [&] { GameObjectBindings::SetActive(nullptr, 1); }, "System.NullReferenceException", ""},
        {"Behaviour::get_enabled", [&] { BehaviourBindings::get_enabled(destroyed); }, "System.NullReferenceException", ""},
        {"GameObject::GetComponent (null type)", [&] { GameObjectBindings::GetComponent(goWrapper, nullptr); }, "System.ArgumentException", ""},
        {"Resources::Load (null type)", [&] { ResourcesBindings::Load(Managed("a"), nullptr); }, "System.ArgumentNullException", "systemTypeInstance"},
        {"Resources::GetBuiltinResource (null type)", [&] { ResourcesBindings::GetBuiltinResource(nullptr, Managed("a")); }, "System.ArgumentNullException", "type"},
        {"Resources::GetBuiltinResource (empty path)", [&] { ResourcesBindings::GetBuiltinResource(transformType, Managed("")); }, "System.ArgumentException", ""},
        {"Resources::GetBuiltinResource (no path)", [&] { ResourcesBindings::GetBuiltinResource(transformType, nullptr); }, "System.ArgumentException", ""},
        // Calls that accept a null or destroyed object.
        {"Object::ToString", [&] { EXPECT_EQ(Text(ObjectBindings::ToString(destroyed)), "null"); }, "", ""},
        {"Object::Destroy", [&] { ObjectBindings::Destroy(nullptr, 0.0f); }, "", ""},
        {"Object::DestroyImmediate", [&] { ObjectBindings::DestroyImmediate(destroyed, 2); }, "", ""},
    };
    for (const Case& c : cases)
    {
        vexrt::Exception* e = RaisedBy(c.run);
        EXPECT_EQ(ExceptionClassName(e), c.exceptionClass) << c.call;
        EXPECT_EQ(ExceptionParamName(e), c.paramName) << c.call;
        if (std::string(c.exceptionClass) == "System.NullReferenceException")
        {
            EXPECT_EQ(ExceptionMessage(e), "") << c.call;
        }
    }
    EXPECT_EQ(ExceptionMessage(RaisedBy([&] { GameObjectBindings::GetComponent(goWrapper, nullptr); })), "Type cannot be null.");
    EXPECT_EQ(ExceptionMessage(RaisedBy([&] { ResourcesBindings::GetBuiltinResource(transformType, Managed("")); })), "Invalid path");
}

TEST_F(ObjectBindingsTest, ComponentWithoutGameObject)
{
    Transform* loose = CreateObjectFromCode<Transform>();
    ScriptingObjectPtr looseWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), loose);

    vexrt::Exception* e = RaisedBy([&] { ComponentBindings::get_transform(looseWrapper); });
    EXPECT_EQ(ExceptionClassName(e), "VexalEngine.VexalException");
    EXPECT_EQ(ExceptionMessage(e), "The component is not attached to any game object!");
    EXPECT_EQ(ComponentBindings::get_gameObject(looseWrapper), nullptr);

    // The fast path clears the slot before it raises.
    ScriptingObjectPtr slot[2] = {goWrapper, nullptr};
    e = RaisedBy([&] { ComponentBindings::GetComponentFastPath(looseWrapper, nullptr, &slot[1]); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    EXPECT_EQ(slot[0], nullptr);
    DestroyObjectHighLevel(loose);
}

TEST_F(ObjectBindingsTest, GameObjectStateThroughItsCalls)
{
    EXPECT_EQ(GameObjectBindings::get_transform(goWrapper), transformWrapper);
    EXPECT_EQ(ComponentBindings::get_transform(transformWrapper), transformWrapper);
    EXPECT_EQ(ComponentBindings::get_gameObject(transformWrapper), goWrapper);

    GameObjectBindings::set_layer(goWrapper, 4);
    EXPECT_EQ(GameObjectBindings::get_layer(goWrapper), 4);

    GameObjectBindings::SetActive(goWrapper, 0);
    EXPECT_EQ(GameObjectBindings::get_activeSelf(goWrapper), 0);
    GameObjectBindings::SetActive(goWrapper, 2); // any non-zero byte is true
    EXPECT_EQ(GameObjectBindings::get_activeSelf(goWrapper), 1);
    EXPECT_EQ(GameObjectBindings::get_activeInHierarchy(goWrapper), 1);

    EXPECT_EQ(Text(GameObjectBindings::get_tag(goWrapper)), "Untagged");
    EXPECT_EQ(GameObjectBindings::CompareTag(goWrapper, Managed("Untagged")), 1);
    {
        CapturedBindingLog log;
        EXPECT_EQ(GameObjectBindings::CompareTag(goWrapper, Managed("Nope")), 0);
        EXPECT_EQ(GameObjectBindings::CompareTag(goWrapper, nullptr), 0);
        EXPECT_EQ(log.Count("Tag: Nope is not defined."), 1);
        EXPECT_EQ(log.Count("Tag: tag name is null or empty."), 1);
    }
    go->SetTag(4); // a tag index without a name
    vexrt::Exception* e = RaisedBy([&] { GameObjectBindings::get_tag(goWrapper); });
    EXPECT_EQ(ExceptionClassName(e), "VexalEngine.VexalException");
    EXPECT_EQ(ExceptionMessage(e), "GameObject has undefined tag!");

    // Nobody answers the message; the options argument changes nothing.
    EXPECT_EQ(RaisedBy([&] { GameObjectBindings::SendMessage(goWrapper, Managed("OnNothing"), nullptr, 0); }), nullptr);
}

TEST_F(ObjectBindingsTest, ObjectNamesFlagsAndInstanceIDs)
{
    EXPECT_EQ(ObjectBindings::GetOffsetOfInstanceIDInCPlusPlusObject(), 8);
    EXPECT_EQ(Text(ObjectBindings::GetName(goWrapper)), "Probe");
    EXPECT_EQ(Text(ObjectBindings::ToString(goWrapper)), "Probe (VexalEngine.GameObject)");
    EXPECT_EQ(Text(ObjectBindings::ToString(nullptr)), "null");
    ObjectBindings::SetName(goWrapper, nullptr);
    EXPECT_EQ(Text(ObjectBindings::GetName(goWrapper)), "");
    ObjectBindings::SetName(goWrapper, Managed("Renamed"));
    EXPECT_STREQ(go->GetName(), "Renamed");

    ObjectBindings::set_hideFlags(goWrapper, 0x3d);
    EXPECT_EQ(ObjectBindings::get_hideFlags(goWrapper), 0x3d);

    EXPECT_EQ(ObjectBindings::FindObjectFromInstanceID(go->GetInstanceID()), goWrapper);
    EXPECT_EQ(ObjectBindings::FindObjectFromInstanceID(0), nullptr);
}

TEST_F(ObjectBindingsTest, CreatedGameObjectIsBoundToTheManagedObjectUnderConstruction)
{
    ScriptingObjectPtr unnamed = vexrt::New<fakeengine::EngineGameObject>();
    GameObjectBindings::Internal_CreateGameObject(unnamed, nullptr);
    auto* created = static_cast<GameObject*>(GetCachedPtrFromScriptingWrapper(unnamed));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName(), "New Game Object");
    EXPECT_NE(created->QueryComponent<Transform>(), nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(created), unnamed);

    ScriptingObjectPtr named = vexrt::New<fakeengine::EngineGameObject>();
    GameObjectBindings::Internal_CreateGameObject(named, Managed("Hero"));
    auto* hero = static_cast<GameObject*>(GetCachedPtrFromScriptingWrapper(named));
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->GetName(), "Hero");
    DestroyObjectHighLevel(created);
    DestroyObjectHighLevel(hero);
}

TEST_F(ObjectBindingsTest, LayersSortingLayersAndPlayerServices)
{
    EXPECT_EQ(LayerMaskBindings::NameToLayer(Managed("Water")), 4);
    EXPECT_EQ(LayerMaskBindings::NameToLayer(Managed("Lava")), -1);
    EXPECT_EQ(SortingLayerBindings::GetLayerValueFromID(12345), 0);

    // Without the player's services adding and loading answer nothing.
    ScriptingObjectPtr someType = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<fakeengine::EngineComponent>()));
    {
        ScopedTestHook<Object*(GameObject&, ScriptingObjectPtr)> noAdding(gAddComponentFromScriptingHook, nullptr);
        ScopedSlotInstall<ScriptingObjectPtr(const char*, ScriptingObjectPtr, ScriptingExceptionPtr*)> noLoading(gResourcesLoad, nullptr);
        EXPECT_EQ(GameObjectBindings::Internal_AddComponentWithType(goWrapper, someType), nullptr);
        EXPECT_EQ(ResourcesBindings::Load(Managed("a"), someType), nullptr);
    }

    static ScriptingExceptionPtr s_LoadFailure = nullptr;
    static GameObject* s_Added = nullptr;
    ScopedTestHook<Object*(GameObject&, ScriptingObjectPtr)> adding(gAddComponentFromScriptingHook, [](GameObject& target, ScriptingObjectPtr) -> Object* {
        s_Added = &target;
        return target.GetComponentPtrAtIndex(0);
    });
    ScopedSlotInstall<ScriptingObjectPtr(const char*, ScriptingObjectPtr, ScriptingExceptionPtr*)> loading(
        gResourcesLoad, [](const char* path, ScriptingObjectPtr, ScriptingExceptionPtr* exception) -> ScriptingObjectPtr {
            if (path == nullptr)
                *exception = s_LoadFailure = Scripting::CreateArgumentException("no path");
            return nullptr;
        });
    EXPECT_EQ(GameObjectBindings::Internal_AddComponentWithType(goWrapper, someType), transformWrapper);
    EXPECT_EQ(s_Added, go);
    // A null path reaches the service as no string at all; its failure is raised.
    vexrt::Exception* e = RaisedBy([&] { ResourcesBindings::Load(nullptr, someType); });
    EXPECT_EQ(e, reinterpret_cast<vexrt::Exception*>(s_LoadFailure));
    EXPECT_EQ(RaisedBy([&] { ResourcesBindings::Load(Managed(""), someType); }), nullptr);
}
} // namespace
