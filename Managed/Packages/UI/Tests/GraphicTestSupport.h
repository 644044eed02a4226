// Graphics on real canvases: a root canvas, rect transforms with canvas renderers, and the
// natives of canvases, renderers, meshes and materials they call.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/Tests/RebuildTestSupport.h"
// The object model is made bare first, so the mesh tests' start-up leaves the classes to the
// scene fixtures, which initialise them once.
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"

namespace UI
{
class CanvasRenderer;
}

namespace uitests
{
using VexalEngine::Canvas;
using VexalEngine::CanvasRenderer;
using VexalEngine::Color;
using VexalEngine::Color32;
using VexalEngine::Rect;

// The recording device around a test, for the glyph texture a dynamic font fills.
struct DeviceScope : MeshDeviceTest
{
    void TestBody() override {}
    using MeshDeviceTest::SetUp;
    using MeshDeviceTest::TearDown;
};

// A graphic that counts its rebuild steps and draws the base quad.
#define VX_MEMBERS_CountingGraphic(F, S, M, X) \
    F(int32_t, geometryUpdates, FieldAttr::Public) \
    F(int32_t, materialUpdates, FieldAttr::Public) \
    M(".ctor", &CountingGraphic::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class CountingGraphic : public ui::Graphic
{
    VX_CLASS(CountingGraphic, ui::Graphic, "UITests", "CountingGraphic", "UITests.dll", TypeAttr::Public)
    void Ctor()
    {
        Graphic::Ctor();
        set_useLegacyMeshGeneration(false);
    }
    void UpdateGeometry() override
    {
        Deliver(this, "Geometry");
        ++geometryUpdates;
        Graphic::UpdateGeometry();
    }
    void UpdateMaterial() override
    {
        Deliver(this, "Material");
        ++materialUpdates;
        Graphic::UpdateMaterial();
    }
};

class GraphicSceneTest : public UIFrameTest
{
protected:
    static void SetUpTestSuite();
    // Makes the managed classes of these engine modules known, so scripts can add their
    // engine components; once per process for each.
    static void LoadModuleImages(std::initializer_list<const char*> images);
    void SetUp() override;

    // A rect under the canvas (or the given parent) with a canvas renderer.
    RectTransform* MakeDrawable(const char* name, RectTransform* parent = nullptr, Vector2 size = {100, 100});
    template <class G>
    G* MakeGraphic(const char* name, RectTransform* parent = nullptr, Vector2 size = {100, 100})
    {
        return AddTo<G>(MakeDrawable(name, parent, size));
    }
    // A material that has the stencil properties the mask materials set.
    static VexalEngine::Material* MakeStencilMaterial(const char* name);
    static ::UI::CanvasRenderer& NativeRenderer(CanvasRenderer* renderer);
    // (x, y) of each vertex the last rebuilt graphic handed its renderer.
    static std::vector<std::pair<float, float>> MeshPositions();

    RectTransform* root = nullptr;
    Canvas* canvas = nullptr;
};
} // namespace uitests
