// The physics raycasters over stand-ins of the physics modules' query classes, bound by the
// reflection cache as the real ones would be; without them nothing is hit.
#include <cmath>
#include "Managed/Engine/Sprite.h"
#include "Managed/Packages/UI/EventSystem/PhysicsRaycasters.h"
#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Managed/Packages/UI/Tests/UITestSupport.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Camera/Camera.h"

namespace uitests
{
// Hit records shaped as the physics modules declare theirs.
#define VX_MEMBERS_FakeHit(F, S, M, X) \
    F(Vector3, point, FieldAttr::Private) \
    F(Vector3, normal, FieldAttr::Private) \
    F(int32_t, faceID, FieldAttr::Private) \
    F(float, distance, FieldAttr::Private) \
    F(Vector2, uv, FieldAttr::Private) \
    F(int32_t, collider, FieldAttr::Private)
struct FakeHit
{
    VX_STRUCT(FakeHit, "UITests", "FakeHit", "UITests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_FakeHit2D(F, S, M, X) \
    F(Vector2, centroid, FieldAttr::Private) \
    F(Vector2, point, FieldAttr::Private) \
    F(Vector2, normal, FieldAttr::Private) \
    F(float, distance, FieldAttr::Private) \
    F(float, fraction, FieldAttr::Private) \
    F(int32_t, collider, FieldAttr::Private)
struct FakeHit2D
{
    VX_STRUCT(FakeHit2D, "UITests", "FakeHit2D", "UITests.dll", TypeAttr::Public)
};

using FakeHits = vexrt::ArrayOf<FakeHit>;
using FakeHits2D = vexrt::ArrayOf<FakeHit2D>;

// What the stand-in queries answer and what they were asked (plain data: no references).
struct Queries
{
    std::vector<FakeHit> hits;
    std::vector<FakeHit2D> hits2D;
    float distance = 0;
    int32_t mask = 0;
    int32_t calls = 0;
};
Queries& Asked()
{
    static Queries queries;
    return queries;
}

#define VX_MEMBERS_FakePhysics(F, S, M, X) \
    M("RaycastAll", &FakePhysics::RaycastAll, vexrt::MethodAttr::Public | vexrt::MethodAttr::Static) \
    M("RaycastNonAlloc", &FakePhysics::RaycastNonAlloc, vexrt::MethodAttr::Public | vexrt::MethodAttr::Static)
struct FakePhysics : vexrt::Object
{
    VX_CLASS(FakePhysics, vexrt::Object, "UITests", "FakePhysics", "UITests.dll", TypeAttr::Public)
    static FakeHits* RaycastAll(VexalEngine::Ray, float distance, int32_t mask)
    {
        Note(distance, mask);
        auto* hits = FakeHits::New(int32_t(Asked().hits.size()));
        for (size_t i = 0; i < Asked().hits.size(); ++i)
            hits->Elements()[i] = Asked().hits[i];
        return hits;
    }
    static int32_t RaycastNonAlloc(VexalEngine::Ray, FakeHits* results, float distance, int32_t mask)
    {
        Note(distance, mask);
        for (uint32_t i = 0; i < results->Length(); ++i) // stale entries beyond the count
            results->Elements()[i] = i < Asked().hits.size() ? Asked().hits[i] : Asked().hits[0];
        return int32_t(Asked().hits.size());
    }
    static void Note(float distance, int32_t mask)
    {
        Asked().distance = distance;
        Asked().mask = mask;
        ++Asked().calls;
    }
};

// The 3D module as it is: the all-hits query only.
#define VX_MEMBERS_FakePhysicsAllOnly(F, S, M, X) M("RaycastAll", &FakePhysics::RaycastAll, vexrt::MethodAttr::Public | vexrt::MethodAttr::Static)
struct FakePhysicsAllOnly : vexrt::Object
{
    VX_CLASS(FakePhysicsAllOnly, vexrt::Object, "UITests", "FakePhysicsAllOnly", "UITests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_FakePhysics2D(F, S, M, X) \
    M("GetRayIntersectionAll", &FakePhysics2D::GetRayIntersectionAll, vexrt::MethodAttr::Public | vexrt::MethodAttr::Static) \
    M("GetRayIntersectionNonAlloc", &FakePhysics2D::GetRayIntersectionNonAlloc, vexrt::MethodAttr::Public | vexrt::MethodAttr::Static)
struct FakePhysics2D : vexrt::Object
{
    VX_CLASS(FakePhysics2D, vexrt::Object, "UITests", "FakePhysics2D", "UITests.dll", TypeAttr::Public)
    static FakeHits2D* GetRayIntersectionAll(VexalEngine::Ray, float distance, int32_t mask)
    {
        FakePhysics::Note(distance, mask);
        auto* hits = FakeHits2D::New(int32_t(Asked().hits2D.size()));
        for (size_t i = 0; i < Asked().hits2D.size(); ++i)
            hits->Elements()[i] = Asked().hits2D[i];
        return hits;
    }
    static int32_t GetRayIntersectionNonAlloc(VexalEngine::Ray, FakeHits2D* results, float distance, int32_t mask)
    {
        FakePhysics::Note(distance, mask);
        for (uint32_t i = 0; i < results->Length(); ++i)
            results->Elements()[i] = i < Asked().hits2D.size() ? Asked().hits2D[i] : Asked().hits2D[0];
        return int32_t(Asked().hits2D.size());
    }
};

namespace
{
class RaycasterTest : public UISceneTest
{
protected:
    void SetUp() override
    {
        UISceneTest::SetUp();
        Asked() = Queries{};
        MakeStandaloneScene({});
        RaycasterRegistry::RemoveRaycasters(raycaster);
        data = PointerEventData::Create(system);
        data->position = Vector2{100, 100};
        results = RaycastResultList::Create();
    }
    template <class T>
    T* OnCamera(const char* name)
    {
        GameObject* go = Make(name);
        camera = Add<Camera>(go);
        return Add<T>(go);
    }
    // A hit on a new object, which stands for its collider through its transform.
    FakeHit Hit3D(const char* name, float distance)
    {
        FakeHit hit{};
        hit.distance = distance;
        hit.point = Vector3{1, 2, distance};
        hit.normal = Vector3{0, 0, -1};
        hit.collider = static_cast<Transform*>(Target(name)->get_transform())->GetInstanceID();
        return hit;
    }
    FakeHit2D Hit2D(const char* name, Vector2 point)
    {
        FakeHit2D hit{};
        hit.point = point;
        hit.normal = Vector2{0, 1};
        hit.distance = 1;
        hit.collider = static_cast<Transform*>(Target(name)->get_transform())->GetInstanceID();
        return hit;
    }
    GameObject* Target(const char* name)
    {
        targets.push_back(Make(name));
        return targets.back();
    }
    std::string HitNames()
    {
        std::string names;
        for (int32_t i = 0; i < results->get_Count(); ++i)
            names += (i ? " " : "") + std::string(TextOf((*results)[i].m_GameObject).substr(0, 2));
        return names;
    }
    PointerEventData* data = nullptr;
    RaycastResultList* results = nullptr;
    Camera* camera = nullptr;
    std::vector<GameObject*> targets;
};

TEST_F(RaycasterTest, WithoutThePhysicsModulesNothingIsHit)
{
    auto* raycaster3D = OnCamera<PhysicsRaycaster>("Camera");
    auto* raycaster2D = Add<Physics2DRaycaster>(Make("Camera2D"));
    Add<Camera>(static_cast<GameObject*>(raycaster2D->get_gameObject()));
    raycaster3D->Raycast(data, results);
    raycaster2D->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
    ui::ReflectionMethodCache* cache = ui::ReflectionMethodCache::Singleton();
    EXPECT_EQ(cache->raycast3DAll, nullptr);
    EXPECT_EQ(cache->getRayIntersectionAll, nullptr);
}

TEST_F(RaycasterTest, AllHitsAreAppendedNearestFirst)
{
    ui::ReflectionMethodCache::BindTo(vexrt::ClassOf<FakePhysics>(), nullptr);
    auto* raycaster3D = OnCamera<PhysicsRaycaster>("Camera");
    raycaster3D->set_eventMask(0x0F0F);
    Asked().hits = {Hit3D("Far", 5), Hit3D("Near", 2)};
    results->Add(RaycastResult{}); // a result already listed: indices count it
    raycaster3D->Raycast(data, results);
    ASSERT_EQ(results->get_Count(), 3);
    EXPECT_EQ(HitNames().substr(HitNames().find(' ') + 1), "Ne Fa");
    const RaycastResult& first = (*results)[1];
    EXPECT_EQ(first.module, raycaster3D);
    EXPECT_EQ(first.distance, 2.0f);
    EXPECT_EQ(first.index, 1.0f);
    EXPECT_EQ(first.worldPosition.z, 2.0f);
    EXPECT_EQ(first.worldNormal.z, -1.0f);
    EXPECT_EQ(first.screenPosition.x, 100.0f);
    EXPECT_EQ((*results)[2].index, 2.0f);
    EXPECT_EQ(Asked().mask, 0x0F0F & camera->get_cullingMask());
    EXPECT_EQ(raycaster3D->get_finalEventMask(), 0x0F0F & camera->get_cullingMask());

    // No hit: nothing; a pointer outside the camera's pixels: no query at all.
    Asked().hits.clear();
    results->Clear();
    raycaster3D->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
    const int32_t calls = Asked().calls;
    data->position = Vector2{5000, 100};
    raycaster3D->Raycast(data, results);
    EXPECT_EQ(Asked().calls, calls);
}

TEST_F(RaycasterTest, ABufferOfFourTakesOnlyTheHitsReported)
{
    ui::ReflectionMethodCache::BindTo(vexrt::ClassOf<FakePhysics>(), vexrt::ClassOf<FakePhysics2D>());
    auto* raycaster3D = OnCamera<PhysicsRaycaster>("Camera");
    raycaster3D->set_maxRayIntersections(4);
    Asked().hits = {Hit3D("Far", 5), Hit3D("Near", 2)};
    raycaster3D->Raycast(data, results);
    EXPECT_EQ(HitNames(), "Ne Fa");

    auto* raycaster2D = OnCamera<Physics2DRaycaster>("Camera2D");
    static_cast<Transform*>(camera->get_transform())->set_position(Vector3{0, 0, -10});
    raycaster2D->set_maxRayIntersections(4);
    GameObject* sorted = nullptr;
    Asked().hits2D = {Hit2D("Second", Vector2{3, 4}), Hit2D("First", Vector2{0, 0})};
    sorted = targets.back();
    auto* renderer = Add<VexalEngine::SpriteRenderer>(sorted);
    renderer->set_sortingOrder(7);
    results->Clear();
    raycaster2D->Raycast(data, results);
    ASSERT_EQ(results->get_Count(), 2);
    EXPECT_EQ(HitNames(), "Se Fi"); // the query's order, not sorted
    EXPECT_FLOAT_EQ((*results)[0].distance, std::sqrt(9.0f + 16.0f + 100.0f));
    EXPECT_EQ((*results)[0].worldPosition.z, 0.0f);
    EXPECT_EQ((*results)[0].sortingOrder, 0);
    EXPECT_EQ((*results)[1].sortingOrder, 7);
}

TEST_F(RaycasterTest, WithoutANonAllocatingQueryABufferedRaycasterFindsNothing)
{
    ui::ReflectionMethodCache::BindTo(vexrt::ClassOf<FakePhysicsAllOnly>(), nullptr);
    auto* raycaster3D = OnCamera<PhysicsRaycaster>("Camera");
    raycaster3D->set_maxRayIntersections(4);
    Asked().hits = {Hit3D("Hit", 1)};
    raycaster3D->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
    raycaster3D->set_maxRayIntersections(0);
    raycaster3D->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 1);
}

TEST_F(RaycasterTest, CameraSettingsDecideTheRayAndItsLength)
{
    ui::ReflectionMethodCache::BindTo(vexrt::ClassOf<FakePhysics>(), nullptr);
    // No camera here and no main camera: no ray, mask -1, the far depth.
    auto* lonely = Add<PhysicsRaycaster>(Make("NoCamera"));
    EXPECT_EQ(lonely->get_eventCamera(), nullptr);
    EXPECT_EQ(lonely->get_finalEventMask(), -1);
    EXPECT_EQ(lonely->get_depth(), 16777215);
    VexalEngine::Ray ray{};
    float distance = 0;
    EXPECT_FALSE(lonely->ComputeRayAndDistance(data, ray, distance));

    auto* raycaster3D = OnCamera<PhysicsRaycaster>("Camera");
    // With a camera, only the layers both it and the raycaster see: 0b0110 & 0b1100.
    static_cast<::Camera*>(camera->m_CachedPtr)->SetCullingMask(0x6u);
    raycaster3D->set_eventMask(0xC);
    EXPECT_EQ(raycaster3D->get_finalEventMask(), 0x4);
    ASSERT_TRUE(raycaster3D->ComputeRayAndDistance(data, ray, distance));
    const float expected = std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / ray.get_direction().z);
    EXPECT_FLOAT_EQ(distance, expected);
    // An orthographic camera turned to look along x (a third of a turn about (1, 1, 1), exact in
    // floats): its rays have no z, so the query is unbounded.
    static_cast<::Camera*>(camera->m_CachedPtr)->SetOrthographic(true);
    static_cast<Transform*>(camera->get_transform())->set_rotation(VexalEngine::Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(raycaster3D->ComputeRayAndDistance(data, ray, distance));
    EXPECT_TRUE(std::isinf(distance));
}
using VexalEngine::UI::BlockingObjects;

// The graphic raycaster of a world canvas seen by a camera, with the stand-in physics above.
class WorldCanvasRaycastTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        Asked() = Queries{};
        ui::ReflectionMethodCache::BindTo(vexrt::ClassOf<FakePhysics>(), vexrt::ClassOf<FakePhysics2D>());
        GameObject* eye = Make("Camera");
        camera = Add<Camera>(eye);
        static_cast<Transform*>(camera->get_transform())->set_position(Vector3{0, 0, -10});
        auto& native = *static_cast<::UI::Canvas*>(canvas->m_CachedPtr);
        native.SetStoredRenderMode(2);
        native.SetStoredCamera(camera->GetInstanceID());
        raycaster = AddTo<ui::GraphicRaycaster>(root);
        graphic = MakeGraphic<CountingGraphic>("Graphic");
        native.UpdateBatches(false);
        data = PointerEventData::Create(system);
        const Vector3 screen = camera->WorldToScreenPoint(Vector3{0, 0, 0});
        data->position = Vector2{screen.x, screen.y};
        results = RaycastResultList::Create();
    }
    void TearDown() override
    {
        ui::ReflectionMethodCache::BindTo(nullptr, nullptr);
        GraphicSceneTest::TearDown();
    }
    Camera* camera = nullptr;
    ui::GraphicRaycaster* raycaster = nullptr;
    CountingGraphic* graphic = nullptr;
    PointerEventData* data = nullptr;
    RaycastResultList* results = nullptr;
};

TEST_F(WorldCanvasRaycastTest, AColliderInFrontBlocksOnlyWhenThreeDObjectsBlock)
{
    ASSERT_EQ(raycaster->get_eventCamera(), camera);
    raycaster->Raycast(data, results);
    ASSERT_EQ(results->get_Count(), 1);
    // The camera is 10 in front of the canvas; its rays start on the near plane.
    EXPECT_FLOAT_EQ((*results)[0].distance, 10.0f - camera->get_nearClipPlane());

    // A collider 5 in front of the camera: half way to the canvas.
    GameObject* wall = Make("Wall");
    FakeHit hit{};
    hit.distance = 5;
    hit.collider = static_cast<Transform*>(wall->get_transform())->GetInstanceID();
    Asked().hits = {hit};
    struct Case
    {
        BlockingObjects blocking;
        int32_t hits;
    };
    for (const Case& c : {Case{BlockingObjects::ThreeD, 0}, Case{BlockingObjects::All, 0}, Case{BlockingObjects::TwoD, 1}, Case{BlockingObjects::None, 1}})
    {
        raycaster->set_blockingObjects(c.blocking);
        results->Clear();
        raycaster->Raycast(data, results);
        EXPECT_EQ(results->get_Count(), c.hits) << int32_t(c.blocking);
    }
    // A collider behind the canvas does not block.
    Asked().hits[0].distance = 15;
    raycaster->set_blockingObjects(BlockingObjects::ThreeD);
    results->Clear();
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 1);
    EXPECT_EQ(Asked().mask, -1); // every layer blocks by default
}

// Facing is judged against the way the camera looks: turned to look back at the canvas from
// behind it, the camera sees a graphic turned the same way, not one facing the default way.
TEST_F(WorldCanvasRaycastTest, AGraphicFacesTheViewerAsTheCameraIsTurned)
{
    const VexalEngine::Quaternion halfTurnAboutY{0, 1, 0, 0};
    auto* eye = static_cast<Transform*>(camera->get_transform());
    eye->set_position(Vector3{0, 0, 10});
    eye->set_rotation(halfTurnAboutY);
    const Vector3 screen = camera->WorldToScreenPoint(Vector3{0, 0, 0});
    data->position = Vector2{screen.x, screen.y};
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
    graphic->get_transform()->set_rotation(halfTurnAboutY);
    raycaster->Raycast(data, results);
    ASSERT_EQ(results->get_Count(), 1);
    EXPECT_FLOAT_EQ((*results)[0].distance, 10.0f - camera->get_nearClipPlane()); // the ray starts on the near plane
}

TEST_F(WorldCanvasRaycastTest, AGraphicBeyondTheFarPlaneIsNotHit)
{
    // The canvas is 10 in front of the camera.
    static_cast<::Camera*>(camera->m_CachedPtr)->SetFar(10.5f);
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 1);
    static_cast<::Camera*>(camera->m_CachedPtr)->SetFar(9.5f);
    results->Clear();
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
}

// A platform that tells displays apart puts this pointer on display 1.
int32_t PointerOnDisplayOne(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    *rx = x;
    *ry = y;
    return 1;
}

TEST_F(WorldCanvasRaycastTest, APointerOnAnotherDisplayHitsNothing)
{
    const char* name = "VexalEngine.Display::RelativeMouseAtImpl";
    // The wrapper keeps the function it bound first: a fresh binding resolves the name again.
    auto& binding = VexalEngine::icalls::Display_RelativeMouseAtImpl;
    using Binding = std::remove_reference_t<decltype(binding)>;
    const auto rebind = [&] { new (&binding) Binding(binding.Signature()); };
    vexrt::RegisterInternalCall(name, &PointerOnDisplayOne);
    rebind();
    raycaster->Raycast(data, results);
    vexrt::RegisterInternalCall(name, &DisplayBindings::RelativeMouseAtImpl);
    rebind();
    EXPECT_EQ(results->get_Count(), 0); // the canvas's camera shows display 0
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 1);
}
} // namespace
} // namespace uitests
