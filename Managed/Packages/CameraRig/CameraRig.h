// The camera rig's managed classes (image "Framix.dll"): virtual cameras that bid for the real
// camera by priority, and the brain on the real camera that cuts to the highest bidder.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Vector.h"

namespace Framix
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

inline constexpr const char* kRigImage = "Framix.dll";

// What a virtual camera gives the real one's lens; the size is the orthographic half height.
#define VX_MEMBERS_LensSettings(F, S, M, X) \
    F(float, FieldOfView, FieldAttr::Public) \
    F(float, OrthographicSize, FieldAttr::Public) \
    F(float, NearClipPlane, FieldAttr::Public) \
    F(float, FarClipPlane, FieldAttr::Public) \
    F(float, Dutch, FieldAttr::Public)
struct LensSettings
{
    VX_STRUCT(LensSettings, "Framix", "LensSettings", kRigImage, TypeAttr::Public | TypeAttr::Serializable)
    static LensSettings Default() { return LensSettings{40.0f, 10.0f, 0.1f, 5000.0f, 0.0f}; }
};

class FramixVirtualCamera;
using VirtualCameraList = vexrt::List<FramixVirtualCamera*>;

// A pose and a lens the real camera takes while this camera has the highest priority among the
// enabled ones (the earliest enabled wins a tie).
#define VX_MEMBERS_FramixVirtualCamera(F, S, M, X) \
    S(VirtualCameraList*, s_Live, FieldAttr::Private) \
    F(int32_t, m_Priority, FieldAttr::Public) \
    F(LensSettings, m_Lens, FieldAttr::Public) \
    M(".ctor", &FramixVirtualCamera::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnEnable", &FramixVirtualCamera::OnEnable, MethodAttr::Private) \
    M("OnDisable", &FramixVirtualCamera::OnDisable, MethodAttr::Private) \
    M("Highest", &FramixVirtualCamera::Highest, MethodAttr::Public | MethodAttr::Static)
class FramixVirtualCamera : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixVirtualCamera, VexalEngine::MonoBehaviour, "Framix", "FramixVirtualCamera", kRigImage, TypeAttr::Public)
    void Ctor();
    void OnEnable();
    void OnDisable();
    // The live camera: the enabled one of highest priority, or null when none is enabled.
    static FramixVirtualCamera* Highest();

private:
    static VirtualCameraList* Live();
};

// On the real camera: each late update it cuts to the live virtual camera's pose and size.
#define VX_MEMBERS_FramixBrain(F, S, M, X) \
    F(FramixVirtualCamera*, liveCamera, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("LateUpdate", &FramixBrain::LateUpdate, MethodAttr::Private) \
    M("get_LiveCamera", &FramixBrain::get_LiveCamera, MethodAttr::Public | MethodAttr::SpecialName)
class FramixBrain : public VexalEngine::MonoBehaviour
{
    VX_CLASS(FramixBrain, VexalEngine::MonoBehaviour, "Framix", "FramixBrain", kRigImage, TypeAttr::Public)
    void LateUpdate();
    FramixVirtualCamera* get_LiveCamera() { return liveCamera; }
};
} // namespace Framix
