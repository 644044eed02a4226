// Graphics on a real canvas: what marks what dirty, the one rebuild per frame, the quad they
// build, the raycast filter walk and the cross-fades of the renderer colour.
#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include "Managed/Packages/UI/Core/GraphicRegistry.h"
#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include <tuple>
#include "Managed/Engine/Time.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace uitests
{
namespace
{
using Positions = std::vector<std::pair<float, float>>;
using VexalEngine::ICanvasRaycastFilter;

} // namespace

// A raycast filter that refuses every point, and records that it was asked.
#define VX_MEMBERS_RefusingFilter(F, S, M, X) X(vexrt::Implements<ICanvasRaycastFilter>)
class RefusingFilter : public MonoBehaviour
{
    VX_CLASS(RefusingFilter, MonoBehaviour, "UITests", "RefusingFilter", "UITests.dll", TypeAttr::Public)
    bool IsRaycastLocationValid(Vector2, Camera*)
    {
        Deliver(this, "Asked");
        return false;
    }
};

// A raycast filter that lets every point through and puts a refusing filter on its parent.
#define VX_MEMBERS_ParentRefuser(F, S, M, X) X(vexrt::Implements<ICanvasRaycastFilter>)
class ParentRefuser : public MonoBehaviour
{
    VX_CLASS(ParentRefuser, MonoBehaviour, "UITests", "ParentRefuser", "UITests.dll", TypeAttr::Public)
    bool IsRaycastLocationValid(Vector2, Camera*)
    {
        auto* parent = static_cast<VexalEngine::Transform*>(static_cast<VexalEngine::Transform*>(get_transform())->get_parent());
        VexalEngine::EventSystems::OwnGameObject(parent)->AddComponent<RefusingFilter>();
        return true;
    }
};

void AddRefusingFilterToParent(VexalEngine::Component* of)
{
    auto* parent = static_cast<VexalEngine::Transform*>(static_cast<VexalEngine::Transform*>(of->get_transform())->get_parent());
    VexalEngine::EventSystems::OwnGameObject(parent)->AddComponent<RefusingFilter>();
}

// A graphic whose raycastTarget puts a refusing filter on its parent (a C++ override the class's
// members do not list).
#define VX_MEMBERS_TargetThatAddsAFilter(F, S, M, X) \
    M(".ctor", &TargetThatAddsAFilter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class TargetThatAddsAFilter : public CountingGraphic
{
    VX_CLASS(TargetThatAddsAFilter, CountingGraphic, "UITests", "TargetThatAddsAFilter", "UITests.dll", TypeAttr::Public)
    void Ctor() { CountingGraphic::Ctor(); }
    bool get_raycastTarget() override
    {
        AddRefusingFilterToParent(this);
        return true;
    }
};

// A graphic whose Raycast walks as every graphic does, then puts a refusing filter on its parent.
#define VX_MEMBERS_RaycastThatAddsAFilter(F, S, M, X) \
    M(".ctor", &RaycastThatAddsAFilter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class RaycastThatAddsAFilter : public CountingGraphic
{
    VX_CLASS(RaycastThatAddsAFilter, CountingGraphic, "UITests", "RaycastThatAddsAFilter", "UITests.dll", TypeAttr::Public)
    void Ctor() { CountingGraphic::Ctor(); }
    bool Raycast(Vector2 sp, Camera* eventCamera) override
    {
        const bool valid = Graphic::Raycast(sp, eventCamera);
        AddRefusingFilterToParent(this);
        return valid;
    }
};

namespace
{

class GraphicTest : public GraphicSceneTest
{
protected:
    // Three graphics on one spot under one panel of an overlay canvas, made (and so asked by a
    // raycaster pass) in the order First, Middle (of class M), Last: the names one pass of the
    // canvas's raycaster reports, front-most first.
    template <class M>
    std::string OnePassOver(bool refuserOnMiddle)
    {
        auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
        RectTransform* panel = MakeRect("Panel", root);
        auto* first = MakeGraphic<CountingGraphic>("First", panel);
        auto* middle = MakeGraphic<M>("Middle", panel);
        MakeGraphic<CountingGraphic>("Last", panel);
        if (refuserOnMiddle)
            AddTo<ParentRefuser>(middle->get_rectTransform());
        auto& native = *static_cast<::UI::Canvas*>(canvas->m_CachedPtr);
        native.SetStoredRenderMode(0);
        native.UpdateBatches(false);
        auto* data = PointerEventData::Create(system);
        const Vector3 at = first->get_rectTransform()->get_position();
        data->position = Vector2{at.x, at.y};
        auto* results = VexalEngine::EventSystems::RaycastResultList::Create();
        Take();
        raycaster->Raycast(data, results);
        std::string names;
        for (int32_t i = 0; i < results->get_Count(); ++i)
            names += (i ? " " : "") + managedtests::Utf8((*results)[i].m_GameObject->get_name());
        return names;
    }
};

TEST_F(GraphicTest, AnEnabledGraphicBuildsItsQuadAndMaterialInTheNextFrame)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    g->set_color(Color{1, 0.5f, 0, 1});
    VexalEngine::Material* material = MakeStencilMaterial("Tint");
    g->set_material(material);
    NextFrame();
    EXPECT_EQ(Take(), "G:Geometry G:Material");
    EXPECT_FALSE(g->get_vertsDirty());
    EXPECT_FALSE(g->get_materialDirty());
    // A 100 x 100 rect with its pivot in the middle: corners at -50 and 50.
    EXPECT_EQ(MeshPositions(), (Positions{{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}));
    auto* colors = ui::Graphic::get_workerMesh()->get_colors32();
    ASSERT_EQ(colors->Length(), 4u);
    EXPECT_EQ(colors->Elements()[0].g, 127); // 0.5 * 255 truncated
    EXPECT_EQ(colors->Elements()[0].b, 0);
    EXPECT_EQ(NativeRenderer(g->get_canvasRenderer()).GetMaterialCount(), 1);
    EXPECT_EQ(NativeRenderer(g->get_canvasRenderer()).GetMaterialID(0), material->GetInstanceID());
    EXPECT_TRUE(errors.empty()) << errors.front();
}
TEST_F(GraphicTest, AMovedGraphicChangesCanvasInTheRegistryAndADisabledOneDrawsNothing)
{
    RectTransform* otherRoot = MakeRect("Other", nullptr, {400, 300});
    Canvas* other = AddTo<Canvas>(otherRoot);
    auto* g = MakeGraphic<CountingGraphic>("G");
    NextFrame();
    const auto listed = [g](Canvas* c) { return ui::GraphicRegistry::GetGraphicsForCanvas(c)->Contains(g); };
    EXPECT_TRUE(listed(canvas));
    EXPECT_FALSE(listed(other));
    g->get_rectTransform()->set_parent(otherRoot);
    EXPECT_FALSE(listed(canvas)); // the raycaster of the old canvas must not find it
    EXPECT_TRUE(listed(other));

    NextFrame();
    ::UI::CanvasRenderer& renderer = NativeRenderer(g->get_canvasRenderer());
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    g->get_canvasRenderer()->SetColor(Color{0, 1, 0, 0.5f});
    g->set_enabled(false);
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_TRUE(renderer.GetColor() == ColorRGBAf(1, 1, 1, 1));
    EXPECT_FALSE(listed(other));
}

TEST_F(GraphicTest, ANewCanvasAboveAGraphicTakesItOverInTheRegistry)
{
    RectTransform* inner = MakeRect("Inner", root);
    auto* g = MakeGraphic<CountingGraphic>("G", inner);
    NextFrame();
    const auto listed = [g](Canvas* c) { return ui::GraphicRegistry::GetGraphicsForCanvas(c)->Contains(g); };
    ASSERT_TRUE(listed(canvas));
    Canvas* nested = AddTo<Canvas>(inner);
    // The engine tells the components below the new canvas that their canvas changed.
    EXPECT_EQ(g->get_canvas(), nested);
    EXPECT_FALSE(listed(canvas));
    EXPECT_TRUE(listed(nested));
}

TEST_F(GraphicTest, SettersQueueOnlyOnAChangeAndOnlyWhileActive)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    NextFrame();
    Take();
    g->set_color(Color{1, 1, 1, 1}); // the value it has
    NextFrame();
    EXPECT_EQ(Take(), "");
    g->set_enabled(false);
    g->set_color(Color{0, 0, 0, 1});
    EXPECT_FALSE(g->get_vertsDirty()); // stored only
    EXPECT_EQ(g->get_color().r, 0.0f);
    g->set_enabled(true); // everything again
    NextFrame();
    EXPECT_EQ(Take(), "G:Geometry G:Material");
}

TEST_F(GraphicTest, SetAllDirtyCallsTheCallbacksInLayoutVerticesMaterialOrder)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    static std::string order;
    order.clear();
    g->RegisterDirtyLayoutCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { order += "L"; }));
    g->RegisterDirtyVerticesCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { order += "V"; }));
    g->RegisterDirtyMaterialCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { order += "M"; }));
    g->SetAllDirty();
    EXPECT_EQ(order, "LVM");
}

