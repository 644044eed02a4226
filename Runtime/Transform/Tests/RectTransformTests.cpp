#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

// Records which game objects heard that their rectangle changed, or that a rect
// transform is being removed.
class DimensionsListener : public Vexal::Component
{
    VX_DECLARE_OBJECT(DimensionsListener, Vexal::Component)
public:
    DimensionsListener(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    static std::vector<std::string> heard;
    static std::vector<std::string> removals;
};
std::vector<std::string> DimensionsListener::heard;
std::vector<std::string> DimensionsListener::removals;

namespace
{
void HearDimensions(void* receiver, int32_t, MessageData&)
{
    DimensionsListener::heard.push_back(static_cast<DimensionsListener*>(receiver)->GetGameObject().GetName());
}
void HearRemoval(void* receiver, int32_t, MessageData&)
{
    DimensionsListener::removals.push_back(static_cast<DimensionsListener*>(receiver)->GetGameObject().GetName());
}
void RegisterListenerHandlers()
{
    GetMessageHandlerTable().RegisterHandler(DimensionsListener::GetTypeStatic(), kOnRectTransformDimensionsChange, &HearDimensions, nullptr);
    GetMessageHandlerTable().RegisterHandler(DimensionsListener::GetTypeStatic(), kOnRectTransformRemoved, &HearRemoval, nullptr);
}
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(DimensionsListener, "DimensionsListener", 900201, kTypeFlagsNone, info.initCallback = &RegisterListenerHandlers);

namespace
{
struct FakeRectScripting : IRectTransformScripting
{
    FakeRectScripting() : installed(gRectTransformScripting, this) {}
    void SendReapplyDrivenProperties(Object&) override { ++reapplies; }
    bool QuerySpriteRenderer(GameObject&, bool& hasSprite, Vector2f&, Vector3f&, Vector3f&) override
    {
        hasSprite = false;
        return hasRenderer;
    }
    int reapplies = 0;
    bool hasRenderer = false;
    ScopedSlotInstall<IRectTransformScripting> installed;
};

class RectTransformTest : public TransformTest
{
protected:
    // A parent rect (0, 0, 200, 100): anchors stretched over a zero rect under a plain root.
    UI::RectTransform& MakeParent()
    {
        UI::RectTransform& p = MakeNamed<UI::RectTransform>("parent");
        p.SetSizeDelta(Vector2f(200, 100));
        p.SetPivot(Vector2f(0, 0));
        return p;
    }
    FakeRectScripting scripting;
};

void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(RectTransformTest, LayoutAgainstTheParentRectangle)
{
    UI::RectTransform& parent = MakeParent();
    ExpectRect(parent.GetRect(), 0, 0, 200, 100);

    UI::RectTransform& stretched = MakeNamed<UI::RectTransform>("stretched", &parent);
    stretched.SetAnchorMin(Vector2f(0, 0));
    stretched.SetAnchorMax(Vector2f(1, 1));
    stretched.SetSizeDelta(Vector2f(0, 0));
    ExpectRect(stretched.GetRect(), -100, -50, 200, 100);
    EXPECT_EQ(stretched.GetLocalPosition(), Vector3f(100, 50, 0));

    UI::RectTransform& fixed = MakeNamed<UI::RectTransform>("fixed", &parent);
    fixed.SetPivot(Vector2f(0, 0));
    fixed.SetAnchoredPosition(Vector2f(10, 0));
    EXPECT_EQ(fixed.GetLocalPosition(), Vector3f(110, 50, 0));
    ExpectRect(fixed.GetRect(), 0, 0, 100, 100);

    // A local position set from outside turns back into an anchored position.
    fixed.SetLocalPosition(Vector3f(120, 50, 0));
    EXPECT_EQ(fixed.GetAnchoredPosition(), Vector2f(20, 0));
}

// Once a read from the root has taken in every pending move, reads skip the walk; moves made
// after it are still taken in, whichever rect transform is read next.
TEST_F(RectTransformTest, MovesAfterARootReadAreStillTakenIn)
{
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& a = MakeNamed<UI::RectTransform>("a", &parent);
    UI::RectTransform& b = MakeNamed<UI::RectTransform>("b", &parent);
    a.SetPivot(Vector2f(0, 0));
    b.SetPivot(Vector2f(0, 0));
    a.SetLocalPosition(Vector3f(110, 50, 0));
    b.SetLocalPosition(Vector3f(130, 50, 0));
    parent.GetRect(); // the walk from the root takes in both moves
    EXPECT_EQ(a.GetAnchoredPosition(), Vector2f(10, 0));
    EXPECT_EQ(b.GetAnchoredPosition(), Vector2f(30, 0));

    b.SetLocalPosition(Vector3f(140, 60, 0));
    EXPECT_EQ(a.GetAnchoredPosition(), Vector2f(10, 0));
    EXPECT_EQ(b.GetAnchoredPosition(), Vector2f(40, 10));

    a.SetLocalPosition(Vector3f(105, 55, 0));
    parent.GetRect();
    EXPECT_EQ(a.GetAnchoredPosition(), Vector2f(5, 5));
}

TEST_F(RectTransformTest, UnderAPlainTransformAnchorsActOnAZeroRect)
{
    Transform& plain = Make();
    UI::RectTransform& r = Make<UI::RectTransform>(&plain);
    r.SetAnchoredPosition(Vector2f(7, -3));
    EXPECT_EQ(r.GetLocalPosition(), Vector3f(7, -3, 0));
}

// Moving to another parent with the world position kept keeps the rectangle's size too:
// the size delta absorbs the new parent's anchor span.
TEST_F(RectTransformTest, ReparentingKeepsWorldPositionAndSize)
{
    UI::RectTransform& a = MakeParent();
    UI::RectTransform& b = MakeNamed<UI::RectTransform>("b");
    b.SetSizeDelta(Vector2f(60, 60));
    b.SetAnchoredPosition(Vector2f(300, 40));
    UI::RectTransform& r = MakeNamed<UI::RectTransform>("r", &a, true);
    r.SetAnchorMin(Vector2f(0, 0));
    r.SetAnchorMax(Vector2f(1, 1));
    r.SetSizeDelta(Vector2f(-100, -50));
    r.SetAnchoredPosition(Vector2f(7, 3));
    ExpectRect(r.GetRect(), -50, -25, 100, 50);
    const Vector3f world = r.GetPosition();

    ASSERT_TRUE(r.SetParent(&b, kWorldPositionStays));
    const Vector3f after = r.GetPosition();
    EXPECT_NEAR(after.x, world.x, 1e-3f);
    EXPECT_NEAR(after.y, world.y, 1e-3f);
    ExpectRect(r.GetRect(), -50, -25, 100, 50);
    EXPECT_FLOAT_EQ(r.GetSizeDelta().x, 100 - 60);
    EXPECT_FLOAT_EQ(r.GetSizeDelta().y, 50 - 60);

    // Without keeping the world position the layout values stay and the rectangle follows b.
    ASSERT_TRUE(r.SetParent(&a, 0));
    ExpectRect(r.GetRect(), -120, -45, 240, 90);
}

// Only a deactivation for the rect transform's own destruction tells the subtree it goes;
// every deactivation asks for the driven properties again.
TEST_F(RectTransformTest, DeactivationForDestructionTellsTheSubtree)
{
    UI::RectTransform& parent = MakeParent();
    Transform& child = MakeNamed("child", &parent);
    for (Transform* t : {static_cast<Transform*>(&parent), &child})
    {
        DimensionsListener* l = CreateObjectFromCode<DimensionsListener>();
        transforms.push_back(l->GetInstanceID());
        t->GetGameObject().AddComponentInternal(l);
    }
    DimensionsListener::removals.clear();
    const int reapplies = scripting.reapplies;
    parent.Deactivate(DeactivateNormal);
    parent.Deactivate(DeactivateForGameObjectDestroy);
    EXPECT_TRUE(DimensionsListener::removals.empty());
    EXPECT_EQ(scripting.reapplies, reapplies + 2);
    parent.Deactivate(DeactivateForComponentDestroy);
    EXPECT_EQ(DimensionsListener::removals, (std::vector<std::string>{"parent", "child"}));
    EXPECT_EQ(scripting.reapplies, reapplies + 3);
}

// After loading (mode 0 and the others outside bits 0, 2 and 3) the rectangle is laid out
// with messages and the driven properties are asked for again; activation (8) lays out
// silently and asks; the other modes lay out silently and do not ask.
TEST_F(RectTransformTest, InitAfterLoadModesDecideMessagesAndReapplying)
{
    const struct
    {
        int32_t mode;
        bool message, reapply;
    } cases[] = {{0, true, true}, {16, true, true}, {8, false, true}, {1, false, false}, {4, false, false}, {9, false, false}, {24, false, false}};
    for (const auto& c : cases)
    {
        UI::RectTransform& r = MakeNamed<UI::RectTransform>("r");
        DimensionsListener* l = CreateObjectFromCode<DimensionsListener>();
        transforms.push_back(l->GetInstanceID());
        r.GetGameObject().AddComponentInternal(l);
        r.SetSizeDelta(Vector2f(3, 3));
        r.ApplyDefaultLayout(); // stored, not laid out yet
        DimensionsListener::heard.clear();
        const int reapplies = scripting.reapplies;
        r.InitAfterLoad(c.mode);
        ExpectRect(r.GetRect(), -50, -50, 100, 100);
        EXPECT_EQ(DimensionsListener::heard.size(), c.message ? 1u : 0u) << c.mode;
        EXPECT_EQ(scripting.reapplies - reapplies, c.reapply ? 1 : 0) << c.mode;
    }
}

TEST_F(RectTransformTest, NearlyEqualValuesAreIgnored)
{
    UI::RectTransform& r = MakeNamed<UI::RectTransform>("r");
    DimensionsListener* l = CreateObjectFromCode<DimensionsListener>();
    transforms.push_back(l->GetInstanceID());
    r.GetGameObject().AddComponentInternal(l);
    r.SetAnchoredPosition(Vector2f(1, 0));
    r.SetSizeDelta(Vector2f(10, 20));
    DimensionsListener::heard.clear();
    float near = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    EXPECT_FALSE(r.SetAnchoredPosition(Vector2f(near, -0.0f))); // within ten units, and -0 equals +0
    EXPECT_FALSE(r.SetSizeDelta(Vector2f(10, 20)));             // the very value stored
    EXPECT_TRUE(DimensionsListener::heard.empty());
    EXPECT_EQ(r.GetAnchoredPosition().x, 1.0f);
    EXPECT_TRUE(r.SetAnchoredPosition(Vector2f(1.001f, 0)));
    EXPECT_TRUE(r.SetSizeDelta(Vector2f(10, 21)));
    EXPECT_EQ(DimensionsListener::heard, (std::vector<std::string>{"r"})); // only the size changed the rect
    EXPECT_TRUE(NearlyEqualVectors(Vector2f(0.0f, 0.0f), Vector2f(-0.0f, -0.0f)));
    EXPECT_FALSE(NearlyEqualVectors(Vector2f(1e-40f, 0.0f), Vector2f(-1e-40f, 0.0f)));

    // 1 is 0x3F800000: ten units above it is 0x3F80000A, eleven 0x3F80000B; in either component.
    auto bits = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    };
    struct Case
    {
        Vector2f a, b;
        bool nearly;
    };
    for (const Case& c : {Case{{1, 5}, {1, 5}, true}, Case{{1, 5}, {bits(0x3F80000A), 5}, true}, Case{{1, 5}, {bits(0x3F80000B), 5}, false},
                          Case{{5, 1}, {5, bits(0x3F80000A)}, true}, Case{{5, 1}, {5, bits(0x3F80000B)}, false}, Case{{5, 1}, {4, 1}, false}})
    {
        EXPECT_EQ(NearlyEqualVectors(c.a, c.b), c.nearly) << c.b.x << " " << c.b.y;
        EXPECT_EQ(NearlyEqualVectors(c.b, c.a), c.nearly) << c.b.x << " " << c.b.y;
    }
}

TEST_F(RectTransformTest, ResizingTheParentResizesStretchedChildrenAndTellsChildFirst)
{
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& child = MakeNamed<UI::RectTransform>("child", &parent);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(0, 0));
    for (Transform* t : {static_cast<Transform*>(&parent), static_cast<Transform*>(&child)})
    {
        DimensionsListener* l = CreateObjectFromCode<DimensionsListener>();
        transforms.push_back(l->GetInstanceID());
        t->GetGameObject().AddComponentInternal(l);
    }
    DimensionsListener::heard.clear();
    parent.SetSizeDelta(Vector2f(300, 100));
    ExpectRect(child.GetRect(), -150, -50, 300, 100);
    EXPECT_EQ(DimensionsListener::heard, (std::vector<std::string>{"child", "parent"}));
    DimensionsListener::heard.clear();
    EXPECT_FALSE(parent.SetSizeDelta(Vector2f(300, 100)));
    EXPECT_TRUE(DimensionsListener::heard.empty());
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(150, 50, 0));
}

