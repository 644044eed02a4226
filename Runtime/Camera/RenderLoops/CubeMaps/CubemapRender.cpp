// A camera's view rendered into the six faces of a cube: each face through a square 90-degree
// temporary target, then copied into the cube (blitted into a cube render texture, read back
// into a readable cubemap).
#include "Runtime/Application/PlayerLoopCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderLoops/CameraBuiltins.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Skybox.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kCubeDimension = 4;
constexpr int32_t kDepth24 = 2;
constexpr int32_t kFaceRenderFlags = kRenderFlagExplicit | kRenderFlagSetRenderTarget;
constexpr int32_t kEyeModeCamera = 2;
constexpr int32_t kLinearColorSpace = 1;
constexpr int32_t kPreviewCameraKind = 4;
// The pass-context keyword of an omni-directional stereo capture.
constexpr int32_t kOmniStereoBit = 31;

bool CanReadBackInto(TextureFormat format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBAHalf;
}

Matrix4x4f FaceRotation(int32_t face)
{
    const CubeFaceBasis& basis = kCubeFaceBasis[face];
    Matrix4x4f rotation;
    rotation.SetFromRowAxes(basis.right, basis.up, basis.back);
    return rotation;
}

// Square, with a 24-bit depth buffer, from the cameras' temporary pool.
Object* TakeTemporary(int32_t size, int32_t format, int32_t samples)
{
    ICameraTargets* targets = GetCameraTargets();
    if (targets == nullptr)
        return nullptr;
    RenderTextureDescriptor descriptor;
    descriptor.width = descriptor.height = size;
    descriptor.colorFormat = format;
    descriptor.depthFormat = kDepth24;
    descriptor.antiAliasing = samples;
    return targets->GetTemporary(descriptor);
}

void GiveBack(Object* texture)
{
    if (ICameraTargets* targets = GetCameraTargets(); targets != nullptr && texture != nullptr)
        targets->ReleaseTemporary(*texture);
}

} // namespace

