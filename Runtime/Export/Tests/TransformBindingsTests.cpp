#include <gtest/gtest.h>
#include <functional>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/TransformBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace
{
class TransformBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        Transform::InstallGameObjectHierarchy();
        parent = Make("Parent", parentWrapper);
        child = Make("Child", childWrapper);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(child->GetGameObjectPtr());
        DestroyObjectHighLevel(parent->GetGameObjectPtr());
    }
    static Transform* Make(const char* name, ScriptingObjectPtr& wrapper)
    {
        // Built by hand: a Transform added through CreateGameObject reads a zero scale from
        // its hierarchy (see the report), which would hide what these tests look at.
        GameObject& go = *CreateObjectFromCode<GameObject>();
        go.SetName(name);
        auto* transform = CreateObjectFromCode<Transform>();
        go.AddComponentInternal(transform);
        Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineGameObject>(), &go);
        wrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), transform);
        return transform;
    }

    Transform* parent = nullptr;
    Transform* child = nullptr;
    ScriptingObjectPtr parentWrapper = nullptr;
    ScriptingObjectPtr childWrapper = nullptr;
};

TEST_F(TransformBindingsTest, HierarchyCallsAndTheirRefusals)
{
    EXPECT_EQ(TransformBindings::GetParent(childWrapper), nullptr); // a root
    EXPECT_EQ(TransformBindings::SetParent(childWrapper, parentWrapper, 1), 1);
    EXPECT_EQ(TransformBindings::GetParent(childWrapper), parentWrapper);
    EXPECT_EQ(TransformBindings::get_childCount(parentWrapper), 1);
    EXPECT_EQ(TransformBindings::GetChild(parentWrapper, 0), childWrapper);
    EXPECT_EQ(TransformBindings::IsChildOf(childWrapper, parentWrapper), 1);
    EXPECT_EQ(TransformBindings::GetSiblingIndex(childWrapper), 0);

    for (int32_t index : {1, -1})
    {
        vexrt::Exception* e = RaisedBy([&] { TransformBindings::GetChild(parentWrapper, index); });
        EXPECT_EQ(ExceptionClassName(e), "VexalEngine.VexalException") << index;
        EXPECT_EQ(ExceptionMessage(e), "Transform child out of bounds") << index;
    }

    // A null parent: accepted by SetParent (the child becomes a root), refused by IsChildOf.
    vexrt::Exception* e = RaisedBy([&] { TransformBindings::IsChildOf(childWrapper, nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(e), "parent");
    EXPECT_EQ(TransformBindings::SetParent(childWrapper, nullptr, 0), 1);
    EXPECT_EQ(TransformBindings::GetParent(childWrapper), nullptr);
    EXPECT_EQ(TransformBindings::get_childCount(parentWrapper), 0);

    ScriptingObjectPtr destroyed = vexrt::New<fakeengine::EngineComponent>();
    Vector3f v;
    for (auto call : std::initializer_list<std::function<void()>>{[&] { TransformBindings::get_position_Injected(destroyed, &v); },
                                                                  [&] { TransformBindings::GetParent(destroyed); },
                                                                  [&] { TransformBindings::get_childCount(nullptr); }})
    {
        e = RaisedBy(call);
        EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
        EXPECT_EQ(ExceptionMessage(e), "");
    }
}

TEST_F(TransformBindingsTest, ValuesCrossByAddressInBothDirections)
{
    TransformBindings::SetParent(childWrapper, parentWrapper, 0);
    Vector3f parentPosition(10, 0, 0), local(1, 2, 3), out;
    TransformBindings::set_position_Injected(parentWrapper, &parentPosition);
    TransformBindings::set_localPosition_Injected(childWrapper, &local);
    TransformBindings::get_position_Injected(childWrapper, &out);
    EXPECT_FLOAT_EQ(out.x, 11.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);

    Vector3f scale(2, 2, 2);
    TransformBindings::set_localScale_Injected(parentWrapper, &scale);
    TransformBindings::get_lossyScale_Injected(childWrapper, &out);
    EXPECT_FLOAT_EQ(out.y, 2.0f);

    Vector3f point(1, 0, 0);
    TransformBindings::TransformPoint_Injected(parentWrapper, &point, &out);
    EXPECT_FLOAT_EQ(out.x, 12.0f);
    Vector3f back;
    TransformBindings::InverseTransformPoint_Injected(parentWrapper, &out, &back);
    EXPECT_NEAR(back.x, 1.0f, 1e-5f);

    Matrix4x4f m;
    TransformBindings::get_localToWorldMatrix_Injected(parentWrapper, &m);
    EXPECT_FLOAT_EQ(m.m_Data[12], 10.0f); // translation column
}
} // namespace
