// The GUI layer over stub elements: the registry's pending changes, the draw order and layer
// mask, and the hit test's viewport, edges, culling mask and depth rules.
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/Tests/StubGUIElement.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

VX_IMPLEMENT_OBJECT_OWN_RECORD(StubGUIElement, "StubGUIElement", 920143, kTypeFlagsNone);

namespace
{
class GUILayerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = &MakeCamera("Main");
        layer = CreateObjectFromCode<GUILayer>();
        camera->GetGameObject().AddComponentInternal(layer);
        objects.push_back(layer->GetInstanceID());
        Draw(0); // what earlier tests left pending
    }
    void TearDown() override
    {
        for (StubGUIElement* e : elements)
            e->SetEnabled(false);
        CameraTest::TearDown();
    }
    StubGUIElement& MakeElement(const char* name, Rectf rect, float z = 0.0f, uint32_t layerIndex = 0)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        t->SetLocalPosition(Vector3f(0, 0, z));
        go->SetLayer(layerIndex);
        StubGUIElement* e = CreateObjectFromCode<StubGUIElement>();
        e->name = name;
        e->rect = rect;
        e->log = &drawn;
        elements.push_back(e);
        go->AddComponentInternal(e);
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID(), e->GetInstanceID()});
        go->Activate();
        return *e;
    }
    std::vector<std::string> Draw(uint32_t mask = ~0u)
    {
        drawn.clear();
        ShaderStateContext context;
        layer->Render(mask, context, Rectf{1, 2, 30, 40});
        return drawn;
    }
    std::string HitName(float x, float y)
    {
        GUIElement* hit = layer->HitTest(Vector2f(x, y));
        return hit != nullptr ? static_cast<StubGUIElement*>(hit)->name : "-";
    }

    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
    std::vector<std::string> drawn;
    std::vector<StubGUIElement*> elements;
};

TEST_F(GUILayerTest, AnEmptyRegistryDrawsNothingAndHitsNothing)
{
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(HitName(10, 10), "-");
    EXPECT_TRUE(layer->GetEnabled());
}

TEST_F(GUILayerTest, ElementsJoinAtTheNextDrawAndDrawByAscendingDepthWithinTheMask)
{
    StubGUIElement& back = MakeElement("back", Rectf{}, -1.0f);
    MakeElement("front", Rectf{}, 5.0f);
    MakeElement("middle", Rectf{}, 2.0f);
    MakeElement("elsewhere", Rectf{}, 0.0f, 3);
    EXPECT_TRUE(GetGUIElementIDs()->empty()); // still pending
    EXPECT_EQ(Draw(~(1u << 3)), (std::vector<std::string>{"back 1,2,30,40", "middle 1,2,30,40", "front 1,2,30,40"}));
    EXPECT_EQ(GetGUIElementIDs()->size(), 4u);

    // A disabled element leaves at the next draw; a destroyed one is passed over until then.
    back.SetEnabled(false);
    EXPECT_EQ(Draw(1u), (std::vector<std::string>{"middle 1,2,30,40", "front 1,2,30,40"}));
    EXPECT_EQ(GetGUIElementIDs()->size(), 3u);
}

TEST_F(GUILayerTest, RepeatedAddsAndRemovesOfAbsentIDsChangeNothing)
{
    StubGUIElement& e = MakeElement("e", Rectf{});
    QueueGUIElementChange(e.GetInstanceID(), true);
    QueueGUIElementChange(123456789, false);
    Draw();
    ASSERT_EQ(GetGUIElementIDs()->size(), 1u);
    EXPECT_EQ((*GetGUIElementIDs())[0], e.GetInstanceID());
    // Remove, then add back, in one pending list: the order of the list decides.
    QueueGUIElementChange(e.GetInstanceID(), false);
    QueueGUIElementChange(e.GetInstanceID(), true);
    Draw();
    EXPECT_EQ(GetGUIElementIDs()->size(), 1u);
}

TEST_F(GUILayerTest, AHitIncludesTheLowEdgesAndExcludesTheHighOnes)
{
    MakeElement("e", Rectf{100, 50, 200, 100});
    Draw();
    struct Case
    {
        float x, y;
        const char* hit;
    };
    for (const Case& c : {Case{100, 50, "e"}, Case{299.5f, 149.5f, "e"}, Case{300, 60, "-"}, Case{150, 150, "-"}, Case{99.5f, 60, "-"},
                          Case{150, 49.5f, "-"}})
        EXPECT_EQ(HitName(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(GUILayerTest, TheScreenPointIsTheViewportPointScaledToTheScreen)
{
    // The right half of a 1000 x 500 screen: (600, 100) is viewport (0.2, 0.2), tested at (200, 100).
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0, 0.5f, 1});
    MakeElement("left", Rectf{150, 50, 100, 100});
    Draw();
    EXPECT_EQ(HitName(600, 100), "left");
    // Left of the camera's viewport: nothing, though the element covers the point.
    EXPECT_EQ(HitName(200, 100), "-");
    EXPECT_EQ(HitName(1000, 100), "-"); // viewport x 1
}

TEST_F(GUILayerTest, TheDeepestHitWinsAndAnEqualDepthKeepsTheLowerID)
{
    StubGUIElement& first = MakeElement("first", Rectf{0, 0, 100, 100}, 1.0f);
    StubGUIElement& second = MakeElement("second", Rectf{0, 0, 100, 100}, 1.0f);
    MakeElement("shallow", Rectf{0, 0, 100, 100}, 0.5f);
    MakeElement("ignored", Rectf{0, 0, 100, 100}, 9.0f, 2); // the raycast-ignoring layer
    MakeElement("culled", Rectf{0, 0, 100, 100}, 9.0f, 4);
    camera->SetCullingMask(~(1u << 4));
    Draw();
    EXPECT_EQ(HitName(10, 10), first.GetInstanceID() < second.GetInstanceID() ? "first" : "second");
    MakeElement("deep", Rectf{0, 0, 100, 100}, 3.0f);
    Draw();
    EXPECT_EQ(HitName(10, 10), "deep");
}

TEST_F(GUILayerTest, TheStoredFormIsTheBehavioursEnabledByte)
{
    StoredBytes stored;
    stored.UInt8(0).Pad();
    GUILayer* other = CreateObjectFromCode<GUILayer>();
    objects.push_back(other->GetInstanceID());
    ASSERT_EQ(ReadObject(*other, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_FALSE(other->GetEnabled());
    EXPECT_EQ(WriteObject(*other, kTransferSkipObjectLinks), stored.bytes);
}
} // namespace
