// The frame-stepping fixture of the behaviour, coroutine and object-service tests: the
// "LifeCycleTests.dll" scripts loaded, a fake clock, the time and delayed-call managers.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Tests/Fixtures/TestAssembly/LifeCycleTestAssembly.h"
#include <optional>

namespace behaviourtests
{
using lifecycletests::Events;
inline double s_Now = 0;
inline double FakeClock() { return s_Now; }

typedef std::vector<std::string> Log;

inline void DestroyGameObjectNow(GameObject& go)
{
    go.Deactivate(DeactivateForGameObjectDestroy);
    go.WillDestroyGameObject();
    dynamic_array<Object*> components(kMemTempAlloc);
    for (int i = 0; i < go.GetComponentCount(); ++i)
        components.push_back(go.GetComponentPtrAtIndex(i));
    for (Object* component : components)
        DeleteObjectInternal(component);
    DeleteObjectInternal(&go);
}

class MonoBehaviourTest : public testing::Test
{
protected:
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    void SetUp() override
    {
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string("LifeCycleTests.dll"));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();
        InitializeBehaviourManagers();
        s_Now = 10.0;
        m_Clock.emplace(gTimeSinceStartup, &FakeClock);
        m_Time = CreateObjectFromCode<TimeManager>();
        m_Time->SetMaximumDeltaTime(10.0f);
        m_Time->SetFixedDeltaTime(0.1f);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        m_Calls = CreateObjectFromCode<DelayedCallManager>();
        SetGlobalManager(kDelayedCallManagerSlot, m_Calls);
        m_Time->Update();
        Events().clear();
        lifecycletests::gDestroyGameObject = [](::MonoBehaviour& b) { DestroyGameObjectNow(b.GetGameObject()); };
        lifecycletests::SelfToggler::s_Reenable = false;
    }
    void TearDown() override
    {
        // Children were made after their parents: they go first.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyGameObjectNow(*static_cast<GameObject*>(go));
        DeleteObjectInternal(m_Calls);
        SetGlobalManager(kDelayedCallManagerSlot, nullptr);
        DeleteObjectInternal(m_Time);
        SetGlobalManager(kTimeManagerSlot, nullptr);
        m_Clock.reset();
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }

    GameObject& MakeGameObject(const char* name, bool active)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        m_GameObjects.push_back(go->GetInstanceID());
        if (active)
            go->Activate();
        return *go;
    }
    // A behaviour running `className`, attached to `go`, enabled or not before it joins.
    ::MonoBehaviour& Attach(GameObject& go, const char* className, bool enabled = true)
    {
        ::MonoBehaviour* b = CreateObjectFromCode<::MonoBehaviour>();
        ScriptingClassPtr klass = FindScriptingClass("LifeCycleTests.dll", "Game", className);
        EXPECT_NE(klass, nullptr) << className;
        b->GetManagedReference().SetScriptFromClass(*b, klass, nullptr);
        if (!enabled)
            b->SetEnabled(false);
        go.AddComponentInternal(b);
        return *b;
    }
    void Frame(double seconds = 0.1)
    {
        s_Now += seconds;
        m_Time->Update();
        // Fixed steps catch up with the frame time, as in the player loop.
        while (m_Time->StepFixedTime())
        {
            m_Calls->Update(DelayedCallFixedFrameRate);
            GetFixedBehaviourManager().Update();
        }
        m_Calls->Update(DelayedCallDynamicFrameRate | DelayedCallStartupFrame);
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
        m_Calls->Update(DelayedCallStage32);
    }
    static void UpdateOnly()
    {
        GetBehaviourManager().Update();
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<int32_t> m_GameObjects;
};

} // namespace behaviourtests
