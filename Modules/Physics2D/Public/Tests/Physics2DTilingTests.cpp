#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
// A sprite of 4 x 4 units with a border of 1, drawn sliced at 8 x 4.
SpriteTilingProperty Sliced()
{
    SpriteTilingProperty p = SpriteTilingProperty::Zero();
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(4, 4);
    p.newSize = Vector2f(8, 4);
    p.drawMode = kSpriteDrawModeSliced;
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

class ColliderTilingTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        InitializeJobSystem(2);
        Physics2DSceneTest::SetUp();
    }
    void TearDown() override
    {
        Physics2DSceneTest::TearDown();
        CleanupJobSystem();
    }
    static void Send(GameObject& go, const SpriteTilingProperty* property)
    {
        MessageData data = MessageData::Record(MessageParameterTypes::UnregisteredSpriteTiling, property);
        go.SendMessageAny(kOnSpriteTilingPropertyChange, data);
    }
    // Half the width and the area the fixtures cover.
    static std::pair<float, float> ExtentAndArea(const Collider2D& collider)
    {
        float extent = 0.0f, area = 0.0f;
        for (b2Fixture* fixture : collider.GetFixtures())
        {
            const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(fixture->GetShape());
            for (int32_t i = 0; i < polygon.m_count; ++i)
            {
                extent = std::max(extent, std::fabs(polygon.m_vertices[i].x));
                area += b2Cross(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]) * 0.5f;
            }
        }
        return {extent, area};
    }
};

TEST_F(ColliderTilingTest, ABoxFollowsTheSlicedSizeOnlyWithAutoTiling)
{
    GameObject& go = Make("Box", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    box.SetSize(Vector2f(4.0f, 4.0f));
    const SpriteTilingProperty sliced = Sliced();

    Send(go, &sliced);
    EXPECT_FALSE(SpriteTilingProperty::Differs(box.GetTilingProperty(), sliced)) << "stored without auto tiling";
    EXPECT_FLOAT_EQ(ExtentAndArea(box).first, 2.0f) << "but no rebuild";

    box.SetAutoTiling(true);
    SpriteTilingProperty nearly = sliced;
    nearly.adaptiveTilingThreshold += 0.0000005f;
    Send(go, &nearly);
    EXPECT_FLOAT_EQ(ExtentAndArea(box).first, 2.0f) << "an equal property changes nothing";
    EXPECT_EQ(box.GetTilingProperty().adaptiveTilingThreshold, sliced.adaptiveTilingThreshold);

    SpriteTilingProperty wider = sliced;
    wider.newSize = Vector2f(8.0f, 4.0001f);
    Send(go, &wider);
    ASSERT_TRUE(box.IsTilingActive());
    EXPECT_NEAR(ExtentAndArea(box).first, 4.0f, 1e-4f);

    Send(go, nullptr);
    EXPECT_EQ(box.GetTilingProperty().drawMode, 0);
    EXPECT_FALSE(box.IsTilingActive());
    EXPECT_FLOAT_EQ(ExtentAndArea(box).first, 2.0f);
}

TEST_F(ColliderTilingTest, ATiledPolygonIsUnitedBeforeItIsDecomposed)
{
    GameObject& go = Make("Polygon", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    const Vector2f square[] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    polygon.SetPath(0, square, 4);
    EXPECT_NEAR(ExtentAndArea(polygon).second, 16.0f, 1e-3f);
    polygon.SetAutoTiling(true);
    const SpriteTilingProperty sliced = Sliced();
    Send(go, &sliced);
    EXPECT_NEAR(ExtentAndArea(polygon).first, 4.0f, 1e-4f);
    EXPECT_NEAR(ExtentAndArea(polygon).second, 32.0f, 1e-3f) << "the nine stretched cells cover 8 x 4 once";
}

TEST_F(ColliderTilingTest, ResettingTheTilingResetsTheWholeCollider)
{
    GameObject& go = Make("Box", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    box.SetSize(Vector2f(3.0f, 3.0f));
    box.SetAutoTiling(true);
    static_cast<ColliderTilingExtension&>(box).ResetTiling();
    EXPECT_FALSE(box.GetAutoTiling());
    EXPECT_EQ(box.GetSize().x, 1.0f);
}
} // namespace
