#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VexalEngine;
using managedtests::ClassNameOf;
using managedtests::RaisedBy;

namespace
{
#define EXPECT_VECTOR2_NEAR(v, ex, ey) \
    do \
    { \
        ve::Vector2 actual_ = (v); \
        EXPECT_NEAR(actual_.x, ex, 1e-4f); \
        EXPECT_NEAR(actual_.y, ey, 1e-4f); \
    } while (0)

// Entries the engine log received at a level (0 error, 2 warning).
int Logged(int level)
{
    std::string prefix = "Internal_Log(" + std::to_string(level) + ",";
    int n = 0;
    for (const std::string& entry : managedtests::Journal())
        n += entry.rfind(prefix, 0) == 0;
    return n;
}

// Rect transforms (and plain ones) on native game objects, bound to wrappers made here.
class ManagedRectTransformTest : public managedtests::TransformSceneTest
{
protected:
    template <class Managed = ve::RectTransform, class Native = UI::RectTransform>
    Managed* Make(const char* name)
    {
        return MakeBound<Managed, Native>(name);
    }
};

TEST_F(ManagedRectTransformTest, CornersOfTheRectInLocalAndWorldSpace)
{
    ve::RectTransform* rect = Make("Rect");
    rect->set_sizeDelta({100, 50}); // pivot at the centre: the rect (-50, -25, 100, 50)
    auto* corners = ve::Vector3Array::New(5);
    corners->Elements()[4] = {7, 7, 7};
    rect->GetLocalCorners(corners);
    const ve::Vector3 expected[] = {{-50, -25, 0}, {-50, 25, 0}, {50, 25, 0}, {50, -25, 0}, {7, 7, 7}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(corners->Elements()[i].Equals(expected[i])) << i;

    rect->set_localScale({2, 2, 2});
    rect->set_position({10, 20, 0});
    rect->GetWorldCorners(corners);
    const ve::Vector3 world[] = {{-90, -30, 0}, {-90, 70, 0}, {110, 70, 0}, {110, -30, 0}, {7, 7, 7}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(corners->Elements()[i].x, world[i].x, 1e-3f) << i;
        EXPECT_NEAR(corners->Elements()[i].y, world[i].y, 1e-3f) << i;
    }

    // A null or short array: one error each, nothing written.
    auto* three = ve::Vector3Array::New(3);
    three->Elements()[0] = {1, 2, 3};
    rect->GetLocalCorners(nullptr);
    rect->GetLocalCorners(three);
    rect->GetWorldCorners(three);
    EXPECT_EQ(Logged(0), 3);
    EXPECT_TRUE(three->Elements()[0].Equals({1, 2, 3}));
}

TEST_F(ManagedRectTransformTest, InsetAndSizeFromEachParentEdge)
{
    struct Case
    {
        ve::RectTransform::Edge edge;
        int axis;
        float anchor, anchored;
    };
    // inset 10, size 40, pivot 0.5: near edges pivot * size + inset, far ones -inset - (1 - pivot) * size
    const Case cases[] = {
        {ve::RectTransform::Edge::Left, 0, 0, 30},
        {ve::RectTransform::Edge::Right, 0, 1, -30},
        {ve::RectTransform::Edge::Top, 1, 1, -30},
        {ve::RectTransform::Edge::Bottom, 1, 0, 30},
    };
    for (const Case& c : cases)
    {
        ve::RectTransform* rect = Make("Rect");
        rect->SetInsetAndSizeFromParentEdge(c.edge, 10, 40);
        int other = 1 - c.axis;
        EXPECT_EQ(rect->get_anchorMin().get_Item(c.axis), c.anchor) << int(c.edge);
        EXPECT_EQ(rect->get_anchorMax().get_Item(c.axis), c.anchor) << int(c.edge);
        EXPECT_EQ(rect->get_anchorMin().get_Item(other), 0.5f) << int(c.edge); // the other axis untouched
        EXPECT_EQ(rect->get_sizeDelta().get_Item(c.axis), 40.0f) << int(c.edge);
        EXPECT_EQ(rect->get_sizeDelta().get_Item(other), 100.0f) << int(c.edge);
        EXPECT_NEAR(rect->get_anchoredPosition().get_Item(c.axis), c.anchored, 1e-4f) << int(c.edge);
    }
}

TEST_F(ManagedRectTransformTest, SizeWithCurrentAnchorsSubtractsTheAnchoredShareOfTheParent)
{
    ve::RectTransform* parent = Make("Parent");
    parent->set_sizeDelta({300, 100});
    ve::RectTransform* rect = Make("Rect");
    rect->SetParent(parent, false);
    rect->set_anchorMin({0.25f, 0.5f});
    rect->set_anchorMax({0.75f, 0.5f});
    rect->SetSizeWithCurrentAnchors(ve::RectTransform::Axis::Horizontal, 200);
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 50, 100);

    // A plain parent, or none, spans nothing.
    ve::Transform* plain = Make<ve::Transform, ::Transform>("Plain");
    rect->SetParent(plain, false);
    rect->SetSizeWithCurrentAnchors(ve::RectTransform::Axis::Horizontal, 200);
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 200, 100);
    rect->SetParent(nullptr, false);
    rect->SetSizeWithCurrentAnchors(ve::RectTransform::Axis::Vertical, 60);
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 200, 60);

    // An axis the vector has not: raised before anything is stored.
    vexrt::Exception* e = RaisedBy([&] { rect->SetSizeWithCurrentAnchors(ve::RectTransform::Axis(2), 5); });
    EXPECT_EQ(ClassNameOf(e), "System.IndexOutOfRangeException");
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 200, 60);
}

