#pragma once
// The component that turns a scene into an image: projection and physical-lens settings,
// viewport, target, clear mode, masks and per-camera options, the matrices derived from
// them, and the per-camera resources of a frame. Live cameras sit in "AllCameras"; active
// and enabled ones are registered with the render manager.
#include <algorithm>
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class RenderingCommandBuffer;
class Shader;
class SharedRendererScene;
class LightShadowCache;
struct ScriptableCullingParameters;
struct CameraStackRenderingState;
struct CullResults;
struct LODParameters;
struct Plane;
struct RenderLoopContext;
struct RenderNodeQueue;
struct RuntimeScene;
struct SceneCullingParameters;
struct ShaderStateContext;

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum CameraProjectionMode : int32_t
{
    kProjectionExplicit = 0,
    kProjectionImplicit = 1,
    kProjectionPhysical = 2,
};

enum CameraGateFit : int32_t
{
    kGateFitStretch = 0,
    kGateFitVertical = 1,
    kGateFitHorizontal = 2,
    kGateFitFill = 3,
    kGateFitOverscan = 4,
};

enum DepthTextureModeBits : int32_t
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

enum
{
    kCameraTargetBufferCount = 8,
    kCameraEventCount = 25,
    kCameraEyeNone = 2, // the eye argument of the conversions: 0 left, 1 right, 2 the camera itself
};

enum CameraCullFlags : int32_t
{
    kCullFlagExplicit = 1, // culls on after the pre-cull messages disabled the camera
    kCullFlagOcclusion = 2,
    kCullFlagLights = 4, // cull lights and prepare shadow culling
    kCullFlagReflectionProbes = 8,
    kCullFlagStereo = 16, // both eyes at once
};

enum CameraRenderFlags : int32_t
{
    kRenderFlagExplicit = 1, // the post-render work runs for a disabled camera too
    kRenderFlagStereoSideBySide = 2,
    kRenderFlagSetRenderTarget = 4,     // the set-up makes the target and viewport active
    kRenderFlagDontRestoreState = 0x10, // script-requested renders only
    kRenderFlagReplacement = 0x40,      // no pre- or post-render messages and no GUI layer
    kRenderFlagStereoInstanced = 0x100,
    kRenderFlagStereoMultiview = 0x200,
};

// What a cull is asked for, passed by value to the culling worker.
struct CameraCullRequest
{
    Camera* camera = nullptr;
    Object* replacementShader = nullptr;
    uint32_t replacementTagHash = 0;
    int32_t flags = 0;
    void* extraPointer = nullptr;
    uint64_t extraWord = 0;
};

// The matrices a render is set up with.
struct CameraRenderMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Vector3f position;
    float stereoSeparation;
};

// The camera's settings and the matrices derived from them, held by value in the camera.
struct CameraState
{
    CameraState();
    // The defaults of the settings; the constructor-only fields keep their values.
    void Reset();

    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    float m_FocalLength;
    int32_t m_GateFitMode;
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    float m_FieldOfView;
    float m_SavedFieldOfView;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoWorldToClipMatrices[2];
    Matrix4x4f m_CullingMatrix;
    int32_t m_TargetTexture;
    RenderSurfaceBase* m_TargetColorBuffers[kCameraTargetBufferCount];
    int32_t m_TargetColorBufferCount;
    RenderSurfaceBase* m_TargetDepthBuffer;
    Object* m_TargetBufferTextures[kCameraTargetBufferCount];
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    int32_t m_ReplacementShader;
    core::string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    uint8_t m_SortSettingsFromGraphics;
    int32_t m_DepthTextureMode;
    uint8_t m_ProjectionDirty;
    uint8_t m_NonJitteredDirty;
    uint8_t m_ImplicitWorldToCamera;
    int32_t m_projectionMatrixMode;
    uint8_t m_ImplicitNonJittered;
    int32_t m_StereoViewMode;
    uint8_t m_ImplicitStereoProjection;
    uint8_t m_ImplicitCullingMatrix;
    uint8_t m_ImplicitAspect;
    uint8_t m_Orthographic;
    uint8_t m_OcclusionCulling;
    uint8_t m_LayerCullSpherical;
    uint8_t m_HDR;
    uint8_t m_HDRInUse;
    uint8_t m_AllowMSAA;
    uint8_t m_AllowDynamicResolution;
    uint8_t m_ForceIntoRT;
    uint8_t m_Reserved0;
    float m_StereoSeparation;
    float m_StereoConvergence;
    uint32_t m_Reserved1;
    int32_t m_CameraKind;
    RuntimeScene* m_OwningScene; // a counted reference
};

