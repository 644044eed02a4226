// Mesh effects beside a graphic: what they add to the mesh it hands its renderer, and how
// turning them on and off rebuilds it.
#include "Managed/Packages/UI/Core/MeshEffects.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"

namespace uitests
{
// An effect that fails, keeping the builder it was given.
#define VX_MEMBERS_FailingEffect(F, S, M, X) F(ui::VertexHelper*, seen, FieldAttr::Public)
class FailingEffect : public ui::BaseMeshEffect
{
    VX_CLASS(FailingEffect, ui::BaseMeshEffect, "UITests", "FailingEffect", "UITests.dll", TypeAttr::Public)
    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(ui::VertexHelper* vh) override
    {
        seen = vh;
        vexrt::Raise<vexrt::InvalidOperationException>("effect failed");
    }
};

namespace
{
using Positions = std::vector<std::pair<float, float>>;

class MeshEffectTest : public GraphicSceneTest
{
protected:
    static std::vector<int32_t> Alphas()
    {
        std::vector<int32_t> alphas;
        auto* colors = ui::Graphic::get_workerMesh()->get_colors32();
        for (uint32_t i = 0; i < colors->Length(); ++i)
            alphas.push_back(colors->Elements()[i].a);
        return alphas;
    }
};

// The quad of a 100 x 100 graphic as its two triangles (0, 1, 2) and (2, 3, 0).
const Positions kQuadStream{{-50, -50}, {-50, 50}, {50, 50}, {50, 50}, {50, -50}, {-50, -50}};

Positions Shifted(const Positions& positions, float dx, float dy)
{
    Positions shifted;
    for (auto [x, y] : positions)
        shifted.emplace_back(x + dx, y + dy);
    return shifted;
}

Positions Joined(std::initializer_list<Positions> parts)
{
    Positions all;
    for (const Positions& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(MeshEffectTest, AShadowDrawsAnOffsetCopyFirstWithItsAlphaTimesTheGraphics)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    g->set_color(Color{1, 1, 1, 0.5f}); // vertex alpha 127
    auto* shadow = AddTo<ui::Shadow>(g->get_rectTransform());
    shadow->set_effectDistance({3, -2});
    NextFrame();
    EXPECT_EQ(MeshPositions(), Joined({Shifted(kQuadStream, 3, -2), kQuadStream}));
    // 127 * 127 / 255 for the shadow (its own alpha 0.5 is 127 too); the originals keep 127.
    EXPECT_EQ(Alphas(), (std::vector<int32_t>{63, 63, 63, 63, 63, 63, 127, 127, 127, 127, 127, 127}));
    shadow->set_effectDistance({900, -900});
    EXPECT_EQ(shadow->get_effectDistance().x, 600.0f);
    EXPECT_EQ(shadow->get_effectDistance().y, -600.0f);
}

TEST_F(MeshEffectTest, DisablingAnEffectRebuildsTheMeshWithoutIt)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    auto* shadow = AddTo<ui::Shadow>(g->get_rectTransform());
    NextFrame();
    EXPECT_EQ(MeshPositions().size(), 12u);
    Take();
    shadow->set_enabled(false);
    NextFrame();
    EXPECT_EQ(Take(), "G:Geometry");
    EXPECT_EQ(MeshPositions(), (Positions{{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}));
}

TEST_F(MeshEffectTest, AnOutlineAddsFourDiagonalCopies)
{
    auto* g = MakeGraphic<CountingGraphic>("G");
    AddTo<ui::Outline>(g->get_rectTransform())->set_effectDistance({1, 2});
    NextFrame();
    // Each pass shifts the copies made so far and appends the unshifted originals behind them.
    const Positions expected = Joined({Shifted(kQuadStream, 1, 2), Shifted(kQuadStream, 1, -2), Shifted(kQuadStream, -1, 2), Shifted(kQuadStream, -1, -2), kQuadStream});
    EXPECT_EQ(MeshPositions(), expected);
}

TEST_F(MeshEffectTest, PositionAsUV1CopiesEachPositionIntoTheSecondUV)
{
    auto* g = MakeGraphic<CountingGraphic>("G", nullptr, {40, 20});
    AddTo<ui::PositionAsUV1>(g->get_rectTransform());
    NextFrame();
    Positions uv1;
    auto* uvs = ui::Graphic::get_workerMesh()->get_uv2();
    for (uint32_t i = 0; i < uvs->Length(); ++i)
        uv1.emplace_back(uvs->Elements()[i].x, uvs->Elements()[i].y);
    EXPECT_EQ(uv1, (Positions{{-20, -10}, {-20, 10}, {20, 10}, {20, -10}}));
}

TEST_F(MeshEffectTest, AnEffectWithoutAGraphicDoesNothingAndAFailureThroughAMeshDisposesTheBuilder)
{
    auto* effect = AddTo<FailingEffect>(MakeRect("Alone", root));
    effect->set_enabled(false);
    effect->set_enabled(true);
    EXPECT_TRUE(errors.empty());
    auto* mesh = VexalEngine::Mesh::Make();
    vexrt::Exception* raised = nullptr;
    try
    {
        effect->ModifyMesh(mesh);
    }
    catch (const vexrt::ManagedException& e)
    {
        raised = e.Get();
    }
    ASSERT_NE(raised, nullptr);
    ASSERT_NE(effect->seen, nullptr);
    EXPECT_EQ(effect->seen->positions(), nullptr); // its lists went back to the pool
}
} // namespace
} // namespace uitests
