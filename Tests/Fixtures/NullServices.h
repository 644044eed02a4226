#pragma once
// Services that do nothing and answer neutral: a test's fake derives from one and overrides
// only what it records, so a method added to an interface touches one place here.
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Scripting/IRenderManager.h"

struct NullAudio : IAudio
{
    void SetPause(bool) override {}
    void OnPlayerQuit() override {}
    void* CreateBehaviourFilter(MonoBehaviour&) override { return nullptr; }
    void DestroyBehaviourFilter(void*) override {}
    void* GetOrCreateFilterDSP(void*) override { return nullptr; }
    int SetDSPBypass(void*, bool) override { return 0; }
};

struct NullRenderManager : IRenderManager
{
    const RuntimeTypeInfo* GetCameraType() override { return nullptr; }
    void AddImageFilter(Vexal::Component&, const ImageFilter&) override {}
    void RemoveImageFilter(Vexal::Component&, const ImageFilter&) override {}
    void AddRenderObjectReceiver(ObjectListNode<MonoBehaviour>&) override {}
    void RenderOffscreenCameras() override {}
    void RenderCameras(int32_t) override {}
    void PrepareMotionVectors() override {}
    void ClearPerCameraIntermediateRenderers() override {}
    bool IsScriptableRenderPipelineActive() override { return false; }
};
