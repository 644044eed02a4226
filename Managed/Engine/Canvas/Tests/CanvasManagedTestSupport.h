#pragma once
// Scenes of rect-transformed game objects with the engine's canvas components, reached through
// their managed classes, and the scripting manager over the canvas, text and GUI images.
#include <gtest/gtest.h>
#include <vector>
#include "Managed/Engine/Canvas/Canvas.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace canvastests
{
namespace VE = VexalEngine;
using moduletests::Ascii;
using moduletests::ClassName;
using moduletests::Raised;

inline void StartEngineForCanvasModules()
{
    moduletests::StartEngineForManagedModules({"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.UIModule.dll",
                                               "VexalEngine.TextRenderingModule.dll", "VexalEngine.IMGUIModule.dll"});
}

class CanvasSceneTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForCanvasModules(); }
    void SetUp() override { Transform::InstallGameObjectHierarchy(); }
    void TearDown() override
    {
        // As the engine destroys them: deactivated first, so components leave their managers.
        for (Object* o : owned)
            if (o->Is<GameObject>())
                static_cast<GameObject*>(o)->Deactivate(DeactivateForGameObjectDestroy);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
    }
    UI::RectTransform& MakeObject(Transform* parent = nullptr)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        owned.insert(owned.begin(), go);
        auto* t = CreateObjectFromCode<UI::RectTransform>();
        owned.push_back(t);
        go->AddComponentInternal(t);
        go->Activate();
        if (parent != nullptr)
            t->SetParent(parent);
        return *t;
    }
    // The native component added to the object, seen through a managed wrapper of class M.
    template <class M, class N>
    M* Add(Transform& t, N** native = nullptr)
    {
        auto* component = CreateObjectFromCode<N>();
        owned.push_back(component);
        t.GetGameObject().AddComponentInternal(component);
        if (native != nullptr)
            *native = component;
        auto* managed = vexrt::New<M>();
        Scripting::ConnectScriptingWrapperToObject(managed, component);
        return managed;
    }
    // The native object's wrapper, which must be of class M.
    template <class M>
    M* Wrap(Object& native)
    {
        auto* managed = static_cast<vexrt::Object*>(Scripting::ScriptingWrapperFor(&native));
        EXPECT_TRUE(managed != nullptr && vexrt::IsSubclassOf(managed->GetClass(), vexrt::ClassOf<M>()));
        return static_cast<M*>(managed);
    }

    std::vector<Object*> owned;
};
} // namespace canvastests
