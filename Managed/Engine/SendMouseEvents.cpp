#include "Managed/Engine/SendMouseEvents.h"
#include <cmath>
#include "Managed/Engine/Display.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Screen.h"

namespace VexalEngine
{
namespace
{
constexpr int32_t kChannelCount = 3; // the GUI layer, 3D colliders, 2D colliders
constexpr int32_t kSkyboxClear = 1;
constexpr int32_t kSolidColorClear = 2;

void SendTo(HitInfo& hit, const char* name) { hit.SendMessage(vexrt::NewStringUTF8(name)); }
} // namespace

void HitInfo::SendMessage(vexrt::String* name)
{
    if (!target)
        vexrt::RaiseNullReference();
    static_cast<GameObject*>(target)->SendMessage(name, nullptr, SendMessageOptions::DontRequireReceiver);
}

bool HitInfo::op_Implicit(HitInfo exists)
{
    return VexalEngine::Object::op_Implicit(static_cast<VexalEngine::Object*>(exists.target)) && VexalEngine::Object::op_Implicit(exists.camera);
}

bool HitInfo::Compare(HitInfo lhs, HitInfo rhs)
{
    return VexalEngine::Object::op_Equality(static_cast<VexalEngine::Object*>(lhs.target), static_cast<VexalEngine::Object*>(rhs.target)) && VexalEngine::Object::op_Equality(lhs.camera, rhs.camera);
}

void SendMouseEvents::StaticCtor()
{
    m_LastHit = HitInfoArray::New(kChannelCount);
    m_MouseDownHit = HitInfoArray::New(kChannelCount);
    m_CurrentHit = HitInfoArray::New(kChannelCount);
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    if (!m_CurrentHit)
        StaticCtor();
    const Vector3 mousePosition = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    if (!m_Cameras || int32_t(m_Cameras->Length()) != count)
        m_Cameras = CameraArray::New(count);
    Camera::GetAllCameras(m_Cameras);

    for (HitInfo& hit : *m_CurrentHit)
        hit = HitInfo{};

    if (!s_MouseUsed)
    {
        for (Camera* camera : *m_Cameras)
        {
            if (!VexalEngine::Object::op_Implicit(camera))
                continue;
            if (skipRTCameras != 0 && VexalEngine::Object::op_Implicit(static_cast<VexalEngine::Object*>(camera->get_targetTexture())))
                continue;
            const int32_t display = camera->get_targetDisplay();
            const Vector3 relative = Display::RelativeMouseAt(mousePosition);
            Vector3 eventPosition = mousePosition;
            if (relative.x != 0.0f || relative.y != 0.0f || relative.z != 0.0f)
            {
                if (int32_t(relative.z) != display)
                    continue;
                float width = float(Screen::get_width());
                float height = float(Screen::get_height());
                DisplayArray* displays = Display::GetDisplays();
                if (display > 0 && display < int32_t(displays->Length()))
                {
                    width = float(displays->Elements()[display]->get_systemWidth());
                    height = float(displays->Elements()[display]->get_systemHeight());
                }
                const float u = relative.x / width, v = relative.y / height;
                if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
                    continue;
                eventPosition = relative;
            }

            const Rect rect = camera->get_pixelRect();
            if (!(eventPosition.x >= rect.x && eventPosition.x < rect.x + rect.width && eventPosition.y >= rect.y &&
                  eventPosition.y < rect.y + rect.height))
                continue;

            HitTestLegacyGUI(camera, eventPosition, &m_CurrentHit->Elements()[0]);
            if (camera->get_eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(eventPosition);
            const float z = ray.get_direction().z;
            const float distance = Mathf::Approximately(0.0f, z) ? __builtin_huge_valf()
                                                                 : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
            const bool clears = camera->get_clearFlags() == kSkyboxClear || camera->get_clearFlags() == kSolidColorClear;

            vexrt::Object* hit3D = camera->RaycastTry(ray, distance, camera->get_cullingMask() & camera->get_eventMask());
            if (VexalEngine::Object::op_Implicit(static_cast<VexalEngine::Object*>(hit3D)))
                m_CurrentHit->Elements()[1] = HitInfo{hit3D, camera};
            else if (clears)
                m_CurrentHit->Elements()[1] = HitInfo{};

            vexrt::Object* hit2D = camera->RaycastTry2D(ray, distance, camera->get_cullingMask() & camera->get_eventMask());
            if (VexalEngine::Object::op_Implicit(static_cast<VexalEngine::Object*>(hit2D)))
                m_CurrentHit->Elements()[2] = HitInfo{hit2D, camera};
            else if (clears)
                m_CurrentHit->Elements()[2] = HitInfo{};
        }
    }

    for (int32_t i = 0; i < int32_t(m_CurrentHit->Length()); ++i)
        SendEvents(i, m_CurrentHit->Elements()[i]);
    s_MouseUsed = false;
}

void SendMouseEvents::HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo* hitInfo)
{
    auto* layer = static_cast<GUILayer*>(camera->GetComponent(vexrt::TypeObjectOf(vexrt::ClassOf<GUILayer>())));
    if (!VexalEngine::Object::op_Implicit(layer))
        return;
    vexrt::Object* element = layer->HitTest(mousePosition);
    if (VexalEngine::Object::op_Implicit(static_cast<VexalEngine::Object*>(element)))
        *hitInfo = HitInfo{static_cast<Component*>(element)->get_gameObject(), camera};
    else
        *hitInfo = HitInfo{};
}

void SendMouseEvents::SendEvents(int32_t i, HitInfo hit)
{
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& pressed = m_MouseDownHit->Elements()[i];
    HitInfo& last = m_LastHit->Elements()[i];

    if (down)
    {
        if (HitInfo::op_Implicit(hit))
        {
            pressed = hit;
            SendTo(pressed, kMouseDownMessage);
        }
    }
    else if (!held)
    {
        if (HitInfo::op_Implicit(pressed))
        {
            if (HitInfo::Compare(hit, pressed))
                SendTo(pressed, kMouseUpAsButtonMessage);
            SendTo(pressed, kMouseUpMessage);
            pressed = HitInfo{};
        }
    }
    else if (HitInfo::op_Implicit(pressed))
        SendTo(pressed, kMouseDragMessage);

    if (HitInfo::Compare(hit, last))
    {
        if (HitInfo::op_Implicit(hit))
            SendTo(hit, kMouseOverMessage);
    }
    else
    {
        if (HitInfo::op_Implicit(last))
            SendTo(last, kMouseExitMessage);
        if (HitInfo::op_Implicit(hit))
        {
            SendTo(hit, kMouseEnterMessage);
            SendTo(hit, kMouseOverMessage);
        }
    }
    last = hit;
}

} // namespace VexalEngine
