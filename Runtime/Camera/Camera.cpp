#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/CameraRenderTextures.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/LayerBitField.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/RectfTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(Camera, Camera, kTypeFlagsNone, info.initCallback = &Camera::InitializeClass; info.cleanupCallback = &Camera::CleanupClass);

Slot<const CameraRendering> gCameraRendering("CameraRendering");
Slot<CameraBehaviourFunction> gCameraImageEffectOffer("CameraImageEffectOffer");
TestHook<FrameFunction> gTickReflectionProbesHook;

namespace
{
constexpr int32_t kCameraBindingKind = 37;
const RuntimeTypeInfo* const kFloatValueType = &MessageParameterTypes::Float;
constexpr float kMinFieldOfView = 1e-5f;
constexpr float kMaxFieldOfView = 179.0f;
constexpr float kRadiansToDoubleDegrees = 114.59156f; // 2 x 180 / pi

dynamic_array<Camera*>* s_AllCameras = nullptr;
GenericPropertyBindingT<16>* s_AnimationBinding = nullptr;

struct RenderTextureClassName
{
    static const char* Get() { return "RenderTexture"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::RenderTexture; }
};

Camera& AsCamera(Object& o) { return static_cast<Camera&>(o); }
float GetAnimatedFieldOfView(Object& o) { return AsCamera(o).GetPhysicalFieldOfView(); }
void SetAnimatedFieldOfView(Object& o, float v) { AsCamera(o).SetFieldOfViewUnlessPhysical(v); }
float GetAnimatedFocalLength(Object& o) { return AsCamera(o).GetFocalLength(); }
void SetAnimatedFocalLength(Object& o, float v) { AsCamera(o).SetFocalLength(v); }

const char* NameOf(const Camera& camera) { return camera.GetCameraName(); }

bool SameCallback(const CameraRenderCallbackEntry& a, CameraRenderCallback* f, void* user, int32_t stage)
{
    return a.function == f && a.userData == user && a.stage == stage;
}

// The last camera takes the leaving one's place.
void LeaveAllCameras(Camera* camera)
{
    if (s_AllCameras == nullptr)
        return;
    dynamic_array<Camera*>& all = *s_AllCameras;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == camera)
        {
            all.erase_swap_back(all.begin() + i);
            return;
        }
}

void RemoveFilter(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
{
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].behaviour == filter.behaviour && list[i].callback == filter.callback)
            list.erase(list.begin() + i);
}

// The behaviour's place among its game object's components, -1 without one.
int32_t ComponentIndex(const MonoBehaviour* behaviour)
{
    const Vexal::Component* component = behaviour;
    const GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return -1;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentPtrAtIndex(i) == component)
            return i;
    return -1;
}

// Sorted by (kind, component index); equal keys keep the order they came in.
void InsertFilterSorted(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
{
    const int32_t index = ComponentIndex(filter.behaviour);
    size_t at = 0;
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].placement < filter.placement || (list[i].placement == filter.placement && ComponentIndex(list[i].behaviour) <= index))
        {
            at = i + 1;
            break;
        }
    list.insert(list.begin() + at, filter);
}
} // namespace

void RegisterCameraAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation);
    s_AnimationBinding->Register("field of view", &GetAnimatedFieldOfView, &SetAnimatedFieldOfView, kFloatValueType, false);
    s_AnimationBinding->Register("m_FocalLength", &GetAnimatedFocalLength, &SetAnimatedFocalLength, kFloatValueType, false);
    animation->RegisterBinding(Camera::GetTypeStatic(), kCameraBindingKind, s_AnimationBinding);
}

void UnregisterCameraAnimationBindings()
{
    if (s_AnimationBinding != nullptr)
        VX_DELETE(s_AnimationBinding, kMemAnimation);
    s_AnimationBinding = nullptr;
}

GenericPropertyBindingT<16>* GetCameraAnimationBindings() { return s_AnimationBinding; }

// ---- state ----