// The view, projection and non-jittered matrices with their modes, as scripts save and restore them.
struct CameraMatrixState
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f nonJitteredProjection;
    uint32_t implicitView;
    int32_t projectionMode;
    uint32_t implicitNonJittered;
};

// What the projecting conversions of one eye (or the camera itself) share.
struct CameraProjectionRecord
{
    Rectf screenRect;
    RectInt pixelRect;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    bool noTargetTexture;
};

typedef void CameraRenderCallback(Camera& camera, void* userData);
// Called before each face of a cube render is culled.
typedef void CubemapFaceHook(Camera& camera, int32_t face, void* userData);
struct CameraRenderCallbackEntry
{
    CameraRenderCallback* function;
    void* userData;
    int32_t stage;
};

// The camera's render-loop state: the context of the render in progress (one reference,
// null between renders) and its image effects, run after opaque geometry and at the end.
struct CameraRenderLoop
{
    RenderLoopContext* context = nullptr;
    dynamic_array<ImageFilter> afterOpaqueEffects{kMemRenderer};
    dynamic_array<ImageFilter> finalEffects{kMemRenderer};
};

class Camera : public Behaviour
{
    VX_DECLARE_OBJECT(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Camera(MemLabelId label, CreationMode mode);
    ~Camera() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();

    const CameraState& GetState() const { return m_State; }

    // ---- settings ----
    float GetNear() const { return m_State.m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_State.m_FarClip; }
    void SetFar(float value);
    float GetFieldOfView();
    void SetFieldOfView(float degrees);
    void SetFieldOfViewUnlessPhysical(float degrees);
    float GetPhysicalFieldOfView();
    float GetOrthographicSize() const { return m_State.m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_State.m_Orthographic != 0; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_State.m_Aspect; }
    void SetAspect(float aspect);
    const ColorRGBAf& GetBackgroundColor() const { return m_State.m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_State.m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_State.m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_State.m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_State.m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_State.m_CullingMask = mask; }
    // What kind of viewer renders through the camera (16: the reflection probes' camera).
    void SetCameraKind(int32_t kind) { m_State.m_CameraKind = kind; }
    void SetOcclusionCulling(bool on) { m_State.m_OcclusionCulling = on ? 1 : 0; }
    void SetHDR(bool on) { m_State.m_HDR = on ? 1 : 0; }
    int32_t GetDepthTextureMode() const { return m_State.m_DepthTextureMode; }
    void SetDepthTextureMode(int32_t mode);
    // The deferred paths clear the stencil once their lights are drawn, for later passes that use it.
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass != 0; }
    void SetClearStencilAfterLightingPass(bool on) { m_ClearStencilAfterLightingPass = on ? 1 : 0; }
    float GetFocalLength() const { return m_State.m_FocalLength; }
    void SetFocalLength(float millimetres);
    void SetSensorSize(const Vector2f& size) { m_State.m_SensorSize = size; }
    void SetGateFitMode(int32_t mode) { m_State.m_GateFitMode = mode; }
    void SetLensShift(const Vector2f& shift) { m_State.m_LensShift = shift; }
    int32_t GetProjectionMatrixMode() const { return m_State.m_projectionMatrixMode; }
    void SetUsePhysicalProperties(bool physical);
    float GetDepth() const { return m_State.m_Depth; }
    void SetDepth(float depth) { m_State.m_Depth = depth; }
    int32_t GetRenderingPath() const { return m_State.m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_State.m_RenderingPath = path; }
    void SetLayerCullDistances(const float distances[32]) { std::copy(distances, distances + 32, m_State.m_LayerCullDistances); }
    void SetLayerCullSpherical(bool spherical) { m_State.m_LayerCullSpherical = spherical; }
    // The stored path, or the active tier's default for -1.
    int32_t GetEffectiveRenderingPath() const;
    bool HasCommandBuffers() const;
    // Whether a command buffer reads the camera target.
    bool HasCommandBufferWithFlag() const;
    // Runs the buffer on the graphics queue at the event, for every pass.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer) { m_CommandBuffers.Remove(event, buffer); }
    void RemoveCommandBuffers(int32_t event) { m_CommandBuffers.RemoveAllAt(event); }
    void RemoveAllCommandBuffers() { m_CommandBuffers.RemoveAll(); }
    const CommandBufferEventLists& GetCommandBuffers() const { return m_CommandBuffers; }
    // The render target a stack hands this camera for the render in progress.
    void SetCurrentTargetFromStack(Object* texture) { m_CurrentTarget = texture; }
    int32_t GetTargetDisplay() const { return 0; }
    int32_t GetTargetEye() const { return m_State.m_TargetEye; }
    bool GetHDR() const { return m_State.m_HDR != 0; }
    bool GetAllowMSAA() const { return m_State.m_AllowMSAA != 0; }
    bool GetAllowDynamicResolution() const { return m_State.m_AllowDynamicResolution != 0; }
    bool GetForceIntoRT() const { return m_State.m_ForceIntoRT != 0; }
    bool GetImplicitAspect() const { return m_State.m_ImplicitAspect != 0; }
    const Vector3f& GetVelocity() const { return m_State.m_Velocity; }
    Object* GetTargetTexture() const;
    Object* GetCurrentTarget() const { return m_CurrentTarget; }
    Object* GetDepthTexture() const { return m_DepthTexture; }
    Object* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    Object* GetReplacementShader() const;
    int32_t GetTargetColorBufferCount() const { return m_State.m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int i) const { return m_State.m_TargetColorBuffers[i]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_State.m_TargetDepthBuffer; }