TEST_F(ManagedRectTransformTest, OffsetsMoveOneEdgeAndKeepTheOther)
{
    ve::RectTransform* rect = Make("Rect");
    rect->set_sizeDelta({100, 50}); // edges at -50/-25 and 50/25
    rect->set_offsetMin({-60, -30});
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 110, 55);
    EXPECT_VECTOR2_NEAR(rect->get_anchoredPosition(), -5, -2.5f);
    rect->set_offsetMax({70, 40});
    EXPECT_VECTOR2_NEAR(rect->get_sizeDelta(), 130, 70);
    EXPECT_VECTOR2_NEAR(rect->get_anchoredPosition(), 5, 5);

    rect->set_anchoredPosition3D({1, 2, 3});
    EXPECT_VECTOR2_NEAR(rect->get_anchoredPosition(), 1, 2);
    EXPECT_EQ(rect->get_localPosition().z, 3.0f);
    ve::Vector3 v = rect->get_anchoredPosition3D();
    EXPECT_TRUE(v.Equals({1, 2, 3}));
}

std::vector<std::string> s_Reapplied;
ve::ReapplyDrivenProperties* Handler(const char* tag)
{
    return ve::ReapplyDrivenProperties::Create(vexrt::NewStringUTF8(tag), [](vexrt::Object* target, ve::RectTransform* rect) {
        s_Reapplied.push_back(managedtests::Utf8(static_cast<vexrt::String*>(target)) + (rect ? "+rect" : "+null"));
    });
}

TEST_F(ManagedRectTransformTest, ReapplyHandlersRunInSubscriptionOrder)
{
    s_Reapplied.clear();
    ve::RectTransform* rect = Make("Rect");
    ve::RectTransform::SendReapplyDrivenProperties(rect); // nobody listens: nothing happens
    ve::ReapplyDrivenProperties* first = Handler("first");
    ve::ReapplyDrivenProperties* second = Handler("second");
    ve::RectTransform::add_reapplyDrivenProperties(first);
    ve::RectTransform::add_reapplyDrivenProperties(second);
    ve::RectTransform::remove_reapplyDrivenProperties(Handler("never added"));
    ve::RectTransform::SendReapplyDrivenProperties(rect);
    ve::RectTransform::remove_reapplyDrivenProperties(first);
    ve::RectTransform::SendReapplyDrivenProperties(rect);
    ve::RectTransform::remove_reapplyDrivenProperties(second);
    ve::RectTransform::SendReapplyDrivenProperties(rect);
    EXPECT_EQ(s_Reapplied, (std::vector<std::string>{"first+rect", "second+rect", "second+rect"}));
    EXPECT_EQ(ve::RectTransform::reapplyDrivenProperties, nullptr);
}

TEST_F(ManagedRectTransformTest, TheEngineReachesTheReapplyEventByName)
{
    s_Reapplied.clear();
    ve::RectTransform* rect = Make("Rect");
    ScriptingMethodPtr send = GetCoreModuleScriptingClassTable().rectTransform_SendReapplyDrivenProperties;
    ASSERT_NE(send, nullptr);
    ve::ReapplyDrivenProperties* handler = Handler("engine");
    ve::RectTransform::add_reapplyDrivenProperties(handler);
    ScriptingInvocation call(send);
    call.arguments.AddObject(rect);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    ve::RectTransform::remove_reapplyDrivenProperties(handler);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(s_Reapplied, std::vector<std::string>{"engine+rect"});
}

TEST_F(ManagedRectTransformTest, ConcurrentSubscriptionsAreNotLost)
{
    s_Reapplied.clear();
    constexpr int kPerThread = 200;
    auto subscribe = [] {
        vexrt::ThreadAttachScope attached;
        for (int i = 0; i < kPerThread; ++i)
            ve::RectTransform::add_reapplyDrivenProperties(Handler("h"));
    };
    std::thread a(subscribe), b(subscribe);
    a.join();
    b.join();
    ve::RectTransform::SendReapplyDrivenProperties(nullptr);
    EXPECT_EQ(s_Reapplied.size(), size_t(2 * kPerThread));
    ve::RectTransform::reapplyDrivenProperties = nullptr;
}
TEST_F(ManagedRectTransformTest, TheParentPropertyWarnsOnceForARectTransformAndStillReparents)
{
    ve::Transform* parent = Make<ve::Transform, ::Transform>("Parent");
    ve::Transform* plain = Make<ve::Transform, ::Transform>("Plain");
    auto* rect = Make("Rect");
    parent->set_position({1, 0, 0});
    rect->set_position({5, 0, 0});

    rect->set_parent(parent);
    EXPECT_EQ(Logged(2), 1);
    EXPECT_EQ(rect->get_parent(), parent);
    EXPECT_NEAR(rect->get_position().x, 5.0f, 1e-4f);

    managedtests::Journal().clear();
    rect->set_parentInternal(nullptr);
    plain->set_parent(parent);
    EXPECT_EQ(Logged(2), 0);
    EXPECT_EQ(rect->get_parentInternal(), nullptr);
    EXPECT_EQ(plain->get_parent(), parent);
}
} // namespace