CameraState::CameraState()
{
    Reset();
    m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    m_GateFitMode = kGateFitHorizontal;
    m_SavedFieldOfView = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        m_StereoViewMatrices[i] = Matrix4x4f::identity;
        m_StereoProjectionMatrices[i] = Matrix4x4f::identity;
        m_StereoWorldToClipMatrices[i] = Matrix4x4f::identity;
    }
    m_TargetTexture = 0;
    for (int i = 0; i < kCameraTargetBufferCount; ++i)
    {
        m_TargetColorBuffers[i] = nullptr;
        m_TargetBufferTextures[i] = nullptr;
    }
    m_TargetColorBufferCount = 1;
    m_TargetDepthBuffer = nullptr;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_CullingMask = ~0u;
    m_EventMask = ~0u;
    std::fill(m_LayerCullDistances, m_LayerCullDistances + 32, 0.0f);
    m_OcclusionCulling = 1;
    m_AllowDynamicResolution = 0;
    m_StereoSeparation = 0.022f;
    m_StereoConvergence = 10.0f;
    m_Reserved0 = 0;
    m_Reserved1 = 0;
    m_HDRInUse = 0;
    m_OwningScene = nullptr;
}

void CameraState::Reset()
{
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_WorldToCameraMatrix = m_ProjectionMatrix = m_WorldToClipMatrix = m_NonJitteredProjectionMatrix = Matrix4x4f::identity;
    m_CullingMatrix = Matrix4x4f::identity;
    m_FieldOfView = 60.0f;
    m_ReplacementShader = 0;
    m_ReplacementTag = core::string(kMemString);
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_Depth = 0.0f;
    m_Velocity = m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_OrthographicSize = 5.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_SortSettingsFromGraphics = 1;
    m_DepthTextureMode = 0;
    m_ProjectionDirty = m_NonJitteredDirty = 1;
    m_ImplicitWorldToCamera = 1;
    m_projectionMatrixMode = kProjectionImplicit;
    m_ImplicitNonJittered = 1;
    m_StereoViewMode = 0;
    m_ImplicitStereoProjection = m_ImplicitCullingMatrix = m_ImplicitAspect = 1;
    m_Orthographic = 0;
    m_LayerCullSpherical = 0;
    m_HDR = 1;
    m_AllowMSAA = 1;
    m_ForceIntoRT = 0;
    m_CameraKind = 1;
}

// ---- life cycle ----

const char* Camera::GetCameraName() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->GetName() : "";
}

Transform* Camera::GetCameraTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

dynamic_array<Camera*>& Camera::GetAllCameras()
{
    if (s_AllCameras == nullptr)
    {
        s_AllCameras = VX_NEW(dynamic_array<Camera*>, kMemManager, kMemManager);
        s_AllCameras->reserve(16);
    }
    return *s_AllCameras;
}

Camera::Camera(MemLabelId label, CreationMode mode) : Behaviour(label, mode), m_RenderCallbacks(label)
{
    m_RenderLoop = VX_NEW(CameraRenderLoop, kMemRenderer);
    m_LightShadowCache = LightShadowCache::Create();
    GetAllCameras().push_back(this);
}

Camera::~Camera()
{
    VX_DELETE(m_RenderLoop, kMemRenderer);
    LightShadowCache::Destroy(m_LightShadowCache);
    SetOwningScene(nullptr);
    // A camera destroyed without its clean-up still leaves the list.
    LeaveAllCameras(this);
}

void Camera::InitializeClass()
{
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    RegisterCameraAnimationBindings();
    gCameraType.Install(GetTypeStatic());
    InstallCameraRenderTextures();
}

void Camera::CleanupClass()
{
    UninstallCameraRenderTextures();
    gCameraType.Uninstall(GetTypeStatic());
    UnregisterCameraAnimationBindings();
    if (s_AllCameras != nullptr)
        VX_DELETE(s_AllCameras, kMemManager);
    s_AllCameras = nullptr;
}

void Camera::CleanupBeforeDestroy()
{
    m_CommandBuffers.RemoveAll();
    if (Object* texture = GetTargetTexture())
        if (ICameraTargets* targets = GetCameraTargets())
            targets->Release(*texture);
    CallTableEntry(gCameraRendering, &CameraRendering::cleanupAfterRender, *this);
    CallTableEntry(gLODGroupServices, &LODGroupServices::removeCameraData, *this);
    LeaveAllCameras(this);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->GetIntermediateRenderers().Remove(GetInstanceID());
    Super::CleanupBeforeDestroy();
}