    void SetTargetTextureInternal(Object* texture);
    void SetTargetBuffersImpl(Object* texture, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, Object* const* colorTextures);
    // The render-texture class reports a freed surface or a destroyed texture.
    static void OnRenderSurfaceReleased(Object* texture, const RenderSurfaceBase* surface);
    static void OnRenderTextureDestroyed(Object* texture);

    void UpdateVelocity();
    bool IsValidToRender() const;
    void UpdateImplicitAspect();
    bool IsStereoEnabled() const;
    bool IsFieldOfViewDrivenByXR() const;
    bool IsRendering() const { return m_IsRendering != 0; }
    bool GetUseJitteredForTransparent() const { return m_UseJitteredForTransparent != 0; }
    void SetUseJitteredForTransparent(bool on) { m_UseJitteredForTransparent = on ? 1 : 0; }
    bool IsInStandaloneRender() const { return m_InStandaloneRender != 0; }

    // ---- motion-vector matrices ----
    void StoreLastViewProjection();
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjection; }
    // Eye 0 or 1, or 2 for the camera itself.
    const Matrix4x4f& GetPreviousViewProjection(int32_t eye) const { return eye == 0 || eye == 1 ? m_PreviousStereoViewProjection[eye] : m_PreviousViewProjection; }
    void SetPreviousViewProjection(int32_t eye, const Matrix4x4f& matrix);

    // ---- attachments ----
    void AddRenderCallback(CameraRenderCallback* function, void* userData, int32_t stage);
    void RemoveRenderCallback(CameraRenderCallback* function, void* userData, int32_t stage);
    const dynamic_array<CameraRenderCallbackEntry>& GetRenderCallbacks() const { return m_RenderCallbacks; }
    void AddImageEffect(const ImageFilter& filter, bool afterOpaque);
    void RemoveImageEffect(const ImageFilter& filter);
    bool HasImageEffects() const;

    // ---- matrices ----
    const Matrix4x4f& GetWorldToCameraMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    Matrix4x4f GetNonJitteredProjectionMatrix();
    Matrix4x4f GetNonJitteredProjectionWithNear(float zNear);
    Matrix4x4f GetStereoProjectionWithNear(int32_t eye, float zNear);
    Matrix4x4f MakeProjectionForRange(float zNear, float zFar, float fieldOfView, float aspect) const;
    const Matrix4x4f& GetWorldToClipMatrix();
    float GetProjectionNear();
    float GetProjectionFar();
    static bool HasObliqueTerms(const Matrix4x4f& projection);
    CameraMatrixState GetMatrixState() const;
    void SetMatrixState(const CameraMatrixState& state);
    Vector3f GetPhysicalLensShiftOffset() const;
    Vector2f GetPhysicalLensShift() const { return m_PhysicalLensShift; }
    // The physical projection of the given settings.
    static Matrix4x4f MakePhysicalProjection(Vector2f sensor, Vector2f lensShift, int32_t gateFit, float focalLength, float zNear, float zFar, float aspect);

    // ---- viewports ----
    Rectf GetRenderTargetSize(bool stereo, bool allowDynamicScaling) const;
    bool UsesDynamicResolution() const;
    Rectf GetScreenViewportRect(bool allowDynamicScaling = true) const;
    RectInt GetScreenViewportRectInt() const;
    void SetScreenViewportRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_State.m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);

    // ---- conversions (eye 0 left, 1 right, 2 the camera itself) ----
    CameraProjectionRecord MakeProjectionRecord(int32_t eye);
    Vector3f WorldToScreenPoint(const Vector3f& p, int32_t eye = kCameraEyeNone, bool* inFront = nullptr);
    static Vector3f WorldToViewportPoint(const CameraProjectionRecord& record, const Vector3f& p);
    Vector3f ScreenToWorldPoint(const Vector3f& p, int32_t eye = kCameraEyeNone);
    Ray ScreenPointToRay(const Vector2f& p, int32_t eye = kCameraEyeNone);
    Vector3f ViewportToWorldPoint(const Vector3f& v, int32_t eye = kCameraEyeNone);
    Vector3f ScreenToViewportPoint(const Vector3f& s) const;
    Vector3f ViewportToCameraPoint(const Vector3f& v, int32_t eye = kCameraEyeNone);
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f corners[4]);
    Vector2f GetFrustumSizeAtDistance(float distance);
    float GetFrustumWidthAtFarPlane();

    // The camera list every constructed camera joins.
    static dynamic_array<Camera*>& GetAllCameras();
    // The game object's name ("" without one) for messages, and its transform or null.
    const char* GetCameraName() const;
    Transform* GetCameraTransform() const;

    // ---- culling (CameraCulling.cpp) ----
    void Cull(CullResults& results, int32_t extraFlags = 0);
    void CullWithReplacement(Object* shader, const char* tag, CullResults& results);
    void CustomCull(const CameraCullRequest& request, CullResults& results, bool sendMessages);
    void CalculateCullingParameters(SceneCullingParameters& parameters);
    // False (the record untouched) for a camera that cannot render.
    bool GetScriptableCullingParameters(bool stereo, ScriptableCullingParameters& out);
    // Planes of the matrix with the camera's own near and far; `baseDistance` is the far
    // plane's distance term without the far distance.
    static void ExtractCullingPlanes(Camera& camera, Plane planes[6], const Matrix4x4f& worldToClip, float& baseDistance, bool force, float farDistance);
    const Matrix4x4f& GetCullingMatrix();
    uint64_t GetOwningSceneCullingMask() const;
    // Limits what the camera culls in to the scene's renderers; null for the main stage.
    void SetOwningScene(RuntimeScene* scene);
    RuntimeScene* GetOwningScene() const { return m_State.m_OwningScene; }
    LODParameters GetLODParameters();
    // 1 forward unless the device, projection and settings allow the deferred paths.
    int32_t CalculateRenderingPath();
    bool IsCulling() const { return m_IsCulling != 0; }

    // ---- rendering: defined with the render loops (Runtime/Camera/RenderLoops), which
    // the render manager reaches through CameraRenderServices ----
    class PerformRenderFunction
    {
    public:
        virtual void operator()(Camera* camera, int32_t renderingPath, CullResults* results) = 0;
        virtual ~PerformRenderFunction() = default;
    };
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void operator()(Camera* camera, int32_t renderingPath, CullResults* results) override;
        static DefaultPerformRenderFunction& Instance();
    };
    class PerformEyeRenderFunction
    {
    public:
        // Whether the eye was drawn.
        virtual bool operator()(Camera* camera, CullResults* results, int32_t renderFlags) = 0;
        virtual ~PerformEyeRenderFunction() = default;
    };
    class DefaultPerformEyeRenderFunction : public PerformEyeRenderFunction
    {
    public:
        bool operator()(Camera* camera, CullResults* results, int32_t renderFlags) override;
    };
    typedef void PostRenderCallback(Camera& camera);

    void Render(CullResults& results, ShaderStateContext& passContext, const CameraRenderMatrices* matrices, int32_t renderFlags,
                PerformRenderFunction& renderFunction, PostRenderCallback* postRender);
    void StandaloneRender(int32_t renderFlags, Object* replacementShader, const char* replacementTag);
    // A script-requested render while a render pipeline is active: the pipeline renders this
    // camera alone, `callback` handed to it with `callbackData`.
    void StandaloneRenderWithPipeline(ShaderStateContext& passContext, int32_t renderFlags, void (*callback)(void*), void* callbackData);
    // The view from the camera's position into the faces of `faceMask` of a readable cubemap or a
    // cube render texture, each face rendered `supersampling` times larger; `faceHook` runs before
    // each face is culled. Eye mode 0 or 1 renders one eye of an omni-directional capture, 2 the
    // camera itself. False after an error or when the device cannot render to textures.
    bool RenderToCubemap(Object* cube, int32_t faceMask, CubemapFaceHook* faceHook, void* hookData, int32_t supersampling, int32_t eyeMode);
    void ExecuteCommandBuffers(int32_t event, ShaderStateContext& passContext, RenderNodeQueue& queue);
    void RenderHalosAndFlares(ShaderStateContext& passContext, int32_t renderFlags, PostRenderCallback* postRender);
    void CleanupAfterRender();
    void PrepareFrameData();
    CameraRenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    LightShadowCache* GetLightShadowCache() { return m_LightShadowCache; }

    // ---- depth textures (RenderLoops/DepthPasses/CameraDepthTextures.cpp) ----
    void PrepareDepthTextures(CullResults& results, SharedRendererScene& scene, int32_t renderFlags);
    void RenderDepthTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags);
    void RenderDepthNormalsTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags);
    void RenderODSWorldTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags);
    // Clears the active texture and draws the scene with the shader as replacement for
    // "RenderType", publishing the texture under both property ids, between the two events.
    void RenderReplacementTexture(SharedRendererScene& scene, ShaderStateContext& passContext, int32_t renderFlags, Shader* shader, Object* target,
                                  int32_t property, const ColorRGBAf& clearColor, int32_t secondProperty, int32_t beforeEvent, int32_t afterEvent);
    void ReleaseDepthTextures();
    // Kind 4 the depth-normals texture, 3 the depth texture, 2 the current target, any other
    // the current camera stack's built-in temporary of that kind (null without a stack).
    Object* GetCameraTexture(int32_t kind) const;

    // ---- render set-up (CameraRenderSetup.cpp) ----
    CameraRenderMatrices GetRenderMatrices();
    void SetupRender(ShaderStateContext& passContext, int32_t renderFlags);
    void SetupRenderWithMatrices(ShaderStateContext& passContext, const CameraRenderMatrices& matrices, int32_t renderFlags);
    void SetActiveTargetAndViewport();
    // True when the colour target is the back buffer.
    bool ActivateTargets();
    Rectf GetCameraTargetRect();
    void ClearTarget(bool colorOnly);
    void RenderSkybox(ShaderStateContext& passContext);
    Object* GetSkyboxMaterial() const;
    // For the first camera of a stack drawing into its intermediate without clearing colour:
    // the camera's rectangle of the stack's final target is brought into the intermediate first.
    void CopyTargetIntoIntermediate(CameraStackRenderingState& stack);
    int32_t GetSinglePassStereoMode() const;
    bool CanUseSinglePassStereo() const;
    void BeginSinglePassStereo(ShaderStateContext& passContext, int32_t renderFlags);
    void EndSinglePassStereo(ShaderStateContext& passContext, int32_t renderFlags);
    void SetupStereoEyes();
    bool DeviceSupportsSinglePass() const;
    // The device's separation while the camera renders stereo with the device's eyes, else the
    // camera's own.
    float GetStereoSeparation() const;
    // An eye's matrices: the device's while they are implicit, else those set here.
    const Matrix4x4f& GetStereoViewMatrix(int32_t eye);
    const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye);
    const Matrix4x4f& GetStereoWorldToClipMatrix(int32_t eye);
    Matrix4x4f GetStereoNonJitteredProjectionMatrix(int32_t eye);
    void SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    void SetStereoNonJitteredProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    // Whether views set by hand are the device's eyes (rotation, and an offset within half the
    // separation).
    bool ExplicitEyeViewsMatchDevice();
    // Culls and renders the camera for the XR device, eye by eye or both in one pass
    // (RenderLoops/CameraStereoRender.cpp).
    void StereoRender(int32_t renderFlags, int32_t cullFlags, PerformEyeRenderFunction& eyeRender);
    // The device's viewport of the eye in pixels of the current target; without one from the
    // XR device, the device's current viewport.
    RectInt EyeViewport(int32_t eye);