TEST_F(GraphicTest, ACulledGraphicKeepsItsFlagsAndIsRebuiltOnceVisibleAgain)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    g->get_canvasRenderer()->set_cull(true);
    NextFrame();
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(g->get_vertsDirty());
    EXPECT_TRUE(g->get_materialDirty());
    g->get_canvasRenderer()->set_cull(false);
    g->OnCullingChanged();
    g->Rebuild(ui::CanvasUpdate::Layout); // only the pre-render phase builds
    EXPECT_EQ(Take(), "");
    NextFrame();
    EXPECT_EQ(Take(), "G:Geometry G:Material");
}

TEST_F(GraphicTest, ASizeChangeByTheLayoutPassesMarksOnlyTheVertices)
{
    RectTransform* row = MakeRect("Row", root, {300, 100});
    auto* group = AddTo<ui::HorizontalLayoutGroup>(row);
    group->set_childControlWidth(true);
    auto* g = MakeGraphic<CountingGraphic>("G", row, {10, 10});
    NextFrame();
    static int layoutMarks = 0, vertexMarks = 0;
    layoutMarks = vertexMarks = 0;
    g->RegisterDirtyLayoutCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { ++layoutMarks; }));
    g->RegisterDirtyVerticesCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { ++vertexMarks; }));
    row->set_sizeDelta({200, 100}); // the group resizes its child inside the layout passes
    NextFrame();
    EXPECT_EQ(g->get_rectTransform()->get_rect().width, 200.0f);
    EXPECT_GE(vertexMarks, 1);
    EXPECT_EQ(layoutMarks, 0);
    // Outside them a size change marks both.
    g->get_rectTransform()->set_sizeDelta({50, 50});
    EXPECT_EQ(layoutMarks, 1);
}