void Camera::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_State.Reset();
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_State.m_TransparencySortMode = settings->GetTransparencySortMode();
        m_State.m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    CameraState& s = m_State;
    s.m_RenderingPath = std::clamp(s.m_RenderingPath, -1, 3);
    if (!s.m_Orthographic && s.m_NearClip < 0.01f)
        s.m_NearClip = 0.01f;
    if (s.m_FarClip < s.m_NearClip + 0.01f)
        s.m_FarClip = s.m_NearClip + 0.01f;
    if (s.m_Orthographic)
    {
        s.m_projectionMatrixMode = kProjectionImplicit;
        s.m_ImplicitNonJittered = 1;
    }
    else if (s.m_projectionMatrixMode == kProjectionPhysical)
    {
        s.m_SensorSize.x = std::max(s.m_SensorSize.x, 0.1f);
        s.m_SensorSize.y = std::max(s.m_SensorSize.y, 0.1f);
        if (s.m_ImplicitAspect)
            UpdateImplicitAspect();
        RecomputeFieldOfViewFromFocalLength();
        s.m_ImplicitNonJittered = 1;
    }
    s.m_FieldOfView = std::clamp(s.m_FieldOfView, kMinFieldOfView, kMaxFieldOfView);
}

void Camera::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(*this);
        GetRenderManager().AddCamera(*this);
    }
    if ((mode & 4) != 0)
        if (GameObject* go = GetGameObjectPtr())
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
                    behaviour != nullptr && behaviour->GetEnabled() && behaviour->IsAddedToManager())
                    CallService(gCameraImageEffectOffer, *this, *behaviour);
    if (IXRCameraDevice* vr = gXRCameraDevice.Get(); vr != nullptr && IsStereoEnabled())
        vr->OnCameraLoaded(*this);
    SetDirty();
    if (m_State.m_ImplicitAspect)
        UpdateImplicitAspect();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(*this);
    if (m_State.m_ImplicitAspect)
        UpdateImplicitAspect();
    Transform* t = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    m_State.m_LastPosition = t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    m_State.m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    ResetMotionVectorMatrices();
}

void Camera::RemoveFromManager()
{
    GetRenderManager().DestroyIntermediateRenderers(*this);
    GetRenderManager().RemoveCamera(*this);
}

// ---- settings ----

void Camera::SetNear(float value)
{
    m_State.m_NearClip = value;
    SetDirty();
}

void Camera::SetFar(float value)
{
    m_State.m_FarClip = value;
    SetDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_State.m_OrthographicSize = size;
    SetDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    if (GetOrthographic() == orthographic)
        return;
    m_State.m_projectionMatrixMode = kProjectionImplicit;
    m_State.m_Orthographic = orthographic;
    SetDirty();
}

void Camera::SetAspect(float aspect)
{
    m_State.m_Aspect = aspect;
    SetDirty();
    m_State.m_ImplicitAspect = 0;
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProjectionValues();
}

void Camera::SetUsePhysicalProperties(bool physical)
{
    m_State.m_projectionMatrixMode = physical ? kProjectionPhysical : kProjectionImplicit;
    if (physical)
        RecomputeFieldOfViewFromFocalLength();
    SetDirty();
}

bool Camera::IsStereoEnabled() const
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (vr == nullptr || m_State.m_TargetEye == 0 || !vr->RendersStereo(*this))
        return false;
    // An editor-kind camera outside play renders stereo whatever its target.
    if (m_State.m_CameraKind == 8 && !IsWorldPlaying())
        return true;
    return m_State.m_TargetTexture == 0 || m_RendersToEyeTexture;
}

bool Camera::IsFieldOfViewDrivenByXR() const
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (vr == nullptr || !vr->DrivesFieldOfView() || !IsStereoEnabled())
        return false;
    return m_State.m_CameraKind == 8 || (m_State.m_CameraKind == 1 && IsWorldPlaying());
}

float Camera::GetFieldOfView()
{
    if (IsFieldOfViewDrivenByXR())
    {
        const float device = gXRCameraDevice.Get()->GetFieldOfView();
        if (device != m_State.m_FieldOfView)
        {
            m_State.m_SavedFieldOfView = m_State.m_FieldOfView;
            m_State.m_FieldOfView = device;
        }
        return device;
    }
    return m_State.m_FieldOfView;
}

void Camera::SetFieldOfView(float degrees)
{
    if (IsFieldOfViewDrivenByXR())
    {
        WarningStringObject(Format("Cannot set field of view on camera with name '%s' while VR is enabled.", NameOf(*this)).c_str(), GetInstanceID());
        return;
    }
    m_State.m_FieldOfView = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    SetDirty();
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        m_State.m_FocalLength = 0.5f * m_State.m_SensorSize.y / tanf(m_State.m_FieldOfView * 0.017453292f * 0.5f);
}

