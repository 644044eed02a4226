// Pointer messages to scene objects: once a frame the object under the mouse is found in three
// channels (a camera's GUI layer, 3D colliders, 2D colliders), compared with the last frame's
// and with the one the button went down on, and sent press, release, drag, enter, over and exit.
#pragma once
#include <cstdint>
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
// The messages, as the scripts that take them name their handlers.
inline constexpr const char* kMouseDownMessage = "OnMouseDown";
inline constexpr const char* kMouseUpAsButtonMessage = "OnMouseUpAsButton";
inline constexpr const char* kMouseUpMessage = "OnMouseUp";
inline constexpr const char* kMouseDragMessage = "OnMouseDrag";
inline constexpr const char* kMouseEnterMessage = "OnMouseEnter";
inline constexpr const char* kMouseOverMessage = "OnMouseOver";
inline constexpr const char* kMouseExitMessage = "OnMouseExit";

#define VX_MEMBERS_HitInfo(F, S, M, X) \
    F(vexrt::Object*, target, FieldAttr::Public) \
    F(Camera*, camera, FieldAttr::Public) \
    M("SendMessage", &HitInfo::SendMessage, MethodAttr::Public) \
    M("op_Implicit", &HitInfo::op_Implicit, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("Compare", &HitInfo::Compare, MethodAttr::Public | MethodAttr::Static) \
    X(vexrt::NestedIn<SendMouseEvents>)
class SendMouseEvents;
struct HitInfo
{
    VX_STRUCT(HitInfo, "VexalEngine", "HitInfo", "VexalEngine.CoreModule.dll", TypeAttr::NestedPrivate)
    // The target's message with no argument and no receiver required.
    void SendMessage(vexrt::String* name);
    // A hit exists while both its object and its camera do.
    static bool op_Implicit(HitInfo exists);
    static bool Compare(HitInfo lhs, HitInfo rhs);
};
static_assert(sizeof(HitInfo) == 16, "two references");
using HitInfoArray = vexrt::ArrayOf<HitInfo>;

#define VX_MEMBERS_SendMouseEvents(F, S, M, X) \
    S(bool, s_MouseUsed, FieldAttr::Private) \
    S(HitInfoArray*, m_LastHit, FieldAttr::Private) \
    S(HitInfoArray*, m_MouseDownHit, FieldAttr::Private) \
    S(HitInfoArray*, m_CurrentHit, FieldAttr::Private) \
    S(CameraArray*, m_Cameras, FieldAttr::Private) \
    M(".cctor", &SendMouseEvents::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("SetMouseMoved", &SendMouseEvents::SetMouseMoved, MethodAttr::Private | MethodAttr::Static) \
    M("DoSendMouseEvents", &SendMouseEvents::DoSendMouseEvents, MethodAttr::Private | MethodAttr::Static) \
    M("SendEvents", &SendMouseEvents::SendEvents, MethodAttr::Private | MethodAttr::Static) \
    M("HitTestLegacyGUI", &SendMouseEvents::HitTestLegacyGUI, MethodAttr::Private | MethodAttr::Static)
class SendMouseEvents : public vexrt::Object
{
    VX_CLASS(SendMouseEvents, vexrt::Object, "VexalEngine", "SendMouseEvents", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    static void StaticCtor();
    // The immediate-mode GUI used the mouse: the next dispatch tests no camera.
    static void SetMouseMoved() { s_MouseUsed = true; }
    // Once a frame from the player loop; skipRTCameras passes over cameras drawing into textures.
    static void DoSendMouseEvents(int32_t skipRTCameras);
    static void SendEvents(int32_t i, HitInfo hit);
    static void HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo* hitInfo);
};

} // namespace VexalEngine