bool Camera::RenderToCubemap(Object* cube, int32_t faceMask, CubemapFaceHook* faceHook, void* hookData, int32_t supersampling, int32_t eyeMode)
{
    GfxDevice& device = GetGfxDevice();
    Cubemap* cubemap = dynamic_cast<Cubemap*>(cube);
    RenderTexture* cubeTarget = dynamic_cast<RenderTexture*>(cube);
    int32_t format = device.GetDefaultRenderTextureFormat();
    int32_t samples = 1;
    int32_t size = 0;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            ErrorStringObject(Format("Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.", GetCameraName()).c_str(),
                              GetInstanceID());
            return false;
        }
        if (!CanReadBackInto(cubemap->GetTextureFormat()))
        {
            ErrorStringObject(Format("Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be RGBA32, ARGB32, "
                                     "RGB24, RGBAFloat or RGBAHalf.",
                                     GetCameraName())
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
        size = cubemap->GetDataWidth();
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kCubeDimension)
        {
            ErrorStringObject(Format("Render texture must be a cubemap for camera with name '%s'", GetCameraName()).c_str(), GetInstanceID());
            return false;
        }
        format = cubeTarget->GetDescriptor().colorFormat;
        samples = cubeTarget->GetDescriptor().antiAliasing;
        size = cubeTarget->GetDataWidth();
    }
    else
    {
        ErrorStringObject(Format("A valid cubemap texture or render texture must be provided for camera with name '%s'.", GetCameraName()).c_str(),
                          GetInstanceID());
        return false;
    }
    if (GetGraphicsCaps().renderTextureSupport == 0)
        return false;
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    if (!device.IsValidState())
        return false;
    PrepareFrameData();

    supersampling = std::max(supersampling, 1);
    Object* temporary = TakeTemporary(size * supersampling, format, samples);
    if (temporary == nullptr)
    {
        ErrorStringObject(
            Format("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", GetCameraName()).c_str(),
            GetInstanceID());
        if (begun)
            device.EndFrame();
        return false;
    }

    {
        const GfxViewState deviceState = GfxViewState::Save(device);
        Object* savedTarget = GetTargetTexture();
        SetTargetTextureInternal(temporary);
        CameraStackScope stack(*this);
        const int32_t savedPath = m_State.m_RenderingPath;
        const float savedFieldOfView = m_State.m_FieldOfView, savedAspect = m_State.m_Aspect;
        const uint8_t savedImplicitAspect = m_State.m_ImplicitAspect;
        const int32_t savedKind = m_State.m_CameraKind;
        const uint8_t savedEyeTexture = m_RendersToEyeTexture;
        m_State.m_FieldOfView = 90.0f;
        m_State.m_SavedFieldOfView = 0.0f;
        m_State.m_Aspect = 1.0f;
        m_State.m_ImplicitAspect = 0;
        SetDirty();
        if (m_State.m_RenderingPath != 1 && m_State.m_RenderingPath != 3)
            m_State.m_RenderingPath = 1;
        device.SetUserBackfaceMode(true);
        if (cubeTarget != nullptr)
            DiscardContents(*cubeTarget, true, true);
        if (IsStereoEnabled())
        {
            m_State.m_CameraKind = 1;
            m_RendersToEyeTexture = 0;
        }

        for (int32_t face = 0; face < 6; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            m_CurrentTarget = temporary;
            ShaderStateContext& passContext = GetRenderPassContext();
            if (eyeMode != kEyeModeCamera)
            {
                passContext.keywords.Enable(kOmniStereoBit);
                BuiltinParamValues& builtins = device.GetBuiltinParamValues();
                builtins.vectors[kCameraBuiltinStereoEyeIndex] = Vector4f(float(eyeMode), 0.0f, 0.0f, 0.0f);
                builtins.changed = 1;
            }
            Matrix4x4f view = FaceRotation(face);
            Transform* transform = GetCameraTransform();
            const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
            if (eyeMode != kEyeModeCamera)
            {
                // One eye of an omni-directional capture sees the faces turned with the camera.
                Matrix4x4f eye;
                eye.MakeTranslationRotationInverse(position, transform != nullptr ? transform->GetRotation() : Quaternionf::identity());
                view.MultiplyInPlace(eye);
            }
            else
                view.Translate(-position);
            SetWorldToCameraMatrix(view);
            if (faceHook != nullptr)
                faceHook(*this, face, hookData);
            CullResults results;
            CullWithReplacement(nullptr, "", results);
            UpdateVelocity();
            Render(results, passContext, nullptr, kFaceRenderFlags, DefaultPerformRenderFunction::Instance(), nullptr);
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->DestroyIntermediateRenderers(*this);
            if (eyeMode != kEyeModeCamera)
            {
                if (m_State.m_CameraKind != kPreviewCameraKind)
                {
                    InvokeCanvasPreRenderHooks();
                    GlobalCallbacks::Get().cameraStandaloneRender.Invoke(this);
                }
                passContext.keywords.Disable(kOmniStereoBit);
            }

            // Without a render texture behind the temporary (no texture system) nothing is stored.
            RenderTexture* rendered = dynamic_cast<RenderTexture*>(temporary);
            if (rendered == nullptr)
                continue;
            if (cubeTarget != nullptr)
            {
                if (Material* copy = GetBlitMaterial(kBlitCopy))
                    BlitWithMaterial(GetRenderPassContext(), rendered, cubeTarget, 0, *copy, -1, kBlitSetRenderTarget | kBlitBindMainTexture, face,
                                     Vector2f(1, 1), Vector2f(0, 0));
                continue;
            }
            Object* readFrom = temporary;
            if (supersampling >= 2)
            {
                readFrom = TakeTemporary(size, format, 1);
                if (dynamic_cast<RenderTexture*>(readFrom) == nullptr)
                {
                    GiveBack(readFrom);
                    ErrorStringObject(Format("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.",
                                             GetCameraName())
                                          .c_str(),
                                      GetInstanceID());
                    continue;
                }
                GraphicsBlit(GetRenderPassContext(), rendered, static_cast<RenderTexture*>(readFrom), 0, Vector2f(1, 1), Vector2f(0, 0),
                             kBlitSetRenderTarget);
            }
            SetActiveRenderTexture(static_cast<RenderTexture*>(readFrom), 0, -1, 0, 0);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
            if (readFrom != temporary)
                GiveBack(readFrom);
        }

        m_State.m_RenderingPath = savedPath;
        m_State.m_FieldOfView = savedFieldOfView;
        m_State.m_Aspect = savedAspect;
        m_State.m_ImplicitAspect = savedImplicitAspect;
        m_State.m_CameraKind = savedKind;
        m_RendersToEyeTexture = savedEyeTexture;
        ResetWorldToCameraMatrix();
        SetDirty();
        SetTargetTextureInternal(savedTarget);
        m_CurrentTarget = savedTarget;
        deviceState.Restore(device);
    }
    device.SetUserBackfaceMode(false);
    GiveBack(temporary);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpaceNoApply(kLinearColorSpace);
        cubemap->Apply(false, false);
    }
    if (begun)
        device.EndFrame();
    return true;
}