void Camera::SetFieldOfViewUnlessPhysical(float degrees)
{
    if (m_State.m_projectionMatrixMode != kProjectionPhysical)
        SetFieldOfView(degrees);
}

float Camera::GetPhysicalFieldOfView()
{
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        return atanf(0.5f * m_State.m_SensorSize.y / m_State.m_FocalLength) * kRadiansToDoubleDegrees;
    return GetFieldOfView();
}

void Camera::SetFocalLength(float millimetres)
{
    m_State.m_FocalLength = millimetres;
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        RecomputeFieldOfViewFromFocalLength();
}

void Camera::RecomputeFieldOfViewFromFocalLength()
{
    const float h = 0.5f * m_State.m_SensorSize.y;
    m_State.m_FocalLength = std::clamp(m_State.m_FocalLength, h / 114.58831f, h / 8.7266457e-8f);
    m_State.m_FieldOfView = atanf(h / m_State.m_FocalLength) * kRadiansToDoubleDegrees;
    SetDirty();
    UpdatePhysicalProjectionValues();
}

void Camera::SetDepthTextureMode(int32_t mode)
{
    if ((mode & (kDepthTextureDepth | kDepthTextureMotionVectors)) == kDepthTextureMotionVectors)
    {
        WarningStringObject(
            Format("Motion vectors require depth texture for camera with name '%s'. Adding this flag to depthTextureMode.", NameOf(*this)).c_str(),
            GetInstanceID());
        mode |= kDepthTextureDepth;
    }
    m_State.m_DepthTextureMode = mode;
}

Object* Camera::GetTargetTexture() const
{
    ICameraTargets* targets = GetCameraTargets();
    return targets != nullptr && m_State.m_TargetTexture != 0 ? targets->ResolveRenderTexture(m_State.m_TargetTexture) : nullptr;
}

int32_t Camera::GetEffectiveRenderingPath() const
{
    if (m_State.m_RenderingPath != -1)
        return m_State.m_RenderingPath;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).renderingPath : 1;
}

bool Camera::HasCommandBuffers() const { return m_CommandBuffers.CountAll() > 0; }

bool Camera::HasCommandBufferWithFlag() const
{
    for (int32_t event = 0; event < m_CommandBuffers.GetEventCount(); ++event)
        for (const RenderingCommandBuffer* buffer : m_CommandBuffers.GetBuffers(event))
            if (buffer->ReadsCameraTarget())
                return true;
    return false;
}

void Camera::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    buffer->SetExecutionQueue(kGraphicsQueue);
    m_CommandBuffers.Add(event, buffer, -1);
}

Object* Camera::GetReplacementShader() const { return DereferenceInstanceIDUntyped(m_State.m_ReplacementShader); }

void Camera::UpdateImplicitAspect()
{
    const Rectf r = GetScreenViewportRect();
    m_State.m_Aspect = r.height == 0.0f ? 1.0f : r.width / r.height;
    SetDirty();
    m_State.m_ImplicitAspect = 1;
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProjectionValues();
}

void Camera::UpdateVelocity()
{
    Transform* t = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = time != nullptr ? time->GetActiveTime().inverseDeltaTime : 0.0f;
    m_State.m_Velocity = (p - m_State.m_LastPosition) * inverseDelta;
    m_State.m_LastPosition = p;
}

bool Camera::IsValidToRender() const
{
    const CameraState& s = m_State;
    const Rectf& r = s.m_NormalizedViewPortRect;
    if (r.width <= 1e-5f || r.height <= 1e-5f)
        return false;
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (s.m_FarClip <= s.m_NearClip)
        return false;
    if (!s.m_Orthographic && s.m_NearClip <= 0.0f)
        return false;
    return std::fabs(s.m_Orthographic ? s.m_OrthographicSize : s.m_FieldOfView) >= 1e-6f;
}

// ---- targets ----

void Camera::SetTargetTextureInternal(Object* texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    ICameraTargets* targets = GetCameraTargets();
    if (texture != nullptr && targets != nullptr)
    {
        targets->Create(*texture);
        color = targets->GetColorSurface(*texture);
        depth = targets->GetDepthSurface(*texture);
    }
    else if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
    }
    SetTargetBuffersImpl(texture, 1, &color, depth, &texture);
    m_KeepExplicitDepthBuffer = 0;
}

