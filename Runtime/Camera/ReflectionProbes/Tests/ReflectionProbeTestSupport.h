#pragma once
// Fixtures of the reflection-probe tests: the registry with the time and quality managers it
// reads, probes on game objects made for one test, the recording device, and a recorder in the
// cube-map slot that names each step after the probe it ran for (probes sit at x = 1, 2, ...).
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeRendering.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class ProbeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gProbeEnvironment = testing::AddGlobalTestEnvironment(new ProbeEnvironment);

struct RecordingCubemaps : IReflectionProbeCubemaps
{
    std::vector<std::string> calls;
    std::string lastRendered;
    std::function<void(Camera&)> onRender;

    static std::string Label(float x) { return std::string(1, char('A' + int(x + 0.5f) - 1)); }
    bool RenderToCubemap(Camera& camera, RenderTexture&, int32_t faceMask, CubemapFaceHook* hook, void* hookData) override
    {
        lastRendered = Label(camera.GetGameObjectPtr()->QueryComponent<Transform>()->GetPosition().x);
        calls.push_back(lastRendered + " faces " + std::to_string(faceMask));
        if (hook != nullptr)
            hook(camera, 0, hookData);
        if (onRender)
            onRender(camera);
        return true;
    }
    void FilterCubemapMips(RenderTexture&, RenderTexture&, int32_t mode, int32_t faceMask, int32_t firstMip, int32_t lastMip, bool finalPass) override
    {
        calls.push_back(lastRendered + " filter " + std::to_string(mode) + "/" + std::to_string(faceMask) + " " + std::to_string(firstMip) + ".." +
                        std::to_string(lastMip) + (finalPass ? " final" : ""));
    }
    void CubemapBlend(Texture&, Texture*, RenderTexture& destination, float factor) override
    {
        calls.push_back(std::string(destination.GetName()) + " blend " + std::to_string(int(factor * 100)));
    }
    void RenderCamera(Camera&, int32_t renderFlags) override { calls.push_back("card " + std::to_string(renderFlags)); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

class ProbeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
        quality = CreateObjectFromCode<QualitySettings>();
        SetGlobalManager(kQualitySettingsSlot, quality);
        SetRealtimeProbesAllowed(true);
        InitializeReflectionProbes();
        registry = GetReflectionProbesPtr();
    }
    void TearDown() override
    {
        for (ReflectionProbe* probe : probes)
            if (probe->IsAddedToManager())
                probe->SetEnabled(false);
        registry->ReleaseFreeRenderStates(true);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
        // A test may tear down early (its scene manager must outlive its probes): the fixture's
        // own tear-down then has nothing of it left to visit.
        probes.clear();
        objects.clear();
        CleanupReflectionProbes();
        SetGlobalManager(kQualitySettingsSlot, nullptr);
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(quality);
        DeleteObjectInternal(time);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    void SetRealtimeProbesAllowed(bool on) { quality->GetLevelsForWriting()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = on; }

    // A probe on its own game object at `position`; active unless told otherwise.
    ReflectionProbe& MakeProbe(const Vector3f& position, int32_t mode, int32_t refresh, int32_t slicing, bool active = true)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(RecordingCubemaps::Label(position.x).c_str());
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        t->SetLocalPosition(position);
        ReflectionProbe* p = CreateObjectFromCode<ReflectionProbe>();
        p->m_Mode = mode;
        p->m_RefreshMode = refresh;
        p->m_TimeSlicingMode = slicing;
        p->m_Resolution = 16;
        go->AddComponentInternal(p);
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID(), p->GetInstanceID()});
        probes.push_back(p);
        if (active)
            go->Activate();
        return *p;
    }
    // One frame: the engine's frame count steps, then the registry's update runs.
    bool Frame()
    {
        time->Update();
        return registry->Update();
    }

    RecordingGfxDevice device;
    TimeManager* time = nullptr;
    QualitySettings* quality = nullptr;
    ReflectionProbes* registry = nullptr;
    RecordingCubemaps cubemaps;
    ScopedSlotInstall<IReflectionProbeCubemaps> cubemapSlot{gReflectionProbeCubemaps, &cubemaps};
    std::vector<int32_t> objects;
    std::vector<ReflectionProbe*> probes;
};