private:
    void SetDirty() { m_State.m_ProjectionDirty = m_State.m_NonJitteredDirty = 1; }
    void RecomputeFieldOfViewFromFocalLength();
    void UpdatePhysicalProjectionValues();
    void UpdateImplicitProjection(Matrix4x4f& out, float zNear);
    void ResetMotionVectorMatrices();
    Matrix4x4f GetEyeProjection(int32_t eye);
    Matrix4x4f GetEyeCameraToWorld(int32_t eye);
    Matrix4x4f GetEyeWorldToClip(int32_t eye);
    bool Unproject(const Vector3f& p, int32_t eye, Vector3f& out);
    Vector3f ScreenCornerAtDepth(float x, float y, float depth);

    CameraState m_State;
    uint8_t m_IsRendering = 0;
    uint8_t m_RendersToEyeTexture = 0;
    uint8_t m_InStandaloneRender = 0;
    uint8_t m_IsCulling = 0;
    uint8_t m_HasExplicitNonJittered = 0;
    uint8_t m_HasExplicitStereoNonJittered[2] = {0, 0};
    uint8_t m_UseJitteredForTransparent = 1;
    uint8_t m_KeepExplicitDepthBuffer = 0;
    uint8_t m_ClearStencilAfterLightingPass = 0;
    CameraRenderLoop* m_RenderLoop = nullptr;
    LightShadowCache* m_LightShadowCache = nullptr;
    CommandBufferEventLists m_CommandBuffers{kCameraEventCount};
    Object* m_CurrentTarget = nullptr;
    Object* m_DepthTexture = nullptr;
    Object* m_DepthNormalsTexture = nullptr;
    Object* m_ODSWorldTexture = nullptr;
    int32_t m_ODSShader = 0;
    dynamic_array<CameraRenderCallbackEntry> m_RenderCallbacks;
    Matrix4x4f m_PreviousViewProjection = Matrix4x4f::identity;
    Matrix4x4f m_CurrentViewProjection = Matrix4x4f::identity;
    Matrix4x4f m_PreviousStereoViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_CurrentStereoViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_ExplicitNonJitteredProjection = Matrix4x4f::identity;
    Matrix4x4f m_ExplicitStereoNonJittered[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    float m_PhysicalFieldOfView = 60.0f;
    Vector2f m_PhysicalLensShift = Vector2f(0.0f, 0.0f);
};
