#include "Runtime/Camera/RenderLoops/ScreenRectQuad.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"

namespace
{
constexpr uint32_t kQuadChannels = 0x3; // position and normal
}

void DrawScreenRectQuadForEye(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& r, int32_t eye, float depth)
{
    if (channels == ~0u)
        return;
    const Vector2f corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    Vector3f world[4];
    for (int i = 0; i < 4; ++i)
        world[i] = camera.ViewportToWorldPoint(Vector3f(corners[i].x, corners[i].y, depth), eye == 2 ? kCameraEyeNone : eye);
    device.ImmediateBegin(kImmediateQuads, kQuadChannels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(world[i].x, world[i].y, world[i].z);
        device.ImmediateVertex(corners[i].x, corners[i].y, 0.0f);
    }
    device.ImmediateEnd();
}

void DrawScreenRectQuad(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect, float depth)
{
    if (device.GetSinglePassStereo() != 0)
    {
        DrawScreenRectQuadForEye(device, camera, channels, rect, 0, depth);
        DrawScreenRectQuadForEye(device, camera, channels, rect, 1, depth);
    }
    else
        DrawScreenRectQuadForEye(device, camera, channels, rect, 2, depth);
}
