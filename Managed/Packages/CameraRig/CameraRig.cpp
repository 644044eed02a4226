#include "Managed/Packages/CameraRig/CameraRig.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Transform.h"

namespace Framix
{
using VexalEngine::Object;

void FramixVirtualCamera::Ctor()
{
    MonoBehaviour::Ctor();
    m_Lens = LensSettings::Default();
}

VirtualCameraList* FramixVirtualCamera::Live()
{
    if (!s_Live)
        s_Live = vexrt::New<VirtualCameraList>();
    return s_Live;
}

void FramixVirtualCamera::OnEnable()
{
    if (!Live()->Contains(this))
        Live()->Add(this);
}

void FramixVirtualCamera::OnDisable() { Live()->Remove(this); }

FramixVirtualCamera* FramixVirtualCamera::Highest()
{
    FramixVirtualCamera* best = nullptr;
    VirtualCameraList* live = Live();
    for (int32_t i = 0; i < live->get_Count(); ++i)
    {
        FramixVirtualCamera* camera = live->get_Item(i);
        // A camera of an unloaded scene may still be listed.
        if (Object::op_Implicit(camera) && (!best || camera->m_Priority > best->m_Priority))
            best = camera;
    }
    return best;
}

void FramixBrain::LateUpdate()
{
    liveCamera = FramixVirtualCamera::Highest();
    if (!liveCamera)
        return;
    auto* own = static_cast<VexalEngine::Transform*>(get_transform());
    auto* from = static_cast<VexalEngine::Transform*>(liveCamera->get_transform());
    own->set_position(from->get_position());
    own->set_rotation(from->get_rotation());
    if (VexalEngine::Camera* camera = GetComponent<VexalEngine::Camera>())
        camera->set_orthographicSize(liveCamera->m_Lens.OrthographicSize);
}
} // namespace Framix
