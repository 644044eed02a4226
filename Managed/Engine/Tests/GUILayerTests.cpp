// The managed GUI layer over the engine's hit test: the receiver check and the wrapped element.
#include <gtest/gtest.h>
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/Tests/StubGUIElement.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT_OWN_RECORD(StubGUIElement, "StubGUIElement", 920143, kTypeFlagsNone);

using namespace managedtests;

namespace
{
struct Screen800x600 : ScreenManager
{
    int32_t GetWidth() override { return 800; }
    int32_t GetHeight() override { return 600; }
};

class GUILayerOnEngineNatives : public EngineNativeTest
{
protected:
    static void SetUpTestSuite()
    {
        EngineNativeTest::SetUpTestSuite();
        RegisterEngineNatives({"VexalEngine.GUILayer::"});
    }
    Screen800x600 screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
};

TEST_F(GUILayerOnEngineNatives, ADestroyedLayerRaisesAndALiveOneAnswersTheElementUnderThePoint)
{
    auto* orphan = vexrt::New<VexalEngine::GUILayer>();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { orphan->HitTest(VexalEngine::Vector2{1, 1}); })), "System.NullReferenceException");

    Transform::InstallGameObjectHierarchy();
    GameObject* cameraObject = CreateObjectFromCode<GameObject>();
    cameraObject->AddComponentInternal(CreateObjectFromCode<Transform>());
    cameraObject->AddComponentInternal(CreateObjectFromCode<Camera>());
    ::GUILayer* native = CreateObjectFromCode<::GUILayer>();
    cameraObject->AddComponentInternal(native);
    cameraObject->Activate();
    GameObject* elementObject = CreateObjectFromCode<GameObject>();
    elementObject->AddComponentInternal(CreateObjectFromCode<Transform>());
    StubGUIElement* element = CreateObjectFromCode<StubGUIElement>();
    element->rect = Rectf{10, 20, 30, 40};
    elementObject->AddComponentInternal(element);
    elementObject->Activate();
    ShaderStateContext context;
    native->Render(0, context, Rectf{}); // takes in the pending element

    auto* layer = vexrt::New<VexalEngine::GUILayer>();
    Scripting::ConnectScriptingWrapperToObject(layer, native);
    vexrt::Object* hit = layer->HitTest(VexalEngine::Vector3{10, 20, 100});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(hit), element);
    EXPECT_EQ(layer->HitTest(VexalEngine::Vector2{40, 20}), nullptr);
    element->SetEnabled(false);
    native->Render(0, context, Rectf{});
}
} // namespace
