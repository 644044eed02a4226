#include "Managed/Packages/UI/Tests/RebuildTestSupport.h"
#include <mutex>
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace uitests
{
void UIFrameTest::SetUpTestSuite()
{
    UISceneTest::SetUpTestSuite();
    static std::once_flag once;
    std::call_once(once, [] { managedtests::RegisterEngineNatives({"VexalEngine.RectOffset::", "VexalEngine.MonoBehaviour::", "VexalEngine.UISystemProfilerApi::"}); });
}

void UIFrameTest::SetUp()
{
    UISceneTest::SetUp();
    calls = CreateObjectFromCode<DelayedCallManager>();
    SetGlobalManager(kDelayedCallManagerSlot, calls);
}

void UIFrameTest::TearDown()
{
    UISceneTest::TearDown();
    // Whatever a test left queued leaves with its destroyed objects.
    VexalEngine::Canvas::SendWillRenderCanvases();
    calls->ClearAll();
    SetGlobalManager(kDelayedCallManagerSlot, nullptr);
    DeleteObjectInternal(calls);
}

void UIFrameTest::NextFrame(double seconds)
{
    now += seconds;
    time->Update();
    calls->Update(DelayedCallDynamicFrameRate | DelayedCallStartupFrame);
    VexalEngine::Canvas::SendWillRenderCanvases();
}

RectTransform* UIFrameTest::MakeRect(const char* name, RectTransform* parent, Vector2 size)
{
    auto* rect = Make(name)->AddComponent<RectTransform>();
    EXPECT_NE(rect, nullptr) << (errors.empty() ? "" : errors.back());
    if (parent)
        rect->SetParent(parent, false);
    rect->set_sizeDelta(size);
    return rect;
}
} // namespace uitests
