// The managed canvas classes over the engine's canvases: what the wrappers pass on, the sorting
// and scale rules of nesting, the vertex-stream utilities and the will-render event.
#include <cmath>
#include <cstring>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Canvas/Tests/CanvasManagedTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace canvastests
{
namespace
{
class CanvasManagedTest : public CanvasSceneTest
{
protected:
    // A root canvas and a canvas nested under it.
    void MakeNestedPair()
    {
        UI::RectTransform& top = MakeObject();
        root = Add<VE::Canvas, UI::Canvas>(top, &nativeRoot);
        nested = Add<VE::Canvas, UI::Canvas>(MakeObject(&top), &nativeNested);
        ASSERT_EQ(nativeNested->GetParentCanvas(), nativeRoot);
    }
    VE::Canvas* root = nullptr;
    VE::Canvas* nested = nullptr;
    UI::Canvas* nativeRoot = nullptr;
    UI::Canvas* nativeNested = nullptr;
};

TEST_F(CanvasManagedTest, SortingOrderKeepsItsLowSixteenBitsAndNestedCanvasesReadTheirRoots)
{
    MakeNestedPair();
    struct Case
    {
        int32_t written;
        int32_t read;
    } cases[] = {{70000, 4464}, {40000, -25536}, {-1, -1}, {32767, 32767}};
    for (const Case& c : cases)
    {
        root->set_sortingOrder(c.written);
        EXPECT_EQ(root->get_sortingOrder(), c.read) << c.written;
        EXPECT_EQ(nested->get_sortingOrder(), c.read) << c.written;
    }
    // Without override sorting the nested canvas's own order is not its to set.
    nested->set_sortingOrder(12);
    EXPECT_EQ(nested->get_sortingOrder(), 32767);
    EXPECT_FALSE(nested->get_overrideSorting());
    nested->set_overrideSorting(true);
    nested->set_sortingOrder(12);
    EXPECT_EQ(nested->get_sortingOrder(), 12);
    EXPECT_EQ(root->get_sortingOrder(), 32767);
    EXPECT_FALSE(nested->get_isRootCanvas());
    EXPECT_TRUE(root->get_isRootCanvas());
    EXPECT_EQ(nested->get_rootCanvas(), root);
    EXPECT_EQ(root->get_rootCanvas(), root);
}

TEST_F(CanvasManagedTest, ScaleFactorAndPixelsPerUnitAreTheRootsWithALowerBound)
{
    MakeNestedPair();
    nested->set_scaleFactor(0.0f);
    EXPECT_FLOAT_EQ(nativeRoot->GetScaleFactor(), 0.0001f);
    EXPECT_FLOAT_EQ(root->get_scaleFactor(), 0.0001f);
    nested->set_scaleFactor(2.5f);
    EXPECT_FLOAT_EQ(root->get_scaleFactor(), 2.5f);
    nested->set_scaleFactor(std::nanf(""));
    EXPECT_FLOAT_EQ(nested->get_scaleFactor(), 2.5f);
    nested->set_referencePixelsPerUnit(-3.0f);
    EXPECT_FLOAT_EQ(root->get_referencePixelsPerUnit(), 0.0001f);
}

TEST_F(CanvasManagedTest, ACameraCanvasWhoseCameraIsGoneReportsOverlayAndNoCamera)
{
    MakeNestedPair();
    nativeRoot->SetStoredRenderMode(UI::kRenderModeScreenSpaceCamera);
    nativeRoot->SetStoredCamera(987654); // no such object
    EXPECT_EQ(root->get_renderMode(), 0);
    EXPECT_EQ(nested->get_renderMode(), 0);
    EXPECT_EQ(root->get_worldCamera(), nullptr);
    nativeRoot->SetStoredRenderMode(UI::kRenderModeWorldSpace);
    EXPECT_EQ(nested->get_renderMode(), 2);
}

TEST_F(CanvasManagedTest, DestroyedOrUnboundTargetsRaiseAnEmptyNullReference)
{
    auto* orphan = vexrt::New<VE::Canvas>();
    vexrt::Exception* raised = Raised([&] { orphan->get_sortingOrder(); });
    EXPECT_EQ(ClassName(raised), "System.NullReferenceException");
    EXPECT_EQ(Ascii(raised->get_Message()), "");
    auto* renderer = vexrt::New<VE::CanvasRenderer>();
    EXPECT_EQ(ClassName(Raised([&] { renderer->SetMaterial(nullptr, static_cast<VE::Texture*>(nullptr)); })), "System.NullReferenceException");
}

TEST_F(CanvasManagedTest, GroupAlphaClampsAndTheGroupFiltersRaycastsByBlocking)
{
    UI::CanvasGroup* native = nullptr;
    VE::CanvasGroup* group = Add<VE::CanvasGroup, UI::CanvasGroup>(MakeObject(), &native);
    struct Case
    {
        float written, read;
    } cases[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases)
    {
        group->set_alpha(c.written);
        EXPECT_FLOAT_EQ(group->get_alpha(), c.read) << c.written;
    }
    EXPECT_TRUE(group->get_interactable());
    EXPECT_FALSE(group->get_ignoreParentGroups());
    // Through the interface, as a raycaster asks it; the point does not matter.
    EXPECT_TRUE(VE::ICanvasRaycastFilter::IsRaycastLocationValid(group, VE::Vector2{-1e6f, 3.0f}, nullptr));
}

TEST_F(CanvasManagedTest, TheOneMaterialFormMakesAFirstSlotOnlyWhenThereIsNone)
{
    UI::CanvasRenderer* native = nullptr;
    VE::CanvasRenderer* renderer = Add<VE::CanvasRenderer, UI::CanvasRenderer>(MakeObject(), &native);
    auto* material = CreateObjectFromCode<Material>();
    owned.push_back(material);
    VE::Material* managedMaterial = Wrap<VE::Material>(*material);
    renderer->SetMaterial(managedMaterial, static_cast<VE::Texture*>(nullptr));
    EXPECT_EQ(renderer->get_materialCount(), 1);
    EXPECT_EQ(native->GetMaterialID(0), material->GetInstanceID());
    renderer->set_materialCount(3);
    renderer->SetMaterial(managedMaterial, static_cast<VE::Texture*>(nullptr));
    EXPECT_EQ(renderer->get_materialCount(), 3);
    for (int32_t index : {-1, 3})
    {
        ScopedLogCapture log;
        renderer->SetMaterial(nullptr, index);
        EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 1) << index;
    }
    EXPECT_EQ(native->GetMaterialID(0), material->GetInstanceID());
    renderer->Clear();
    EXPECT_EQ(renderer->get_materialCount(), 0);
    const VE::Color white = renderer->GetColor();
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    renderer->SetColor(VE::Color{0.5f, 0.25f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(renderer->GetColor().g, 0.25f);
    EXPECT_EQ(renderer->get_absoluteDepth(), -1); // no canvas above it
    renderer->set_cull(true);
    EXPECT_TRUE(renderer->get_cull());
}

// ---- vertex streams ----

VE::UIVertex Vertex(float k)
{
    VE::UIVertex v{};
    v.position = {k, k + 1, k + 2};
    v.normal = {0, 0, -k};
    v.tangent = {1, k, 0, -1};
    v.color = {uint8_t(k), 2, 3, 4};
    v.uv0 = {k, 0};
    v.uv1 = {0, k};
    v.uv2 = {k, k};
    v.uv3 = {-k, 0};
    return v;
}

template <class T>
vexrt::List<T>* ListOf(int32_t count, T value = T{})
{
    auto* list = vexrt::List<T>::Create(count);
    for (int32_t i = 0; i < count; ++i)
        list->Add(value);
    return list;
}

struct Streams
{
    VE::Vector3List* positions = ListOf<VE::Vector3>(10);
    VE::Color32List* colors = ListOf<VE::Color32>(10);
    VE::Vector2List* uv[4] = {ListOf<VE::Vector2>(10), ListOf<VE::Vector2>(10), ListOf<VE::Vector2>(2), ListOf<VE::Vector2>(0)};
    VE::Vector3List* normals = ListOf<VE::Vector3>(10);
    VE::Vector4List* tangents = ListOf<VE::Vector4>(10);
};

TEST_F(CanvasManagedTest, SplittingReplacesEveryStreamAndCountsTheIndicesUp)
{
    VE::UIVertexList* verts = ListOf<VE::UIVertex>(0);
    for (int i = 0; i < 6; ++i)
        verts->Add(Vertex(float(i)));
    Streams s;
    vexrt::ArrayOf<VE::Vector3>* keptArray = s.positions->_items;
    const int32_t colorsVersion = s.colors->_version;
    VE::IndexList* indices = ListOf<int32_t>(0);
    VE::CanvasRenderer::SplitUIVertexStreams(verts, s.positions, s.colors, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals, s.tangents, indices);
    EXPECT_EQ(s.positions->get_Count(), 6);
    EXPECT_EQ(s.positions->_items, keptArray); // long enough: kept
    EXPECT_EQ(s.uv[2]->_items->Length(), 6u);  // too short: one of exactly the count
    EXPECT_EQ(s.uv[3]->_items->Length(), 6u);
    EXPECT_EQ(s.colors->_version, colorsVersion + 1);
    for (int32_t i = 0; i < 6; ++i)
    {
        const VE::UIVertex v = Vertex(float(i));
        EXPECT_EQ(s.positions->get_Item(i).y, v.position.y);
        EXPECT_EQ(s.colors->get_Item(i).r, v.color.r);
        EXPECT_EQ(s.uv[1]->get_Item(i).y, v.uv1.y);
        EXPECT_EQ(s.uv[3]->get_Item(i).x, v.uv3.x);
        EXPECT_EQ(s.normals->get_Item(i).z, v.normal.z);
        EXPECT_EQ(s.tangents->get_Item(i).y, v.tangent.y);
        EXPECT_EQ(indices->get_Item(i), i);
    }
    EXPECT_EQ(indices->get_Count(), 6);
}

TEST_F(CanvasManagedTest, CreatingAssemblesOneVertexPerIndexAndRefusesAnIndexPastAStream)
{
    VE::UIVertexList* source = ListOf<VE::UIVertex>(0);
    for (int i = 0; i < 4; ++i)
        source->Add(Vertex(float(i + 1)));
    Streams s;
    VE::CanvasRenderer::AddUIVertexStream(source, s.positions, s.colors, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals, s.tangents);
    VE::IndexList* indices = ListOf<int32_t>(0);
    for (int32_t h : {0, 1, 2, 2, 3, 0})
        indices->Add(h);
    VE::UIVertexList* made = ListOf<VE::UIVertex>(1);
    VE::CanvasRenderer::CreateUIVertexStream(made, s.positions, s.colors, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals, s.tangents, indices);
    ASSERT_EQ(made->get_Count(), 6);
    EXPECT_EQ(std::memcmp(&made->_items->Elements()[2], &made->_items->Elements()[3], sizeof(VE::UIVertex)), 0);
    const VE::UIVertex fourth = Vertex(4.0f);
    EXPECT_EQ(std::memcmp(&made->_items->Elements()[4], &fourth, sizeof(VE::UIVertex)), 0);

    // One index past the streams: refused, and nothing is written.
    indices->set_Item(1, 4);
    const int32_t version = made->_version;
    vexrt::Exception* raised = Raised([&] {
        VE::CanvasRenderer::CreateUIVertexStream(made, s.positions, s.colors, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals, s.tangents, indices);
    });
    EXPECT_EQ(ClassName(raised), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(made->_version, version);
    EXPECT_EQ(made->get_Count(), 6);
}

TEST_F(CanvasManagedTest, StreamListsOfAnotherElementTypeAreRefusedBeforeAnythingIsWritten)
{
    VE::UIVertexList* verts = ListOf<VE::UIVertex>(3, Vertex(1.0f));
    Streams s;
    // A list of vectors where the colours go: its array would be written as colours.
    auto* wrong = reinterpret_cast<VE::Color32List*>(ListOf<VE::Vector3>(1));
    const int32_t version = s.positions->_version;
    vexrt::Exception* raised = Raised([&] {
        VE::CanvasRenderer::AddUIVertexStream(verts, s.positions, wrong, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals, s.tangents);
    });
    EXPECT_EQ(ClassName(raised), "System.ArgumentException");
    EXPECT_EQ(s.positions->_version, version);
    // Nor may a plain object stand for a list.
    auto* notAList = reinterpret_cast<VE::IndexList*>(vexrt::New<VE::UISystemProfilerApi>());
    EXPECT_EQ(ClassName(Raised([&] { VE::CanvasRenderer::SplitUIVertexStreams(verts, s.positions, s.colors, s.uv[0], s.uv[1], s.uv[2], s.uv[3], s.normals,
                                                                              s.tangents, notAList); })),
              "System.ArgumentException");
}

// ---- rect-transform maths ----

TEST_F(CanvasManagedTest, FlippingOnAnAxisMirrorsPivotPositionAndAnchorsOfTheWholeTree)
{
    UI::RectTransform& parent = MakeObject();
    UI::RectTransform& child = MakeObject(&parent);
    auto* rect = Wrap<VE::RectTransform>(parent);
    auto* childRect = Wrap<VE::RectTransform>(child);
    auto place = [](VE::RectTransform* r) {
        r->set_pivot({0.2f, 0.7f});
        r->set_anchoredPosition({30.0f, 5.0f});
        r->set_anchorMin({0.1f, 0.0f});
        r->set_anchorMax({0.4f, 1.0f});
    };
    auto expect = [](VE::RectTransform* r, float px, float ax, float minX, float maxX) {
        EXPECT_NEAR(r->get_pivot().x, px, 1e-6f);
        EXPECT_EQ(r->get_pivot().y, 0.7f);
        EXPECT_NEAR(r->get_anchoredPosition().x, ax, 1e-5f);
        EXPECT_EQ(r->get_anchoredPosition().y, 5.0f);
        EXPECT_NEAR(r->get_anchorMin().x, minX, 1e-6f);
        EXPECT_NEAR(r->get_anchorMax().x, maxX, 1e-6f);
        EXPECT_EQ(r->get_anchorMax().y, 1.0f);
    };
    place(rect);
    place(childRect);
    VE::RectTransformUtility::FlipLayoutOnAxis(rect, 0, true, false);
    expect(rect, 0.8f, 30.0f, 0.1f, 0.4f); // keepPositioning: the pivot alone
    expect(childRect, 0.2f, 30.0f, 0.1f, 0.4f);
    place(rect);
    // The children are flipped in full whatever the parent keeps.
    VE::RectTransformUtility::FlipLayoutOnAxis(rect, 0, false, true);
    expect(rect, 0.8f, -30.0f, 0.6f, 0.9f);
    expect(childRect, 0.8f, -30.0f, 0.6f, 0.9f);
    VE::RectTransformUtility::FlipLayoutOnAxis(nullptr, 0, false, true); // nothing to do

    VE::RectTransformUtility::FlipLayoutAxes(childRect, true, false);
    EXPECT_NEAR(childRect->get_pivot().x, 0.7f, 1e-6f);
    EXPECT_NEAR(childRect->get_pivot().y, 0.8f, 1e-6f);
    EXPECT_NEAR(childRect->get_anchoredPosition().x, -30.0f, 1e-5f);
}

TEST_F(CanvasManagedTest, WithoutACameraScreenPointsMeetTheRectPlaneFromInFront)
{
    const VE::Ray ray = VE::RectTransformUtility::ScreenPointToRay(nullptr, {10.0f, 20.0f});
    EXPECT_EQ(ray.get_origin().x, 10.0f);
    EXPECT_EQ(ray.get_origin().y, 20.0f);
    EXPECT_EQ(ray.get_origin().z, -100.0f);
    EXPECT_EQ(ray.get_direction().z, 1.0f);
    EXPECT_EQ(ray.get_direction().x + ray.get_direction().y, 0.0f);

    UI::RectTransform& native = MakeObject();
    native.SetPosition(Vector3f(100.0f, 50.0f, 7.0f));
    auto* rect = Wrap<VE::RectTransform>(native);
    VE::Vector3 world{};
    ASSERT_TRUE(VE::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {110.0f, 40.0f}, nullptr, world));
    EXPECT_FLOAT_EQ(world.z, 7.0f);
    VE::Vector2 local{};
    ASSERT_TRUE(VE::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {110.0f, 40.0f}, nullptr, local));
    EXPECT_FLOAT_EQ(local.x, 10.0f);
    EXPECT_FLOAT_EQ(local.y, -10.0f);
    const VE::Vector2 screen = VE::RectTransformUtility::WorldToScreenPoint(nullptr, {3.0f, 4.0f, 5.0f});
    EXPECT_EQ(screen.x + screen.y, 7.0f);
    EXPECT_EQ(ClassName(Raised([&] { VE::RectTransformUtility::ScreenPointToWorldPointInRectangle(nullptr, {}, nullptr, world); })),
              "System.NullReferenceException");
}

// ---- the will-render event ----

int32_t gOrder = 0;
int32_t gFirstAt = 0, gSecondAt = 0;

TEST_F(CanvasManagedTest, WillRenderListenersRunInSubscriptionOrderUntilRemoved)
{
    VE::Canvas::ForceUpdateCanvases(); // nobody listens: nothing happens
    auto* first = VE::WillRenderCanvases::Create(nullptr, [](vexrt::Object*) { gFirstAt = ++gOrder; });
    auto* second = VE::WillRenderCanvases::Create(nullptr, [](vexrt::Object*) { gSecondAt = ++gOrder; });
    VE::Canvas::add_willRenderCanvases(first);
    VE::Canvas::add_willRenderCanvases(second);
    gOrder = 0;
    VE::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(gFirstAt, 1);
    EXPECT_EQ(gSecondAt, 2);
    VE::Canvas::remove_willRenderCanvases(first);
    gOrder = 0;
    gFirstAt = 0;
    VE::Canvas::SendWillRenderCanvases();
    EXPECT_EQ(gFirstAt, 0);
    EXPECT_EQ(gSecondAt, 1);
    VE::Canvas::remove_willRenderCanvases(second);
    EXPECT_EQ(VE::Canvas::willRenderCanvases, nullptr);
}
} // namespace
} // namespace canvastests
