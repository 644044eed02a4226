// The event system's current system, module choice and ticking, selection, and the order of
// raycast hits.
#include <algorithm>
#include <cmath>
#include <random>
#include "Managed/Packages/UI/Tests/UITestSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"

namespace uitests
{
namespace
{
class EventSystemTest : public UISceneTest
{
protected:
    Camera* CameraAtDepth(const char* name, float depth)
    {
        Camera* camera = Add<Camera>(Make(name));
        static_cast<::Camera*>(camera->m_CachedPtr)->SetDepth(depth);
        return camera;
    }
    ColumnRaycaster* Module(const char* name, Camera* camera, int32_t sortPriority = 0, int32_t renderPriority = 0)
    {
        auto* module = Add<ColumnRaycaster>(Make(name));
        module->camera = camera;
        module->sortPriority = sortPriority;
        module->renderPriority = renderPriority;
        return module;
    }
    static RaycastResult Hit(BaseRaycaster* module, float distance = 0, float index = 0, int32_t depth = 0, int32_t order = 0, int32_t layer = 0)
    {
        RaycastResult r{};
        r.module = module;
        r.distance = distance;
        r.index = index;
        r.depth = depth;
        r.sortingOrder = order;
        r.sortingLayer = layer;
        return r;
    }
};

TEST_F(EventSystemTest, ComparerOrdersByEachKeyInTurn)
{
    MakeStandaloneScene({});
    Camera* deep = CameraAtDepth("Deep", 5);
    Camera* shallow = CameraAtDepth("Shallow", 1);
    ColumnRaycaster* onDeep = Module("OnDeep", deep);
    ColumnRaycaster* onShallow = Module("OnShallow", shallow, 100, 100);
    ColumnRaycaster* same1 = Module("Same1", shallow, 1, 0);
    ColumnRaycaster* same2 = Module("Same2", shallow, 0, 0);
    ColumnRaycaster* render1 = Module("Render1", shallow, 0, 1);
    ColumnRaycaster* noCamera = Module("NoCamera", nullptr, 1000, 1000);
    // Layer ids in the opposite order of the layers' values: "Low" (id 9) draws below "High" (id 5).
    dynamic_array<SortingLayerEntry> layers;
    layers.push_back(SortingLayerEntry{core::string("Low"), 9});
    layers.push_back(SortingLayerEntry{core::string("Default"), 0});
    layers.push_back(SortingLayerEntry{core::string("High"), 5});
    tags->ApplyStoredSortingLayers(&layers);
    struct Case
    {
        const char* what;
        RaycastResult first, second;
    } cases[] = {
        {"deeper camera first, whatever the priorities", Hit(onDeep), Hit(onShallow)},
        {"same depth: higher sort priority", Hit(same1), Hit(same2)},
        {"then higher render priority", Hit(render1), Hit(same2)},
        {"a camera-less raycaster skips the depth rule", Hit(noCamera), Hit(onDeep)},
        {"same raycaster: the higher layer by value, not by id", Hit(same1, 9, 9, 0, 0, 5), Hit(same1, 0, 0, 9, 9, 9)},
        {"the default layer above one below it", Hit(same1, 9, 9, 0, 0, 0), Hit(same1, 0, 0, 9, 9, 9)},
        {"same raycaster: higher sorting order", Hit(same1, 9, 9, 0, 2), Hit(same1, 0, 0, 0, 1)},
        {"then greater depth", Hit(same1, 9, 9, 3), Hit(same1, 0, 0, 2)},
        {"then nearer", Hit(same1, 1, 9), Hit(same1, 2, 0)},
        {"then the earlier index", Hit(same1, 1, 0), Hit(same1, 1, 1)},
        {"a NaN distance after any number", Hit(same1, 1e30f, 9), Hit(same1, NAN, 0)},
        {"two NaNs by index", Hit(same1, NAN, 0), Hit(same1, NAN, 1)},
    };
    for (const Case& c : cases)
    {
        EXPECT_LT(RaycastComparer(c.first, c.second), 0) << c.what;
        EXPECT_GT(RaycastComparer(c.second, c.first), 0) << c.what;
    }
    EXPECT_EQ(RaycastComparer(Hit(same1, 1, 1), Hit(same1, 1, 1)), 0);
}

TEST_F(EventSystemTest, TwoHundredShuffledHitsSortToOneOrder)
{
    MakeStandaloneScene({});
    Camera* camera = CameraAtDepth("Camera", 0);
    ColumnRaycaster* modules[] = {Module("A", camera, 2), Module("B", camera, 1), Module("C", camera, 1, 5)};
    std::vector<RaycastResult> hits;
    for (int i = 0; i < 200; ++i)
        hits.push_back(Hit(modules[i % 3], i % 7 == 0 ? NAN : float(i % 11), float(i), i % 4, i % 3));
    std::vector<std::string> orders;
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round)
    {
        std::shuffle(hits.begin(), hits.end(), random);
        auto* list = RaycastResultList::Create();
        for (const RaycastResult& hit : hits)
            list->Add(hit);
        SortRaycastResults(list);
        ASSERT_EQ(list->get_Count(), 200);
        std::string order;
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            order += std::to_string(int32_t((*list)[i].index)) + ",";
            if (i > 0)
            {
                EXPECT_LE(RaycastComparer((*list)[i - 1], (*list)[i]), 0) << i;
            }
        }
        orders.push_back(order);
    }
    for (const std::string& order : orders)
        EXPECT_EQ(order, orders[0]);
}