TEST_F(RectTransformTest, DefaultLayoutKeepsTheAnchoredPositionAndMissingSpriteGivesUnitSize)
{
    UI::RectTransform& r = MakeNamed<UI::RectTransform>("r");
    r.SetAnchoredPosition(Vector2f(5, 6));
    r.SetSizeDelta(Vector2f(3, 3));
    r.ApplyDefaultLayout();
    EXPECT_EQ(r.GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(r.GetAnchoredPosition(), Vector2f(5, 6));
    scripting.hasRenderer = true;
    r.ResetOnAdd();
    EXPECT_EQ(r.GetSizeDelta(), Vector2f(1, 1));
}

TEST_F(RectTransformTest, AnimationPropertiesRouteThroughTheSetters)
{
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    RectTransformPropertyBinding::UnregisterProperties();
    RectTransformPropertyBinding::RegisterProperties();
    ASSERT_EQ(animation.bindings.count(28), 1u);
    EXPECT_EQ(animation.types[28], UI::RectTransform::GetTypeStatic());
    RectTransformPropertyBinding& b = *static_cast<RectTransformPropertyBinding*>(animation.bindings[28]);
    EXPECT_EQ(b.GetCount(), 11u);

    GenericBinding found;
    EXPECT_FALSE(b.GenerateBinding("m_SizeDelta.w", false, found));
    EXPECT_FALSE(b.GenerateBinding("m_SizeDelta.y", true, found));
    ASSERT_TRUE(b.GenerateBinding("m_SizeDelta.y", false, found));

    UI::RectTransform& r = MakeNamed<UI::RectTransform>("r");
    r.SetSizeDelta(Vector2f(40, 50));
    BoundCurve bound;
    ASSERT_EQ(b.BindValue(r, found, bound), &MessageParameterTypes::Float);
    b.SetFloatValue(bound, 70);
    EXPECT_EQ(r.GetSizeDelta(), Vector2f(40, 70));
    EXPECT_FLOAT_EQ(r.GetRect().height, 70);

    ASSERT_TRUE(b.GenerateBinding("m_AnchoredPosition.x", false, found));
    b.BindValue(r, found, bound);
    r.SetAnchoredPosition(Vector2f(3, 4));
    int before = scripting.reapplies;
    b.SetFloatValue(bound, 3);
    EXPECT_EQ(scripting.reapplies, before); // unchanged: no driven-properties callback
    b.SetFloatValue(bound, 8);
    EXPECT_EQ(scripting.reapplies, before + 1);
    EXPECT_FLOAT_EQ(b.GetFloatValue(bound), 8);

    ASSERT_TRUE(b.GenerateBinding("m_LocalPosition.z", false, found));
    b.BindValue(r, found, bound);
    Vector3f p = r.GetLocalPosition();
    before = scripting.reapplies;
    b.SetFloatValue(bound, p.z); // the current z: nothing runs
    EXPECT_EQ(scripting.reapplies, before);
    b.SetFloatValue(bound, 2); // a new z runs the rect update, which asks again
    EXPECT_EQ(r.GetLocalPosition(), Vector3f(p.x, p.y, 2));
    EXPECT_EQ(scripting.reapplies, before + 1);

    RectTransformPropertyBinding::UnregisterProperties();
}
}

