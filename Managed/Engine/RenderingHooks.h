// The rendering features scripts may take over: a scriptable render pipeline, the lighting
// features it supports, the realtime reflection-probe system, and texture-format utilities.
#pragma once
#include "Host/ManagedRuntime/Collections.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/UnboundInternalCalls.h"
#include "Managed/Engine/PlayableHandle.h"

namespace VexalEngine
{
// Codes the native texture and graphics-format tables define; only the ones named here have names.
#define VX_VALUES_TextureFormat(V) V(Alpha8, 1) V(RGB24, 3) V(RGBA32, 4) V(ARGB32, 5)
VX_ENUM(TextureFormat, int32_t, "VexalEngine", "TextureFormat", "VexalEngine.CoreModule.dll")
#define VX_VALUES_RenderTextureFormat(V) V(ARGB32, 0) V(Depth, 1) V(Default, 7)
VX_ENUM(RenderTextureFormat, int32_t, "VexalEngine", "RenderTextureFormat", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine

namespace VexalEngine::Experimental::Rendering
{
#define VX_VALUES_GraphicsFormat(V) V(None, 0)
VX_ENUM(GraphicsFormat, int32_t, "VexalEngine.Experimental.Rendering", "GraphicsFormat", "VexalEngine.CoreModule.dll")
#define VX_VALUES_FormatUsage(V) V(Sample, 0) V(Linear, 1) V(Render, 3)
VX_ENUM(FormatUsage, int32_t, "VexalEngine.Experimental.Rendering", "FormatUsage", "VexalEngine.CoreModule.dll")
#define VX_VALUES_TextureCreationFlags(V) V(None, 0) V(MipChain, 1) V(Crunch, 0x40)
VX_ENUM(TextureCreationFlags, int32_t, "VexalEngine.Experimental.Rendering", "TextureCreationFlags", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine::Experimental::Rendering

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat,
                 "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(VexalEngine.TextureFormat,System.Boolean)",
                 int32_t (*)(int32_t, ScriptingBool));
VX_MANAGED_ICALL(GraphicsFormatUtility_IsSRGBFormat,
                 "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(VexalEngine.Experimental.Rendering.GraphicsFormat)",
                 ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(GraphicsFormatUtility_GetRenderTextureFormat,
                 "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(VexalEngine.Experimental.Rendering.GraphicsFormat)",
                 int32_t (*)(int32_t));
VX_MANAGED_ICALL(GraphicsFormatUtility_IsCompressedTextureFormat,
                 "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat(VexalEngine.TextureFormat)",
                 ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance,
                 "VexalEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance()", void (*)());
VX_MANAGED_ICALL(BuiltinRuntimeReflectionSystem_BuiltinUpdate, "VexalEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate()",
                 ScriptingBool (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine::Experimental::Rendering
{
// ---- Scriptable render pipeline ----
struct IRenderPipelineTable
{
    bool (*get_disposed)(vexrt::Object* self);
    void (*Render)(vexrt::Object* self, void* renderContext, vexrt::Array* cameras);
};
#define VX_MEMBERS_IRenderPipeline(F, S, M, X) \
    M("get_disposed", &IRenderPipeline::get_disposed, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("Render", &IRenderPipeline::Render, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IRenderPipeline
{
    using VTable = IRenderPipelineTable;
    VX_INTERFACE(IRenderPipeline, "VexalEngine.Experimental.Rendering", "IRenderPipeline", "VexalEngine.CoreModule.dll")
    static bool get_disposed(vexrt::Object* self) { return TableOf(self)->get_disposed(self); }
    static void Render(vexrt::Object* self, void* renderContext, vexrt::Array* cameras) { TableOf(self)->Render(self, renderContext, cameras); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { return static_cast<T*>(o)->get_disposed(); },
        [](vexrt::Object* o, void* context, vexrt::Array* cameras) { static_cast<T*>(o)->Render(context, cameras); },
    };
};

struct IRenderPipelineAssetTable
{
    void (*DestroyCreatedInstances)(vexrt::Object* self);
    vexrt::Object* (*CreatePipeline)(vexrt::Object* self);
};
#define VX_MEMBERS_IRenderPipelineAsset(F, S, M, X) \
    M("DestroyCreatedInstances", &IRenderPipelineAsset::DestroyCreatedInstances, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("CreatePipeline", &IRenderPipelineAsset::CreatePipeline, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IRenderPipelineAsset
{
    using VTable = IRenderPipelineAssetTable;
    VX_INTERFACE(IRenderPipelineAsset, "VexalEngine.Experimental.Rendering", "IRenderPipelineAsset", "VexalEngine.CoreModule.dll")
    static void DestroyCreatedInstances(vexrt::Object* self) { TableOf(self)->DestroyCreatedInstances(self); }
    static vexrt::Object* CreatePipeline(vexrt::Object* self) { return TableOf(self)->CreatePipeline(self); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { static_cast<T*>(o)->DestroyCreatedInstances(); },
        [](vexrt::Object* o) -> vexrt::Object* { return static_cast<T*>(o)->CreatePipeline(); },
    };
};

// Pipeline asset and pipeline are objects implementing the two interfaces above.
#define VX_MEMBERS_RenderPipelineManager(F, S, M, X) \
    S(vexrt::Object*, currentAsset, FieldAttr::Private) \
    S(vexrt::Object*, currentPipeline, FieldAttr::Private) \
    M("get_currentPipeline", &RenderPipelineManager::get_currentPipeline, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_currentPipeline", &RenderPipelineManager::set_currentPipeline, MethodAttr::Private | MethodAttr::SpecialName) \
    M("PrepareRenderPipeline", &RenderPipelineManager::PrepareRenderPipeline, MethodAttr::Private) \
    M("CleanupRenderPipeline", &RenderPipelineManager::CleanupRenderPipeline, MethodAttr::Private) \
    M("DoRenderLoop_Internal", &RenderPipelineManager::DoRenderLoop_Internal, MethodAttr::Private)
class RenderPipelineManager : public vexrt::Object
{
    VX_CLASS(RenderPipelineManager, vexrt::Object, "VexalEngine.Experimental.Rendering", "RenderPipelineManager", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Abstract)
    static vexrt::Object* get_currentPipeline() { return currentPipeline; }
    static void set_currentPipeline(vexrt::Object* value) { currentPipeline = value; }
    static void PrepareRenderPipeline(vexrt::Object* asset);
    static void CleanupRenderPipeline();
    // Entry point: the engine's render loop, with the cameras and its native render context.
    static void DoRenderLoop_Internal(vexrt::Object* asset, vexrt::Array* cameras, void* renderContext);
};

// ---- Lighting features a pipeline supports ----
#define VX_MEMBERS_SupportedRenderingFeatures(F, S, M, X) \
    F(int32_t, reflectionProbeSupportFlags, FieldAttr::Private) \
    F(int32_t, defaultMixedLightingModes, FieldAttr::Private) \
    F(int32_t, mixedLightingModes, FieldAttr::Private) \
    F(int32_t, lightmapBakeTypes, FieldAttr::Private) \
    F(int32_t, lightmapsModes, FieldAttr::Private) \
    F(bool, enlighten, FieldAttr::Private) \
    F(bool, lightProbeProxyVolumes, FieldAttr::Private) \
    F(bool, motionVectors, FieldAttr::Private) \
    F(bool, receiveShadows, FieldAttr::Private) \
    F(int32_t, rendererPriority, FieldAttr::Private) \
    S(SupportedRenderingFeatures*, active, FieldAttr::Private) \
    M(".cctor", &SupportedRenderingFeatures::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M(".ctor", &SupportedRenderingFeatures::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_active", &SupportedRenderingFeatures::get_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_active", &SupportedRenderingFeatures::set_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_defaultMixedLightingModes", &SupportedRenderingFeatures::get_defaultMixedLightingModes, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixedLightingModes", &SupportedRenderingFeatures::get_mixedLightingModes, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lightmapBakeTypes", &SupportedRenderingFeatures::get_lightmapBakeTypes, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lightmapsModes", &SupportedRenderingFeatures::get_lightmapsModes, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsMixedLightingModeSupported", &SupportedRenderingFeatures::IsMixedLightingModeSupported, MethodAttr::Private) \
    M("IsLightmapBakeTypeSupported", &SupportedRenderingFeatures::IsLightmapBakeTypeSupported, MethodAttr::Private) \
    M("FallbackMixedLightingModeByRef", &SupportedRenderingFeatures::FallbackMixedLightingModeByRef, MethodAttr::Private) \
    M("IsMixedLightingModeSupportedByRef", &SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef, MethodAttr::Private) \
    M("IsLightmapBakeTypeSupportedByRef", &SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef, MethodAttr::Private) \
    M("IsLightmapsModeSupportedByRef", &SupportedRenderingFeatures::IsLightmapsModeSupportedByRef, MethodAttr::Private)
class SupportedRenderingFeatures : public vexrt::Object
{
    VX_CLASS(SupportedRenderingFeatures, vexrt::Object, "VexalEngine.Experimental.Rendering", "SupportedRenderingFeatures", "VexalEngine.CoreModule.dll",
             TypeAttr::Public)
    static void StaticCtor() { active = MakeDefault(); }
    void Ctor();
    static SupportedRenderingFeatures* MakeDefault();

    static SupportedRenderingFeatures* get_active();
    static void set_active(SupportedRenderingFeatures* value) { active = value; }
    int32_t get_defaultMixedLightingModes() const { return defaultMixedLightingModes; }
    int32_t get_mixedLightingModes() const { return mixedLightingModes; }
    int32_t get_lightmapBakeTypes() const { return lightmapBakeTypes; }
    int32_t get_lightmapsModes() const { return lightmapsModes; }
    void SetModes(int32_t defaultMixed, int32_t mixed, int32_t bakeTypes, int32_t lightmaps)
    {
        defaultMixedLightingModes = defaultMixed;
        mixedLightingModes = mixed;
        lightmapBakeTypes = bakeTypes;
        lightmapsModes = lightmaps;
    }

    static bool IsMixedLightingModeSupported(int32_t mode);
    static bool IsLightmapBakeTypeSupported(int32_t bakeType);
    // Entry points: the engine reads each answer through the pointer it passes.
    static void FallbackMixedLightingModeByRef(void* fallbackModePtr);
    static void IsMixedLightingModeSupportedByRef(int32_t mode, void* isSupportedPtr);
    static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr);
    static void IsLightmapsModeSupportedByRef(int32_t mode, void* isSupportedPtr);
};

// ---- Realtime reflection probes ----
struct IScriptableRuntimeReflectionSystemTable
{
    bool (*TickRealtimeProbes)(vexrt::Object* self);
};
// Implementers are also disposable (vexrt::IDisposable).
#define VX_MEMBERS_IScriptableRuntimeReflectionSystem(F, S, M, X) \
    M("TickRealtimeProbes", &IScriptableRuntimeReflectionSystem::TickRealtimeProbes, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IScriptableRuntimeReflectionSystem
{
    using VTable = IScriptableRuntimeReflectionSystemTable;
    VX_INTERFACE(IScriptableRuntimeReflectionSystem, "VexalEngine.Experimental.Rendering", "IScriptableRuntimeReflectionSystem", "VexalEngine.CoreModule.dll")
    static bool TickRealtimeProbes(vexrt::Object* self) { return TableOf(self)->TickRealtimeProbes(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->TickRealtimeProbes(); }};
};

#define VX_MEMBERS_ScriptableRuntimeReflectionSystemWrapper(F, S, M, X) \
    F(vexrt::Object*, implementation, FieldAttr::Private) \
    M("get_implementation", &ScriptableRuntimeReflectionSystemWrapper::get_implementation, MethodAttr::Private | MethodAttr::SpecialName) \
    M("set_implementation", &ScriptableRuntimeReflectionSystemWrapper::set_implementation, MethodAttr::Private | MethodAttr::SpecialName) \
    M("Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes", \
      &ScriptableRuntimeReflectionSystemWrapper::Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, MethodAttr::Private)
class ScriptableRuntimeReflectionSystemWrapper : public vexrt::Object
{
    VX_CLASS(ScriptableRuntimeReflectionSystemWrapper, vexrt::Object, "VexalEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper",
             "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    vexrt::Object* get_implementation() { return implementation; }
    void set_implementation(vexrt::Object* value) { implementation = value; }
    // Entry point: the answer goes through the engine's pointer to a bool.
    void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(void* resultPtr)
    {
        bool result = implementation ? IScriptableRuntimeReflectionSystem::TickRealtimeProbes(implementation) : false;
        *static_cast<bool*>(resultPtr) = result;
    }
};

#define VX_MEMBERS_ScriptableRuntimeReflectionSystemSettings(F, S, M, X) \
    S(ScriptableRuntimeReflectionSystemWrapper*, instance, FieldAttr::Private) \
    M(".cctor", &ScriptableRuntimeReflectionSystemSettings::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("get_Internal_ScriptableRuntimeReflectionSystemSettings_instance", \
      &ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance, MethodAttr::Private | MethodAttr::SpecialName) \
    M("set_Internal_ScriptableRuntimeReflectionSystemSettings_system", \
      &ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system, MethodAttr::Private | MethodAttr::SpecialName) \
    M("ScriptingDirtyReflectionSystemInstance", &ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance, MethodAttr::Private)
class ScriptableRuntimeReflectionSystemSettings : public vexrt::Object
{
    VX_CLASS(ScriptableRuntimeReflectionSystemSettings, vexrt::Object, "VexalEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings",
             "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Abstract)
    static void StaticCtor() { instance = vexrt::New<ScriptableRuntimeReflectionSystemWrapper>(); }
    static ScriptableRuntimeReflectionSystemWrapper* get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
    static void set_Internal_ScriptableRuntimeReflectionSystemSettings_system(vexrt::Object* system);
    static void ScriptingDirtyReflectionSystemInstance() { icalls::ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance(); }
};

#define VX_MEMBERS_BuiltinRuntimeReflectionSystem(F, S, M, X) \
    M("TickRealtimeProbes", &BuiltinRuntimeReflectionSystem::TickRealtimeProbes, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Dispose", static_cast<void (BuiltinRuntimeReflectionSystem::*)()>(&BuiltinRuntimeReflectionSystem::Dispose), \
      MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Dispose", static_cast<void (BuiltinRuntimeReflectionSystem::*)(bool)>(&BuiltinRuntimeReflectionSystem::Dispose), MethodAttr::Private | MethodAttr::Virtual) \
    M("Internal_BuiltinRuntimeReflectionSystem_New", &BuiltinRuntimeReflectionSystem::Internal_BuiltinRuntimeReflectionSystem_New, MethodAttr::Private) \
    X(vexrt::Implements<IScriptableRuntimeReflectionSystem>) \
    X(vexrt::Implements<vexrt::IDisposable>)
class BuiltinRuntimeReflectionSystem : public vexrt::Object
{
    VX_CLASS(BuiltinRuntimeReflectionSystem, vexrt::Object, "VexalEngine.Experimental.Rendering", "BuiltinRuntimeReflectionSystem",
             "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    bool TickRealtimeProbes() { return icalls::BuiltinRuntimeReflectionSystem_BuiltinUpdate() != 0; }
    // The engine owns the built-in probes: nothing to release.
    void Dispose() {}
    void Dispose(bool) {}
    static BuiltinRuntimeReflectionSystem* Internal_BuiltinRuntimeReflectionSystem_New() { return vexrt::New<BuiltinRuntimeReflectionSystem>(); }
};

// ---- Texture-format utilities ----
#define VX_MEMBERS_GraphicsFormatUtility(F, S, M, X) \
    M("GetGraphicsFormat", &GraphicsFormatUtility::GetGraphicsFormat, MethodAttr::Public) \
    M("IsSRGBFormat", &GraphicsFormatUtility::IsSRGBFormat, MethodAttr::Public) \
    M("GetRenderTextureFormat", &GraphicsFormatUtility::GetRenderTextureFormat, MethodAttr::Public) \
    M("IsCompressedTextureFormat", &GraphicsFormatUtility::IsCompressedTextureFormat, MethodAttr::Public) \
    M("IsSpecialFormat", &GraphicsFormatUtility::IsSpecialFormat, MethodAttr::Private)
class GraphicsFormatUtility : public vexrt::Object
{
    VX_CLASS(GraphicsFormatUtility, vexrt::Object, "VexalEngine.Experimental.Rendering", "GraphicsFormatUtility", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Abstract)
    static GraphicsFormat GetGraphicsFormat(TextureFormat format, bool isSRGB)
    {
        return GraphicsFormat(icalls::GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(int32_t(format), isSRGB ? 1 : 0));
    }
    static bool IsSRGBFormat(GraphicsFormat format) { return icalls::GraphicsFormatUtility_IsSRGBFormat(int32_t(format)) != 0; }
    static RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format)
    {
        return RenderTextureFormat(icalls::GraphicsFormatUtility_GetRenderTextureFormat(int32_t(format)));
    }
    static bool IsCompressedTextureFormat(TextureFormat format) { return icalls::GraphicsFormatUtility_IsCompressedTextureFormat(int32_t(format)) != 0; }
    // No format of this player needs the special creation flag.
    static bool IsSpecialFormat(TextureFormat) { return false; }
};

// ---- Experimental playables: equal when they wrap the same handle ----
#define VX_MEMBERS_CameraPlayable(F, S, M, X) \
    F(Playables::PlayableHandle, m_Handle, FieldAttr::Private) \
    M("Equals", &CameraPlayable::Equals, MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual)
struct CameraPlayable
{
    VX_STRUCT(CameraPlayable, "VexalEngine.Experimental.Playables", "CameraPlayable", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static CameraPlayable Make(Playables::PlayableHandle handle) { return {handle}; }
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(CameraPlayable other) const { return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle); }
};
#define VX_MEMBERS_MaterialEffectPlayable(F, S, M, X) \
    F(Playables::PlayableHandle, m_Handle, FieldAttr::Private) \
    M("Equals", &MaterialEffectPlayable::Equals, MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual)
struct MaterialEffectPlayable
{
    VX_STRUCT(MaterialEffectPlayable, "VexalEngine.Experimental.Playables", "MaterialEffectPlayable", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static MaterialEffectPlayable Make(Playables::PlayableHandle handle) { return {handle}; }
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(MaterialEffectPlayable other) const { return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle); }
};
#define VX_MEMBERS_TextureMixerPlayable(F, S, M, X) \
    F(Playables::PlayableHandle, m_Handle, FieldAttr::Private) \
    M("Equals", &TextureMixerPlayable::Equals, MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual)
struct TextureMixerPlayable
{
    VX_STRUCT(TextureMixerPlayable, "VexalEngine.Experimental.Playables", "TextureMixerPlayable", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static TextureMixerPlayable Make(Playables::PlayableHandle handle) { return {handle}; }
    Playables::PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(TextureMixerPlayable other) const { return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle); }
};
// The texture output the texture playables would feed.
#define VX_MEMBERS_TexturePlayableOutput(F, S, M, X) F(Playables::PlayableOutputHandle, m_Handle, FieldAttr::Private)
struct TexturePlayableOutput
{
    VX_STRUCT(TexturePlayableOutput, "VexalEngine.Experimental.Playables", "TexturePlayableOutput", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
};

} // namespace VexalEngine::Experimental::Rendering

namespace VexalEngine::Experimental::LowLevel
{
// The low-level player loop's callback type; nothing in the player creates one.
using PlayerLoopCallback = vexrt::Action<>;
} // namespace VexalEngine::Experimental::LowLevel
