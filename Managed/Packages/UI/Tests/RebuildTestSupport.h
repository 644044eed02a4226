// Scenes for the per-frame UI machinery: the UI scene fixture plus coroutines stepped by the
// delayed-call manager, rect transforms, and a frame that ends in the canvases' will-render
// event as the player's canvas step raises it.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Packages/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/Packages/UI/Tests/UITestSupport.h"

class DelayedCallManager;

namespace uitests
{
using RectTransform = VexalEngine::RectTransform;

class UIFrameTest : public UISceneTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The clock moves, time updates, coroutines step, then the canvases' update runs.
    void NextFrame(double seconds = 0.1);
    // A game object whose transform is a rect transform of the given size delta.
    RectTransform* MakeRect(const char* name, RectTransform* parent = nullptr, Vector2 size = {100, 100});
    template <class T>
    T* AddTo(RectTransform* rect)
    {
        return Add<T>(OwnGameObject(rect));
    }
    TimeManager& Time() { return *time; }

    DelayedCallManager* calls = nullptr;
};
} // namespace uitests
