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
VX_MODULE_SLOT(IIMGUI, GetIIMGUI, SetIIMGUI)
VX_MODULE_SLOT(IAnimation, GetIAnimation, SetIAnimation)
VX_MODULE_SLOT(IWind, GetIWind, SetIWind)
VX_MODULE_SLOT(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
VX_MODULE_SLOT(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
VX_MODULE_SLOT(IRaycast, GetIRaycast, SetIRaycast)
VX_MODULE_SLOT(IUISystem, GetIUISystem, SetIUISystem)

static TextRendering::ITextRendering* gITextRendering = nullptr;
TextRendering::ITextRendering* GetITextRendering() { return gITextRendering; }
void SetITextRendering(TextRendering::ITextRendering* value) { gITextRendering = value; }

static CallbackArray* gBeforeDomainUnloadCallbacks = nullptr;
CallbackArray* GetBeforeDomainUnloadCallbacks() { return gBeforeDomainUnloadCallbacks; }
void SetBeforeDomainUnloadCallbacks(CallbackArray* callbacks) { gBeforeDomainUnloadCallbacks = callbacks; }
