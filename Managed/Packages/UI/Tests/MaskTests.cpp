// Stencil masks on a real canvas: the stencil state of each nesting level, the shared cache
// with its counts, the depth limit, sorting canvases restarting the count, and the notices.
#include "Managed/Packages/UI/Core/Mask.h"
#include "Managed/Packages/UI/Core/MaskUtilities.h"
#include "Managed/Packages/UI/Core/RawImage.h"
#include "Managed/Packages/UI/Core/RectMask2D.h"
#include "Managed/Packages/UI/Core/StencilMaterial.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace uitests
{
// Records the stencil notices it receives.
#define VX_MEMBERS_MaskingRecorder(F, S, M, X) X(vexrt::Implements<ui::IMaskable>)
class MaskingRecorder : public MonoBehaviour
{
    VX_CLASS(MaskingRecorder, MonoBehaviour, "UITests", "MaskingRecorder", "UITests.dll", TypeAttr::Public)
    void RecalculateMasking() { Deliver(this, "Recalculate"); }
};

namespace
{
using ui::Mask;
using ui::RawImage;
using ui::StencilMaterial;
using VexalEngine::Material;
// _Stencil, _StencilOp, _StencilComp, _StencilReadMask, _StencilWriteMask, _ColorMask.
using Stencil = std::vector<int32_t>;

class MaskTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        base = MakeStencilMaterial("Base");
    }
    void TearDown() override
    {
        StencilMaterial::ClearAll();
        GraphicSceneTest::TearDown();
    }
    RawImage* MakeImage(const char* name, RectTransform* parent)
    {
        auto* image = MakeGraphic<RawImage>(name, parent);
        image->set_material(base);
        return image;
    }
    Mask* MakeMask(const char* name, RectTransform* parent = nullptr) { return AddTo<Mask>(MakeImage(name, parent)->get_rectTransform()); }
    static Stencil StencilOf(Material* material)
    {
        Stencil values;
        for (const char* property : {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask"})
            values.push_back(int32_t(material->GetFloat(vexrt::NewStringUTF8(property))));
        return values;
    }
    static Material* Drawn(Component* onObject)
    {
        ::Object* native = (::Object::IDToPointer(NativeRenderer(onObject->GetComponent<CanvasRenderer>()).GetMaterialID(0)));
        return static_cast<Material*>(Scripting::ScriptingWrapperFor(native));
    }
    // The cache entry of the closing draw of a mask: the one that is not the mask's material.
    static ui::MatEntry* UnmaskEntry(Material* maskMaterial)
    {
        ui::MatEntryList* entries = StencilMaterial::Entries();
        for (int32_t i = 0; i < entries->get_Count(); ++i)
            if (entries->get_Item(i)->customMat != maskMaterial && entries->get_Item(i)->colorMask == 0 && entries->get_Item(i)->writeMask != 0)
                return entries->get_Item(i);
        return nullptr;
    }
    static int32_t CountOf(Material* custom)
    {
        ui::MatEntryList* entries = StencilMaterial::Entries();
        for (int32_t i = 0; i < entries->get_Count(); ++i)
            if (entries->get_Item(i)->customMat == custom)
                return entries->get_Item(i)->count;
        return 0;
    }
    Material* base = nullptr;
};

TEST_F(MaskTest, AFirstMaskWritesBitOneAndItsClosingDrawZeroesIt)
{
    Mask* mask = MakeMask("Mask");
    NextFrame();
    Material* drawn = Drawn(mask);
    EXPECT_NE(drawn, base);
    EXPECT_EQ(StencilOf(drawn), (Stencil{1, 2, 8, 255, 255, 15}));
    ASSERT_EQ(StencilMaterial::Entries()->get_Count(), 2);
    ui::MatEntry* unmask = UnmaskEntry(drawn);
    ASSERT_NE(unmask, nullptr);
    EXPECT_EQ(StencilOf(unmask->customMat), (Stencil{1, 1, 8, 255, 255, 0}));
    ::UI::CanvasRenderer& renderer = NativeRenderer(mask->get_graphic()->get_canvasRenderer());
    EXPECT_EQ(renderer.GetPopMaterialCount(), 1);
    EXPECT_TRUE(renderer.GetHasPopInstruction());
    // Hidden mask graphic: colour writes off, the same stencil.
    mask->set_showMaskGraphic(false);
    NextFrame();
    EXPECT_EQ(StencilOf(Drawn(mask)), (Stencil{1, 2, 8, 255, 255, 0}));
    EXPECT_EQ(StencilMaterial::Entries()->get_Count(), 2); // the previous pair went back
}

TEST_F(MaskTest, ANestedMaskTestsTheOuterBitAndGraphicsBelowTestBoth)
{
    Mask* outer = MakeMask("Outer");
    Mask* inner = MakeMask("Inner", outer->get_rectTransform());
    RawImage* content = MakeImage("Content", inner->get_rectTransform());
    NextFrame();
    EXPECT_EQ(StencilOf(Drawn(outer)), (Stencil{1, 2, 8, 255, 255, 15}));
    Material* innerMaterial = Drawn(inner);
    EXPECT_EQ(StencilOf(innerMaterial), (Stencil{3, 2, 3, 1, 3, 15}));
    ASSERT_EQ(NativeRenderer(inner->get_graphic()->get_canvasRenderer()).GetPopMaterialCount(), 1);
    ui::MatEntryList* entries = StencilMaterial::Entries();
    bool innerUnmask = false;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        innerUnmask |= StencilOf(entries->get_Item(i)->customMat) == Stencil{1, 2, 3, 1, 3, 0};
    EXPECT_TRUE(innerUnmask);
    // Two masks above: draws where both bits are set, writes nothing.
    EXPECT_EQ(StencilOf(Drawn(content)), (Stencil{3, 0, 3, 3, 0, 15}));
    EXPECT_EQ(content->get_stencilValue(), 2);
}

TEST_F(MaskTest, MasksOnOneBaseAndDepthShareACopyUntilTheLastLetsGo)
{
    Mask* a = MakeMask("A");
    Mask* b = MakeMask("B");
    NextFrame();
    Material* shared = Drawn(a);
    EXPECT_EQ(Drawn(b), shared);
    EXPECT_EQ(CountOf(shared), 2);
    a->set_enabled(false);
    EXPECT_EQ(CountOf(shared), 1);
    EXPECT_FALSE(NativeRenderer(a->get_graphic()->get_canvasRenderer()).GetHasPopInstruction());
    EXPECT_EQ(NativeRenderer(a->get_graphic()->get_canvasRenderer()).GetPopMaterialCount(), 0);
    b->set_enabled(false);
    EXPECT_EQ(StencilMaterial::Entries()->get_Count(), 0);
    NextFrame(); // the deferred destruction runs
    EXPECT_TRUE(IsNull(shared));
}

TEST_F(MaskTest, TheNinthNestedMaskLogsAnErrorAndDrawsWithItsBaseMaterial)
{
    RectTransform* parent = nullptr;
    Mask* last = nullptr;
    for (int32_t depth = 0; depth < 9; ++depth)
    {
        last = MakeMask(("M" + std::to_string(depth)).c_str(), parent);
        parent = last->get_rectTransform();
    }
    NextFrame();
    EXPECT_EQ(Drawn(last), base);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("depth > 8"), std::string::npos) << errors.front();
    errors.clear();
}

TEST_F(MaskTest, ACanvasThatSortsOnItsOwnRestartsTheCount)
{
    Mask* outer = MakeMask("Outer");
    RectTransform* sorting = MakeDrawable("Sorting", outer->get_rectTransform());
    AddTo<Canvas>(sorting)->set_overrideSorting(true);
    Mask* inner = MakeMask("Inner", sorting);
    NextFrame();
    EXPECT_EQ(StencilOf(Drawn(inner)), (Stencil{1, 2, 8, 255, 255, 15}));
}

TEST_F(MaskTest, ADisabledMaskPassesEveryRaycastAndNoticesSkipTheMasksOwnObject)
{
    Mask* mask = MakeMask("Mask");
    mask->set_enabled(false);
    EXPECT_TRUE(mask->IsRaycastLocationValid({-5000, -5000}, nullptr));
    AddTo<MaskingRecorder>(mask->get_rectTransform());
    AddTo<MaskingRecorder>(MakeRect("Child", mask->get_rectTransform()));
    Take();
    ui::MaskUtilities::NotifyStencilStateChanged(mask);
    EXPECT_EQ(Take(), "Child:Recalculate");
    // Turning the mask on or off tells what lies below it too.
    mask->set_enabled(true);
    EXPECT_EQ(Take(), "Child:Recalculate");
    mask->set_enabled(false);
    EXPECT_EQ(Take(), "Child:Recalculate");
}

TEST_F(MaskTest, MaterialsWithoutTheStencilPropertiesOrNoStencilAreReturnedAsTheyAre)
{
    EXPECT_EQ(StencilMaterial::Add(base, 0, 0, 8, 15), base);
    EXPECT_EQ(StencilMaterial::Add(nullptr, 1, 2, 8, 15), nullptr);
    auto* bare = Material::Make(base); // a copy without a shader keeps no properties
    EXPECT_EQ(StencilMaterial::Add(bare, 1, 2, 8, 15), bare);
    EXPECT_EQ(StencilMaterial::Entries()->get_Count(), 0);
    Material* copy = StencilMaterial::Add(base, 1, 2, 8, 15);
    StencilMaterial::Remove(bare); // not a cached copy: nothing
    StencilMaterial::Remove(nullptr);
    EXPECT_EQ(CountOf(copy), 1);
}
TEST_F(MaskTest, ARectangularMaskCullsTheGraphicsWhollyOutsideItsChain)
{
    RectTransform* outer = MakeRect("Outer", root, {200, 200});
    AddTo<ui::RectMask2D>(outer);
    RectTransform* inner = MakeRect("Inner", outer, {100, 100});
    auto* innerMask = AddTo<ui::RectMask2D>(inner);
    inner->set_anchoredPosition({60, 0}); // x 10..110: the common rectangle is x 10..100
    RawImage* inside = MakeImage("Inside", inner);
    inside->get_rectTransform()->set_sizeDelta({10, 10});
    RawImage* outside = MakeImage("Outside", inner);
    outside->get_rectTransform()->set_sizeDelta({10, 10});
    outside->get_rectTransform()->set_anchoredPosition({45, 0}); // x 100..110: only in the inner mask
    NextFrame();
    EXPECT_FALSE(inside->get_canvasRenderer()->get_cull());
    EXPECT_TRUE(outside->get_canvasRenderer()->get_cull());
    const Rect common = innerMask->get_canvasRect();
    EXPECT_EQ((std::vector<float>{common.x, common.width}), (std::vector<float>{10, 100}));
    // Without the mask nothing clips it any more.
    innerMask->set_enabled(false);
    EXPECT_FALSE(outside->get_canvasRenderer()->get_cull());
}
} // namespace
} // namespace uitests
