// The engine started for the transform, rect-transform and time tests, which run the managed
// classes over the engine's real natives.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Slot.h"

namespace managedtests
{
// The game-object start-up, then the real natives of every Transform, RectTransform, Time and
// Quaternion call (no fake of this executable stands for them) and the native hierarchy hooks.
void StartEngineForTransforms();

// Native game objects made by the test, each with one transform of the native class bound to a
// new wrapper of the managed class; destroyed after each test.
class TransformSceneTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForTransforms(); }
    void SetUp() override { Journal().clear(); }
    void TearDown() override
    {
        for (int32_t id : gameObjects)
            if (::Object* go = ::Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
    }
    template <class Managed, class Native>
    Managed* MakeBound(const char* name)
    {
        GameObject& go = *CreateObjectFromCode<GameObject>();
        go.SetName(name);
        auto* native = CreateObjectFromCode<Native>();
        go.AddComponentInternal(native);
        auto* managed = vexrt::New<Managed>();
        Scripting::ConnectScriptingWrapperToObject(managed, native);
        gameObjects.push_back(go.GetInstanceID());
        return managed;
    }
    std::vector<int32_t> gameObjects;
    // The wrappers are bound here after the fact, so the engine must not make its own first
    // (as the scripting service does to re-apply driven values).
    ScopedSlotInstall<IRectTransformScripting> noRectScripting{gRectTransformScripting, nullptr};
};
} // namespace managedtests