TEST_F(EventSystemTest, AnInconsistentComparisonStillSortsInsideTheList)
{
    // A camera-less raycaster between two cameras of different depths: the three results form
    // a cycle (a < b by priority, b < c by depth, c < a by priority).
    MakeStandaloneScene({});
    ColumnRaycaster* a = Module("A", nullptr, 10);
    ColumnRaycaster* b = Module("B", CameraAtDepth("Deep", 5), 5);
    ColumnRaycaster* c = Module("C", CameraAtDepth("Shallow", 1), 20);
    ASSERT_LT(RaycastComparer(Hit(a), Hit(b)), 0);
    ASSERT_LT(RaycastComparer(Hit(b), Hit(c)), 0);
    ASSERT_LT(RaycastComparer(Hit(c), Hit(a)), 0);
    auto* list = RaycastResultList::Create();
    for (int i = 0; i < 60; ++i)
        list->Add(Hit(i % 3 == 0 ? a : i % 3 == 1 ? b
                                                  : c,
                      0, float(i)));
    SortRaycastResults(list);
    ASSERT_EQ(list->get_Count(), 60);
    int32_t seen[3] = {};
    for (int32_t i = 0; i < 60; ++i)
        ++seen[int32_t((*list)[i].index) % 3];
    EXPECT_EQ(seen[0], 20);
    EXPECT_EQ(seen[1], 20);
    EXPECT_EQ(seen[2], 20);
}

TEST_F(EventSystemTest, RaycastAllAsksEveryActiveRaycasterAndSortsTheHits)
{
    GameObject* near = Make("Near");
    GameObject* far = Make("Far");
    MakeStandaloneScene({near});
    auto* second = Add<ColumnRaycaster>(Make("Second"));
    second->columns = ObjectColumns::Create();
    second->columns->Add(far);
    second->sortPriority = 1; // sorts ahead of the first raycaster
    auto* disabled = Add<ColumnRaycaster>(Make("Disabled"));
    disabled->columns = second->columns;
    disabled->set_enabled(false);
    ASSERT_EQ(RaycasterRegistry::GetRaycasters()->get_Count(), 2);
    RaycasterRegistry::AddRaycaster(second);
    EXPECT_EQ(RaycasterRegistry::GetRaycasters()->get_Count(), 2);
    RaycasterRegistry::RemoveRaycasters(disabled);
    EXPECT_EQ(RaycasterRegistry::GetRaycasters()->get_Count(), 2);

    PointerEventData* data = PointerEventData::Create(system);
    data->position = Vector2{50, 50};
    auto* results = RaycastResultList::Create();
    system->RaycastAll(data, results);
    ASSERT_EQ(results->get_Count(), 2);
    EXPECT_EQ((*results)[0].m_GameObject, far);
    EXPECT_EQ((*results)[1].m_GameObject, near);
}

TEST_F(EventSystemTest, AModuleChangeTakesAFrameWithoutProcessing)
{
    GameObject* root = Make("EventSystem");
    system = Add<EventSystem>(root);
    auto* first = Add<CountingModule>(root);
    auto* second = Add<CountingModule>(root);
    // Nothing wants activation: the first supported one is made current, and does not process.
    system->Update();
    EXPECT_EQ(system->get_currentInputModule(), first);
    EXPECT_EQ(first->activated, 1);
    EXPECT_EQ(first->processed, 0);
    system->Update();
    EXPECT_EQ(first->processed, 1);
    EXPECT_EQ(first->updated, 2);
    EXPECT_EQ(second->updated, 2); // every module is ticked
    // The second wants activation: the change frame processes nothing.
    second->wantsActivation = true;
    system->Update();
    EXPECT_EQ(system->get_currentInputModule(), second);
    EXPECT_EQ(first->deactivated, 1);
    EXPECT_EQ(first->processed + second->processed, 1);
    system->Update();
    EXPECT_EQ(second->processed, 1);
    // A disabled module leaves the list at once, but stays current until another wants to be.
    second->set_enabled(false);
    const int32_t secondTicks = second->updated;
    system->Update();
    EXPECT_EQ(system->get_currentInputModule(), second);
    EXPECT_EQ(second->updated, secondTicks); // out of the list: no longer ticked
    first->wantsActivation = true;
    system->Update();
    EXPECT_EQ(system->get_currentInputModule(), first);
    EXPECT_EQ(second->deactivated, 1);
    system->set_enabled(false);
    EXPECT_EQ(first->deactivated, 2);
    EXPECT_EQ(system->get_currentInputModule(), nullptr);
    EXPECT_FALSE(system->IsPointerOverGameObject());
}

TEST_F(EventSystemTest, OnlyTheCurrentSystemRuns)
{
    GameObject* one = Make("One");
    GameObject* two = Make("Two");
    EventSystem* firstSystem = Add<EventSystem>(one);
    auto* firstModule = Add<CountingModule>(one);
    EventSystem* secondSystem = Add<EventSystem>(two);
    auto* secondModule = Add<CountingModule>(two);
    EXPECT_EQ(EventSystem::get_current(), firstSystem);
    for (int i = 0; i < 2; ++i)
    {
        firstSystem->Update();
        secondSystem->Update();
    }
    EXPECT_EQ(firstModule->processed, 1);
    EXPECT_EQ(secondModule->updated, 0);
    EventSystem::set_current(secondSystem);
    firstSystem->Update();
    secondSystem->Update();
    EXPECT_EQ(firstModule->processed, 1);
    EXPECT_EQ(secondModule->activated, 1);
    secondSystem->set_enabled(false);
    EXPECT_EQ(EventSystem::get_current(), firstSystem);
    EventSystem::set_current(secondSystem); // not enabled: ignored
    EXPECT_EQ(EventSystem::get_current(), firstSystem);
    firstSystem->set_enabled(false);
    EXPECT_EQ(EventSystem::get_current(), nullptr);
}
} // namespace
} // namespace uitests