namespace
{
// The rect's corners taken through the hierarchy afresh, one at a time.
std::vector<Vector3f> FreshCorners(UI::RectTransform& t)
{
    const Rectf r = t.GetRect();
    const TransformAccess a = t.GetTransformAccess();
    std::vector<Vector3f> out;
    for (const Vector3f& c : {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0), Vector3f(r.x + r.width, r.y + r.height, 0), Vector3f(r.x + r.width, r.y, 0)})
        out.push_back(TransformPointInHierarchy(*a.hierarchy, a.index, c));
    return out;
}
std::vector<Vector3f> KeptCorners(UI::RectTransform& t)
{
    Vector3f c[4];
    t.GetWorldCorners(c);
    return std::vector<Vector3f>(c, c + 4);
}
} // namespace

// The kept corners follow every change that moves them: of the rect, of the transform, of any
// transform above it, and a move to another parent.
TEST_F(RectTransformTest, KeptWorldCornersFollowEveryMoveAbove)
{
    Transform& root = MakeNamed("root");
    UI::RectTransform& parent = MakeNamed<UI::RectTransform>("parent", &root);
    parent.SetSizeDelta(Vector2f(200, 100));
    UI::RectTransform& rect = MakeNamed<UI::RectTransform>("rect", &parent);
    rect.SetSizeDelta(Vector2f(40, 20));
    UI::RectTransform& other = MakeNamed<UI::RectTransform>("other");
    other.SetLocalPosition(Vector3f(-300, 7, 0));

    struct Step
    {
        const char* what;
        void (*change)(Transform& root, UI::RectTransform& parent, UI::RectTransform& rect, UI::RectTransform& other);
    };
    const Step steps[] = {
        {"first read", [](Transform&, UI::RectTransform&, UI::RectTransform&, UI::RectTransform&) {}},
        {"read again", [](Transform&, UI::RectTransform&, UI::RectTransform&, UI::RectTransform&) {}},
        {"root moved", [](Transform& root, UI::RectTransform&, UI::RectTransform&, UI::RectTransform&) { root.SetLocalPosition(Vector3f(5, 6, 7)); }},
        {"root turned",
         [](Transform& root, UI::RectTransform&, UI::RectTransform&, UI::RectTransform&) { root.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f)); }},
        {"parent scaled", [](Transform&, UI::RectTransform& parent, UI::RectTransform&, UI::RectTransform&) { parent.SetLocalScale(Vector3f(2, 3, 1)); }},
        {"size changed", [](Transform&, UI::RectTransform&, UI::RectTransform& rect, UI::RectTransform&) { rect.SetSizeDelta(Vector2f(10, 90)); }},
        {"pivot changed", [](Transform&, UI::RectTransform&, UI::RectTransform& rect, UI::RectTransform&) { rect.SetPivot(Vector2f(0, 1)); }},
        {"moved itself", [](Transform&, UI::RectTransform&, UI::RectTransform& rect, UI::RectTransform&) { rect.SetLocalPosition(Vector3f(1, 2, 3)); }},
        {"parent's anchors",
         [](Transform&, UI::RectTransform& parent, UI::RectTransform&, UI::RectTransform&) { parent.SetAnchoredPosition(Vector2f(-20, 4)); }},
        {"another parent", [](Transform&, UI::RectTransform&, UI::RectTransform& rect, UI::RectTransform& other) { rect.SetParent(&other, 0); }},
        {"new parent moved", [](Transform&, UI::RectTransform&, UI::RectTransform&, UI::RectTransform& other) { other.SetLocalPosition(Vector3f(9, 9, 9)); }},
        {"old parent moved", [](Transform&, UI::RectTransform& parent, UI::RectTransform&, UI::RectTransform&) { parent.SetLocalPosition(Vector3f(0, 0, 0)); }},
    };
    for (const Step& step : steps)
    {
        step.change(root, parent, rect, other);
        EXPECT_EQ(KeptCorners(rect), FreshCorners(rect)) << step.what;
    }
}