void Camera::SetTargetBuffersImpl(Object* texture, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, Object* const* colorTextures)
{
    CameraState& s = m_State;
    count = std::clamp(count, 1, int32_t(kCameraTargetBufferCount));
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (textureID == s.m_TargetTexture)
    {
        bool same = count == s.m_TargetColorBufferCount && depth == s.m_TargetDepthBuffer;
        for (int32_t i = 0; same && i < count; ++i)
            same = colors[i] == s.m_TargetColorBuffers[i];
        if (texture != nullptr || same)
            return;
    }
    const bool added = IsAddedToManager();
    bool wasCurrent = false, hadNoTarget = false;
    if (added)
    {
        wasCurrent = GetRenderManager().GetCurrentCamera() == this;
        hadNoTarget = GetTargetTexture() == nullptr && s.m_TargetBufferTextures[0] == nullptr;
    }
    s.m_TargetTexture = textureID;
    m_CurrentTarget = texture;
    for (int32_t i = 0; i < kCameraTargetBufferCount; ++i)
    {
        s.m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        s.m_TargetBufferTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : nullptr;
    }
    s.m_TargetColorBufferCount = count;
    s.m_TargetDepthBuffer = depth;
    if (s.m_ImplicitAspect)
        UpdateImplicitAspect();
    if (!added)
        return;
    const bool newTarget = texture != nullptr || (colorTextures != nullptr && colorTextures[0] != nullptr);
    if (m_IsRendering && wasCurrent && (!hadNoTarget || m_InStandaloneRender) && newTarget)
    {
        GetRenderManager().SetCurrentStackTargetTexture(texture != nullptr ? texture : colorTextures[0]);
        return;
    }
    GetRenderManager().RemoveCamera(*this);
    GetRenderManager().AddCamera(*this);
}

void Camera::OnRenderSurfaceReleased(Object* texture, const RenderSurfaceBase* surface)
{
    for (Camera* camera : GetAllCameras())
    {
        CameraState& s = camera->m_State;
        bool isBuffer = surface != nullptr && surface == s.m_TargetDepthBuffer;
        for (int32_t i = 0; surface != nullptr && i < s.m_TargetColorBufferCount; ++i)
            isBuffer |= surface == s.m_TargetColorBuffers[i];
        const bool isTexture = texture != nullptr && texture->GetInstanceID() == s.m_TargetTexture;
        if (isBuffer || isTexture)
        {
            s.m_TargetColorBuffers[0] = nullptr;
            s.m_TargetDepthBuffer = nullptr;
            s.m_TargetColorBufferCount = 1;
        }
        if (texture != nullptr && texture == camera->m_CurrentTarget)
            camera->m_CurrentTarget = nullptr;
        if (isBuffer && s.m_TargetTexture == 0 && camera->GetEnabled())
            WarningStringObject(Format("Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                                       NameOf(*camera))
                                    .c_str(),
                                camera->GetInstanceID());
    }
}

void Camera::OnRenderTextureDestroyed(Object* texture)
{
    const int32_t id = texture->GetInstanceID();
    for (Camera* camera : GetAllCameras())
    {
        if (camera->m_State.m_TargetTexture != id)
            continue;
        camera->SetTargetTextureInternal(nullptr);
        if (camera->GetEnabled())
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
    }
}

// ---- motion vectors ----

void Camera::ResetMotionVectorMatrices()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    auto viewProjection = [device](Matrix4x4f projection, const Matrix4x4f& view) {
        if (device != nullptr)
            device->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLClipSpace, device->GetInvertProjectionMatrix());
        projection.MultiplyInPlace(view);
        return projection;
    };
    m_CurrentViewProjection = viewProjection(GetProjectionMatrix(), GetWorldToCameraMatrix());
    m_PreviousViewProjection = m_CurrentViewProjection;
    if (IsStereoEnabled())
        for (int eye = 0; eye < 2; ++eye)
        {
            m_CurrentStereoViewProjection[eye] = viewProjection(GetStereoProjectionMatrix(eye), GetStereoViewMatrix(eye));
            m_PreviousStereoViewProjection[eye] = m_CurrentStereoViewProjection[eye];
        }
    m_HasExplicitNonJittered = 0;
    m_HasExplicitStereoNonJittered[0] = m_HasExplicitStereoNonJittered[1] = 0;
}

void Camera::StoreLastViewProjection()
{
    if (!IsStereoEnabled())
    {
        m_PreviousViewProjection = m_CurrentViewProjection;
        return;
    }
    for (int eye = 0; eye < 2; ++eye)
        m_PreviousStereoViewProjection[eye] = m_CurrentStereoViewProjection[eye];
}

