#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class GameObjectUtilityTest : public testing::Test
{
protected:
    void SetUp() override { Transform::InstallGameObjectHierarchy(); }
    void TearDown() override
    {
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr, bool active = true, uint16_t tag = 0)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        go->SetTag(tag);
        Transform* t = CreateObjectFromCode<Transform>();
        ids.push_back(go->GetInstanceID());
        ids.push_back(t->GetInstanceID());
        go->AddComponentInternal(t);
        if (parent)
            t->SetParent(parent->QueryComponent<Transform>(), 0);
        if (active)
            go->Activate();
        return *go;
    }

    std::vector<int32_t> ids;
};

TEST_F(GameObjectUtilityTest, HierarchyPathRunsFromRootAndAcceptsComponents)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    GameObject& leaf = Make("Leaf", &child);
    Transform* childTransform = child.QueryComponent<Transform>();

    EXPECT_EQ(GetHierarchyPath(&root), "Root");
    EXPECT_EQ(GetHierarchyPath(childTransform), "Root/Child");
    EXPECT_EQ(GetHierarchyPath(&leaf), "Root/Child/Leaf");
    EXPECT_EQ(GetSceneHierarchyPathText(childTransform), "Scene hierarchy path \"Root/Child\"");

    // Neither game object nor component, or nothing at all: no path and no text.
    TagManager* tags = CreateObjectFromCode<TagManager>();
    ids.push_back(tags->GetInstanceID());
    EXPECT_EQ(GetHierarchyPath(tags), "");
    EXPECT_EQ(GetHierarchyPath(nullptr), "");
    EXPECT_EQ(GetSceneHierarchyPathText(nullptr), "");
}

TEST_F(GameObjectUtilityTest, TransformOfObject)
{
    GameObject& go = Make("A");
    Transform* t = go.QueryComponent<Transform>();
    EXPECT_EQ(GetTransformOfObject(&go), t);
    EXPECT_EQ(GetTransformOfObject(t), t);
    EXPECT_EQ(GetTransformOfObject(nullptr), nullptr);

    GameObject* bare = CreateObjectFromCode<GameObject>();
    ids.push_back(bare->GetInstanceID());
    EXPECT_EQ(GetTransformOfObject(bare), nullptr);
}

TEST_F(GameObjectUtilityTest, AncestorComponentSearchStartsAtTheObjectItself)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    const RuntimeTypeInfo* transformType = Transform::GetTypeStatic();
    EXPECT_EQ(FindAncestorComponent(child, transformType), child.QueryComponent<Transform>());
    EXPECT_EQ(FindAncestorComponent(child, MonoBehaviour::GetTypeStatic()), nullptr);

    MonoBehaviour* onRoot = CreateObjectFromCode<MonoBehaviour>();
    ids.push_back(onRoot->GetInstanceID());
    root.AddComponentInternal(onRoot);
    EXPECT_EQ(FindAncestorComponent(child, MonoBehaviour::GetTypeStatic()), onRoot);
    // Not a script query: a plain type search ignores the missing script.
    EXPECT_EQ(FindComponentByTypeOrScript(root, Transform::GetTypeStatic(), nullptr), root.QueryComponent<Transform>());
    EXPECT_EQ(FindComponentByTypeOrScript(root, MonoBehaviour::GetTypeStatic(), nullptr), nullptr);
}

TEST_F(GameObjectUtilityTest, CollectInChildrenIsDepthFirstAndSkipsInactiveUnlessAsked)
{
    GameObject& root = Make("Root");
    GameObject& a = Make("A", &root);
    GameObject& a1 = Make("A1", &a);
    GameObject& b = Make("B", &root, /*active*/ false);
    const RuntimeTypeInfo* type = Transform::GetTypeStatic();
    auto names = [](const dynamic_array<Vexal::Component*>& found) {
        std::vector<std::string> out;
        for (Vexal::Component* c : found)
            out.push_back(c->GetGameObject().GetName());
        return out;
    };
    (void)a1;
    (void)b;

    dynamic_array<Vexal::Component*> activeOnly;
    CollectComponentsInChildren(root, false, type, activeOnly);
    EXPECT_EQ(names(activeOnly), (std::vector<std::string>{"Root", "A", "A1"}));

    dynamic_array<Vexal::Component*> all;
    CollectComponentsInChildren(root, true, type, all);
    EXPECT_EQ(names(all), (std::vector<std::string>{"Root", "A", "A1", "B"}));
}

