#include "Managed/Engine/Camera.h"
#include <string>

namespace VexalEngine
{
namespace
{
// Camera events are 0 to 24; a negative one, taken as unsigned, is out of range too.
void CheckCommandBufferArguments(int32_t evt, vexrt::Object* buffer)
{
    if (uint32_t(evt) >= 25u)
    {
        std::string message = "Invalid CameraEvent value \"" + std::to_string(evt) + "\".";
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message.c_str(), "evt"));
    }
    if (!buffer)
        vexrt::Raise<vexrt::NullReferenceException>("buffer is null");
}
} // namespace

int32_t Camera::GetAllCameras(CameraArray* cameras)
{
    if (!cameras)
        vexrt::RaiseNullReference();
    if (int64_t(cameras->Length()) < int64_t(get_allCamerasCount()))
        vexrt::Raise<vexrt::ArgumentException>("Passed in array to fill with cameras is to small to fit the amount of cameras");
    return icalls::Camera_GetAllCamerasImpl(reinterpret_cast<ScriptingArrayPtr>(cameras));
}

void Camera::AddCommandBuffer(int32_t evt, vexrt::Object* buffer)
{
    CheckCommandBufferArguments(evt, buffer);
    icalls::Camera_AddCommandBufferImpl(this, evt, ToScripting(buffer));
}

void Camera::RemoveCommandBuffer(int32_t evt, vexrt::Object* buffer)
{
    CheckCommandBufferArguments(evt, buffer);
    icalls::Camera_RemoveCommandBufferImpl(this, evt, ToScripting(buffer));
}

} // namespace VexalEngine