void Camera::SetPreviousViewProjection(int32_t eye, const Matrix4x4f& matrix)
{
    if (eye == 0 || eye == 1)
        m_PreviousStereoViewProjection[eye] = matrix;
    else
        m_PreviousViewProjection = matrix;
}

// ---- attachments ----

void Camera::AddRenderCallback(CameraRenderCallback* function, void* userData, int32_t stage)
{
    for (const CameraRenderCallbackEntry& e : m_RenderCallbacks)
        if (SameCallback(e, function, userData, stage))
            return;
    m_RenderCallbacks.push_back(CameraRenderCallbackEntry{function, userData, stage});
}

void Camera::RemoveRenderCallback(CameraRenderCallback* function, void* userData, int32_t stage)
{
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
        if (SameCallback(m_RenderCallbacks[i], function, userData, stage))
        {
            m_RenderCallbacks.erase(m_RenderCallbacks.begin() + i);
            return;
        }
}

void Camera::AddImageEffect(const ImageFilter& filter, bool afterOpaque)
{
    RemoveImageEffect(filter);
    InsertFilterSorted(afterOpaque ? m_RenderLoop->afterOpaqueEffects : m_RenderLoop->finalEffects, filter);
}

void Camera::RemoveImageEffect(const ImageFilter& filter)
{
    RemoveFilter(m_RenderLoop->afterOpaqueEffects, filter);
    RemoveFilter(m_RenderLoop->finalEffects, filter);
}

bool Camera::HasImageEffects() const { return !m_RenderLoop->afterOpaqueEffects.empty() || !m_RenderLoop->finalEffects.empty(); }

// ---- serialized form ----

template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    CameraState& s = m_State;
    constexpr TransferMetaFlags kNewField = TransferMetaFlags(0x800000);
    transfer.Transfer(s.m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(s.m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(s.m_projectionMatrixMode, "m_projectionMatrixMode");
    transfer.Align();
    transfer.Transfer(s.m_SensorSize, "m_SensorSize", kTransferUsingFlowMappingStyle);
    transfer.Transfer(s.m_LensShift, "m_LensShift", kTransferUsingFlowMappingStyle);
    transfer.Transfer(s.m_GateFitMode, "m_GateFitMode");
    transfer.Transfer(s.m_FocalLength, "m_FocalLength", kNewField);
    transfer.Transfer(s.m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(s.m_NearClip, "near clip plane");
    transfer.Transfer(s.m_FarClip, "far clip plane");
    transfer.Transfer(s.m_FieldOfView, "field of view", kNewField);
    bool orthographic = s.m_Orthographic != 0;
    transfer.Transfer(orthographic, "orthographic");
    s.m_Orthographic = orthographic;
    transfer.Align();
    transfer.Transfer(s.m_OrthographicSize, "orthographic size");
    transfer.Transfer(s.m_Depth, "m_Depth");
    LayerBitField mask{s.m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    s.m_CullingMask = mask.m_Bits;
    transfer.Transfer(s.m_RenderingPath, "m_RenderingPath", kNewField);
    ClassNamedPPtr<RenderTextureClassName> target{s.m_TargetTexture};
    transfer.Transfer(target, "m_TargetTexture");
    s.m_TargetTexture = target.instanceID;
    transfer.Transfer(s.m_TargetDisplay, "m_TargetDisplay", kNewField);
    transfer.Transfer(s.m_TargetEye, "m_TargetEye");
    bool flags[5] = {s.m_HDR != 0, s.m_AllowMSAA != 0, s.m_AllowDynamicResolution != 0, s.m_ForceIntoRT != 0, s.m_OcclusionCulling != 0};
    transfer.Transfer(flags[0], "m_HDR");
    transfer.Transfer(flags[1], "m_AllowMSAA");
    transfer.Transfer(flags[2], "m_AllowDynamicResolution", kNewField);
    transfer.Transfer(flags[3], "m_ForceIntoRT");
    transfer.Transfer(flags[4], "m_OcclusionCulling");
    s.m_HDR = flags[0];
    s.m_AllowMSAA = flags[1];
    s.m_AllowDynamicResolution = flags[2];
    s.m_ForceIntoRT = flags[3];
    s.m_OcclusionCulling = flags[4];
    transfer.Align();
    transfer.Transfer(s.m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(s.m_StereoSeparation, "m_StereoSeparation");
}
IMPLEMENT_OBJECT_SERIALIZE(Camera)