TEST_F(GameObjectUtilityTest, TaggedActiveObjectsInListOrder)
{
    Make("First", nullptr, true, 5);
    Make("Other", nullptr, true, 6);
    Make("Hidden", nullptr, false, 5);
    Make("Second", nullptr, true, 5);

    dynamic_array<GameObject*> found;
    FindActiveGameObjectsWithTag(5, found);
    std::vector<std::string> names;
    for (GameObject* go : found)
        names.push_back(go->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(GameObjectUtilityTest, MainCameraIsTheFirstEnabledOneOnAnActiveTaggedObject)
{
    // MonoBehaviour stands in for the camera class: any enableable component will do.
    GameObject& disabled = Make("Disabled", nullptr, false, 5);
    GameObject& plain = Make("NoCamera", nullptr, true, 5);
    GameObject& inactive = Make("Inactive", nullptr, false, 5);
    GameObject& good = Make("Good", nullptr, false, 5);
    auto addCamera = [&](GameObject& go, bool enabled) {
        MonoBehaviour* camera = CreateObjectFromCode<MonoBehaviour>();
        ids.push_back(camera->GetInstanceID());
        go.AddComponentInternal(camera);
        camera->SetEnabled(enabled);
        return camera;
    };
    addCamera(disabled, false);
    addCamera(inactive, true);
    MonoBehaviour* wanted = addCamera(good, true);
    disabled.Activate();
    good.Activate();
    (void)plain;

    EXPECT_EQ(FindMainCamera(), nullptr); // no camera class installed
    ScopedSlotInstall<const RuntimeTypeInfo> camera(gCameraType, MonoBehaviour::GetTypeStatic());
    EXPECT_EQ(FindMainCamera(), wanted);
}

TEST_F(GameObjectUtilityTest, StringToTagCheckedLogsAndAnswersMinusOne)
{
    TagManager* tags = CreateObjectFromCode<TagManager>();
    ids.push_back(tags->GetInstanceID());
    tags->ResetToDefaults();
    SetGlobalManager(kTagManagerSlot, tags);

    ScopedLogCapture log;
    EXPECT_EQ(StringToTagChecked(core::string("MainCamera"), nullptr), 5);
    EXPECT_EQ(StringToTagChecked(core::string(""), tags), -1);
    EXPECT_EQ(StringToTagChecked(core::string("Nope"), nullptr), -1);
    EXPECT_EQ(log.Count("Tag: tag name is null or empty."), 1);
    EXPECT_EQ(log.Count("Tag: Nope is not defined."), 1);

    SetGlobalManager(kTagManagerSlot, nullptr);
}

TEST_F(GameObjectUtilityTest, DescribeNativeObject)
{
    GameObject& go = Make("Cube");
    EXPECT_EQ(DescribeObject(&go), "Cube (VexalEngine.GameObject)");
    EXPECT_EQ(DescribeObject(nullptr), "null");
}

TEST_F(GameObjectUtilityTest, PrimitivesGoThroughTheInstalledFactory)
{
    static std::vector<std::string> requested;
    requested.clear();
    EXPECT_EQ(CreatePrimitive(kPrimitiveCube), nullptr); // nothing installed

    static GameObject* made = nullptr;
    made = &Make("Made");
    ScopedSlotInstall<PrimitiveFactory> factory(gPrimitiveFactory, [](int, const char* name) -> GameObject* {
        requested.push_back(name);
        return made;
    });
    EXPECT_EQ(CreatePrimitive(kPrimitiveSphere), made);
    EXPECT_EQ(CreatePrimitive(kPrimitiveQuad), made);
    EXPECT_EQ(CreatePrimitive(6), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
    EXPECT_EQ(requested, (std::vector<std::string>{"Sphere", "Quad"}));
}
}