TEST_F(GraphicTest, ARectOfNegativeWidthSendsAnEmptyMesh)
{
    MakeGraphic<CountingGraphic>("G", nullptr, {-10, 40});
    NextFrame();
    EXPECT_EQ(Take(), "G:Geometry G:Material");
    EXPECT_TRUE(MeshPositions().empty());
}

TEST_F(GraphicTest, ARaycastAsksTheFiltersAboveUpToTheFirstSortingCanvas)
{
    RectTransform* outer = MakeRect("Outer", root);
    RectTransform* sorting = MakeRect("Sorting", outer);
    auto* g = MakeGraphic<CountingGraphic>("G", sorting);
    AddTo<RefusingFilter>(outer);
    EXPECT_FALSE(g->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Outer:Asked");
    // A canvas that sorts on its own ends the walk after its own object's filters.
    AddTo<Canvas>(sorting)->set_overrideSorting(true);
    EXPECT_TRUE(g->Raycast({10, 10}, nullptr));
    AddTo<RefusingFilter>(sorting);
    EXPECT_FALSE(g->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Sorting:Asked");
    g->set_enabled(false);
    EXPECT_FALSE(g->Raycast({10, 10}, nullptr));
}

// A walk remembers that a graphic's own object holds neither filter nor canvas only until a
// component list changes; a canvas there is asked every walk, since it may start sorting.
TEST_F(GraphicTest, AGraphicsOwnObjectIsSearchedAgainOnceAComponentListChanged)
{
    RectTransform* outer = MakeRect("Outer", root);
    auto* bare = MakeGraphic<CountingGraphic>("Bare", root);
    EXPECT_TRUE(bare->Raycast({10, 10}, nullptr));
    AddTo<RefusingFilter>(bare->get_rectTransform());
    EXPECT_FALSE(bare->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Bare:Asked");

    auto* withCanvas = MakeGraphic<CountingGraphic>("WithCanvas", outer);
    AddTo<RefusingFilter>(outer);
    auto* own = AddTo<Canvas>(withCanvas->get_rectTransform());
    EXPECT_FALSE(withCanvas->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Outer:Asked");
    own->set_overrideSorting(true);
    EXPECT_TRUE(withCanvas->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "");
}

// A filter's code may change what the next graphic's walk finds: each walk searches again.
TEST_F(GraphicTest, AFilterAddedByAnotherFilterIsAskedByTheNextWalks)
{
    RectTransform* panel = MakeRect("Panel", root);
    auto* first = MakeGraphic<CountingGraphic>("First", panel);
    auto* second = MakeGraphic<CountingGraphic>("Second", panel);
    AddTo<ParentRefuser>(second->get_rectTransform());
    // The first walk finds nothing on the panel or the root.
    EXPECT_TRUE(first->Raycast({10, 10}, nullptr));
    // The second's own filter puts a refusing one on the panel before its walk gets there.
    EXPECT_FALSE(second->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Panel:Asked");
    EXPECT_FALSE(first->Raycast({10, 10}, nullptr));
    EXPECT_EQ(Take(), "Panel:Asked");
}

// One raycaster pass shares what its walks find above its graphics; code the pass runs between
// them (a filter, a graphic's own raycastTarget or Raycast) may add a filter there, and the
// walks after that code ask it.
TEST_F(GraphicTest, AFilterAddedByAFilterInAPassIsAskedByTheWalksAfterIt)
{
    // The middle one's own filter puts the refusing one on the panel before its walk gets there.
    EXPECT_EQ(OnePassOver<CountingGraphic>(true), "First");
    EXPECT_EQ(Take(), "Panel:Asked Panel:Asked");
}

TEST_F(GraphicTest, AFilterAddedByARaycastTargetInAPassIsAskedByTheWalksAfterIt)
{
    EXPECT_EQ(OnePassOver<TargetThatAddsAFilter>(false), "First");
    EXPECT_EQ(Take(), "Panel:Asked Panel:Asked");
}

TEST_F(GraphicTest, AFilterAddedByAGraphicsOwnRaycastInAPassIsAskedByTheWalksAfterIt)
{
    // The middle one walked before it added the filter; the last one finds it.
    EXPECT_EQ(OnePassOver<RaycastThatAddsAFilter>(false), "Middle First");
    EXPECT_EQ(Take(), "Panel:Asked");
}

// A message handler is script code as well: what a pass found above its graphics before one ran
// (a size change the rectangle test's catch-up reports, say) is not what the walks after it use.
TEST_F(GraphicTest, APassForgetsWhatItFoundOnceAMessageHandlerHasRun)
{
    RectTransform* panel = MakeRect("Panel", root);
    auto* sized = MakeGraphic<CountingGraphic>("Sized", root);
    ui::FilterWalkPass pass;
    pass.Learn(panel, root);
    Transform* next = nullptr;
    ASSERT_TRUE(pass.Passes(panel, next));
    EXPECT_EQ(next, root);
    MessageData data;
    static_cast<::UI::RectTransform*>(sized->get_rectTransform()->m_CachedPtr)->GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, data);
    EXPECT_FALSE(pass.Passes(panel, next));
    // What it learns afterwards holds again until the next handler.
    pass.Learn(panel, root);
    EXPECT_TRUE(pass.Passes(panel, next));
}

TEST_F(GraphicTest, CrossFadesTweenTheRendererColourAndAnAlphaFadeKeepsRGB)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    CanvasRenderer* renderer = g->get_canvasRenderer();
    renderer->SetColor(Color{0.2f, 0.4f, 0.6f, 1.0f});
    // The first step goes out at once, with the last frame's time.
    const float firstStep = VexalEngine::Time::get_unscaledDeltaTime();
    g->CrossFadeAlpha(0.0f, 1.0f, true);
    NextFrame(0.5);
    Color c = renderer->GetColor();
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b}), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_FLOAT_EQ(c.a, 1.0f - (firstStep + 0.5f));
    NextFrame(0.5);
    NextFrame(0.5);
    EXPECT_FLOAT_EQ(renderer->GetColor().a, 0.0f);
    // Towards the colour it has: no fade starts, the vertex colour is untouched.
    g->CrossFadeColor(renderer->GetColor(), 1.0f, true, true);
    NextFrame(0.5);
    EXPECT_FLOAT_EQ(renderer->GetColor().a, 0.0f);
    EXPECT_EQ(g->get_color().a, 1.0f);
    // Inactive: the target at once.
    g->set_enabled(false);
    EXPECT_FALSE(g->get_isActiveAndEnabled());
    OwnGameObject(g)->SetActive(false);
    g->CrossFadeColor(Color{1, 0, 0, 1}, 5.0f, true, true);
    c = renderer->GetColor();
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(GraphicTest, TheBuilderRefusesATriangleNamingAVertexNotAddedAndFillsMeshesFromItsStreams)
{
    auto* vh = ui::VertexHelper::Create();
    vh->AddVert(Vector3{0, 0, 0}, Color32{1, 2, 3, 4}, Vector2{0, 0});
    vh->AddVert(Vector3{1, 0, 0}, Color32{1, 2, 3, 4}, Vector2{1, 0});
    for (auto [a, b, c] : {std::tuple{0, 1, 2}, std::tuple{-1, 0, 1}})
    {
        bool refused = false;
        try
        {
            vh->AddTriangle(a, b, c);
        }
        catch (const vexrt::ManagedException& e)
        {
            refused = vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>());
        }
        EXPECT_TRUE(refused) << a << " " << b << " " << c;
    }
    EXPECT_EQ(vh->get_currentIndexCount(), 0);
    vh->AddVert(Vector3{1, 1, 0}, Color32{1, 2, 3, 4}, Vector2{1, 1});
    vh->AddTriangle(0, 1, 2);
    auto* mesh = VexalEngine::Mesh::Make();
    vh->FillMesh(mesh);
    auto* indices = mesh->GetIndices(0);
    ASSERT_EQ(indices->Length(), 3u);
    EXPECT_EQ(indices->Elements()[2], 2);
    EXPECT_EQ(mesh->get_colors32()->Elements()[1].b, 3);
    // A builder from that mesh starts with its streams.
    auto* copy = vexrt::New<ui::VertexHelper>();
    copy->Ctor(mesh);
    EXPECT_EQ(copy->get_currentVertCount(), 3);
    EXPECT_EQ(copy->get_currentIndexCount(), 3);
    copy->Dispose();
    vh->Dispose();
}

TEST_F(GraphicTest, ANullMaterialReadsBackAsTheDefault)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    g->set_material(MakeStencilMaterial("M"));
    g->set_material(nullptr);
    EXPECT_EQ(g->get_material(), g->get_defaultMaterial());
}
} // namespace
} // namespace uitests
