#include "Runtime/Utilities/ModuleInterfaces.h"

#define VX_MODULE_SLOT(Type, Getter, Setter) \
    static Type* g##Type = nullptr; \
    Type* Getter() { return g##Type; } \
    void Setter(Type* value) { g##Type = value; }

VX_MODULE_SLOT(IAudio, GetIAudio, SetIAudio)
VX_MODULE_SLOT(IEnlighten, GetIEnlighten, SetIEnlighten)
VX_MODULE_SLOT(IVRDeviceShim, GetIVRDevice, SetIVRDevice)
VX_MODULE_SLOT(IPhysics, GetIPhysics, SetIPhysics)
VX_MODULE_SLOT(ISceneData, GetISceneData, SetISceneData)
VX_MODULE_SLOT(IAnalytics, GetIAnalytics, SetIAnalytics)
VX_MODULE_SLOT(IVideo, GetIVideo, SetIVideo)
