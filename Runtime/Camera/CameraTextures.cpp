// The textures a camera render leaves beside its image, as command buffers and the passes
// name them by kind, and their return to the pool.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderManager.h"

namespace
{
enum : int32_t
{
    kCameraTextureTarget = 2,
    kCameraTextureDepth = 3,
    kCameraTextureDepthNormals = 4,
};

void ReleaseTemporary(Object*& texture)
{
    ICameraTargets* targets = GetCameraTargets();
    if (texture != nullptr && targets != nullptr)
        targets->ReleaseTemporary(*texture);
    texture = nullptr;
}
} // namespace

Object* Camera::GetCameraTexture(int32_t kind) const
{
    switch (kind)
    {
        case kCameraTextureDepthNormals: return m_DepthNormalsTexture;
        case kCameraTextureDepth: return m_DepthTexture;
        case kCameraTextureTarget: return m_CurrentTarget;
        default: break;
    }
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    return stack != nullptr ? GetBuiltinTemporary(*stack, kind) : nullptr;
}

void Camera::ReleaseDepthTextures()
{
    ReleaseTemporary(m_DepthTexture);
    ReleaseTemporary(m_DepthNormalsTexture);
}
