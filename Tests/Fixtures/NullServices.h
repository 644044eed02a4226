#pragma once
// Services that do nothing and answer neutral: a test's fake derives from one and overrides
// only what it records, so a method added to an interface touches one place here.
#include <map>
#include <string>
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IDisplaySizes.h"
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/Scripting/IRenderManager.h"

struct NullAudio : IAudio
{
    void SetPause(bool) override {}
    void OnPlayerQuit() override {}
    void SetListenerPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int GetOutputSampleRate() override { return 0; }
    int GetDSPBufferSize() override { return 0; }
    void NotifyExternalOutputs(int) override {}
    AudioClip* CreateAudioClipFromStream(IWWWStream*, const char*, bool, bool, int32_t) override { return nullptr; }
    bool IsSupportedStreamFormat(const char*) override { return false; }
    void* CreateAudioCustomFilter(MonoBehaviour&) override { return nullptr; }
    void DestroyAudioCustomFilter(void*) override {}
    void* GetOrCreateFilterDSP(void*) override { return nullptr; }
    void* GetFilterDSP(void*) override { return nullptr; }
    int SetDSPBypass(void*, bool) override { return 0; }
    void ApplyAudioSettings(int32_t) override {}
    bool SelectOutputDriver(const AudioDriverGUID*) override { return false; }
    void SetPreferredOutputDevice(const AudioDriverGUID*) override {}
    int GetNumOutputDrivers() override { return 0; }
    bool IsAudioDisabled() override { return true; }
};

struct NullPhysics2D : IPhysics2D
{
    void FixedUpdate() override {}
    void InterpolatePoses() override {}
    ScriptingObjectPtr CreateCollision2D(void*, ScriptingMethodPtr) override { return nullptr; }
    bool GetFirstRayIntersection(int32_t, const Vector3f&, const Vector3f&, float, int32_t, RaycastHit2D&) override { return false; }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return nullptr; }
    void ApplyForcesAtPoints(const ForceAtPoint2D*, size_t) override {}
    void FindParticleCollisions(int32_t, float, const ParticleBlock2D*, int32_t, const ParticleCollisionSettings2D&, dynamic_array<ParticleCollision2D>&,
                                dynamic_array<ForceAtPoint2D>&) override
    {
    }
    void ParticleOverlapQuery(ParticleTestBlock2D*, int32_t, const int32_t*, int32_t) override {}
    Vector2f GetRigidbodyVelocity(Rigidbody2D&) override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidbodyKinematic(Rigidbody2D&) override { return false; }
    void AutoSyncTransforms() override {}
    void SetAutoSyncTransforms(bool) override {}
    bool GetAutoSyncTransforms() const override { return false; }
    int32_t CreatePhysicsScene() override { return 0; }
    void DestroyPhysicsScene(int32_t) override {}
    int32_t GetDefaultPhysicsScene() const override { return 0; }
    bool IsDefaultPhysicsScene(int32_t handle) const override { return handle == 0; }
    int32_t GetPhysicsSceneHandle(GameObject&) const override { return 0; }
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

struct NullDisplaySizes : IDisplaySizes
{
    bool GetSystemSize(void*, int32_t&, int32_t&) override { return false; }
    bool GetRenderingSize(void*, int32_t&, int32_t&) override { return false; }
};

struct NullDeviceInfo : IDeviceInfo
{
    core::string GetSystemName() override { return core::string(); }
    core::string GetSystemVersion() override { return core::string(); }
    const char* GetDeviceModel() override { return nullptr; }
    core::string GetPersistentDataPath() override { return core::string(); }
    int32_t GetSystemLanguage() override { return 42; }
};

struct NullPlatformKeyboard : IPlatformKeyboard
{
    void Open(const core::string&, int32_t, bool, bool, bool, bool, const core::string&, int32_t) override {}
    void SetCharacterLimit(int32_t) override {}
    bool Exists() override { return false; }
    core::string GetText() override { return core::string(); }
    void SetText(const core::string&) override {}
    void SetHideInput(bool) override {}
    bool IsActive() override { return false; }
    void Show() override {}
    void LoseFocus() override {}
    int32_t GetStatus() override { return 2; }
    void GetSelection(int32_t&, int32_t&) override {}
    void SetSelection(int32_t, int32_t) override {}
};

struct NullPlayerPrefsStore : IPlayerPrefsStore
{
    bool SetString(const core::string&, const core::string&) override { return false; }
    bool GetString(const core::string&, core::string&) override { return false; }
    bool HasKey(const core::string&) override { return false; }
    void Sync() override {}
};

// A store that keeps its strings in a map and counts its syncs.
struct MapPlayerPrefsStore : IPlayerPrefsStore
{
    std::map<std::string, std::string> values;
    int syncs = 0;
    bool SetString(const core::string& key, const core::string& value) override
    {
        values[key.c_str()] = value.c_str();
        return true;
    }
    bool GetString(const core::string& key, core::string& value) override
    {
        auto it = values.find(key.c_str());
        if (it == values.end())
            return false;
        value = it->second.c_str();
        return true;
    }
    bool HasKey(const core::string& key) override { return values.count(key.c_str()) != 0; }
    void Sync() override { ++syncs; }
};

struct NullScreenManager : IScreenManager
{
    void Create() override {}
    void Destroy() override {}
    bool Exists() override { return false; }
    void SetShowCursor(bool) override {}
    void SetCursorInsideWindow(bool) override {}
    void SetLockCursor(int32_t) override {}
    int32_t GetLockCursor() override { return 0; }
    void SetAllowCursorLock(bool, int32_t) override {}
    void ProcessMouseInWindow() override {}
    void UpdateResolution() override {}
    void SetActiveDisplay(int32_t) override {}
    bool IsStereoscopic() override { return false; }
};

struct NullGfxMeshServices : IGfxMeshServices
{
    DynamicVBO* CreateDynamicVBO(GfxDevice&) override { return nullptr; }
    void DestroyDynamicVBO(DynamicVBO*) override {}
    void CreateGpuSyncRecordQueue() override {}
    void DestroyGpuSyncRecordQueue() override {}
    bool HasGpuSyncRecordQueue() override { return false; }
    int32_t PollGpuSyncRecordQueue() override { return 0; }
    void ProcessPendingSharedGeometry() override {}
    void ReleaseSharedGeometryBuffers() override {}
    GfxSharedGeometryRange* ReserveSharedGeometryRange(GfxDevice&, int32_t, uint32_t, uint32_t) override { return nullptr; }
    MeshVertexFormat* CreateMeshVertexFormat(const VertexChannelsInfo&) override { return nullptr; }
    void DestroyMeshVertexFormat(MeshVertexFormat*) override {}
    VertexDeclaration* GetMeshVertexDeclaration(MeshVertexFormat*, GfxDevice&, uint32_t) override { return nullptr; }
    void ReleaseSharedMeshData(SharedMeshData*) override {}
};
